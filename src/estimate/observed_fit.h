// The observed counts a of a data set, their likelihood terms and their fit,
// made once for a run: the tail tests, the joint test, the profile
// intervals, the fit with t free of sign, the goodness of fit and the
// warnings all read this one value rather than forming the counts and their
// terms again.
#pragma once

#include "data/data_set.h"
#include "estimate/fit.h"
#include "estimate/log_likelihood.h"

namespace raffle {

struct ObservedFit {
    Counts counts;             // a of each row, in data order
    LogLikelihoodTerms terms;  // prepared for those counts over the model
    Estimates estimates;       // the search's fit of them

    const LikelihoodModel& model() const { return *terms.model; }
};

// The observed counts of the model's data set, prepared and fitted. The
// model must outlive the value.
ObservedFit fit_observed(const LikelihoodModel& model);

}  // namespace raffle
