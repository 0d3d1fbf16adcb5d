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
