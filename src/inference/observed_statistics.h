// What the run computes about the observed counts beyond the fit itself,
// once, for the warnings and every report: the log-likelihood at the
// estimates, the profile-likelihood intervals with the maximum they find,
// the slope of t's profile at t = 0 and the fit with t free of sign, and the
// goodness of fit at the maximum.
//
// The goodness of fit is judged at the free fit, t of either sign (the
// logistic regression's maximum, found by Newton's method rather than by the
// search, so that it is exact to rounding). Where t's slope at 0 is positive
// that is the program's own maximum; where it is negative the program's
// estimate lies at t = 0 instead, and the lack of fit that t's sign brings
// is told by a warning of its own, not counted as dispersion. Where the free
// fit has no finite maximum but t's slope at 0 is not positive, the fit is
// judged at (r~, 0).
#pragma once

#include "estimate/free_fit.h"
#include "estimate/observed_fit.h"
#include "estimate/profile_likelihood.h"
#include "inference/goodness_of_fit.h"

namespace raffle {

struct ObservedStatistics {
    double log_likelihood = 0.0;        // ln L at the estimates, binomial coefficients included
    double log_likelihood_ratio = 0.0;  // ln L - ln L_sat there
    ProfileIntervals intervals;
    SlopeAtZero slope;
    FreeFit free;
    GoodnessOfFit goodness;
};

ObservedStatistics observed_statistics(const ObservedFit& observed);

}  // namespace raffle
