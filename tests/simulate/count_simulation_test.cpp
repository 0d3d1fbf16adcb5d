#include "simulate/count_simulation.h"

#include <gtest/gtest.h>

#include <random>

namespace raffle {
namespace {

struct Fixture {
    RaffleData data;
    CountArray n{};
    CountArray simulated{};
    RandomSource random;
    void add_row(float x, float y, std::int32_t trials) {
        const auto row = static_cast<std::size_t>(data.N++);
        data.rows[row] = {x, y};
        n[row] = trials;
    }
};

TEST(SimulateCounts, FairRowTakesTheKnownDraws) {
    Fixture f;
    f.add_row(3, 7, 5);
    seed_random(f.random, 1);
    // Draws 41, 18467, 6334, 26500, 19169 under p = 0.5: 41 and 6334 succeed.
    simulate_counts(1.0f, 0.0f, f.n, f.simulated, f.data, f.random);
    EXPECT_EQ(f.simulated[0], 2);
    EXPECT_EQ(random_draw(f.random), 15724);
}

TEST(SimulateCounts, RowsWithoutTrialsTakeNoDraws) {
    Fixture f;
    f.add_row(1, 1, 0);
    f.add_row(1, 1, -4);
    f.add_row(1, 1, 5);
    f.simulated.fill(99);
    simulate_counts(1.0f, 0.0f, f.n, f.simulated, f.data, f.random);
    EXPECT_EQ(f.simulated[0], 0);
    EXPECT_EQ(f.simulated[1], 0);
    EXPECT_EQ(f.simulated[2], 2);  // the same draws as a lone row after seed 1
    EXPECT_EQ(f.simulated[3], 99);  // entries from N on are untouched
}

TEST(SimulateCounts, NoRowsDrawNothing) {
    Fixture f;
    f.data.N = -2;
    f.simulated.fill(7);
    simulate_counts(1.0f, 1.0f, f.n, f.simulated, f.data, f.random);
    EXPECT_EQ(f.simulated[0], 7);
    EXPECT_EQ(random_draw(f.random), 41);
}

struct ThresholdCase {
    float x, y, r, t;
    std::int32_t threshold;  // how many of the draws 0..32767 succeed
};

TEST(SuccessThresholds, SpecialProbabilitiesTable) {
    const ThresholdCase cases[] = {
        {2, 1, 1, -1, 10923},      // p = 1/3: the lowest third of the draws
        {3, 7, 1, 0, 16384},       // p = 0.5: the lower half
        {2, 1, 0, 1, 32768},       // r = 0: p = 1, even the draw 32767 succeeds
        {0, 1, 1, 1, 0},           // p = 0: not even the draw 0 succeeds
        {1, 1, -0.5f, 0, 32768},   // p = 2
        {1, 1, -1, 0, 32768},      // p = 1 / 0 = infinity
        {1, 1, -3, 0, 0},          // p = -0.5
        {2000, 1, 1, 100, 32768},  // p = infinity / infinity = NaN: every trial succeeds
    };
    for (const ThresholdCase& c : cases) {
        Fixture f;
        f.add_row(c.x, c.y, 32768);
        SuccessThresholds thresholds{};
        compute_success_thresholds(c.r, c.t, f.data, thresholds);
        EXPECT_EQ(thresholds[0], c.threshold) << c.x << " " << c.y << " " << c.r << " " << c.t;
        // The literal trial loop over every possible draw agrees.
        std::int32_t successes = 0;
        const double p = success_probability(c.x, c.y, c.r, c.t);
        for (int d = 0; d <= RANDOM_DRAW_MAX; ++d) successes += trial_succeeds(d, p) ? 1 : 0;
        EXPECT_EQ(successes, c.threshold);
    }
}

TEST(SuccessThresholds, DrawForDrawTheSameAsTheTrialLoop) {
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> quantity(0.0f, 8.0f);
    std::uniform_real_distribution<float> parameter(-2.0f, 3.0f);
    std::uniform_int_distribution<std::int32_t> trials(-2, 40);
    for (int set = 0; set < 200; ++set) {
        Fixture literal;
        for (int row = 0; row < 10; ++row) literal.add_row(quantity(engine), quantity(engine), trials(engine));
        Fixture fast = literal;
        const float r = parameter(engine);
        const float t = parameter(engine);
        seed_random(literal.random, static_cast<std::uint32_t>(engine()));
        fast.random = literal.random;
        SuccessThresholds thresholds{};
        compute_success_thresholds(r, t, fast.data, thresholds);
        simulate_counts(r, t, literal.n, literal.simulated, literal.data, literal.random);
        simulate_counts_with_thresholds(thresholds, fast.n, fast.simulated, fast.data, fast.random);
        ASSERT_EQ(literal.simulated, fast.simulated) << "set " << set;
        ASSERT_EQ(literal.random.state, fast.random.state);
    }
}

}  // namespace
}  // namespace raffle
