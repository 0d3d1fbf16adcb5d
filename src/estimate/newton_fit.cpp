/*
 * Fits r and t to many count sets at once, keeping one fit in each kernel lane and refilling a
 * lane as soon as its fit ends. load draws a count set, settles it in closed form where it can,
 * and otherwise leaves the lane at a starting point with a first step. fit_all then alternates one
 * kernel pass over all lanes with a take per asking lane, which accepts or halves the step and
 * asks for the next point. The asked points, the row-by-lane count tables and the asking_ bit mask
 * are shared between these methods, so a lane must be loaded before its sums are taken.
 */
#include "estimate/newton_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "estimate/deterministic_math.h"

namespace raffle {

namespace {

constexpr double EPSILON = std::numeric_limits<double>::epsilon();
constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr double ROUNDING_FACTOR = 16.0 * EPSILON;

// e^a for a of either sign, from the program's own exponential.
double exp_of(double a) {
    // The exponential accepts only arguments up to 0, so a positive a goes through the inverse: a
    // = 2 gives 1 / e^-2. Where e underflows to 0 the inverse is +infinity.
    const double e = deterministic_exp_nonpositive(-std::fabs(a));
    return a <= 0.0 ? e : 1.0 / e;
}

// K ln(N / K) + F ln(N / F) - saturated, N = K + F, K and F positive, from
// the three logarithms: the deviance sum of rows that all have p = K / N.
double deviance_at_pooled_p(double successes, double failures, double log_total, double log_successes,
                            double log_failures, double saturated) {
    return (successes * (log_total - log_successes) + failures * (log_total - log_failures)) - saturated;
}

Estimates closed_estimates(double r, double t, double log_likelihood_ratio) {
    Estimates estimates;
    estimates.r = r;
    estimates.t = t;
    estimates.log_likelihood_ratio = log_likelihood_ratio;
    return estimates;
}

}  // namespace

NewtonFitter::NewtonFitter(const LikelihoodModel& model) : NewtonFitter(model, chosen_lane_kernels()) {}

// The model is held by pointer and must outlive the fitter. Everything summed here depends on the
// model alone, so it is formed once and reused by every fit.
NewtonFitter::NewtonFitter(const LikelihoodModel& model, const LaneKernels& kernels, int max_passes)
    : model_(&model),
      kernels_(kernels),
      max_passes_(max_passes),
      identifiable_(model.distinct_log_ratio().size() >= 2),
      rules_(model),
      counts_(model.data().rows.size()) {
    const std::vector<double>& q = model.log_ratio();
    const std::vector<double>& n = model.trials();
    double weighted = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        trials_ += n[i];
        weighted += n[i] * q[i];
        trials_absolute_ratio_ += n[i] * std::fabs(q[i]);
    }
    log_trials_ = deterministic_log(trials_);
    // Without any trials the quotient would be 0 / 0, so the centre falls back to 0.
    centre_ = trials_ > 0.0 ? weighted / trials_ : 0.0;
    centred_log_ratio_.resize(q.size());
    // A second loop, because u needs the finished centre. With q = 0, 1 and n = 1, 3 the centre is
    // 0.75, u is -0.75 and 0.25, and the sum of n u^2 is 0.75.
    for (std::size_t i = 0; i < q.size(); ++i) {
        const double u = q[i] - centre_;
        centred_log_ratio_[i] = u;
        trials_centred_ += n[i] * u;
        trials_centred_square_ += n[i] * u * u;
    }
    const auto width = static_cast<std::size_t>(kernels.width);
    lanes_.resize(width);
    // Cell row * width + lane holds one fit's value, so the kernel loads a whole row of lanes from
    // adjacent cells.
    successes_.assign(q.size() * width, 0.0);
    saturated_.assign(q.size() * width, 0.0);
}

double NewtonFitter::deviance_rounding(double t, double log_r) const {
    return ROUNDING_FACTOR * (std::fabs(t) * trials_absolute_ratio_ + (std::fabs(log_r) + 2.0) * trials_);
}

// Needs lane.terms prepared for the current counts. The cases are tested in order, and the later
// formulas rely on the earlier returns: past them both outcome totals are positive and their
// logarithms finite.
bool NewtonFitter::estimates_without_passes(Lane& lane, Estimates& estimates) const {
    const LogLikelihoodTerms& terms = lane.terms;
    const std::vector<double>& q = model_->log_ratio();
    const std::vector<double>& n = model_->trials();
    const std::size_t rows = q.size();
    const CountSetBoundary boundary = rules_.boundary_of(terms);
    const double successes = boundary.successes;
    const double failures = boundary.failures;
    const double lowest_success_ratio = boundary.lowest_success_ratio;
    const double highest_failure_ratio = boundary.highest_failure_ratio;

    if (boundary.rule == CountRule::zero_quantity_at_zero) {
        // The zero-quantity rows are added back, since trials_ and the boundary's totals leave
        // them out. With 10 + 2 trials and 3 + 1 successes, r = (12 - 4) / 4 = 2.
        const double all_successes = successes + boundary.zero_successes;
        const double r = ((trials_ + boundary.zero_trials) - all_successes) / all_successes;
        estimates = closed_estimates(r, 0.0, log_likelihood_ratio(terms, r, 0.0));
        return true;
    }
    if (boundary.rule == CountRule::no_first_counts) {
        estimates = closed_estimates(INFINITE, 0.0, 0.0);
        return true;
    }
    if (boundary.rule == CountRule::no_second_counts) {
        estimates = closed_estimates(0.0, 0.0, 0.0);
        return true;
    }
    if (boundary.rule == CountRule::separated) {
        // Separated: every row below the ratio c has a = 0, every row above
        // it b = 0. The rows at c itself, where it is a row's ratio, hold
        // both outcomes.
        if (highest_failure_ratio == lowest_success_ratio) {
            const double c = lowest_success_ratio;
            double successes_at_c = 0.0;
            double trials_at_c = 0.0;
            double saturated_at_c = 0.0;
            // Several rows may share the ratio c, so they are pooled. Exact comparison is enough,
            // as c is itself one of these q values.
            for (std::size_t i = 0; i < rows; ++i) {
                if (q[i] != c) continue;
                successes_at_c += terms.successes[i];
                trials_at_c += n[i];
                saturated_at_c += terms.saturated[i];
            }
            const double failures_at_c = trials_at_c - successes_at_c;
            const double r = c > 0.0 ? INFINITE : c < 0.0 ? 0.0 : failures_at_c / successes_at_c;
            // In the limit the rows away from c are fitted exactly, so only the rows at c
            // contribute to the deviance.
            estimates =
                closed_estimates(r, INFINITE,
                                 -deviance_at_pooled_p(successes_at_c, failures_at_c, deterministic_log(trials_at_c),
                                                       deterministic_log(successes_at_c),
                                                       deterministic_log(failures_at_c), saturated_at_c));
            return true;
        }
        // Only the sign of the midpoint matters, so the sum is not halved.
        const double midpoint_sign = highest_failure_ratio + lowest_success_ratio;
        double r = midpoint_sign > 0.0 ? INFINITE : 0.0;
        if (midpoint_sign == 0.0) {
            double low_trials = 0.0;
            double high_trials = 0.0;
            for (std::size_t i = 0; i < rows; ++i) {
                if (q[i] == highest_failure_ratio) low_trials += n[i];
                if (q[i] == lowest_success_ratio) high_trials += n[i];
            }
            // Reached when the two ratios are exact opposites, such as -1 and 1; with 4 trials at
            // the lower and 1 at the upper, r = 2.
            r = std::sqrt(low_trials / high_trials);
        }
        estimates = closed_estimates(r, INFINITE, 0.0);
        return true;
    }

    // The slope of the profile at t = 0, as the rules formed it.
    const double p = successes / trials_;
    const double slope = boundary.slope;
    const double log_successes = deterministic_log(successes);
    const double log_failures = deterministic_log(failures);
    const double deviance =
        deviance_at_pooled_p(successes, failures, log_trials_, log_successes, log_failures, boundary.saturated);
    if (boundary.rule == CountRule::slope_at_zero) {
        estimates = closed_estimates(failures / successes, 0.0, -deviance);
        return true;
    }

    // The maximum on t = 0, and the first step from it.
    lane.intercept = log_successes - log_failures;
    // The lane still carries the state of its previous fit, so each of these fields is set afresh.
    lane.slope = 0.0;
    lane.deviance = deviance;
    lane.passes = 0;
    lane.halvings = 0;
    lane.fraction = 1.0;
    // 1 - p is taken as failures / trials, which avoids a subtraction: 3 successes in 4 trials
    // give 0.75 * 0.25 = 0.1875.
    const double weight = p * (failures / trials_);
    double decrement = 0.0;
    // The intercept's score is 0 because p = K / N already maximises the likelihood over r at t =
    // 0. If no step can be formed, this starting point is reported as stopped by the limit, with 0
    // passes.
    if (!set_step(lane, 0.0, slope, weight * trials_, weight * trials_centred_, weight * trials_centred_square_,
                  decrement)) {
        estimates = estimates_at(lane, true);
        return true;
    }
    return false;
}

// Solves the two-by-two system by Cramer's rule. Information 2, 1, 1 (intercept, cross, slope)
// with score (0, 1) has determinant 1, step (-1, 2) and decrement 2. On false the step fields may
// be stale or not finite, so callers must end the fit.
bool NewtonFitter::set_step(Lane& lane, double score_intercept, double score_slope, double information_intercept,
                            double information_cross, double information_slope, double& decrement) const {
    const double determinant = information_intercept * information_slope - information_cross * information_cross;
    // Written as a negation so that a NaN determinant is refused too.
    if (!(determinant > 0.0) || !std::isfinite(determinant)) return false;
    const double step_centred = (information_slope * score_intercept - information_cross * score_slope) / determinant;
    const double step_slope = (information_intercept * score_slope - information_cross * score_intercept) / determinant;
    decrement = step_centred * score_intercept + step_slope * score_slope;
    // From (b0 + b1 q_c, b1) back to (b0, b1).
    lane.step_intercept = step_centred - centre_ * step_slope;
    lane.step_slope = step_slope;
    return std::isfinite(decrement);
}

Estimates NewtonFitter::estimates_at(const Lane& lane, bool stopped_by_limit) const {
    Estimates estimates;
    // Reads the last point taken, not the point last asked for, so a refused step never reaches
    // the estimates.
    estimates.r = exp_of(-lane.intercept);
    estimates.t = lane.slope;
    estimates.evaluations = lane.passes;
    estimates.stopped_by_limit = stopped_by_limit;
    estimates.log_likelihood_ratio = -lane.deviance;
    return estimates;
}

void NewtonFitter::ask(int index) {
    const Lane& lane = lanes_[static_cast<std::size_t>(index)];
    // The point is measured from the last one taken, so after a halving the same step is retried
    // from the same start: slope 0.5, step 1 and fraction 0.5 ask for t = 1.
    asked_t_[index] = lane.slope + lane.fraction * lane.step_slope;
    asked_log_r_[index] = -(lane.intercept + lane.fraction * lane.step_intercept);
}

void NewtonFitter::load(int index, const NextCounts& next, const FitDone& done) {
    Lane& lane = lanes_[static_cast<std::size_t>(index)];
    const auto width = static_cast<std::size_t>(kernels_.width);
    for (;;) {
        // A negative job means there are no more sets. Other lanes may still call next afterwards,
        // so it must go on returning a negative value. counts_ is one buffer for all lanes, used
        // up by the preparation below before another lane loads.
        lane.job = next(counts_);
        if (lane.job < 0) {
            asking_ &= ~(1u << index);
            // The kernel computes every lane, idle ones included, so an idle lane is given a
            // finite point; its sums are not read.
            asked_t_[index] = 0.0;
            asked_log_r_[index] = 0.0;
            return;
        }
        prepare_log_likelihood(*model_, counts_, lane.terms);
        Estimates estimates;
        // Sets with closed estimates are reported at once and the loop draws another, so they take
        // up no kernel pass.
        if (estimates_without_passes(lane, estimates)) {
            done(lane.job, estimates, lane.terms);
            continue;
        }
        for (std::size_t row = 0; row < centred_log_ratio_.size(); ++row) {
            const std::size_t cell = row * width + static_cast<std::size_t>(index);
            successes_[cell] = lane.terms.successes[row];
            saturated_[cell] = lane.terms.saturated[row];
        }
        asking_ |= 1u << index;
        ask(index);
        return;
    }
}

bool NewtonFitter::take(int index, Estimates& estimates) {
    Lane& lane = lanes_[static_cast<std::size_t>(index)];
    const auto j = static_cast<std::size_t>(index);
    // Counted before the step is judged, so refused steps use up the pass limit too.
    ++lane.passes;
    const double deviance = sums_.deviance[j];
    const double t = asked_t_[index];
    const double log_r = asked_log_r_[index];
    // The negated comparison also sends a NaN deviance to the halving branch. The allowance keeps
    // a rise that is mere rounding near the maximum from being refused.
    if (!(deviance <= lane.deviance + deviance_rounding(t, log_r))) {
        // The step rose (or left the numbers): halve it.
        if (lane.halvings < MAX_STEP_HALVINGS && lane.passes < max_passes_) {
            ++lane.halvings;
            lane.fraction *= 0.5;
            ask(index);
            return false;
        }
        estimates = estimates_at(lane, true);
        return true;
    }
    // Kept for the convergence test, since the lane's deviance is overwritten just below.
    const double before = lane.deviance;
    lane.intercept = -log_r;
    lane.slope = t;
    lane.deviance = deviance;
    lane.halvings = 0;
    lane.fraction = 1.0;
    double decrement = 0.0;
    // The new point is already stored, so if no further step can be formed the estimates are those
    // of this point.
    if (!set_step(lane, sums_.score_intercept[j], sums_.score_slope[j], sums_.information_intercept[j],
                  sums_.information_cross[j], sums_.information_slope[j], decrement)) {
        estimates = estimates_at(lane, true);
        return true;
    }
    // For D = 5 the size is 10.1, so the deviance may move by about 1.01e-9 plus rounding and the
    // decrement may be at most about 1.01e-19.
    const double size = 2.0 * std::fabs(deviance) + 0.1;
    const bool deviance_settled =
        2.0 * std::fabs(before - deviance) <= NEWTON_DEVIANCE_TOLERANCE * size + 2.0 * deviance_rounding(t, log_r);
    // Both tests are needed: a much-halved step can barely change the deviance while the score is
    // still large. The step just computed is not applied.
    if (deviance_settled && decrement <= NEWTON_DECREMENT_TOLERANCE * size) {
        estimates = estimates_at(lane, false);
        return true;
    }
    // Tested after convergence, so a fit that converges on its last permitted pass is not marked
    // as stopped.
    if (lane.passes >= max_passes_) {
        estimates = estimates_at(lane, true);
        return true;
    }
    ask(index);
    return false;
}

void NewtonFitter::fit_all(const NextCounts& next, const FitDone& done) {
    if (!identifiable_) {
        SideBySideFitter simplex(*model_, kernels_);
        simplex.fit_all(next, done);
        return;
    }
    asking_ = 0;
    for (int lane = 0; lane < kernels_.width; ++lane) load(lane, next, done);
    // These pointers stay valid for the whole loop because load rewrites the tables in place and
    // never resizes them.
    const NewtonRows rows{model_->log_ratio().data(), centred_log_ratio_.data(),
                          model_->trials().data(),    successes_.data(),
                          saturated_.data(),          static_cast<int>(centred_log_ratio_.size())};
    while (asking_ != 0) {
        kernels_.newton_sums(rows, asked_t_, asked_log_r_, sums_);
        const unsigned asked = asking_;
        for (int lane = 0; lane < kernels_.width; ++lane) {
            if (((asked >> lane) & 1u) == 0) continue;
            Estimates estimates;
            // False means the lane has already asked for its next point and stays in the loop.
            if (!take(lane, estimates)) continue;
            const Lane& finished = lanes_[static_cast<std::size_t>(lane)];
            // Must come before load, which overwrites the lane's job and terms.
            done(finished.job, estimates, finished.terms);
            load(lane, next, done);
        }
    }
}

Estimates NewtonFitter::fit(std::span<const std::int32_t> k) {
    bool handed_out = false;
    Estimates result;
    fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            if (handed_out) return -1;
            handed_out = true;
            // k must hold no more counts than the data set has rows, the size of the buffer.
            std::copy(k.begin(), k.end(), counts.begin());
            return 0;
        },
        [&](long, const Estimates& estimates, const LogLikelihoodTerms& terms) {
            result = estimates;
            // Copied out of the lane so that terms() can return them after the fit.
            last_terms_ = terms;
        });
    return result;
}

}  // namespace raffle
