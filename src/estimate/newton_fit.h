// Maximum-likelihood estimates of (r, t) by Newton's method, for count sets
// fitted side by side, one per lane of the widest kernel the processor runs
// (estimate/newton_kernel.h), as the simplex's fits are
// (estimate/side_by_side_fitter.h); doc/newton_fit.md gives the figures.
//
// The model is a binomial regression: with q = ln(x / y) and
// (b0, b1) = (-ln r, t),
//     logit p = b0 + b1 q,  p = 1 / (1 + r (y / x)^t),
// whose log-likelihood l(b0, b1) = -sum [k softplus(-z) + (n - k) softplus(z)]
// (z = b0 + b1 q) is concave, with the score sum (k - n p) (1, q) and the
// information sum n p (1 - p) (1, q)(1, q)'. Each pass over the rows forms,
// at one point, the deviance sum D = -(l - l_sat) (estimate/log_likelihood.h),
// the score and the information; the Newton step s = I^-1 g goes from the last
// point taken. The score and information are formed in the centred log ratio
// u = q - q_c (q_c the trial-weighted mean of q), that is in the coordinates
// (b0 + b1 q_c, b1): Newton's step is the same in any affine coordinates, and
// in these the information's determinant does not cancel where the ratios
// lie close together.
//
// The iteration starts at the maximum on t = 0, whose point, deviance, score
// and information come from sums over the counts without a pass:
// p~ = K / N (K = sum k, N = sum n), b0 = ln K - ln (N - K), b1 = 0,
// D = K ln(N / K) + (N - K) ln(N / (N - K)) - sum c, score (0, S) with
// S = sum (k - n p~) q, information p~ (1 - p~) sum n (1, u)(1, u)'. A step is
// taken in full, and halved (up to MAX_STEP_HALVINGS times) while the deviance
// rises by more than its rounding, 16 eps (|t| sum n |q| + (|ln r| + 2) N).
// The fit has converged at a point taken when both
//     |dev - dev_before| <= NEWTON_DEVIANCE_TOLERANCE (|dev| + 0.1) + the rounding of dev,
//     g' I^-1 g          <= NEWTON_DECREMENT_TOLERANCE (|dev| + 0.1),
// with dev = 2 D the binomial deviance and g' I^-1 g (the Newton decrement,
// twice the rise the next step would bring) the score's size; the estimates
// are that point's, and their log-likelihood ratio is -D there. A fit that
// has made MAX_NEWTON_PASSES passes, or cannot halve its way to a point
// that does not rise, ends at its last point taken and says that the limit
// stopped it. `Estimates::evaluations` counts the passes (halvings included).
//
// The estimates are those of the model as written, r > 0 and t >= 0, and
// some count sets have them without iterating (their evaluations are 0), by
// the rules of estimate/fit_boundary.h, which also give the class of a count
// set's maximum:
//  - a single distinct ratio among the rows with trials and positive
//    quantities (or none): the data fix only r (y/x)^t, and every count set
//    of the data set is fitted by the simplex (side by side, as
//    SideBySideFitter fits it), so that the two fits report the same point;
//  - rows with a zero quantity that leave the likelihood zero or undefined
//    for every t > 0 (a row with both quantities zero; a > 0 where x = 0;
//    b > 0 where y = 0): t = 0, r = sum b / sum a over every row with
//    trials, as at t = 0 every row has p = 1 / (1 + r). Other zero-quantity
//    rows have a factor 1 for every t > 0, and the rules below see only the
//    rows with positive quantities (at t = 0 exactly those rows have
//    p = 1 / (1 + r) and a factor below 1, so where the maximum lies at
//    t = 0 the estimates are its limit as t falls to 0);
//  - every a = 0: t = 0, r = +infinity; every b = 0: t = 0, r = 0;
//  - counts separated by the ratio, a = 0 in every row whose q is below some
//    c and b = 0 in every row whose q is above it: t = +infinity, and r the
//    limit of the maximum over r as t grows: with rows at q = c that hold
//    both outcomes, r = e^(t c) sum b / sum a over those rows, that is
//    +infinity, 0, or (c = 0) sum b / sum a itself; with none, c is the
//    midpoint of the gap between the highest q with b > 0 and the lowest q
//    with a > 0, and r = e^(t c) sqrt(n_low / n_high) (the trials at those
//    two ratios), +infinity, 0 or (c = 0) that root. The log-likelihood
//    ratio is its limit, 0 without rows at c;
//  - otherwise t = 0 exactly when the profile log-likelihood of t does not
//    rise from t = 0, its slope there, S, being at most its rounding bound
//    16 eps sum n (|q| + 1): the rule and bound of slope_at_zero
//    (estimate/free_fit.h), with its bits wherever S comes near the bound;
//    r is then the t = 0 fit, sum b / sum a. (Counts separated the other way, every a = 0 above
//    c and every b = 0 below it, have S < 0 and so t = 0.)
// Every other count set has a finite maximum with t > 0, which the iteration
// finds. r = e^-b0 is formed as e^-|b0| or its inverse.
//
// Every pass is formed in the program's deterministic functions, and the
// iteration in plain double operations outside the kernel, so each fit has
// the same bits on every kernel, platform and thread count; a fit takes the
// same path whichever lane it runs in and whatever runs beside it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estimate/fit.h"
#include "estimate/fit_boundary.h"
#include "estimate/lane_kernels.h"
#include "estimate/log_likelihood.h"
#include "estimate/newton_sums.h"
#include "estimate/side_by_side_fitter.h"

namespace raffle {

inline constexpr int MAX_NEWTON_PASSES = 100;
inline constexpr int MAX_STEP_HALVINGS = 40;
inline constexpr double NEWTON_DEVIANCE_TOLERANCE = 1e-10;
inline constexpr double NEWTON_DECREMENT_TOLERANCE = 1e-20;

class NewtonFitter {
public:
    using NextCounts = SideBySideFitter::NextCounts;
    using FitDone = SideBySideFitter::FitDone;

    explicit NewtonFitter(const LikelihoodModel& model);
    // max_passes other than MAX_NEWTON_PASSES only for tests of the limit.
    NewtonFitter(const LikelihoodModel& model, const LaneKernels& kernels, int max_passes = MAX_NEWTON_PASSES);
    NewtonFitter(const NewtonFitter&) = delete;
    NewtonFitter& operator=(const NewtonFitter&) = delete;

    // Fits count sets until `next` has no more, telling each result to `done`
    // as its fit ends (not in the order the sets came).
    void fit_all(const NextCounts& next, const FitDone& done);

    // One count set (one first count per row of the data set), as fit_all
    // fits it; terms() then holds its terms.
    Estimates fit(std::span<const std::int32_t> k);
    const LogLikelihoodTerms& terms() const { return last_terms_; }

    int width() const { return kernels_.width; }
    // Whether the model's count sets all go to the simplex (a single distinct ratio).
    bool hands_fits_to_simplex() const { return !identifiable_; }

private:
    struct Lane {
        long job = -1;
        LogLikelihoodTerms terms;
        double intercept = 0.0;  // b0 = -ln r of the last point taken
        double slope = 0.0;      // b1 = t
        double deviance = 0.0;   // D there
        double step_intercept = 0.0;
        double step_slope = 0.0;
        double fraction = 1.0;  // of the step asked for
        int passes = 0;
        int halvings = 0;
    };

    // Whether the lane's counts have their estimates without iterating; if
    // not, sets the lane at the maximum on t = 0 with its first step.
    bool estimates_without_passes(Lane& lane, Estimates& estimates) const;
    // Starts lane `index` on the next count set that needs passes, telling
    // those that do not to `done` on the way.
    void load(int index, const NextCounts& next, const FitDone& done);
    void ask(int index);
    // Takes the lane's sums from the last pass; true when its fit has ended.
    bool take(int index, Estimates& estimates);
    // The step from the lane's point from its sums (centred), with the
    // decrement; false where the information is not positive definite.
    bool set_step(Lane& lane, double score_intercept, double score_slope, double information_intercept,
                  double information_cross, double information_slope, double& decrement) const;
    double deviance_rounding(double t, double log_r) const;
    Estimates estimates_at(const Lane& lane, bool stopped_by_limit) const;

    const LikelihoodModel* model_;
    LaneKernels kernels_;
    int max_passes_;
    bool identifiable_;
    BoundaryRules rules_;  // the count sets that have their estimates without passes
    // Of the rows with trials and positive quantities, once for the model.
    std::vector<double> centred_log_ratio_;
    double centre_ = 0.0;                 // q_c
    double trials_ = 0.0;                 // N
    double log_trials_ = 0.0;             // ln N
    double trials_centred_ = 0.0;         // sum n u
    double trials_centred_square_ = 0.0;  // sum n u^2
    double trials_absolute_ratio_ = 0.0;  // sum n |q|

    std::vector<std::int32_t> counts_;
    std::vector<Lane> lanes_;
    std::vector<double> successes_;  // row-major, `width` lanes per row
    std::vector<double> saturated_;
    double asked_t_[MAX_NEWTON_LANES] = {};
    double asked_log_r_[MAX_NEWTON_LANES] = {};
    unsigned asking_ = 0;
    NewtonLaneSums sums_ = {};
    LogLikelihoodTerms last_terms_;
};

}  // namespace raffle
