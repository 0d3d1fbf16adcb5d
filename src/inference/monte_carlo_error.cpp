#include "inference/monte_carlo_error.h"

#include <algorithm>
#include <cmath>

namespace raffle {

ProportionError monte_carlo_error(long long count, long long replicates) {
    if (replicates <= 0) return {NAN, NAN, NAN};
    const double n = static_cast<double>(replicates);
    const double p = static_cast<double>(count) / n;
    const double z2 = NORMAL_QUANTILE_975 * NORMAL_QUANTILE_975;
    const double variance = p * (1.0 - p) / n;
    const double centre = p + z2 / (2.0 * n);
    const double half_width = NORMAL_QUANTILE_975 * std::sqrt(variance + z2 / (4.0 * n * n));
    const double scale = 1.0 + z2 / n;
    // At a count of 0 or N one end is 0 or 1 exactly; rounding must not move it.
    const double lower = count <= 0 ? 0.0 : std::max(0.0, (centre - half_width) / scale);
    const double upper = count >= replicates ? 1.0 : std::min(1.0, (centre + half_width) / scale);
    return {std::sqrt(variance), lower, upper};
}

}  // namespace raffle
