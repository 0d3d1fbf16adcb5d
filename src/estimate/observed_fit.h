// The observed counts a of a data set, their likelihood terms and their fit,
// made once for a run: the tail tests, the joint test, the profile
// intervals, the fit with t free of sign, the goodness of fit and the
// warnings all read this one value rather than forming the counts and their
// terms again.
#pragma once

#include "data/data_set.h"
#include "estimate/count_set_fitter.h"
#include "estimate/fit.h"
#include "estimate/log_likelihood.h"

namespace raffle {

struct ObservedFit {
    Counts counts;             // a of each row, in data order
    LogLikelihoodTerms terms;  // prepared for those counts over the model
    Estimates estimates;       // the fit of them, by the run's method
    // The method whose fit it is, which fits the replicates too: the run's,
    // or the simplex where newton hands it the fits (CountSetFit::fitted_by).
    FitMethod method = FitMethod::side_by_side_simplex;

    const LikelihoodModel& model() const { return *terms.model; }
};

// The observed counts of the model's data set, prepared and fitted by the
// method, as the replicates' counts are (estimate/count_set_fitter.h). The
// model must outlive the value.
ObservedFit fit_observed(const LikelihoodModel& model, FitMethod method = FitMethod::side_by_side_simplex);

}  // namespace raffle
