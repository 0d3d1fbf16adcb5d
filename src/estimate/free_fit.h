// The model with t free of sign, and the slope that tells where t's maximum
// lies.
//
// In its logistic form the model is logit p = b0 + b1 q, q = ln(x / y),
// b0 = -ln r, b1 = t; the program's search takes |t|, so its range is
// t >= 0. At t = 0 every row has the same p, and the likelihood is highest
// at p~ = sum k / sum n, that is at r~ = sum (n - k) / sum k. The profile
// log-likelihood of t, l_t(t) = max over r of l(r, t), has at t = 0 the
// slope (by the envelope theorem, the partial derivative at the inner
// maximum)
//     S = sum (k_i - n_i p~) q_i.
// l_t is concave, so the maximum over t >= 0 lies at t = 0 exactly when
// S <= 0, and the maximum over all t lies below 0 exactly when S < 0. S is
// formed with rounding: a slope within SLOPE_ROUNDING_BOUND of zero counts as
// zero. Its bound, 16 eps sum n_i (|q_i| + 1), covers the rounding of each
// term (k - n p~ is exact to a few units of n, q to one unit of |q| and of
// x / y) with a wide margin.
//
// The free maximum comes from Newton's method on (b0, b1), from (logit p~, 0):
// each step solves the 2 x 2 system of the Hessian and the score. Far from
// the maximum a step is halved until the log-likelihood does not fall; once
// the Newton decrement g' H^-1 g (twice the rise still to come) is below
// 1e-6 (1 + |l|), full steps are taken, since their rise can be below the
// rounding of l. It ends when a full step moves b0 and b1 by less than
// 1e-13 (1 + |b|), or the decrement is below 1e-24 (1 + |l|), or, after the
// last iteration, the last full step's decrement lay within what the
// score's rounding alone can make (on rows of 10^6 trials and p near 1 the
// steps wander at some 3e-11 for ever); it fails (no
// finite maximum: counts separated, all on one side, or equal ratios) when
// b1 or b0 leave +-1e6 or +-700, no halved step rises, or the Hessian is
// singular.
// Only rows with positive quantities and trials enter; rows with a zero
// quantity make p jump at t = 0, and a caller leaves such data sets out.
#pragma once

#include "estimate/log_likelihood.h"
#include "estimate/profile_likelihood.h"

namespace raffle {

struct SlopeAtZero {
    bool defined = false;   // some row with trials, neither all counts on one side
    double r = 0.0;         // r~, the maximum-likelihood r at t = 0
    double slope = 0.0;     // S
    double rounding = 0.0;  // the bound within which S counts as zero
    bool at_zero() const { return defined && slope <= rounding; }
    bool negative() const { return defined && slope < -rounding; }
};

// For the observed counts of the model's data set; for the counts whose
// terms are given.
SlopeAtZero slope_at_zero(const LikelihoodModel& model);
SlopeAtZero slope_at_zero(const LikelihoodModel& model, const LogLikelihoodTerms& terms);

struct FreeFit {
    bool converged = false;
    double r = 0.0;
    double t = 0.0;                     // of either sign
    double log_likelihood_ratio = 0.0;  // ln L - ln L_sat there
    int iterations = 0;
    ProfileInterval t_interval;  // the profile-likelihood interval of t, its sign free
};

// The free maximum of the observed counts and its interval for t.
FreeFit free_fit(const ObservedFit& observed, double threshold = CHI_SQUARE_ONE_95);

// The score (g0, g1) and the information (h00, h01, h11) of the logistic
// form at (b0, b1), over the rows with positive quantities and trials.
struct LogisticScore {
    double g0 = 0.0, g1 = 0.0;
    double h00 = 0.0, h01 = 0.0, h11 = 0.0;
};
LogisticScore logistic_score(const LikelihoodModel& model, const LogLikelihoodTerms& terms, double b0, double b1);

// p and 1 - p at z = logit p, each without cancellation.
struct LogisticProbabilities {
    double p = 0.0;
    double q = 0.0;
};
LogisticProbabilities logistic_probabilities(double z);

}  // namespace raffle
