#include "estimate/fit.h"

#include <cmath>

namespace raffle {

namespace {

// Minus the likelihood of the counts as a search objective. The search sees
// minus the log-likelihood ratio against the saturated model, which orders
// points exactly as minus the likelihood does (NaN stays NaN, a zero
// likelihood becomes +infinity and ties with another), and the stopping
// measure is the relative spread of the likelihoods themselves.
struct LikelihoodObjective {
    const LogLikelihoodTerms& terms;

    double operator()(double r, double t) const { return -log_likelihood_ratio(terms, r, t); }
    double relative_spread(double worst, double best) const {
        return likelihood_relative_spread(-worst, -best, terms.log_reference);
    }
};

}  // namespace

Estimates Fitter::fit(std::span<const std::int32_t> k) {
    prepare_log_likelihood(*model_, k, terms_);
    LikelihoodObjective objective{terms_};
    initial_simplex(simplex_);
    for (int i = 0; i < SIMPLEX_VERTICES; ++i)
        simplex_.values[i] = objective(simplex_.vertices[i][0], simplex_.vertices[i][1]);
    simplex_minimise(simplex_, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
    return {std::fabs(simplex_.vertices[0][0]), std::fabs(simplex_.vertices[0][1]), simplex_.evaluations,
            simplex_.stopped_by_limit};
}

}  // namespace raffle
