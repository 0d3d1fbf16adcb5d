/*
 * Gathers the statistics that need only the observed fit, then picks the point where goodness of
 * fit is judged. That choice reads the free fit and the slope, so both must be formed first.
 */
#include "inference/observed_statistics.h"

#include <cmath>

namespace raffle {

ObservedStatistics observed_statistics(const ObservedFit& observed) {
    ObservedStatistics statistics;
    const Estimates& fit = observed.estimates;
    statistics.log_likelihood_ratio = log_likelihood_ratio(observed.terms, fit.r, fit.t);
    statistics.log_likelihood = statistics.log_likelihood_ratio + observed.terms.log_reference;
    statistics.intervals = profile_intervals(observed);
    statistics.slope = slope_at_zero(observed.model());
    statistics.free = free_fit(observed);
    if (statistics.free.converged) {
        statistics.goodness = goodness_of_fit(observed, statistics.free.r, statistics.free.t);
    } else if (statistics.slope.at_zero()) {
        statistics.goodness = goodness_of_fit(observed, statistics.slope.r, 0.0);
    } else {
        // A NaN r makes goodness_of_fit return an uncomputed result that carries a reason.
        statistics.goodness = goodness_of_fit(observed, NAN, NAN);
    }
    return statistics;
}

}  // namespace raffle
