#include "estimate/fit.h"

#include <cmath>

namespace raffle {

Estimates Fitter::fit(std::span<const std::int32_t> k) {
    prepare_log_likelihood(*model_, k, terms_);
    SimplexSearch<LikelihoodConverged> search(LikelihoodConverged{&terms_});
    search.start();
    while (!search.finished()) search.take(-log_likelihood_ratio(terms_, search.point()[0], search.point()[1]));
    simplex_ = search.simplex();
    return {std::fabs(simplex_.vertices[0][0]), std::fabs(simplex_.vertices[0][1]), simplex_.evaluations,
            simplex_.stopped_by_limit, -simplex_.values[0]};
}

}  // namespace raffle
