#include "estimate/fit.h"

#include <cmath>

#include "estimate/log_likelihood.h"

namespace raffle {

namespace {

// Minus the likelihood of the counts k over the data set, as a search
// objective. The search sees minus the log-likelihood ratio against the
// saturated model, which orders points exactly as minus the likelihood does
// (NaN stays NaN, a zero likelihood becomes +infinity and ties with another),
// and the stopping measure is the relative spread of the likelihoods
// themselves.
struct LikelihoodObjective {
    LogLikelihoodTerms terms;

    double operator()(double r, double t) const { return -log_likelihood_ratio(terms, r, t); }
    double relative_spread(double worst, double best) const {
        return likelihood_relative_spread(-worst, -best, terms.log_reference);
    }
};

}  // namespace

Estimates fit_parameters(const CountArray& n, const CountArray& k, const RaffleData& data,
                         Simplex* search) {
    thread_local LikelihoodObjective objective;  // about 50 kB: kept off the stack, set anew each fit
    prepare_log_likelihood(n, k, data, objective.terms);
    Simplex simplex;
    initial_simplex(simplex);
    for (int i = 0; i < SIMPLEX_VERTICES; ++i)
        simplex.values[i] = objective(simplex.vertices[i][0], simplex.vertices[i][1]);
    simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
    if (search != nullptr) *search = simplex;
    return {std::fabs(simplex.vertices[0][0]), std::fabs(simplex.vertices[0][1]), simplex.evaluations,
            simplex.stopped_by_limit};
}

}  // namespace raffle
