// The Monte Carlo tail tests of the observed estimates against the sorted
// reference samples, one for each test of the run's hypotheses
// (inference/tested_hypotheses.h): test T of hypothesis H compares the
// observed estimate of its statistic with H's sample of that statistic, in
// its tail (beyond the null's value: the upper tail when the estimate is
// above it, else the lower; or always the upper tail). Each gives a count of
// samples in the tail and p = count / replicates.
//
// Where the observed counts' maximum lies at a boundary of t (t = 0, or
// t = +infinity: estimate/fit_boundary.h), the estimate the search printed
// is where it stopped near the boundary, and comparing it with the
// replicates' would compare the searches' noise. A test of t then counts by
// the replicates' classes (boundary_tail_count, inference/tail_count.h):
// those of the observation's class are ties with it, in the tail; its tail
// is boundary_tail's. The tests of r, and every test of an interior
// observation, count the estimates as they are. A job whose hypothesis does
// not keep the classes (the program's own always do where they are needed,
// inference/tested_hypotheses.h) is counted by its estimates too.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "estimate/fit.h"
#include "estimate/fit_boundary.h"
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
    bool at_boundary = false;  // counted with the replicates of the observation's class as ties
    int ties = 0;              // those replicates, all in the count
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
    FitClass observed_class = FitClass::interior;  // of the observed counts' maximum
    int replicates = 0;
    std::vector<MonteCarloTest> tests;  // in the table's order

    // The test of that name, or null when the run did not make it.
    const MonteCarloTest* find(std::string_view name) const;
    // The test of that name; std::out_of_range when the run did not make it.
    const MonteCarloTest& named(std::string_view name) const;
};

// `observed_class` the class of the observed counts (estimate/fit_boundary.h).
TailTests tail_tests(const AnalysisJob& job, const Estimates& observed, const ReferenceSamples& samples,
                     FitClass observed_class = FitClass::interior);

// The tail test of one entry for an estimate of its statistic, against the
// sorted sample of its hypothesis, whose null is `null`: what tail_tests
// makes of the observed estimate, for any data set judged as if observed.
TailTest tail_test_of(const TailTestEntry& entry, const NullHypothesis& null, const std::vector<double>& sorted_samples,
                      double estimate);

// The tail test of one entry of t for a data set whose maximum lies at a
// boundary (`observed` not interior), against the sorted sample of the
// replicates' classes of its hypothesis: the replicates of its class are
// ties with it (tail_count.h boundary_tail_count). What tail_tests makes of
// an observation at a boundary, for any data set judged as if observed.
TailTest boundary_tail_test_of(const TailTestEntry& entry, const NullHypothesis& null,
                               std::span<const double> sorted_classes, FitClass observed);

}  // namespace raffle
