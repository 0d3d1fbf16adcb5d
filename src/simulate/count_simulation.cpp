#include "simulate/count_simulation.h"

#include <cmath>

namespace raffle {

double success_probability(double x, double y, double r, double t) {
    const double x_power = std::pow(x, t);
    return x_power / (x_power + r * std::pow(y, t));
}

SuccessThresholds success_thresholds(const DataSet& data, float r, float t) {
    SuccessThresholds thresholds;
    thresholds.reserve(data.rows.size());
    for (const DataRow& row : data.rows) {
        const double p = success_probability(row.x, row.y, r, t);
        // The successful draws form a prefix 0 .. low - 1: find its end.
        int low = 0;
        int high = RANDOM_DRAW_MAX + 1;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (trial_succeeds(middle, p))
                low = middle + 1;
            else
                high = middle;
        }
        thresholds.push_back(low);
    }
    return thresholds;
}

void simulate_counts(const DataSet& data, const SuccessThresholds& thresholds, RandomSource& random,
                     std::span<std::int32_t> counts) {
    for (std::size_t row = 0; row < data.rows.size(); ++row) {
        const int threshold = thresholds[row];
        std::int32_t successes = 0;
        for (std::int32_t trial = 0; trial < data.rows[row].n; ++trial)
            successes += random_draw(random) < threshold ? 1 : 0;
        counts[row] = successes;
    }
}

std::uint64_t draws_per_simulation(const DataSet& data) {
    std::uint64_t draws = 0;
    for (const DataRow& row : data.rows)
        if (row.n > 0) draws += static_cast<std::uint64_t>(row.n);
    return draws;
}

}  // namespace raffle
