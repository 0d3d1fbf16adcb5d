/*
 * Finds how far a design must be scaled for a test to reach a target power, calling the caller's
 * `power_at` once for each factor tried. A doubling phase brackets the answer and a bisection
 * narrows the bracket; both record their steps in `tried`. The cap from largest_trials_factor is
 * worked out first, and it bounds the products of n and the factor.
 */
#include "inference/trials_for_power.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace raffle {

DataSet scaled_design(const DataSet& data, int factor) {
    DataSet scaled = data;
    for (DataRow& row : scaled.rows) {
        row.a *= factor;
        row.b *= factor;
        row.n *= factor;
    }
    return scaled;
}

int largest_trials_factor(const DataSet& data) {
    // Starting at 1 avoids a division by zero when there are no rows or no trials. A largest n of
    // 10,000,000 allows 2147483647 / 10000000 = 214.
    std::int64_t largest_n = 1;
    for (const DataRow& row : data.rows) largest_n = std::max<std::int64_t>(largest_n, row.n);
    const std::int64_t fits = std::numeric_limits<std::int32_t>::max() / largest_n;
    return static_cast<int>(std::clamp<std::int64_t>(fits, 1, LARGEST_TRIALS_FACTOR));
}

TrialsForPower trials_for_power(const DataSet& data, double target, std::string_view test, Alternative alternative,
                                const std::function<TestPower(int factor)>& power_at) {
    TrialsForPower found;
    found.target = target;
    found.test = std::string(test);
    found.alternative = alternative;
    // The power is returned as a copy, since a later push_back may move the records.
    const auto tried = [&](int factor) {
        found.tried.push_back({factor, power_at(factor)});
        return found.tried.back().power;
    };
    const int largest = largest_trials_factor(data);
    int short_of = 0;  // the largest factor found short of the target (0: none tried)
    int reaching = 0;  // the smallest found to reach it (0: none yet)
    TestPower at_reaching;
    // The cap is itself tried: with a largest factor of 1000 the steps run 1, 2, 4 and so on to
    // 512, then 1000.
    for (int factor = 1;; factor = std::min(largest, factor * 2)) {
        const TestPower power = tried(factor);
        if (power.power >= target) {
            reaching = factor;
            at_reaching = power;
            break;
        }
        short_of = factor;
        if (factor == largest) break;
    }
    if (reaching == 0) {
        found.factor = short_of;
        found.power = found.tried.back().power;
    } else {
        // Throughout, `short_of` has missed the target and `reaching` has met it. From 4 and 8,
        // factor 6 falling short and 7 reaching leave 6 and 7, so the answer is 7.
        while (reaching - short_of > 1 && short_of > 0) {
            const int middle = short_of + (reaching - short_of) / 2;
            const TestPower power = tried(middle);
            if (power.power >= target) {
                reaching = middle;
                at_reaching = power;
            } else {
                short_of = middle;
            }
        }
        found.reached = true;
        found.factor = reaching;
        found.power = at_reaching;
    }
    for (const DataRow& row : data.rows) found.trials.push_back(row.n * found.factor);
    return found;
}

}  // namespace raffle
