#include "estimate/observed_fit.h"

namespace raffle {

ObservedFit fit_observed(const LikelihoodModel& model) {
    ObservedFit observed;
    observed.counts = observed_counts(model.data());
    Fitter fitter(model);
    observed.estimates = fitter.fit(observed.counts);
    // The terms the search prepared for these counts, kept rather than made again.
    observed.terms = fitter.terms();
    return observed;
}

}  // namespace raffle
