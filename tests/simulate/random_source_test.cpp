/*
 * Pins down the classic generator by its output: a fixed opening sequence, draws that ignore the
 * top seed bit, and a jump ahead that lands where single steps do. The tests run sources side by
 * side from chosen seeds, so both of a pair must take the same number of draws before they are
 * compared.
 */
#include "simulate/random_source.h"

#include <gtest/gtest.h>

#include <array>

namespace raffle {
namespace {

constexpr std::array<int, 8> kDrawsAfterSeedOne = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};

TEST(RandomSource, UnseededAndSeedOneGiveTheKnownDraws) {
    RandomSource unseeded;
    RandomSource seeded;
    seed_random(seeded, 1);
    for (int expected : kDrawsAfterSeedOne) {
        EXPECT_EQ(random_draw(unseeded), expected);
        EXPECT_EQ(random_draw(seeded), expected);
    }
}

TEST(RandomSource, BitThirtyOneOfTheSeedNeverReachesTheDraws) {
    RandomSource low, high;
    seed_random(low, 1u);
    // The unsigned sum is 0x80000001, which differs from the other seed in bit 31 alone.
    seed_random(high, 1u + 0x80000000u);
    for (int i = 0; i < 100000; ++i) {
        const int draw = random_draw(low);
        ASSERT_EQ(draw, random_draw(high));
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, RANDOM_DRAW_MAX);
    }
}

}  // namespace
}  // namespace raffle

namespace raffle {
namespace {

TEST(RandomSource, AdvancingEqualsDrawing) {
    // Zero steps must leave the seeded state as it is.
    for (std::uint64_t steps : {0ull, 1ull, 2ull, 7ull, 1000ull, 65537ull, 4000000ull}) {
        RandomSource drawn, advanced;
        seed_random(drawn, 123456789u);
        seed_random(advanced, 123456789u);
        for (std::uint64_t i = 0; i < steps; ++i) random_draw(drawn);
        advance_random(advanced, steps);
        EXPECT_EQ(advanced.state, drawn.state) << steps;
    }
    // The state repeats after 2^32 steps.
    RandomSource full;
    seed_random(full, 99u);
    advance_random(full, 1ull << 32);
    EXPECT_EQ(full.state, 99u);
}

}  // namespace
}  // namespace raffle
