// The tail tests of an observation at a boundary of t against samples set by
// hand: the replicates of its class are ties, counted in the tail, where a
// comparison of the estimates would count the searches' noise; the tests of
// r and every test of an interior observation count the estimates as before.
#include "inference/tail_tests.h"

#include <gtest/gtest.h>

#include <vector>

#include "inference/tested_hypotheses.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

struct Made {
    AnalysisJob job;
    ReferenceSamples samples;
};

// The program's job on the data, every t sample and class sample set to the
// given values (the r samples to a ramp).
Made made_for(const DataSet& data, const std::vector<double>& t, const std::vector<double>& classes) {
    Made made{{{}, {}, data, tested_hypotheses(data, {true})}, {}};
    made.samples = samples_kept_by(made.job.hypotheses);
    for (ReferenceSample& sample : made.samples.kept) {
        if (sample.statistic == Statistic::t) sample.values = t;
        if (sample.statistic == Statistic::fit_class) sample.values = classes;
        if (sample.statistic == Statistic::r || sample.statistic == Statistic::likelihood_ratio)
            for (std::size_t i = 0; i < t.size(); ++i) sample.values.push_back(0.5 + 0.1 * static_cast<double>(i));
    }
    return made;
}

Estimates estimates(double r, double t) {
    Estimates found;
    found.r = r;
    found.t = t;
    return found;
}

// t-hat at 0, printed as the search's 3e-11: two replicates' noise lies
// below it, but four replicates are at 0 too (ties), and the zero-t tests
// hold every replicate.
TEST(TailTests, AtZeroTheReplicatesAtZeroAreTies) {
    const DataSet data = testing::data_set("1 1 2\n1 2 5 5\n2 1 5 5\n");
    const std::vector<double> t = {1e-12, 2e-11, 4e-11, 9e-11, 0.3, 0.8, 1.1, 1.6, 2.0, 7.0};
    const std::vector<double> classes = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    const Made made = made_for(data, t, classes);
    const TailTests tests = tail_tests(made.job, estimates(1.0, 3e-11), made.samples, FitClass::at_zero);
    EXPECT_EQ(tests.observed_class, FitClass::at_zero);
    struct Expected {
        const char* name;
        Tail tail;
        int count;
        bool at_boundary;
        int ties;
    };
    const Expected expected[] = {
        {"t", Tail::lower, 4, true, 4},
        {"t_zero", Tail::upper, 10, true, 4},
        {"t_zero_free_r", Tail::upper, 10, true, 4},
        {"r", Tail::lower, 6, false, 0},  // r-hat 1 against r0 1: the ramp 0.5 ... 1.0 (as before)
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const TailTest& test = tests.named(e.name).test;
        EXPECT_EQ(test.tail, e.tail);
        EXPECT_EQ(test.count, e.count);
        EXPECT_EQ(test.p, e.count / 10.0);
        EXPECT_EQ(test.at_boundary, e.at_boundary);
        EXPECT_EQ(test.ties, e.ties);
    }
    // The estimate the reports print stays the search's.
    EXPECT_EQ(tests.named("t").estimate, 3e-11);

    // A null at t = 0: an estimate at 0 equals it, and the upper tail holds every replicate.
    const Made at_null = made_for(testing::data_set("1 0 2\n1 2 5 5\n2 1 5 5\n"), t, classes);
    const TailTest zero_null =
        tail_tests(at_null.job, estimates(1.0, 3e-11), at_null.samples, FitClass::at_zero).named("t").test;
    EXPECT_EQ(zero_null.tail, Tail::upper);
    EXPECT_EQ(zero_null.count, 10);
}

// Separated counts, t-hat printed as 590 where the search stopped: the
// replicates separated the same way are ties at +infinity, whatever t their
// own searches stopped at.
TEST(TailTests, SeparatedReplicatesAreTiesAtInfinity) {
    const DataSet data = testing::data_set("1 1 2\n1 2 0 5\n2 1 5 0\n");
    const std::vector<double> t = {0.2, 0.5, 0.9, 1.3, 2.2, 3.0, 40.0, 300.0, 600.0, 800.0};
    const std::vector<double> classes = {0, 0, 0, 0, 0, 0, 0, 2, 2, 2};
    const Made made = made_for(data, t, classes);
    const TailTests tests = tail_tests(made.job, estimates(9.0, 590.0), made.samples, FitClass::separated);
    for (const char* name : {"t", "t_zero", "t_zero_free_r"}) {
        const TailTest& test = tests.named(name).test;
        EXPECT_EQ(test.tail, Tail::upper) << name;
        EXPECT_EQ(test.count, 3) << name;  // by the estimates, 2
        EXPECT_EQ(test.ties, 3) << name;
    }
}

// An interior observation, and a job whose hypotheses keep no classes, are
// counted by the estimates.
TEST(TailTests, InteriorObservationsAreCountedByTheirEstimates) {
    const DataSet interior = testing::data_set("1 1 3\n1 2 2 5\n2 1 5 2\n3 1 6 1\n");
    const std::vector<double> t = {0.2, 0.5, 0.9, 1.3, 2.2};
    const Made made = made_for(interior, t, {});
    for (const Hypothesis& hypothesis : made.job.hypotheses) EXPECT_FALSE(hypothesis.kept.has(Statistic::fit_class));
    const TailTests tests = tail_tests(made.job, estimates(1.0, 1.3), made.samples);
    EXPECT_EQ(tests.named("t").test.count, 2);
    EXPECT_EQ(tests.named("t_zero").test.count, 2);
    EXPECT_FALSE(tests.named("t").test.at_boundary);

    // A class passed for a job that keeps none: the estimates again.
    EXPECT_EQ(tail_tests(made.job, estimates(1.0, 1e-11), made.samples, FitClass::at_zero).named("t").test.count, 0);
}

}  // namespace
}  // namespace raffle
