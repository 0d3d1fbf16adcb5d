// Quantiles of a sorted sample by linear interpolation between order
// statistics (Hyndman and Fan's definition 7, the default of R and NumPy):
// for N values x_0 <= ... <= x_(N-1) and a probability q,
//     h = (N - 1) q,  Q(q) = x_floor(h) + (h - floor(h)) (x_(floor(h)+1) - x_floor(h)),
// so Q(0) is the smallest value, Q(1) the largest, and Q(0.5) the median.
#pragma once

#include <array>
#include <span>

namespace raffle {

// The quantiles a run reports of each reference distribution.
inline constexpr std::array<double, 9> REPORTED_QUANTILES = {0.01, 0.025, 0.05, 0.25, 0.5, 0.75, 0.95, 0.975, 0.99};

// NaN for an empty sample; q is clamped to [0, 1].
double sample_quantile(std::span<const double> sorted, double q);

}  // namespace raffle
