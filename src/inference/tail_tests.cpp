/*
 * Makes one test record for each table entry whose hypothesis the job draws. For each, tail_tests
 * looks up the hypothesis, resolves its null for the data set and takes the observed estimate,
 * then counts either by estimates or by boundary classes; both ways end in the same TailTest. The
 * two per-entry functions hold no state and take the estimate or class as an argument, so that
 * they serve other data sets as well.
 */
#include "inference/tail_tests.h"

#include <stdexcept>
#include <string>

#include "inference/tested_hypotheses.h"

namespace raffle {

namespace {

TailTest tail_test(const std::vector<double>& sorted_samples, double estimate, Tail tail) {
    const int count = tail_count(sorted_samples, estimate, tail);
    return {tail, count, tail_probability(count, static_cast<int>(sorted_samples.size()))};
}

double coordinate(const NullHypothesis& null, Statistic statistic) {
    return statistic == Statistic::r ? null.r : null.t;
}

double estimate_of(const Estimates& estimates, Statistic statistic) {
    return statistic == Statistic::r ? estimates.r : estimates.t;
}

}  // namespace

// The pointer leads into `tests`, so it holds only until that vector changes or goes away.
const MonteCarloTest* TailTests::find(std::string_view name) const {
    for (const MonteCarloTest& test : tests)
        if (test.name == name) return &test;
    return nullptr;
}

const MonteCarloTest& TailTests::named(std::string_view name) const {
    if (const MonteCarloTest* test = find(name)) return *test;
    throw std::out_of_range("the run made no test " + std::string(name));
}

// The narrowing decides cases of near equality. For a null of 0.1, an estimate equal to 0.1 in
// single precision is about 0.1000000015 in double: above the double 0.1, but equal to the
// narrowed null, so the test takes the lower tail.
TailTest tail_test_of(const TailTestEntry& entry, const NullHypothesis& null, const std::vector<double>& sorted_samples,
                      double estimate) {
    // The null's value was held in single precision, as the data's are.
    const Tail tail = entry.tail == TailRule::upper
                          ? Tail::upper
                          : tail_beyond_null(estimate, static_cast<float>(coordinate(null, entry.statistic)));
    return tail_test(sorted_samples, estimate, tail);
}

// An entry with the fixed upper rule never consults the null. Of 1000 replicates, 30 of them at
// infinity, an observation at infinity counts 30 and has p = 0.03; one at zero counts all 1000 and
// has p = 1.
TailTest boundary_tail_test_of(const TailTestEntry& entry, const NullHypothesis& null,
                               std::span<const double> sorted_classes, FitClass observed) {
    const auto null_value = static_cast<float>(coordinate(null, entry.statistic));
    const Tail tail = entry.tail == TailRule::upper ? Tail::upper : boundary_tail(observed, null_value);
    const BoundaryCount counted = boundary_tail_count(sorted_classes, observed, tail);
    return {tail, counted.count, tail_probability(counted.count, static_cast<int>(sorted_classes.size())), true,
            counted.ties};
}

TailTests tail_tests(const AnalysisJob& job, const Estimates& observed, const ReferenceSamples& samples,
                     FitClass observed_class) {
    TailTests tests;
    tests.observed = observed;
    tests.observed_class = observed_class;
    // The first kept sample's length stands for the whole run's replicates; with nothing kept it
    // is 0.
    tests.replicates = samples.kept.empty() ? 0 : static_cast<int>(samples.kept.front().values.size());
    for (const TailTestEntry& entry : tail_tests_of(job.hypotheses)) {
        MonteCarloTest test;
        test.name = entry.name;
        test.hypothesis_name = entry.hypothesis;
        // The index is there to dereference because tail_tests_of returns only entries whose
        // hypothesis is in this same list.
        test.hypothesis = *hypothesis_index(job.hypotheses, entry.hypothesis);
        test.statistic = entry.statistic;
        test.null = null_point(job.hypotheses[test.hypothesis].null, job.data);
        test.estimate = estimate_of(observed, entry.statistic);
        // All three conditions are needed: an interior observation has no ties by class, the
        // classes say nothing about r, and the class sample can be read only where the hypothesis
        // kept it.
        const bool by_class = observed_class != FitClass::interior && entry.statistic == Statistic::t &&
                              job.hypotheses[test.hypothesis].kept.has(Statistic::fit_class);
        if (by_class) {
            test.test = boundary_tail_test_of(entry, test.null, samples.of(test.hypothesis, Statistic::fit_class),
                                              observed_class);
        } else {
            test.test = tail_test_of(entry, test.null, samples.of(test.hypothesis, entry.statistic), test.estimate);
        }
        tests.tests.push_back(test);
    }
    return tests;
}

}  // namespace raffle
