// Maximum-likelihood estimates of (r, t) for one set of first counts over the
// loaded data set: a downhill simplex search from the fixed start simplex,
// minimising minus the likelihood, with tolerance FIT_TOLERANCE. The result
// is the absolute value of each coordinate of the best vertex.
#pragma once

#include "data/raffle_data.h"
#include "estimate/simplex.h"

namespace raffle {

struct Estimates {
    double r = 0.0;
    double t = 0.0;
    long evaluations = 0;           // the search's objective evaluations
    bool stopped_by_limit = false;  // ended at MAX_SEARCH_EVALUATIONS, not at the tolerance
};

// Evaluates each start vertex in order, runs the search and returns the best
// vertex. search, when given, receives the final simplex (for inspection).
Estimates fit_parameters(const CountArray& n, const CountArray& k, const RaffleData& data,
                         Simplex* search = nullptr);

}  // namespace raffle
