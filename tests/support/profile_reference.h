// Profile log-likelihoods of the raffle model and the ends of their 95%
// intervals, computed apart from the program: in the logistic form
// logit p = b0 + b1 ln(x / y), b0 = -ln r, b1 = t, with the standard
// library's exp and log1p. The log-likelihood is concave, so each inner
// maximum is where the score along the free coordinate, sum (k - n p) w
// (w = 1 for b0, ln(x / y) for b1), changes sign, found by bisection; the
// maximum over both is where the profile of t has zero slope (by the envelope
// theorem, the score along b1 at the inner maximum), also by bisection; each
// end by a plain scan outwards and bisection.
#pragma once

#include <functional>

#include "data/data_set.h"

namespace raffle::testing {

// ln L - sum ln C(n, k) at (b0, b1): sum over rows of k z - n ln(1 + e^z).
double reference_log_likelihood(const DataSet& data, double b0, double b1);

// max over t >= 0 of the log-likelihood at r = e^log_r.
double reference_profile_of_r(const DataSet& data, double log_r);

// max over r > 0 of the log-likelihood at t.
double reference_profile_of_t(const DataSet& data, double t);

// max over r > 0 and 0 <= t <= 1000 of the log-likelihood (at t = 1000
// where the counts are separated and it grows for ever).
double reference_maximum(const DataSet& data);

// Where 2 (maximum - profile(s)) first reaches threshold, going from `from`
// towards `to` in steps of `step`, found to 1e-12; `found` false when it
// never does before `to`.
struct ReferenceEnd {
    bool found = false;
    double value = 0.0;
};
ReferenceEnd reference_end(const std::function<double(double)>& profile, double maximum, double threshold, double from,
                           double to, double step);

}  // namespace raffle::testing
