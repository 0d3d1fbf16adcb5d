#include "estimate/free_fit.h"

#include <cmath>
#include <limits>

#include "estimate/deterministic_math.h"

namespace raffle {

namespace {

constexpr int MAX_ITERATIONS = 200;
constexpr int MAX_HALVINGS = 60;
constexpr double B1_LIMIT = 1e6;
constexpr double B0_LIMIT = 700.0;
constexpr double QUADRATIC_DECREMENT = 1e-6;
constexpr double DECREMENT_TOLERANCE = 1e-24;
constexpr double STEP_TOLERANCE = 1e-13;

// ln L - ln L_sat at (b0, b1), t of either sign.
double ratio_at(const LogLikelihoodTerms& terms, double b0, double b1) {
    // The deviance sum takes t before ln r, and ln r is -b0.
    return -binomial_deviance_sum(terms.deviance_rows(), b1, -b0);
}

// The decrement g' I^-1 g that the score's rounding alone can make: each
// residual k - n p carries an error of a few units of n (p rounded near 1
// costs n eps), bounded as the slope's at t = 0 is by
// e = 16 eps sum n (|q| + 1) in each coordinate, and e' |I^-1| e bounds the
// decrement of such a score. On counts of many trials (10^6 a row) the
// iteration's last steps wander at this level, above STEP_TOLERANCE.
double score_rounding_decrement(const LikelihoodModel& model, const LogisticScore& s, double det) {
    double scale = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i)
        scale += model.trials()[i] * (std::fabs(model.log_ratio()[i]) + 1.0);
    const double e = 16.0 * std::numeric_limits<double>::epsilon() * scale;
    return e * e * (s.h11 + 2.0 * std::fabs(s.h01) + s.h00) / det;
}

}  // namespace

LogisticScore logistic_score(const LikelihoodModel& model, const LogLikelihoodTerms& terms, double b0, double b1) {
    LogisticScore s;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const double q = model.log_ratio()[i];
        const double n = model.trials()[i];
        const LogisticProbabilities pr = logistic_probabilities(b0 + b1 * q);
        const double residual = terms.successes[i] - n * pr.p;
        const double weight = n * pr.p * pr.q;
        s.g0 += residual;
        s.g1 += residual * q;
        s.h00 += weight;
        s.h01 += weight * q;
        s.h11 += weight * q * q;
    }
    return s;
}

LogisticProbabilities logistic_probabilities(double z) {
    if (std::isnan(z)) return {NAN, NAN};
    // The exponent is never positive, so e stays within [0, 1] and cannot overflow. At z = 40 the
    // small side is about 4e-18, where 1 - large would give 0.
    const double e = deterministic_exp_nonpositive(-std::fabs(z));  // e^-|z|
    const double small = e / (1.0 + e);
    const double large = 1.0 / (1.0 + e);
    return z >= 0.0 ? LogisticProbabilities{large, small} : LogisticProbabilities{small, large};
}

SlopeAtZero slope_at_zero(const LikelihoodModel& model) {
    SlopeAtZero result;
    const DataSet& data = model.data();
    double successes = 0.0;
    double trials = 0.0;
    for (const int row : model.summed_rows()) {
        successes += data.rows[static_cast<std::size_t>(row)].a;
        trials += data.rows[static_cast<std::size_t>(row)].n;
    }
    // Counts all on one side would make r zero or infinite, and its logarithm with it; the negated
    // tests also turn away NaN.
    if (!(successes > 0.0) || !(successes < trials)) return result;
    const double p = successes / trials;
    double slope = 0.0;
    double scale = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const DataRow& row = data.rows[static_cast<std::size_t>(model.summed_rows()[i])];
        const double q = model.log_ratio()[i];
        slope += (row.a - row.n * p) * q;
        scale += row.n * (std::fabs(q) + 1.0);
    }
    result.defined = true;
    // With 30 successes in 40 trials, p = 0.75 and r = 10 / 30, so free_fit starts at b0 = ln 3.
    result.r = (trials - successes) / successes;
    result.slope = slope;
    result.rounding = 16.0 * std::numeric_limits<double>::epsilon() * scale;
    return result;
}

SlopeAtZero slope_at_zero(const LikelihoodModel& model, const LogLikelihoodTerms& terms) {
    SlopeAtZero result;
    double successes = 0.0;
    double trials = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        successes += terms.successes[i];
        trials += model.trials()[i];
    }
    if (!(successes > 0.0) || !(successes < trials)) return result;
    const double p = successes / trials;
    double slope = 0.0;
    double scale = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const double q = model.log_ratio()[i];
        slope += (terms.successes[i] - model.trials()[i] * p) * q;
        scale += model.trials()[i] * (std::fabs(q) + 1.0);
    }
    result.defined = true;
    result.r = (trials - successes) / successes;
    result.slope = slope;
    result.rounding = 16.0 * std::numeric_limits<double>::epsilon() * scale;
    return result;
}

FreeFit free_fit(const ObservedFit& observed, double threshold) {
    const LikelihoodModel& model = observed.model();
    const LogLikelihoodTerms& terms = observed.terms;
    FreeFit fit;
    const SlopeAtZero zero = slope_at_zero(model);
    if (!zero.defined || !model.zero_quantity_rows().empty()) return fit;

    double b0 = -deterministic_log(zero.r);
    double b1 = 0.0;
    double value = ratio_at(terms, b0, b1);
    // Whether the last step was a full one whose decrement lay within the
    // score's rounding (score_rounding_decrement).
    bool last_within_rounding = false;
    for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
        fit.iterations = iteration;
        last_within_rounding = false;
        const LogisticScore s = logistic_score(model, terms, b0, b1);
        const double det = s.h00 * s.h11 - s.h01 * s.h01;
        if (!(det > 0.0) || !std::isfinite(det)) return fit;
        const double step0 = (s.h11 * s.g0 - s.h01 * s.g1) / det;
        const double step1 = (s.h00 * s.g1 - s.h01 * s.g0) / det;
        const double decrement = step0 * s.g0 + step1 * s.g1;
        const double size = 1.0 + std::fabs(value);
        if (decrement <= QUADRATIC_DECREMENT * size) {
            // Near the maximum the full step is taken: the rise it brings can
            // be below the rounding of the log-likelihood.
            last_within_rounding = decrement <= score_rounding_decrement(model, s, det);
            b0 += step0;
            b1 += step1;
            value = ratio_at(terms, b0, b1);
            if ((std::fabs(step0) <= STEP_TOLERANCE * (1.0 + std::fabs(b0)) &&
                 std::fabs(step1) <= STEP_TOLERANCE * (1.0 + std::fabs(b1))) ||
                decrement <= DECREMENT_TOLERANCE * size) {
                fit.converged = true;
                break;
            }
            continue;
        }
        double scale = 1.0;
        double next_value = NAN;
        for (int halving = 0; halving < MAX_HALVINGS; ++halving, scale *= 0.5) {
            next_value = ratio_at(terms, b0 + scale * step0, b1 + scale * step1);
            if (next_value >= value) break;
        }
        if (!(next_value >= value)) return fit;
        b0 += scale * step0;
        b1 += scale * step1;
        value = next_value;
        if (!(std::fabs(b1) <= B1_LIMIT) || !(std::fabs(b0) <= B0_LIMIT)) return fit;
    }
    // Steps that wander within the score's rounding for every iteration
    // are at the maximum as closely as the score can tell.
    if (!fit.converged && fit.iterations == MAX_ITERATIONS && last_within_rounding) fit.converged = true;
    if (!fit.converged) return fit;
    fit.r = deterministic_exp_nonpositive(-std::fabs(b0));
    if (b0 < 0.0) fit.r = 1.0 / fit.r;
    fit.t = b1;
    fit.log_likelihood_ratio = value;
    fit.t_interval = free_t_interval(observed, fit.r, fit.t, threshold);
    return fit;
}

}  // namespace raffle
