#include "inference/trials_for_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace raffle {
namespace {

DataSet design(std::vector<int> trials) {
    DataSet data;
    for (const int n : trials) data.rows.push_back({1.0f, 2.0f, n / 2, n - n / 2, n});
    return data;
}

// The search against a power known at every factor: the smallest factor
// whose power reaches the target, for targets met at 1, at a power of two,
// between powers of two, at the largest factor, and never.
TEST(TrialsForPower, FindsTheSmallestFactorThatReachesTheTarget) {
    const DataSet data = design({10, 30});
    const auto power_of = [](int factor) { return 1.0 - std::exp(-factor / 40.0); };
    for (const double target : {0.01, 0.2, 0.5, 0.9, 0.99, 0.999999}) {
        int expected = 0;  // the smallest k in 1 .. 1000 with power_of(k) >= target
        for (int k = 1; k <= 1000 && expected == 0; ++k)
            if (power_of(k) >= target) expected = k;
        int calls = 0;
        const TrialsForPower found = trials_for_power(data, target, "t", {1.0, 1.3}, [&](int factor) {
            ++calls;
            return TestPower{"t", 0, power_of(factor), 0.01};
        });
        if (expected == 0) {
            EXPECT_FALSE(found.reached) << target;
            EXPECT_EQ(found.factor, 1000) << target;
            EXPECT_EQ(found.power.power, power_of(1000));
        } else {
            EXPECT_TRUE(found.reached) << target;
            EXPECT_EQ(found.factor, expected) << target;
            EXPECT_EQ(found.power.power, power_of(expected));
            EXPECT_EQ(found.trials, (std::vector<int>{10 * expected, 30 * expected}));
        }
        EXPECT_EQ(calls, static_cast<int>(found.tried.size()));
        EXPECT_LE(calls, 21) << target;  // doubling to 1000, then bisection
    }
}

// Rows so large that 1000 times their trials would pass a 32-bit count:
// the largest factor is the one that still fits, and the design scales
// every row's counts with its trials.
TEST(TrialsForPower, TheLargestFactorKeepsEveryRowsTrialsACount) {
    const int largest_n = std::numeric_limits<std::int32_t>::max() / 7;
    const DataSet data = design({10, largest_n});
    EXPECT_EQ(largest_trials_factor(data), 7);
    EXPECT_EQ(largest_trials_factor(design({10})), LARGEST_TRIALS_FACTOR);
    const TrialsForPower found = trials_for_power(data, 0.9, "t", {1.0, 1.3}, [](int) {
        return TestPower{"t", 0, 0.5, 0.01};
    });
    EXPECT_FALSE(found.reached);
    EXPECT_EQ(found.factor, 7);
    std::vector<int> factors;
    for (const PowerAtFactor& step : found.tried) factors.push_back(step.factor);
    EXPECT_EQ(factors, (std::vector<int>{1, 2, 4, 7}));

    const DataSet scaled = scaled_design(design({9, 20}), 3);
    EXPECT_EQ(scaled.rows[0].n, 27);
    EXPECT_EQ(scaled.rows[0].a + scaled.rows[0].b, 27);
    EXPECT_EQ(scaled.rows[1].a, 30);
}

}  // namespace
}  // namespace raffle
