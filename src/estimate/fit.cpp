#include "estimate/fit.h"

#include <cmath>

#include "estimate/likelihood.h"

namespace raffle {

namespace {

// Minus the likelihood of the counts k over the data set, as a search objective.
struct NegLikelihoodObjective {
    const CountArray& n;
    const CountArray& k;
    const RaffleData& data;

    double operator()(double r, double t) const { return neg_likelihood(r, t, n, k, data); }
    static double relative_spread(double worst, double best) {
        return plain_relative_spread(worst, best);
    }
};

}  // namespace

Estimates fit_parameters(const CountArray& n, const CountArray& k, const RaffleData& data,
                         Simplex* search) {
    NegLikelihoodObjective objective{n, k, data};
    Simplex simplex;
    initial_simplex(simplex);
    for (int i = 0; i < SIMPLEX_VERTICES; ++i)
        simplex.values[i] = objective(simplex.vertices[i][0], simplex.vertices[i][1]);
    simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
    if (search != nullptr) *search = simplex;
    return {std::fabs(simplex.vertices[0][0]), std::fabs(simplex.vertices[0][1])};
}

}  // namespace raffle
