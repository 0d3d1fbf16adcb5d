// The power of the run's tests at alternatives (r1, t1): for each, K data
// sets drawn on the data set's design (each row's x, y and n) under the
// alternative, fitted exactly as the replicates are, and each judged by every
// test of the run as if it were the observed data set, against the run's own
// sorted reference samples, through the functions that form the observed
// data set's p (tail_test_of, joint_tail_test). A rejection is p <= alpha;
// the power is rejections / K, with its Monte Carlo standard error
// sqrt(power (1 - power) / K).
//
// The alternatives are further hypotheses, drawn by a job of their own
// (power_job) since K need not be the run's replicates: the run's job, its
// seed, plan and random source, with K replicates and the alternatives'
// hypotheses alone, each its own stream number past the run's and its own
// stretch of the classic sequence after every draw of the run's
// (SamplingPlan::classic_start). So the run's draws, and every output of a
// run without alternatives, are as they were, and an alternative's draws do
// not depend on those listed after it.
//
// Counting: each test's p is monotone in the estimate within each tail (the
// upper tail's count never grows as the estimate grows, the lower's never
// shrinks), so the rejections among the alternative's sorted estimates are a
// prefix (lower tail) and a suffix (upper tail), found by bisection with the
// test's own function as the judge: O(log K) judgements a test, not K. An
// estimate that is not a number is judged alone.
//
// The free-r test (t_zero_free_r) is left out: its null (r~, 0) is the
// observed data's own sum b / sum a, so each alternative data set would need
// reference samples of its own drawn at its own r~; judging it against the
// observed data's reference would not be that test's power.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "inference/tail_tests.h"
#include "inference/tested_hypotheses.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr int POWER_REPLICATES = 10000;
inline constexpr double POWER_ALPHA = 0.05;

struct Alternative {
    double r = 1.0;
    double t = 1.0;

    friend bool operator==(const Alternative&, const Alternative&) = default;
};

// A grid of alternatives along one parameter, the other at its null value:
// `steps` points from `low` to `high`, evenly spaced, both ends included.
enum class CurveParameter : std::uint8_t { r, t };
struct PowerCurve {
    CurveParameter parameter = CurveParameter::t;
    double low = 0.0;
    double high = 1.0;
    int steps = 2;
};

// The grid's alternatives for the data set's null (r0, t0).
std::vector<Alternative> curve_alternatives(const PowerCurve& curve, double r0, double t0);

// What a run asks of power: the alternatives (none: no power), the data sets
// drawn under each and the level; and a curve, whose points the run draws
// after the alternatives (AlternativePower::on_curve).
struct PowerRequest {
    std::vector<Alternative> alternatives;
    int replicates = POWER_REPLICATES;
    double alpha = POWER_ALPHA;
    std::optional<PowerCurve> curve;

    bool wanted() const { return !alternatives.empty() || curve.has_value(); }
    // The alternatives and then the curve's points, for the data set's null.
    std::vector<Alternative> drawn(double r0, double t0) const;
};

// The name of the test that reads the likelihood ratio (inference/joint_test.h).
inline constexpr std::string_view JOINT_TEST = "joint";

struct TestPower {
    std::string name;
    int rejections = 0;
    double power = 0.0;
    double standard_error = 0.0;
};

struct AlternativePower {
    Alternative alternative;
    double alpha = POWER_ALPHA;
    int replicates = 0;
    std::vector<TestPower> tests;  // the run's tail tests in the table's order, then the joint test
    bool on_curve = false;         // a point of the request's curve, not one of its alternatives
};

// The job that draws the alternatives' data sets for the run's job: its
// seed, data, plan and source with `replicates` replicates, and one
// hypothesis per alternative (named "alternative_1", ...) keeping r, t and
// the likelihood ratio against the data's (r0, t0).
AnalysisJob power_job(const AnalysisJob& run, std::span<const Alternative> alternatives, int replicates);
// The same for every alternative the request draws (PowerRequest::drawn).
AnalysisJob power_job(const AnalysisJob& run, const PowerRequest& request);

// The names of the tests whose power is found for a run with these hypotheses.
std::vector<std::string> power_test_names(std::span<const Hypothesis> run_hypotheses);

// Each alternative's power for every test of the run: `run_samples` the
// run's sorted samples, `power_samples` those of the power job (sorted).
std::vector<AlternativePower> judge_power(const AnalysisJob& run, const ReferenceSamples& run_samples,
                                          const AnalysisJob& power, const ReferenceSamples& power_samples,
                                          std::span<const Alternative> alternatives, double alpha);

// The rejections among `values` of the tail test `entry` (null `null`)
// against the sorted `reference`, or of the joint test for `joint`. With
// `reference_classes` (the reference's replicates' classes, sorted), the
// values are t_by_class's: one at -infinity is a data set whose maximum is
// at t = 0, at +infinity one separated, each judged as the run judges an
// observation there (tail_tests.h boundary_tail_test_of).
int tail_test_rejections(const TailTestEntry& entry, const NullHypothesis& null, const std::vector<double>& reference,
                         std::span<const double> values, double alpha,
                         const std::vector<double>* reference_classes = nullptr);
int joint_test_rejections(const std::vector<double>& reference, std::span<const double> values, double alpha);

// The whole power of the run's tests at the request's alternatives: the
// power job drawn (with `sharing`, other processes draw part of it,
// replicate/reference_samples.h) and judged. Throws std::bad_alloc when its
// samples cannot be held, ReplicatesStopped when a stop is requested
// through `stop`. None without alternatives.
std::vector<AlternativePower> power_of_tests(const AnalysisJob& run, const ReferenceSamples& run_samples,
                                             const AnalysisJob& power, const PowerRequest& request,
                                             const SampleSharing* sharing = nullptr, const std::stop_token& stop = {});

}  // namespace raffle
