/*
 * Judges how well the model fits at a given point (r, t), in two stages. The first needs only the
 * observed data: it forms the deviance and Pearson statistics, decides whether the chi-square
 * reference applies and, if so, gives its p-values. The second takes that same value and adds tail
 * counts from the replicates, passing it through unchanged when the first stage computed nothing
 * or found no degrees of freedom. The expected-count rule stands apart from both, so that another
 * test can apply it at a point of its own.
 */
#include "inference/goodness_of_fit.h"

#include <algorithm>
#include <cmath>

#include "estimate/deterministic_math.h"
#include "estimate/free_fit.h"
#include "inference/chi_square.h"
#include "inference/tail_count.h"

namespace raffle {

ExpectedCounts expected_counts(const LikelihoodModel& model, double r, double t) {
    ExpectedCounts expected;
    const std::size_t rows = model.summed_rows().size();
    expected.counts = static_cast<int>(2 * rows);
    // The negated comparison also turns away a NaN r. What is returned then keeps its zero
    // smallest count, which chi_square_unsupported rejects.
    if (rows == 0 || !(r > 0.0) || !std::isfinite(r) || !std::isfinite(t)) return expected;
    const double log_r = deterministic_log(r);
    double smallest = INFINITY;
    int large = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double n = model.trials()[i];
        const LogisticProbabilities pr = logistic_probabilities(t * model.log_ratio()[i] - log_r);
        for (const double count : {n * pr.p, n * pr.q}) {
            smallest = std::min(smallest, count);
            if (count >= LARGE_EXPECTED_COUNT) ++large;
        }
    }
    expected.smallest = smallest;
    expected.large_share = static_cast<double>(large) / expected.counts;
    return expected;
}

std::string_view chi_square_unsupported(const ExpectedCounts& expected) {
    if (!(expected.smallest >= SMALLEST_EXPECTED_COUNT)) return "an expected count is below 1";
    // With 3 rows there are 6 counts: 5 large ones give a share of 0.833 and pass, 4 give 0.667
    // and do not. The negated form makes a NaN fail as well.
    if (!(expected.large_share >= LARGE_EXPECTED_SHARE)) return "fewer than 80% of the expected counts are 5 or more";
    return {};
}

GoodnessOfFit goodness_of_fit(const ObservedFit& observed, double r, double t) {
    const LikelihoodModel& model = observed.model();
    const LogLikelihoodTerms& terms = observed.terms;
    GoodnessOfFit fit;
    fit.r = r;
    fit.t = t;
    fit.rows = static_cast<int>(model.summed_rows().size());
    // Two parameters, r and t, are fitted, so this is 0 or negative for two rows or fewer.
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
    fit.pearson = pearson_chi_square(terms, r, t);
    fit.expected = expected_counts(model, r, t);
    fit.computed = true;
    // Without degrees of freedom the statistics are still kept, but the p-values and dispersions
    // stay NaN, which also avoids dividing by zero.
    if (fit.degrees_of_freedom >= 1) {
        fit.chi_square_reason = chi_square_unsupported(fit.expected);
        if (fit.chi_square_reason.empty()) {
            fit.deviance_p = chi_square_upper_tail(fit.deviance, fit.degrees_of_freedom);
            fit.pearson_p = chi_square_upper_tail(fit.pearson, fit.degrees_of_freedom);
        }
        fit.dispersion = fit.pearson / fit.degrees_of_freedom;
        fit.deviance_dispersion = fit.deviance / fit.degrees_of_freedom;
    }
    return fit;
}

GoodnessOfFit goodness_monte_carlo(GoodnessOfFit fit, const AnalysisJob& job, const ObservedFit& observed,
                                   const ReferenceSamples& samples) {
    if (!fit.computed || fit.degrees_of_freedom < 1) return fit;
    // value() throws when the job has no such hypothesis, so a job with a computed fit must
    // include it.
    const std::size_t hypothesis = hypothesis_index(job.hypotheses, GOODNESS_OF_FIT_HYPOTHESIS).value();
    const auto count_of = [&](Statistic statistic) {
        const double value = replicate_statistic(statistic, observed.model(), observed.estimates, observed.terms);
        return tail_count(samples.of(hypothesis, statistic), value, Tail::upper);
    };
    fit.replicates = static_cast<int>(samples.of(hypothesis, Statistic::deviance).size());
    fit.deviance_count = count_of(Statistic::deviance);
    fit.pearson_count = count_of(Statistic::pearson);
    // The observed data count as one more draw: with 999 replicates and a count of 0, p is 1 /
    // 1000 and not 0.
    fit.deviance_monte_carlo_p = p_plus_one(fit.deviance_count, fit.replicates);
    fit.pearson_monte_carlo_p = p_plus_one(fit.pearson_count, fit.replicates);
    return fit;
}

}  // namespace raffle
