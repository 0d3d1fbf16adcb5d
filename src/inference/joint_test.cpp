/*
 * Sets the observed likelihood ratio against the sorted ratios of the null's replicates, then adds
 * the chi-square p where the expected counts allow it. The tail count is a function of its own, so
 * that the power analysis judges simulated statistics by exactly the same rule.
 */
#include "inference/joint_test.h"

#include <algorithm>
#include <cmath>

#include "inference/chi_square.h"
#include "inference/goodness_of_fit.h"
#include "inference/tail_count.h"
#include "inference/tested_hypotheses.h"

namespace raffle {

TailTest joint_tail_test(const std::vector<double>& sorted_statistics, double statistic) {
    const int count = tail_count(sorted_statistics, statistic, Tail::upper);
    return {Tail::upper, count, tail_probability(count, static_cast<int>(sorted_statistics.size()))};
}

JointTest joint_test(const AnalysisJob& job, const ObservedFit& observed, const ReferenceSamples& samples) {
    const std::vector<double>& replicate_statistics =
        samples.of(hypothesis_index(job.hypotheses, JOINT_TEST_HYPOTHESIS).value(), Statistic::likelihood_ratio);
    JointTest result;
    result.statistic =
        replicate_statistic(Statistic::likelihood_ratio, observed.model(), observed.estimates, observed.terms);
    result.replicates = static_cast<int>(replicate_statistics.size());
    result.test = joint_tail_test(replicate_statistics, result.statistic);
    const DataSet& data = observed.model().data();
    result.chi_square_reason = chi_square_unsupported(expected_counts(observed.model(), data.r0, data.t0));
    // The null fixes both r and t, hence 2 degrees of freedom. There the tail is e^(-x / 2), so a
    // statistic of 5.99 gives about 0.05.
    result.chi_square_p =
        result.chi_square_reason.empty() ? chi_square_upper_tail(std::max(0.0, result.statistic), 2) : NAN;
    return result;
}

}  // namespace raffle
