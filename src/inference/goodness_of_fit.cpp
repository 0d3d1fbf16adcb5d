#include "inference/goodness_of_fit.h"

#include <algorithm>
#include <cmath>

#include "estimate/deterministic_math.h"
#include "estimate/free_fit.h"
#include "inference/chi_square.h"

namespace raffle {

GoodnessOfFit goodness_of_fit(const ObservedFit& observed, double r, double t) {
    const LikelihoodModel& model = observed.model();
    const LogLikelihoodTerms& terms = observed.terms;
    GoodnessOfFit fit;
    fit.r = r;
    fit.t = t;
    fit.rows = static_cast<int>(model.summed_rows().size());
    fit.degrees_of_freedom = fit.rows - 2;
    if (!model.zero_quantity_rows().empty()) {
        fit.reason = "rows with a zero quantity have p = 0 or 1 wherever t > 0";
        return fit;
    }
    if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(t)) {
        fit.reason = "the likelihood has no maximum at finite r and t";
        return fit;
    }
    const double log_r = deterministic_log(r);
    // A sum of terms of zero or more, which rounding can leave just below 0.
    fit.deviance = std::max(0.0, 2.0 * binomial_deviance_sum(terms.deviance_rows(), t, log_r));
    double pearson = 0.0;
    for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
        const double n = model.trials()[i];
        const LogisticProbabilities pr = logistic_probabilities(t * model.log_ratio()[i] - log_r);
        const double residual = terms.successes[i] - n * pr.p;
        pearson += residual * residual / (n * pr.p * pr.q);
    }
    fit.pearson = pearson;
    fit.computed = true;
    if (fit.degrees_of_freedom >= 1) {
        fit.deviance_p = chi_square_upper_tail(fit.deviance, fit.degrees_of_freedom);
        fit.pearson_p = chi_square_upper_tail(fit.pearson, fit.degrees_of_freedom);
        fit.dispersion = fit.pearson / fit.degrees_of_freedom;
    }
    return fit;
}

}  // namespace raffle
