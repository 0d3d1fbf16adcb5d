/*
 * Simulates a first count for each row by making one random draw per trial, row after row, and
 * comparing the scaled draw with the row's p.
 */
#include "support/literal_simulation.h"

#include <cmath>

namespace raffle::testing {

void literal_simulate_counts(const DataSet& data, float r, float t, RandomSource& random,
                             std::span<std::int32_t> counts) {
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        const double x = data.rows[i].x;
        const double y = data.rows[i].y;
        const double x_power = std::pow(x, static_cast<double>(t));
        const double p = x_power / (x_power + static_cast<double>(r) * std::pow(y, static_cast<double>(t)));
        std::int32_t successes = 0;
        for (std::int32_t trial = 0; trial < data.rows[i].n; ++trial) {
            const double u = random_draw(random) / 32767.0000000001;
            // The negation lets a NaN p, as from x = y = 0 with t = 1, count every trial as a
            // success.
            if (!(u >= p)) ++successes;
        }
        counts[i] = successes;
    }
}

}  // namespace raffle::testing
