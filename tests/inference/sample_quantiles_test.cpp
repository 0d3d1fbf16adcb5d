/*
 * Checks quantiles of ascending samples, including fractions outside 0 to 1 and samples with one,
 * no or infinite values.
 */
#include "inference/sample_quantiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace raffle {
namespace {

// Values as R's quantile(type = 7) and NumPy's default give them.
TEST(SampleQuantile, InterpolatesBetweenOrderStatistics) {
    const std::vector<double> sorted = {1.0, 2.0, 4.0, 8.0, 16.0};
    struct Case {
        double q, expected;
    };
    // The position is q * (n - 1): 0.975 gives 3.9, hence 8 + 0.9 * 8 = 15.2.
    for (const Case c : {Case{0.0, 1.0}, Case{1.0, 16.0}, Case{0.5, 4.0}, Case{0.25, 2.0}, Case{0.1, 1.4},
                         Case{0.975, 15.2}, Case{0.01, 1.04}, Case{-1.0, 1.0}, Case{2.0, 16.0}})
        EXPECT_NEAR(sample_quantile(sorted, c.q), c.expected, 1e-12) << c.q;

    EXPECT_EQ(sample_quantile(std::vector<double>{3.0}, 0.99), 3.0);
    EXPECT_TRUE(std::isnan(sample_quantile(std::vector<double>{}, 0.5)));
    const double infinity = std::numeric_limits<double>::infinity();
    // Position 1.8 lies between two infinities; interpolating by their difference would give NaN.
    EXPECT_EQ(sample_quantile(std::vector<double>{1.0, infinity, infinity}, 0.9), infinity);
}

}  // namespace
}  // namespace raffle
