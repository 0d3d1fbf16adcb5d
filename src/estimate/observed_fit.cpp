#include "estimate/observed_fit.h"

namespace raffle {

ObservedFit fit_observed(const LikelihoodModel& model, FitMethod method) {
    ObservedFit observed;
    observed.counts = observed_counts(model.data());
    observed.method = method;
    CountSetFit fit = fit_count_set(method, model, observed.counts);
    observed.estimates = fit.estimates;
    // The terms the fit prepared for these counts, kept rather than made again.
    observed.terms = std::move(fit.terms);
    return observed;
}

}  // namespace raffle
