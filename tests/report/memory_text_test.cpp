/*
 * Checks the wording of memory sizes and of the message for a run that needs more memory than its
 * limit, comparing exact strings so that a change of rounding or phrasing shows.
 */
#include "report/memory_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace raffle {
namespace {

TEST(MemoryText, SizesInTheLargestUnitBelowTheValue) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen from the bytes before rounding: one byte below 1 MiB is 1023.999 KiB,
    // which prints as "1024.0 KiB" and not "1.0 MiB".
    for (const Case& c : {Case{0, "0.0 KiB"}, Case{1536, "1.5 KiB"}, Case{(std::uint64_t{1} << 20) - 1, "1024.0 KiB"},
                          Case{std::uint64_t{1} << 20, "1.0 MiB"}, Case{std::uint64_t{3} << 29, "1.5 GiB"},
                          Case{5ull * 8 * 2147483647, "80.0 GiB"}})
        EXPECT_EQ(memory_size_text(c.bytes), c.text) << c.bytes;
}

TEST(MemoryText, ShortfallTellsTheNeedTheLimitAndWhatFits) {
    // 3 << 35 bytes is 96 GiB needed, against 24 << 30, or 24 GiB.
    const MemoryShortfall shortfall(2147483647, std::uint64_t{3} << 35, std::uint64_t{24} << 30, 390000000);
    EXPECT_EQ(memory_shortfall_text(shortfall, {"the machine's physical memory", std::uint64_t{24} << 30, 0}),
              "Not enough memory for 2147483647 replicates: the run would take up to 96.0 GiB, and the machine's "
              "physical memory is 24.0 GiB; at most 390000000 replicates fit");
    // What the process holds already is told where it counts.
    const std::string held =
        memory_shortfall_text(shortfall, {"the limit", std::uint64_t{24} << 30, std::uint64_t{6} << 30});
    EXPECT_NE(held.find("the limit is 24.0 GiB, of which this process holds 6.0 GiB;"), std::string::npos) << held;
    // With 0 replicates fitting, the message says so in words instead of "at most 0".
    const MemoryShortfall none(1000, std::uint64_t{1} << 40, std::uint64_t{1} << 20, 0);
    EXPECT_NE(memory_shortfall_text(none, {"the limit", std::uint64_t{1} << 20, 0}).find("not one replicate fits"),
              std::string::npos);
}

}  // namespace
}  // namespace raffle
