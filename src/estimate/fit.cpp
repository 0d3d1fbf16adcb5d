/*
 * Prepares the likelihood terms for one set of counts, searches (r, t) on them and reads the
 * estimates off the final simplex.
 */
#include "estimate/fit.h"

#include <cmath>

namespace raffle {

Estimates estimates_of(const Simplex& simplex) {
    // Vertex 0 is the best one; negating its value undoes the sign of the minimised objective.
    return {std::fabs(simplex.vertices[0][0]), std::fabs(simplex.vertices[0][1]), simplex.evaluations,
            simplex.stopped_by_limit, -simplex.values[0]};
}

Estimates Fitter::fit(std::span<const std::int32_t> k) {
    prepare_log_likelihood(*model_, k, terms_);
    simplex_ = search_alone(search_, terms_.log_reference,
                            [this](double r, double t) { return -log_likelihood_ratio(terms_, r, t); });
    return estimates_of(simplex_);
}

}  // namespace raffle
