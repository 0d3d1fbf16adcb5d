// Maximum-likelihood estimates of (r, t) for one set of first counts over the
// data set: a downhill simplex search from the fixed start simplex,
// minimising minus the likelihood (carried as minus the log-likelihood ratio
// against the saturated model, which orders points the same way), with
// tolerance FIT_TOLERANCE. The result is the absolute value of each
// coordinate of the best vertex.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "estimate/log_likelihood.h"
#include "estimate/simplex.h"
#include "estimate/simplex_search.h"
#include "estimate/stopping_rule.h"

namespace raffle {

struct Estimates {
    double r = 0.0;
    double t = 0.0;
    long evaluations = 0;               // the search's objective evaluations
    bool stopped_by_limit = false;      // ended at MAX_SEARCH_EVALUATIONS, not at the tolerance
    double log_likelihood_ratio = NAN;  // ln L - ln L_sat at the estimates: minus the search's best value
};

// The estimates of a finished search's simplex: the absolute values of its
// best vertex.
Estimates estimates_of(const Simplex& simplex);

// Fits one set of counts after another over one model, with storage of its
// own that it keeps from fit to fit: the search of the side-by-side fits
// alone, in one lane. The search sees minus the log-likelihood
// ratio against the saturated model, which orders points exactly as minus the
// likelihood does (NaN stays NaN, a zero likelihood becomes +infinity and ties
// with another).
class Fitter {
public:
    explicit Fitter(const LikelihoodModel& model) : model_(&model) {}

    // Evaluates each start vertex in order, runs the search and returns the
    // best vertex. k holds one first count per row of the data set.
    Estimates fit(std::span<const std::int32_t> k);

    // The final simplex of the last fit, and the value the search minimised.
    const Simplex& last_search() const { return simplex_; }
    double objective(double r, double t) const { return -log_likelihood_ratio(terms_, r, t); }
    const LogLikelihoodTerms& terms() const { return terms_; }

private:
    const LikelihoodModel* model_;
    LogLikelihoodTerms terms_;
    SearchLanes search_ = {};
    Simplex simplex_;
};

}  // namespace raffle
