/*
 * Bounds how far each test's p could move because some likelihood fits stopped at their evaluation
 * limit instead of meeting the tolerance. The review first turns a stopped observed fit into a
 * range for each observed statistic, then compares that range with the sorted reference sample and
 * with the stopped replicates' own ranges. Replicates that might change sides are tallied as
 * leaving or entering the tail, which gives a lowest and a highest p around the reported one. The
 * tail tests come first and the joint test last.
 */
#include "inference/stopped_fit_ranges.h"

#include <algorithm>
#include <limits>

#include "estimate/stopped_fit.h"
#include "inference/monte_carlo_error.h"
#include "inference/tested_hypotheses.h"

namespace raffle {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();

// A tie with the estimate lies in both tails, so a tied replicate can only leave the tail, never
// enter it.
bool in_tail(double value, double estimate, Tail tail) {
    return tail == Tail::upper ? value >= estimate : value <= estimate;
}

// The range of one test: its hypothesis and statistic, the observed estimate
// e within `observed` (e alone when the observed fit met the tolerance), its
// tail and its count among the sorted sample.
StoppedFitRange test_range(std::string_view name, std::size_t hypothesis, Statistic statistic, double estimate,
                           StatisticRange observed, Tail tail, int count, const std::vector<double>& sample,
                           const std::vector<StoppedStatistic>& stopped) {
    StoppedFitRange range;
    range.test = name;
    // False when the range is the estimate alone; then only stopped replicates can change sides
    // and the sample need not be scanned.
    const bool observed_in_doubt = observed.low < estimate || observed.high > estimate;
    const auto within = [&](double value) { return value >= observed.low && value <= observed.high; };
    // Replicates that met the tolerance, where the observed estimate is in doubt.
    if (observed_in_doubt) {
        for (const double value : sample) {
            if (!within(value)) continue;
            ++(in_tail(value, estimate, tail) ? range.could_leave : range.could_enter);
        }
    }
    for (const StoppedStatistic& entry : stopped) {
        if (entry.hypothesis != hypothesis || entry.statistic != statistic) continue;
        ++range.stopped;
        // Counted among the sample above already, as if it had met the tolerance.
        if (observed_in_doubt && within(entry.value))
            --(in_tail(entry.value, estimate, tail) ? range.could_leave : range.could_enter);
        // Ranges that do not overlap leave the order of replicate and estimate settled, whatever
        // the exact values; ranges that only touch still count as doubtful.
        if (entry.low > observed.high || entry.high < observed.low) continue;
        ++(in_tail(entry.value, estimate, tail) ? range.could_leave : range.could_enter);
    }
    const auto replicates = static_cast<long long>(sample.size());
    const double n = static_cast<double>(replicates);
    range.p = tail_probability(count, static_cast<int>(replicates));
    // With 1000 replicates, 50 in the tail, 3 that could leave and 2 that could enter, p_low is
    // 0.047 and p_high 0.052.
    range.p_low = static_cast<double>(count - range.could_leave) / n;
    range.p_high = static_cast<double>(count + range.could_enter) / n;
    range.standard_error = monte_carlo_error(count, replicates).standard_error;
    return range;
}

}  // namespace

bool StoppedFitReview::matters() const {
    return std::any_of(tests.begin(), tests.end(),
                       [](const StoppedFitRange& range) { return range.wider_than_error(); });
}

StoppedFitReview review_stopped_fits(const AnalysisJob& job, const ObservedFit& observed, const TailTests& tests,
                                     const JointTest& joint, const ReplicateSummary& replicates,
                                     const ReferenceSamples& samples) {
    StoppedFitReview review;
    const Estimates& estimates = observed.estimates;
    review.observed_stopped = estimates.stopped_by_limit;
    StoppedFitBounds bounds;
    // The bounds stay default when the observed fit met the tolerance; observed_range checks the
    // same flag and never reads them then.
    if (review.observed_stopped) {
        bounds = stopped_fit_bounds(observed.model(), observed.terms, estimates);
        review.observed_settled = bounds.settled;
    }
    const auto observed_range = [&](Statistic statistic, double estimate) -> StatisticRange {
        if (!review.observed_stopped) return {estimate, estimate};
        return stopped_statistic_range(statistic, estimate, bounds);
    };
    for (const MonteCarloTest& test : tests.tests) {
        StoppedFitRange range = test_range(
            test.name, test.hypothesis, test.statistic, test.estimate, observed_range(test.statistic, test.estimate),
            test.test.tail, test.test.count, samples.of(test.hypothesis, test.statistic), replicates.stopped);
        // At a boundary the count is of the replicates' classes, which their
        // counts give wherever their fits stopped.
        if (test.test.at_boundary) {
            // Only the width is removed: the number of stopped fits and the standard error stay as
            // found.
            range.could_leave = 0;
            range.could_enter = 0;
            range.p_low = range.p;
            range.p_high = range.p;
        }
        review.tests.push_back(range);
    }
    // The job must contain the joint test's hypothesis, since value() throws without it.
    const std::size_t joint_hypothesis = hypothesis_index(job.hypotheses, JOINT_TEST_HYPOTHESIS).value();
    review.tests.push_back(test_range(JOINT_TEST_NAME, joint_hypothesis, Statistic::likelihood_ratio, joint.statistic,
                                      observed_range(Statistic::likelihood_ratio, joint.statistic), Tail::upper,
                                      joint.test.count, samples.of(joint_hypothesis, Statistic::likelihood_ratio),
                                      replicates.stopped));
    return review;
}

}  // namespace raffle
