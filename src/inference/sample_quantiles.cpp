/*
 * Interpolates between two neighbouring values of a sample that must arrive sorted ascending.
 */
#include "inference/sample_quantiles.h"

#include <algorithm>
#include <cmath>

namespace raffle {

double sample_quantile(std::span<const double> sorted, double q) {
    if (sorted.empty()) return NAN;
    const double h = static_cast<double>(sorted.size() - 1) * std::clamp(q, 0.0, 1.0);
    const auto below = static_cast<std::size_t>(std::floor(h));
    const double fraction = h - std::floor(h);
    const double low = sorted[below];
    if (fraction == 0.0 || below + 1 >= sorted.size()) return low;
    const double high = sorted[below + 1];
    // Infinity minus infinity is NaN, which would otherwise spread into the result even though
    // both neighbours agree.
    if (high == low) return low;  // also two equal infinities
    return low + fraction * (high - low);
}

}  // namespace raffle
