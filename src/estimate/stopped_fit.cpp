/*
 * Turns the point where a search stopped into ranges for r and |t| at the maximum, and a cap on
 * how far the log-likelihood ratio can still rise. The cases are tried in order and the first that
 * applies returns: no usable logistic form, a negative slope at t = 0, counts that send the
 * estimates to infinity, and last a Newton step from the point. The ranges start unbounded and a
 * case narrows only what it can show, so an early return leaves the others open.
 */
#include "estimate/stopped_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "estimate/deterministic_math.h"
#include "estimate/free_fit.h"

namespace raffle {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();

// Whether some row with trials has a zero quantity.
bool zero_quantity_with_trials(const LikelihoodModel& model) {
    const DataSet& data = model.data();
    return std::any_of(model.zero_quantity_rows().begin(), model.zero_quantity_rows().end(),
                       [&](int row) { return data.rows[static_cast<std::size_t>(row)].n > 0; });
}

// e^-b with the program's own exponential, the same bits everywhere.
double exp_minus(double b) {
    // The exponential gives NaN for arguments above 0, so a negative b goes through the
    // reciprocal: b = -2 computes e^-2 and returns 1 / e^-2 = e^2.
    const double e = deterministic_exp_nonpositive(-std::fabs(b));
    return b >= 0.0 ? e : 1.0 / e;
}

// Where the counts send the estimates off to infinity (see the header).
struct RunOff {
    bool separated = false;  // t grows without bound
    double middle = 0.0;     // of the gap between the ratios of failures and successes, separated
    bool no_success = false;
    bool no_failure = false;
};

RunOff run_off(const LikelihoodModel& model, const LogLikelihoodTerms& terms) {
    // The infinite starting values double as markers: one still in place after the loop means that
    // no row had a failure, or a success.
    double highest_failure = -INFINITE;
    double lowest_success = INFINITE;
    double lowest = INFINITE;
    double highest = -INFINITE;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const double q = model.log_ratio()[i];
        lowest = std::min(lowest, q);
        highest = std::max(highest, q);
        if (terms.successes[i] > 0.0) lowest_success = std::min(lowest_success, q);
        if (terms.failures[i] > 0.0) highest_failure = std::max(highest_failure, q);
    }
    RunOff off;
    off.no_success = lowest_success == INFINITE;
    off.no_failure = highest_failure == -INFINITE;
    // Touching ratios count as separated. Rows that all share one ratio do not, since t and ln r
    // then act only through a single combination. With failures up to 0.2 and successes from 0.6,
    // the middle is 0.4.
    off.separated = !off.no_success && !off.no_failure && highest_failure <= lowest_success && lowest < highest;
    if (off.separated) off.middle = 0.5 * (highest_failure + lowest_success);
    return off;
}

}  // namespace

StoppedFitBounds stopped_fit_bounds(const LikelihoodModel& model, const LogLikelihoodTerms& terms,
                                    const Estimates& estimates) {
    const double r = std::fabs(estimates.r);
    const double t = std::fabs(estimates.t);
    StoppedFitBounds bounds{false, -INFINITE, INFINITE, -INFINITE, INFINITE, 0.0};
    // ln L - ln L_sat is zero or less.
    if (std::isfinite(estimates.log_likelihood_ratio))
        bounds.ratio_rise = std::max(0.0, -estimates.log_likelihood_ratio);
    else
        bounds.ratio_rise = INFINITE;
    if (zero_quantity_with_trials(model) || model.summed_rows().empty()) return bounds;

    if (const SlopeAtZero slope = slope_at_zero(model, terms); slope.negative()) {
        const double margin = SETTLED_MARGIN * (1.0 + slope.r);
        const double rise = log_likelihood_ratio(terms, slope.r, 0.0) - estimates.log_likelihood_ratio;
        return {true,
                std::max(0.0, slope.r - margin),
                slope.r + margin,
                0.0,
                0.0,
                std::max(0.0, rise) + SETTLED_MARGIN * (1.0 + std::fabs(estimates.log_likelihood_ratio))};
    }
    if (const RunOff off = run_off(model, terms); off.separated || off.no_success || off.no_failure) {
        if (off.separated) {
            // Only one side is known: t_high stays infinite, and a middle of exactly 0 leaves r
            // open both ways.
            bounds.t_low = t;
            // r follows e^(t c), c the gap's middle (estimate/newton_fit.h).
            if (off.middle > 0.0) bounds.r_low = r;
            if (off.middle < 0.0) bounds.r_high = r;
        }
        if (off.no_success) bounds.r_low = r;  // r grows without bound
        if (off.no_failure) bounds.r_high = r;
        return bounds;
    }
    // The comparison is negated so that a NaN r returns here too; b0 = -ln r needs r positive and
    // finite.
    if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(t)) return bounds;

    const double b0 = -deterministic_log(r);
    const double b1 = t;
    const LogisticScore s = logistic_score(model, terms, b0, b1);
    const double det = s.h00 * s.h11 - s.h01 * s.h01;
    // A positive h00 and determinant together make the symmetric matrix positive definite, so the
    // solve below leads to a maximum of the quadratic model.
    if (!(det > 0.0) || !(s.h00 > 0.0) || !std::isfinite(det)) return bounds;
    const double step0 = (s.h11 * s.g0 - s.h01 * s.g1) / det;
    const double step1 = (s.h00 * s.g1 - s.h01 * s.g0) / det;
    const double size0 = 1.0 + std::fabs(b0);
    const double size1 = 1.0 + std::fabs(b1);
    if (!(std::fabs(step0) <= SETTLED_STEP * size0) || !(std::fabs(step1) <= SETTLED_STEP * size1)) return bounds;
    // For b1 = 2 and step1 = 1e-7, half1 is 1e-7 + 3e-12, and t runs from 2 - 3e-12 to 2 + 2e-7 +
    // 3e-12.
    const double half0 = std::fabs(step0) + SETTLED_MARGIN * size0;
    const double half1 = std::fabs(step1) + SETTLED_MARGIN * size1;
    bounds.settled = true;
    // r = e^-b0 falls as b0 rises.
    bounds.r_low = exp_minus(b0 + step0 + half0);
    bounds.r_high = exp_minus(b0 + step0 - half0);
    // With b1 = 0 and step1 = 1e-13 these ends are -1e-12 and 1.2e-12, so |t| is given as 0 to
    // 1.2e-12.
    const double t_low = b1 + step1 - half1;
    const double t_high = b1 + step1 + half1;
    // The model takes |t|: a box across t = 0 holds |t| from 0.
    bounds.t_low = t_low > 0.0 ? t_low : (t_high < 0.0 ? -t_high : 0.0);
    bounds.t_high = std::max(std::fabs(t_low), std::fabs(t_high));
    bounds.ratio_rise =
        std::max(0.0, step0 * s.g0 + step1 * s.g1) + SETTLED_MARGIN * (1.0 + std::fabs(estimates.log_likelihood_ratio));
    return bounds;
}

}  // namespace raffle
