#include "simulate/philox.h"

#include <gtest/gtest.h>

#include <set>

namespace raffle {
namespace {

// The generator's published known answers (its authors' test vectors).
TEST(Philox4x32, GivesThePublishedKnownAnswers) {
    struct Case {
        PhiloxCounter counter;
        PhiloxKey key;
        PhiloxCounter expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}},
        {{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
         {0xffffffffu, 0xffffffffu},
         {0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}},
        {{0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
         {0xa4093822u, 0x299f31d0u},
         {0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}},
    };
    for (const Case& c : cases) EXPECT_EQ(philox4x32(c.counter, c.key), c.expected);
}

// Uniforms are the midpoints of 2^52 cells: the two halves of each block in
// turn, strictly inside (0, 1), block after block of the stream; the same
// when the first block is made ahead.
TEST(PhiloxUniforms, ReadEachBlockAsTwoCellMidpoints) {
    const PhiloxKey key = {7u, 9u};
    for (const bool made_ahead : {false, true}) {
        PhiloxUniforms uniforms =
            made_ahead ? PhiloxUniforms::first_block_made(key, 1u, 2u, 3u) : PhiloxUniforms(key, 1u, 2u, 3u);
        std::set<double> seen;
        for (std::uint32_t block = 0; block < 1000; ++block) {
            const PhiloxCounter words = philox4x32({block, 1u, 2u, 3u}, key);
            for (std::size_t half = 0; half < 2; ++half) {
                const std::uint64_t bits =
                    (static_cast<std::uint64_t>(words[2 * half + 1]) << 32 | words[2 * half]) >> 12;
                const double u = uniforms.next();
                ASSERT_EQ(u, (static_cast<double>(bits) + 0.5) / 4503599627370496.0) << made_ahead;
                ASSERT_GT(u, 0.0);
                ASSERT_LT(u, 1.0);
                seen.insert(u);
            }
        }
        EXPECT_EQ(seen.size(), 2000u);
    }
}

}  // namespace
}  // namespace raffle
