#include "inference/observed_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/data_sets.h"
#include "support/newton_fit.h"
#include "support/profile_reference.h"

namespace raffle {
namespace {

// The fit with t free of sign, the slope at t = 0, the deviance and X^2
// against the Newton fit and the formulas of tests/support, on data drawn
// with t above, at and below 0.
TEST(ObservedStatistics, AgreeWithAnIndependentComputation) {
    std::mt19937_64 engine(4242);
    int negative = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const double t = trial % 3 == 0 ? -1.0 : trial % 3 == 1 ? 0.0 : 0.8;
        const DataSet data = testing::draw_synthetic_data(engine, 3 + trial % 20, 1.3, t, 0.5, 6.0, 5, 200);
        const LikelihoodModel model(data);
        const Counts k = observed_counts(data);
        const ObservedStatistics statistics = observed_statistics(fit_observed(model));
        const testing::NewtonFit reference = testing::newton_fit(data, k);
        ASSERT_TRUE(reference.converged) << trial;
        ASSERT_TRUE(statistics.free.converged) << trial;
        EXPECT_NEAR(statistics.free.t, reference.t, 1e-8 * std::max(1.0, std::fabs(reference.t))) << trial;
        EXPECT_NEAR(statistics.free.r / reference.r, 1.0, 1e-8) << trial;
        // The slope at 0 has the sign of the free t.
        EXPECT_EQ(statistics.slope.negative(), reference.t < 0.0) << trial;
        negative += reference.t < 0.0;

        const GoodnessOfFit& fit = statistics.goodness;
        ASSERT_TRUE(fit.computed) << trial;
        EXPECT_EQ(fit.degrees_of_freedom, data.row_count() - 2);
        const double deviance = testing::reference_deviance(data, k, reference.r, reference.t);
        const double pearson = testing::reference_pearson(data, k, reference.r, reference.t);
        EXPECT_NEAR(fit.deviance, deviance, 1e-8 * deviance) << trial;
        EXPECT_NEAR(fit.pearson, pearson, 1e-8 * pearson) << trial;
        EXPECT_NEAR(fit.dispersion, pearson / (data.row_count() - 2), 1e-8 * pearson);
    }
    EXPECT_GT(negative, 10);
}

// The free interval of t against the reference profile, on data whose t is
// below 0: both ends where twice the drop from the maximum reaches 3.84.
TEST(ObservedStatistics, TheFreeIntervalOfTReachesBelowZero) {
    const DataSet data = testing::data_set("1 1 6\n1 2 40 10\n2 1 10 40\n1 3 45 5\n3 1 6 44\n1 1 25 25\n2 3 28 22\n");
    const LikelihoodModel model(data);
    const FreeFit free = free_fit(fit_observed(model));
    ASSERT_TRUE(free.converged);
    const testing::NewtonFit reference = testing::newton_fit(data, observed_counts(data));
    const double maximum = testing::reference_log_likelihood(data, -std::log(reference.r), reference.t);
    const auto profile = [&](double t) { return testing::reference_profile_of_t(data, t); };
    // (The reference profile keeps b0 within +-1000; t's ends lie well inside.)
    const testing::ReferenceEnd lower =
        testing::reference_end(profile, maximum, CHI_SQUARE_ONE_95, reference.t, -10.0, 0.01);
    const testing::ReferenceEnd upper =
        testing::reference_end(profile, maximum, CHI_SQUARE_ONE_95, reference.t, 10.0, 0.01);
    ASSERT_TRUE(lower.found && upper.found);
    ASSERT_TRUE(free.t_interval.lower.found && free.t_interval.upper.found);
    EXPECT_NEAR(free.t_interval.lower.value, lower.value, 1e-6 * std::fabs(lower.value));
    EXPECT_NEAR(free.t_interval.upper.value, upper.value, 1e-6 * std::fabs(upper.value));
    EXPECT_LT(upper.value, 0.0);
}

}  // namespace
}  // namespace raffle
