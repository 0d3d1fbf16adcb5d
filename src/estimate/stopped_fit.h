// Where the maximum of a fit that the evaluation limit stopped may lie, from
// its counts and the point where the search stood.
//
// In the logistic form (estimate/free_fit.h), b0 = -ln r, b1 = t, the
// log-likelihood l is concave, with score g and information I. In order:
//  - at t = 0: where the profile log-likelihood of t falls from t = 0 (its
//    slope there is negative), its maximum over t >= 0 lies at t = 0
//    exactly, r = r~, which the search, taking |t|, approaches at a kink.
//    The fit is settled at (r~, 0), within SETTLED_MARGIN (1 + r~), the rise
//    of ln L to there computed;
//  - near the maximum: where I is positive definite and the Newton step
//    s = I^-1 g is at most SETTLED_STEP (1 + |b|) in each coordinate, l is
//    close to its quadratic model and its maximum close to b + s, with an
//    error of the order of |s|^2 (Newton's method converges quadratically).
//    The fit is settled within b + s +- (|s| + SETTLED_MARGIN (1 + |b|)),
//    each coordinate, a box that holds both b and b + 2 s, and ln L rises
//    by at most g' s (twice the quadratic model's rise) to the maximum.
//    Searches that stop on large counts, where the objective rounds at the
//    level of the search's tolerance, end here: on 10 rows of 10^8 trials
//    every one (doc/warnings.md);
//  - off to infinity: counts separated by the ratio in the direction of
//    the ratios (a = 0 in every row of ln(x / y) below some c, b = 0 in
//    every row above it, rows on both sides of c) have their supremum as t
//    grows without bound, so t at the maximum is beyond the search's |t|,
//    and r with it, as e^(t c) (estimate/newton_fit.h: c the middle of the
//    gap between the ratios of the failures and of the successes), beyond
//    the search's r for c > 0 and below it for c < 0;
//    every a = 0 sends r to infinity, every b = 0 to zero, beyond the
//    search's r either way, t left open. Not settled.
// Elsewhere (the step of a point far from the maximum, I singular at r = 0
// or infinity, a zero quantity in a row with trials, which leaves the
// logistic form) nothing is known of r and t. Whatever the place, ln L at
// the maximum is at most ln L_sat, so ln L - ln L_sat rises by at most minus
// its value at the point.
#pragma once

#include "estimate/fit.h"
#include "estimate/log_likelihood.h"

namespace raffle {

inline constexpr double SETTLED_STEP = 1e-6;
inline constexpr double SETTLED_MARGIN = 1e-12;

struct StoppedFitBounds {
    bool settled = false;  // at t = 0 or near the maximum (above)
    double r_low = 0.0;    // r at the maximum lies within these, or at the search's r;
    double r_high = 0.0;   // either may be infinite
    double t_low = 0.0;    // |t| at the maximum, as r
    double t_high = 0.0;
    double ratio_rise = 0.0;  // ln L - ln L_sat rises by at most this to the maximum
};

// For the fit `estimates` of the counts whose terms are given (over `model`).
StoppedFitBounds stopped_fit_bounds(const LikelihoodModel& model, const LogLikelihoodTerms& terms,
                                    const Estimates& estimates);

}  // namespace raffle
