// The trials a study needs for a power: the smallest whole factor k by which
// scaling every row's trials n (and its counts a and b with it, so that each
// row keeps its share) gives the named test power at least P at one
// alternative. A whole factor keeps the design's shape, the rows' relative
// sizes, which a common count of trials per row would not; so k, not a
// count, is searched, and the trials per row are reported for it.
//
// The search: power at k = 1; then k doubled (2, 4, ...) until the power
// reaches P or k passes LARGEST_TRIALS_FACTOR, the last factor tried being
// that bound itself (or the largest that keeps every row's trials a 32-bit
// count); then bisection between the last factor short of P and the first
// that reaches it, to the smallest whole k found to reach it. Each factor's
// power is found by `power_at(k)`: a whole run on the scaled design, with
// reference samples of its own (the design changes the distributions) and
// the power job drawn on it. The power is a Monte Carlo estimate, so near P
// the search may settle a step either side of the k it would find with more
// replicates; the power at the factor found is reported with its standard
// error. A target not reached by the largest factor is said so, with the
// power there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "inference/power_analysis.h"

namespace raffle {

inline constexpr int LARGEST_TRIALS_FACTOR = 1000;

struct PowerAtFactor {
    int factor = 1;
    TestPower power;
};

struct TrialsForPower {
    double target = 0.8;
    std::string test;
    Alternative alternative;
    bool reached = false;
    int factor = 1;                    // the smallest found to reach the target; else the largest tried
    TestPower power;                   // at that factor
    std::vector<int> trials;           // each row's n times the factor
    std::vector<PowerAtFactor> tried;  // every factor tried, in order
};

// The design with every row's n, a and b times `factor`.
DataSet scaled_design(const DataSet& data, int factor);

// The largest factor, at most LARGEST_TRIALS_FACTOR, that keeps every row's
// scaled trials within a 32-bit count; at least 1.
int largest_trials_factor(const DataSet& data);

// The search above over factors 1 .. largest, `power_at(k)` the test's power
// at factor k.
TrialsForPower trials_for_power(const DataSet& data, double target, std::string_view test, Alternative alternative,
                                const std::function<TestPower(int factor)>& power_at);

}  // namespace raffle
