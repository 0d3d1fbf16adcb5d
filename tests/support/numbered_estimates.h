// Estimates that differ in every field from one number to the next, for the
// memos' tests: a fit found under the wrong counts shows in any of them.
#pragma once

#include "estimate/fit.h"

namespace raffle::testing {

inline Estimates estimates_numbered(long n) {
    Estimates estimates;
    estimates.r = 1.0 + 0.001 * static_cast<double>(n);
    estimates.t = 0.5 - 0.001 * static_cast<double>(n);
    estimates.evaluations = 100 + n;
    estimates.stopped_by_limit = n % 3 == 0;
    estimates.log_likelihood_ratio = -static_cast<double>(n);
    return estimates;
}

}  // namespace raffle::testing
