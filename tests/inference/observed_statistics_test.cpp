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

// Rows of 10^6 trials under r0 = 1e-6, where nearly every trial goes to x:
// the likelihood has its maximum at finite r and t, which the fit with t free
// of sign finds (its last steps wander within the score's rounding, some
// 3e-11, above its step tolerance), and the goodness of fit is judged there,
// against the Newton fit and the deviance and X^2 of tests/support.
TEST(ObservedStatistics, RowsOfAMillionTrialsNearPOneHaveTheirFiniteMaximum) {
    const DataSet data = testing::data_set(
        "1e-06 1 10\n"
        "3.9380249977111816 2.1666784286499023 1000000 0\n"
        "5.434675693511963 2.0313408374786377 1000000 0\n"
        "4.766271114349365 1.901782751083374 1000000 0\n"
        "1.7386395931243896 2.9479196071624756 1000000 0\n"
        "2.1509146690368652 3.275015354156494 1000000 0\n"
        "5.304543972015381 3.5442354679107666 999999 1\n"
        "0.5289591550827026 5.9752516746521 999989 11\n"
        "5.016756534576416 4.859640598297119 999998 2\n"
        "4.88388204574585 3.9219858646392822 999999 1\n"
        "3.0736422538757324 5.939280986785889 999998 2\n");
    const LikelihoodModel model(data);
    const Counts k = observed_counts(data);
    const ObservedFit observed = fit_observed(model);
    const ObservedStatistics statistics = observed_statistics(observed);
    // The reference's own steps wander at the same level: its point, not
    // its verdict, is the reference.
    const testing::NewtonFit reference = testing::newton_fit(data, k);
    ASSERT_TRUE(statistics.free.converged);
    EXPECT_NEAR(statistics.free.t, reference.t, 1e-8 * reference.t);
    EXPECT_NEAR(statistics.free.r / reference.r, 1.0, 1e-8);
    EXPECT_NEAR(observed.estimates.t, reference.t, 1e-3 * reference.t);
    const GoodnessOfFit& fit = statistics.goodness;
    ASSERT_TRUE(fit.computed) << fit.reason;
    EXPECT_EQ(fit.degrees_of_freedom, 8);
    const double deviance = testing::reference_deviance(data, k, reference.r, reference.t);
    EXPECT_NEAR(fit.deviance, deviance, 1e-6 * deviance);
    EXPECT_NEAR(fit.pearson, testing::reference_pearson(data, k, reference.r, reference.t), 1e-6 * fit.pearson);
}

}  // namespace
}  // namespace raffle
