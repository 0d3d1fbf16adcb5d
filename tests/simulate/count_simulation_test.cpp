#include "simulate/count_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "support/kernels_under_test.h"
#include "support/literal_simulation.h"

namespace raffle {
namespace {

DataSet rows_with_trials(std::initializer_list<std::int32_t> totals) {
    DataSet data;
    for (std::int32_t n : totals) data.rows.push_back({3, 7, 0, n, n});
    data.declared_rows = data.row_count();
    return data;
}

Counts simulate(const DataSet& data, float r, float t, RandomSource& random) {
    Counts counts(data.rows.size(), 99);
    simulate_counts(simulation_rows(data, r, t), random, counts);
    return counts;
}

TEST(SimulateCounts, FairRowTakesTheKnownDraws) {
    RandomSource random;
    seed_random(random, 1);
    // Draws 41, 18467, 6334, 26500, 19169 under p = 0.5: 41 and 6334 succeed.
    EXPECT_EQ(simulate(rows_with_trials({5}), 1.0f, 0.0f, random), Counts{2});
    EXPECT_EQ(random_draw(random), 15724);
}

TEST(SimulateCounts, RowsWithoutTrialsTakeNoDraws) {
    RandomSource random;
    EXPECT_EQ(simulate(rows_with_trials({0, -4, 5}), 1.0f, 0.0f, random), (Counts{0, 0, 2}));
    RandomSource untouched;
    EXPECT_TRUE(simulate(rows_with_trials({}), 1.0f, 1.0f, untouched).empty());
    EXPECT_EQ(random_draw(untouched), 41);
    EXPECT_EQ(draws_per_simulation(rows_with_trials({0, -4, 5, 7})), 12u);
}

// In pieces, whole rows together and a long row in parts, the counts and
// the draws taken are those of the trial-by-trial loop, for every piece size;
// a stop requested first draws nothing.
TEST(SimulateCounts, InPiecesTheTrialLoopsCountsAndDraws) {
    const DataSet data = rows_with_trials({5, 0, 23, -4, 7, 40, 1});
    const SimulationRows rows = simulation_rows(data, 1.3, 0.8);
    RandomSource literal;
    seed_random(literal, 2024u);
    Counts expected(data.rows.size());
    testing::literal_simulate_counts(data, 1.3f, 0.8f, literal, expected);
    for (const std::int32_t piece : {1, 6, 7, 23, 40, 1000}) {
        RandomSource random;
        seed_random(random, 2024u);
        Counts counts(data.rows.size(), 99);
        EXPECT_TRUE(simulate_counts_in_pieces(rows, random, counts, std::stop_token{}, piece)) << piece;
        EXPECT_EQ(counts, expected) << piece;
        EXPECT_EQ(random.state, literal.state) << piece;
    }
    std::stop_source stop;
    stop.request_stop();
    RandomSource random;
    seed_random(random, 2024u);
    Counts counts(data.rows.size());
    EXPECT_FALSE(simulate_counts_in_pieces(rows, random, counts, stop.get_token(), 7));
    RandomSource untouched;
    seed_random(untouched, 2024u);
    EXPECT_EQ(random.state, untouched.state);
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
        DataSet data;
        data.rows.push_back({c.x, c.y, 0, 32768, 32768});
        EXPECT_EQ(simulation_rows(data, c.r, c.t).thresholds[0], c.threshold)
            << c.x << " " << c.y << " " << c.r << " " << c.t;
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
        DataSet data;
        for (int row = 0; row < 10; ++row) {
            const std::int32_t n = trials(engine);
            data.rows.push_back({quantity(engine), quantity(engine), 0, n, n});
        }
        const float r = parameter(engine);
        const float t = parameter(engine);
        RandomSource literal_random;
        seed_random(literal_random, static_cast<std::uint32_t>(engine()));
        RandomSource fast_random = literal_random;
        Counts literal(data.rows.size()), fast(data.rows.size());
        testing::literal_simulate_counts(data, r, t, literal_random, literal);
        simulate_counts(simulation_rows(data, r, t), fast_random, fast);
        ASSERT_EQ(literal, fast) << "set " << set;
        ASSERT_EQ(literal_random.state, fast_random.state);
    }
}

// Where a power leaves the normal range the probability comes from the log
// form, held here against the model's value from x / y alone, in long double.
TEST(SuccessProbability, PowersOutsideTheNormalRangeTakeTheLogForm) {
    struct Case {
        float x, y, r, t;
    };
    const Case cases[] = {
        {1e30f, 2e30f, 1, 100},      // both powers overflow: inf / inf
        {35e30f, 15e30f, 1, 10},     // x^t and y^t overflow
        {3e20f, 1e20f, 2, 20},       // x^t overflows, y^t does not
        {1e-30f, 1e-29f, 1, 11},     // x^t underflows to 0, y^t is subnormal
        {1e-20f, 3e-20f, 0.5f, 16},  // both subnormal
        {1e30f, 1e25f, 1e-30f, 10},  // r y^t subnormal
        {2e30f, 1e30f, 0, 100},      // r = 0 with infinite powers: p = 1
        {1e30f, 1e30f, 1, 1000},     // equal quantities: p = 1 / (1 + r)
    };
    for (const Case& c : cases) {
        const long double log_ratio = std::log(static_cast<long double>(c.y) / c.x);
        const long double reference = 1.0L / (1.0L + c.r * std::exp(static_cast<long double>(c.t) * log_ratio));
        const double p = success_probability(c.x, c.y, c.r, c.t);
        EXPECT_NEAR(p, static_cast<double>(reference), 1e-13 * static_cast<double>(reference) + 1e-300)
            << c.x << " " << c.y << " " << c.r << " " << c.t;
    }
}

// Where the powers are exact, p is the quotient rounded once, as from any
// correctly rounded pow: integer data at t = 1 often gives p = k / 32768
// exactly, where an error of one ulp in either direction would be visible.
// The expected values are exact fractions written out.
TEST(SuccessProbability, ExactPowersGiveTheExactQuotient) {
    struct Case {
        float x, y, r, t;
        double p;
    };
    const Case cases[] = {
        {3, 1, 1, 1, 0.75},      {1, 3, 1, 1, 0.25},       {5, 3, 1, 1, 0.625},
        {1, 7, 1, 1, 0.125},     {1, 1, 3, 1, 0.25},       {7, 1, 1, 1, 0.875},
        {2, 1, 2, 1, 0.5},       {1, 1, 1, 2, 0.5},        {3, 1, 3, 2, 0.75},
        {1, 1, 7, 2, 0.125},     {3, 1, 9, 3, 0.75},       {9, 1, 1, 0.5f, 0.75},
        {49, 1, 1, 0.5f, 0.875}, {5, 9, 3, 0, 0.25},       {2, 1, 1, -1, 1.0 / 3.0},
        {6, 1, 1, 1, 6.0 / 7.0}, {2, 3, 1, 2, 4.0 / 13.0}, {0.5f, 1, 0.25f, 3, 0.125 / 0.375},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(success_probability(c.x, c.y, c.r, c.t), c.p) << c.x << " " << c.y << " " << c.r << " " << c.t;
        DataSet data;
        data.rows.push_back({c.x, c.y, 0, 1, 1});
        std::int32_t successes = 0;
        for (int d = 0; d <= RANDOM_DRAW_MAX; ++d) successes += trial_succeeds(d, c.p) ? 1 : 0;
        EXPECT_EQ(simulation_rows(data, c.r, c.t).thresholds[0], successes);
    }
}

// Ordinary values against long double powl, a different algorithm in more
// precision than the program's power (which uses neither pow nor long
// double), and the thresholds against those of the classic formula with the
// C library's pow, which the goldens hold.
TEST(SuccessProbability, OrdinaryValuesCloseToTheExtendedReference) {
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> quantity(0.01f, 100.0f);
    std::uniform_real_distribution<float> parameter(0.0f, 5.0f);
    std::uniform_real_distribution<double> fitted_t(0.0, 8.0);
    for (int i = 0; i < 10000; ++i) {
        const double x = quantity(engine), y = quantity(engine), r = parameter(engine);
        const double t = i % 2 == 0 ? static_cast<double>(parameter(engine)) : fitted_t(engine);
        const long double x_power = std::pow(static_cast<long double>(x), static_cast<long double>(t));
        const long double y_power = std::pow(static_cast<long double>(y), static_cast<long double>(t));
        const double reference = static_cast<double>(x_power / (x_power + static_cast<long double>(r) * y_power));
        const double p = success_probability(x, y, r, t);
        // Each power within about (1.5 |t ln v| + 3) ulps, then three roundings.
        const double ulps = 1.5 * (std::fabs(t * std::log(x)) + std::fabs(t * std::log(y))) + 9.0;
        ASSERT_NEAR(p, reference, ulps * 0x1p-52 * reference) << x << " " << y << " " << r << " " << t;
        const double x_pow = std::pow(x, t);
        const double classic = x_pow / (x_pow + r * std::pow(y, t));
        DataSet data;
        data.rows.push_back({static_cast<float>(x), static_cast<float>(y), 0, 1, 1});
        std::int32_t successes = 0;
        for (int d = 0; d <= RANDOM_DRAW_MAX; ++d) successes += trial_succeeds(d, classic) ? 1 : 0;
        ASSERT_EQ(simulation_rows(data, r, t).thresholds[0], successes) << x << " " << y << " " << r << " " << t;
    }
}

std::vector<CountSimulationKernel> vector_simulations() {
    std::vector<CountSimulationKernel> kernels = testing::runnable_count_simulations();
    kernels.erase(kernels.begin());  // the first is the scalar one
    return kernels;
}

class VectorSimulation : public ::testing::TestWithParam<CountSimulationKernel> {};

// Each kernel against the scalar one: the same counts and the same number of
// draws, on rows of every length around the lane widths, from many states.
TEST_P(VectorSimulation, DrawsWhatTheScalarLoopDraws) {
    std::mt19937 engine(17);
    for (int set = 0; set < 300; ++set) {
        const std::size_t rows = 1 + engine() % 12;
        std::vector<std::int32_t> totals, thresholds;
        for (std::size_t i = 0; i < rows; ++i) {
            totals.push_back(set < 100 ? static_cast<std::int32_t>(engine() % 40) - 3
                                       : static_cast<std::int32_t>(engine() % 3000));
            thresholds.push_back(static_cast<std::int32_t>(engine() % 32769));
        }
        const auto state = static_cast<std::uint32_t>(engine());
        std::vector<std::int32_t> expected(rows), counts(rows);
        const std::uint64_t expected_draws =
            count_simulation_for(InstructionSet::scalar)
                ->simulate(totals.data(), thresholds.data(), rows, state, expected.data());
        const std::uint64_t draws = GetParam().simulate(totals.data(), thresholds.data(), rows, state, counts.data());
        ASSERT_EQ(counts, expected) << "set " << set;
        ASSERT_EQ(draws, expected_draws) << "set " << set;
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltForThisProcessor, VectorSimulation, ::testing::ValuesIn(vector_simulations()),
                         [](const ::testing::TestParamInfo<CountSimulationKernel>& kernel) {
                             return std::string(kernel.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorSimulation);

}  // namespace
}  // namespace raffle
