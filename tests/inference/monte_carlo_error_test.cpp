#include "inference/monte_carlo_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace raffle {
namespace {

// Wilson's interval at its closed forms (count 0 or N: one end exact, the
// other z^2 / (N + z^2) from it) and at a published value (50 of 100:
// 0.4038 to 0.5962).
TEST(MonteCarloError, WilsonIntervalAndStandardError) {
    const double z2 = 1.959963984540054 * 1.959963984540054;
    struct Case {
        long long count, replicates;
        double lower, upper, standard_error, tolerance;
    };
    const Case cases[] = {
        {0, 100000, 0.0, z2 / (100000 + z2), 0.0, 1e-15},
        {20000, 20000, 20000 / (20000 + z2), 1.0, 0.0, 1e-15},
        {50, 100, 0.4038, 0.5962, 0.05, 5e-5},
        {1, 1, 1 / (1 + z2), 1.0, 0.0, 1e-15},
    };
    for (const Case& c : cases) {
        const ProportionError error = monte_carlo_error(c.count, c.replicates);
        EXPECT_NEAR(error.lower, c.lower, c.tolerance) << c.count << " of " << c.replicates;
        EXPECT_NEAR(error.upper, c.upper, c.tolerance) << c.count << " of " << c.replicates;
        EXPECT_NEAR(error.standard_error, c.standard_error, 1e-15);
    }
    EXPECT_EQ(monte_carlo_error(0, 5).lower, 0.0);
    EXPECT_EQ(monte_carlo_error(5, 5).upper, 1.0);
    EXPECT_TRUE(std::isnan(monte_carlo_error(0, 0).standard_error));
}

}  // namespace
}  // namespace raffle
