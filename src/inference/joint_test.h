// The likelihood-ratio test of the null (r0, t0) as a whole:
//     Lambda = 2 (ln L(r_hat, t_hat) - ln L(r0, t0)),
// with (r_hat, t_hat) the search's estimates (its best value), for the
// observed counts and for each replicate drawn under (r0, t0), so that the
// observed statistic and its reference distribution come from the same
// procedure. The Monte Carlo p is the share of replicates whose statistic is
// at least the observed one (the upper tail); beside it, the asymptotic p
// from the chi-square distribution with 2 degrees of freedom (a statistic
// just below 0, from rounding or a search that stops short, counts as 0),
// given only where the expected counts under (r0, t0) support it, by the
// goodness of fit's rule (inference/goodness_of_fit.h: every expected count
// at least 1, 80% of them at least 5), else NaN with the rule's reason: on
// sparse counts the likelihood ratio's law is far from its limit (on 3 rows
// of 2-5 trials the chi-square p rejected 6.9% of 1000 true nulls at 5%, the
// Monte Carlo p 4.4%: doc/goodness_of_fit.md).
// The replicates' statistics are the likelihood ratios that the hypothesis
// JOINT_TEST_HYPOTHESIS keeps (inference/tested_hypotheses.h).
#pragma once

#include <string_view>

#include "estimate/observed_fit.h"
#include "inference/tail_tests.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"

namespace raffle {

struct JointTest {
    double statistic = 0.0;  // Lambda of the observed counts
    TailTest test;           // its upper tail among the replicates
    int replicates = 0;
    double chi_square_p = 0.0;                // NaN where the expected counts do not support it
    std::string_view chi_square_reason = {};  // why not; empty where given
};

JointTest joint_test(const AnalysisJob& job, const ObservedFit& observed, const ReferenceSamples& samples);

// The upper tail of a likelihood ratio among the replicates' sorted ones:
// what joint_test makes of the observed statistic, for any data set judged
// as if observed.
TailTest joint_tail_test(const std::vector<double>& sorted_statistics, double statistic);

}  // namespace raffle
