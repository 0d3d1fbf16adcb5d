#include "estimate/observed_fit.h"

namespace raffle {

ObservedFit fit_observed(const LikelihoodModel& model, FitMethod method) {
    ObservedFit observed;
    observed.counts = observed_counts(model.data());
    CountSetFit fit = fit_count_set(method, model, observed.counts);
    observed.estimates = fit.estimates;
    observed.method = fit.fitted_by;
    // The terms the fit prepared for these counts, kept rather than made again.
    observed.terms = std::move(fit.terms);
    return observed;
}

}  // namespace raffle
