// The range of each test's p under the fits stopped by the limit, on samples
// and stopped fits set by hand around the observed estimate, each case's
// counts worked out here from where its value and range lie.
#include "inference/stopped_fit_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "inference/data_set_analysis.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr int REPLICATES = 10;

struct SampledRun {
    AnalysisJob job;
    LikelihoodModel model;
    ObservedFit observed;
    ReferenceSamples samples;

    explicit SampledRun(const char* data)
        : job(analysis_job({}, SamplingPlan{REPLICATES}, std::nullopt, {}, testing::data_set(data))),
          model(job.data),
          observed(fit_observed(model)),
          samples(samples_kept_by(job.hypotheses)) {
        // Each sample: ten values spread on both sides of the observed
        // statistic, sorted.
        const double joint = joint_statistic(*this);
        for (ReferenceSample& sample : samples.kept) {
            const double centre = sample.statistic == Statistic::r   ? observed.estimates.r
                                  : sample.statistic == Statistic::t ? observed.estimates.t
                                                                     : joint;
            for (int i = 0; i < REPLICATES; ++i) sample.values.push_back(centre + 0.1 * (i - 4) + 0.05);
        }
    }
    static double joint_statistic(const SampledRun& setup) {
        return replicate_statistic(Statistic::likelihood_ratio, setup.model, setup.observed.estimates,
                                   setup.observed.terms);
    }
    StoppedFitReview review(const std::vector<StoppedStatistic>& stopped) const {
        ReplicateSummary summary;
        summary.stopped = stopped;
        const TailTests tests = tail_tests(job, observed.estimates, samples);
        return review_stopped_fits(job, observed, tests, joint_test(job, observed, samples), summary, samples);
    }
    const StoppedFitRange& range_of(const StoppedFitReview& review, std::string_view name) const {
        return *std::find_if(review.tests.begin(), review.tests.end(),
                             [&](const StoppedFitRange& range) { return range.test == name; });
    }
};

// Stopped fits of the t test's hypothesis, on either side of the observed
// estimate, with ranges that reach it or not; and fits of other
// hypotheses and statistics, which do not count for it.
TEST(StoppedFitRanges, StoppedFitsWhoseRangeHoldsTheEstimateCouldChangeSides) {
    const SampledRun setup("1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n");
    const TailTests tests = tail_tests(setup.job, setup.observed.estimates, setup.samples);
    const MonteCarloTest& t_test = tests.named("t");
    const double e = t_test.estimate;
    const double toward = t_test.test.tail == Tail::upper ? 1.0 : -1.0;  // into the tail
    const auto inputted = static_cast<std::uint32_t>(t_test.hypothesis);
    const auto zero_t = static_cast<std::uint32_t>(tests.named("t_zero").hypothesis);
    const std::vector<StoppedStatistic> stopped = {
        // in the tail, a narrow range short of e: stays
        {inputted, Statistic::t, e + toward * 0.2, e + toward * 0.19, e + toward * 0.21},
        // in the tail, nothing known: could leave
        {inputted, Statistic::t, e + toward * 0.3, -INFINITE, INFINITE},
        // out of the tail, a range reaching past e: could enter
        {inputted, Statistic::t, e - toward * 0.1, std::min(e - toward * 0.1, e + toward * 0.05),
         std::max(e - toward * 0.1, e + toward * 0.05)},
        // out of the tail, narrow: stays
        {inputted, Statistic::t, e - toward * 0.2, std::min(e - toward * 0.21, e - toward * 0.19),
         std::max(e - toward * 0.21, e - toward * 0.19)},
        // other hypotheses' and statistics' fits
        {zero_t, Statistic::t, e, -INFINITE, INFINITE},
        {inputted, Statistic::r, setup.observed.estimates.r, -INFINITE, INFINITE},
    };
    const StoppedFitReview review = setup.review(stopped);
    const StoppedFitRange& t = setup.range_of(review, "t");
    EXPECT_EQ(t.stopped, 4);
    EXPECT_EQ(t.could_leave, 1);
    EXPECT_EQ(t.could_enter, 1);
    const int count = t_test.test.count;
    EXPECT_DOUBLE_EQ(t.p, count / 10.0);
    EXPECT_DOUBLE_EQ(t.p_low, (count - 1) / 10.0);
    EXPECT_DOUBLE_EQ(t.p_high, (count + 1) / 10.0);
    EXPECT_DOUBLE_EQ(t.standard_error, std::sqrt(t.p * (1.0 - t.p) / 10.0));

    // t_zero's hypothesis has one stopped fit, known nowhere: in doubt on
    // whichever side it lies.
    const StoppedFitRange& t_zero = setup.range_of(review, "t_zero");
    EXPECT_EQ(t_zero.stopped, 1);
    EXPECT_EQ(t_zero.could_leave + t_zero.could_enter, 1);
    const StoppedFitRange& r = setup.range_of(review, "r");
    EXPECT_EQ(r.stopped, 1);
    EXPECT_EQ(r.could_leave + r.could_enter, 1);
    const StoppedFitRange& joint = setup.range_of(review, "joint");
    EXPECT_EQ(joint.stopped, 0);
    EXPECT_EQ(joint.p_low, joint.p);
    EXPECT_EQ(joint.p_high, joint.p);
    // Two of ten replicates move p by 0.2, more than its standard error
    // (at most 0.16 for ten replicates).
    EXPECT_TRUE(t.wider_than_error());
    EXPECT_FALSE(joint.wider_than_error());
    EXPECT_TRUE(review.matters());
    EXPECT_FALSE(setup.review({}).matters());
}

// The joint test's statistic can only rise to the maximum: a stopped fit
// below the observed statistic whose rise can reach it could enter the tail;
// one above it stays whatever its rise.
TEST(StoppedFitRanges, TheJointTestsStoppedFitsCanOnlyRise) {
    const SampledRun setup("1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n");
    const double e = SampledRun::joint_statistic(setup);
    const auto inputted = static_cast<std::uint32_t>(
        tail_tests(setup.job, setup.observed.estimates, setup.samples).named("t").hypothesis);
    const StoppedFitReview review = setup.review({
        {inputted, Statistic::likelihood_ratio, e - 0.2, e - 0.2, e + 0.1},
        {inputted, Statistic::likelihood_ratio, e - 0.3, e - 0.3, e - 0.1},
        {inputted, Statistic::likelihood_ratio, e + 0.2, e + 0.2, INFINITE},
    });
    const StoppedFitRange& joint = setup.range_of(review, "joint");
    EXPECT_EQ(joint.stopped, 3);
    EXPECT_EQ(joint.could_enter, 1);
    EXPECT_EQ(joint.could_leave, 0);
}

// An observed fit that stopped where its counts are separated: t at its
// maximum lies beyond its estimate, so every replicate at or beyond the
// estimate could leave the upper tail, and none can enter it.
TEST(StoppedFitRanges, AnObservedFitStoppedOnSeparatedCountsPutsItsTailInDoubt) {
    const SampledRun setup("1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n");
    ASSERT_TRUE(setup.observed.estimates.stopped_by_limit);
    const StoppedFitReview review = setup.review({});
    EXPECT_TRUE(review.observed_stopped);
    EXPECT_FALSE(review.observed_settled);
    const TailTests tests = tail_tests(setup.job, setup.observed.estimates, setup.samples);
    for (const char* name : {"t", "t_zero"}) {
        SCOPED_TRACE(name);
        const MonteCarloTest& test = tests.named(name);
        ASSERT_EQ(test.test.tail, Tail::upper);
        const StoppedFitRange& range = setup.range_of(review, name);
        EXPECT_EQ(range.could_leave, test.test.count);
        EXPECT_EQ(range.could_enter, 0);
        EXPECT_EQ(range.p_low, 0.0);
    }
}

// A test counted at a boundary counts the replicates' classes, which their
// counts give wherever their fits stopped: stopped fits leave its p as it is,
// however little is known of where their estimates lie.
TEST(StoppedFitRanges, ATestCountedAtABoundaryIsNotMovedByStoppedFits) {
    const SampledRun setup("1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n");
    TailTests tests = tail_tests(setup.job, setup.observed.estimates, setup.samples);
    const auto inputted = static_cast<std::uint32_t>(tests.named("t").hypothesis);
    const std::vector<StoppedStatistic> stopped = {{inputted, Statistic::t, 0.5, -INFINITE, INFINITE},
                                                   {inputted, Statistic::t, 5.0, -INFINITE, INFINITE}};
    ReplicateSummary summary;
    summary.stopped = stopped;
    const auto t_range = [&] {
        const StoppedFitReview review =
            review_stopped_fits(setup.job, setup.observed, tests, joint_test(setup.job, setup.observed, setup.samples),
                                summary, setup.samples);
        return setup.range_of(review, "t");
    };
    const StoppedFitRange interior = t_range();
    EXPECT_EQ(interior.could_leave + interior.could_enter, 2);
    for (MonteCarloTest& test : tests.tests)
        if (test.name == "t") test.test.at_boundary = true;
    const StoppedFitRange boundary = t_range();
    EXPECT_EQ(boundary.could_leave + boundary.could_enter, 0);
    EXPECT_EQ(boundary.p_low, boundary.p);
    EXPECT_EQ(boundary.p_high, boundary.p);
    EXPECT_FALSE(boundary.wider_than_error());
}

}  // namespace
}  // namespace raffle
