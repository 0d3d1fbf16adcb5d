#include "inference/observed_statistics.h"

#include <cmath>

namespace raffle {

ObservedStatistics observed_statistics(const LikelihoodModel& model, const Estimates& observed) {
    ObservedStatistics statistics;
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(model.data()), terms);
    statistics.log_likelihood_ratio = log_likelihood_ratio(terms, observed.r, observed.t);
    statistics.log_likelihood = statistics.log_likelihood_ratio + terms.log_reference;
    statistics.intervals = profile_intervals(model, observed);
    statistics.slope = slope_at_zero(model);
    statistics.free = free_fit(model);
    if (statistics.free.converged) {
        statistics.goodness = goodness_of_fit(model, statistics.free.r, statistics.free.t);
    } else if (statistics.slope.at_zero()) {
        statistics.goodness = goodness_of_fit(model, statistics.slope.r, 0.0);
    } else {
        statistics.goodness = goodness_of_fit(model, NAN, NAN);
    }
    return statistics;
}

}  // namespace raffle
