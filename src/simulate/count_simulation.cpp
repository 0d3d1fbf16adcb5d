#include "simulate/count_simulation.h"

#include <cmath>

namespace raffle {

double success_probability(double x, double y, double r, double t) {
    const double x_power = std::pow(x, t);
    return x_power / (x_power + r * std::pow(y, t));
}

void simulate_counts(float r, float t, const CountArray& n, CountArray& simulated,
                     const RaffleData& data, RandomSource& random) {
    for (std::int32_t i = 0; i < data.N; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const double p = success_probability(data.rows[row].x, data.rows[row].y, r, t);
        std::int32_t successes = 0;
        for (std::int32_t trial = 0; trial < n[row]; ++trial)
            if (trial_succeeds(random_draw(random), p)) ++successes;
        simulated[row] = successes;
    }
}

void compute_success_thresholds(float r, float t, const RaffleData& data,
                                SuccessThresholds& thresholds) {
    for (std::int32_t i = 0; i < data.N; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const double p = success_probability(data.rows[row].x, data.rows[row].y, r, t);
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
        thresholds[row] = low;
    }
}

void simulate_counts_with_thresholds(const SuccessThresholds& thresholds, const CountArray& n,
                                     CountArray& simulated, const RaffleData& data,
                                     RandomSource& random) {
    for (std::int32_t i = 0; i < data.N; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const int threshold = thresholds[row];
        std::int32_t successes = 0;
        for (std::int32_t trial = 0; trial < n[row]; ++trial)
            successes += random_draw(random) < threshold ? 1 : 0;
        simulated[row] = successes;
    }
}

}  // namespace raffle
