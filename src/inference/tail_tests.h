// The Monte Carlo tail tests of the observed estimates against the sorted
// reference samples, one for each test of the run's hypotheses
// (inference/tested_hypotheses.h): test T of hypothesis H compares the
// observed estimate of its statistic with H's sample of that statistic, in
// its tail (beyond the null's value: the upper tail when the estimate is
// above it, else the lower; or always the upper tail). Each gives a count of
// samples in the tail and p = count / replicates.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "estimate/fit.h"
#include "inference/tail_count.h"
#include "inference/tested_hypotheses.h"
#include "replicate/analysis_job.h"
#include "replicate/hypothesis.h"
#include "replicate/reference_samples.h"
#include "simulate/generator_choice.h"

namespace raffle {

struct TailTest {
    Tail tail = Tail::upper;
    int count = 0;
    double p = 0.0;
};

// One test of the run, with what it compared.
struct MonteCarloTest {
    std::string_view name;             // such as "t_zero" (the table's, of static storage)
    std::string_view hypothesis_name;  // such as "zero_t" (of static storage)
    std::size_t hypothesis = 0;        // in the job's list
    Statistic statistic = Statistic::t;
    NullHypothesis null;    // the hypothesis's (r, t) for the data set
    double estimate = 0.0;  // the observed estimate compared
    TailTest test;
};

struct TailTests {
    Estimates observed;
    int replicates = 0;
    std::vector<MonteCarloTest> tests;  // in the table's order

    // The test of that name, or null when the run did not make it.
    const MonteCarloTest* find(std::string_view name) const;
    // The test of that name; std::out_of_range when the run did not make it.
    const MonteCarloTest& named(std::string_view name) const;
};

TailTests tail_tests(const AnalysisJob& job, const Estimates& observed, const ReferenceSamples& samples);

// The tail test of one entry for an estimate of its statistic, against the
// sorted sample of its hypothesis, whose null is `null`: what tail_tests
// makes of the observed estimate, for any data set judged as if observed.
TailTest tail_test_of(const TailTestEntry& entry, const NullHypothesis& null, const std::vector<double>& sorted_samples,
                      double estimate);

}  // namespace raffle
