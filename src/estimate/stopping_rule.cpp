#include "estimate/stopping_rule.h"

#include <cmath>

#include "estimate/deterministic_math.h"

namespace raffle {

double likelihood_relative_spread(double log_worst, double log_best, double log_reference) {
    if (std::isnan(log_worst) || std::isnan(log_best)) return NAN;
    if (log_worst == log_best) return 0.0;  // also two zero likelihoods
    const double larger = log_worst > log_best ? log_worst : log_best;
    const double distance = std::fabs(log_worst - log_best);
    double ratio = NAN;  // formed only where it is needed
    double spread;
    if (distance < SPREAD_SERIES_LIMIT) {
        spread = spread_series(distance);
    } else {
        ratio = deterministic_exp_nonpositive(-distance);
        spread = (2.0 * (1.0 - ratio)) / (1.0 + ratio);
    }
    // The guard relative to the larger likelihood, where that is a normal double.
    double log_larger = larger + log_reference;
    if (log_larger > 0.0) log_larger = 0.0;  // L <= 1; only rounding puts it above
    if (!(log_larger >= LOG_SMALLEST_NORMAL) || log_larger > LOG_LIKELIHOOD_GUARD_UNSEEN) return spread;
    const double guard = SPREAD_GUARD / deterministic_exp_nonpositive(log_larger);
    if (std::isnan(ratio)) ratio = deterministic_exp_nonpositive(-distance);
    return spread * ((1.0 + ratio) / ((1.0 + ratio) + guard));
}

bool likelihood_spread_formed_below(double log_worst, double log_best, double log_reference, double tolerance) {
    const double spread = likelihood_relative_spread(log_worst, log_best, log_reference);
    return std::isnan(spread) || spread < tolerance;
}

}  // namespace raffle
