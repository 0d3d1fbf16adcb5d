// How far each test's p could move because of the fits that the evaluation
// limit stopped: the range the printed p could take if every stopped fit's
// maximum fell on either side of the observed estimate.
//
// A replicate fit that the limit stopped keeps, beside each statistic, the
// range the statistic may take at the fit's maximum (replicate/hypothesis.h,
// estimate/stopped_fit.h): where the fit is settled a narrow box around it,
// elsewhere the whole line. For a test of estimate e, the stopped replicates
// of its hypothesis whose range holds e are in doubt: of them, those now in
// the tail (at or beyond e) could leave it and the others could enter it, so
//     p_low = (count - could_leave) / N,   p_high = (count + could_enter) / N.
// When the observed fit itself stopped, its estimate is in doubt too: it
// may lie anywhere in its own range E (narrow where the fit is settled, the
// whole line where nothing is known of it, so that p may then be anywhere
// from 0 to 1), and every replicate whose value (or, when stopped, range)
// meets E is in doubt.
//
// The range matters when it is wider than the Monte Carlo standard error of
// p, sqrt(p (1 - p) / N) (inference/monte_carlo_error.h): narrower, the
// stopped fits move p by less than the replicates' own chance does.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "estimate/observed_fit.h"
#include "inference/joint_test.h"
#include "inference/tail_tests.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr std::string_view JOINT_TEST_NAME = "joint";

struct StoppedFitRange {
    std::string_view test;         // the test's name, "joint" for the joint test (of static storage)
    std::int64_t stopped = 0;      // replicate fits of its hypothesis that the limit stopped
    std::int64_t could_leave = 0;  // replicates in the tail that may not belong there
    std::int64_t could_enter = 0;  // replicates out of it that may
    double p = 0.0;                // as printed
    double p_low = 0.0;
    double p_high = 0.0;
    double standard_error = 0.0;  // of p

    bool wider_than_error() const { return p_high - p_low > standard_error; }
};

struct StoppedFitReview {
    bool observed_stopped = false;
    bool observed_settled = false;       // where it stopped: settled (estimate/stopped_fit.h)
    std::vector<StoppedFitRange> tests;  // the tail tests in order, then the joint test

    // Whether the stopped fits may move some p by more than its standard
    // error.
    bool matters() const;
};

StoppedFitReview review_stopped_fits(const AnalysisJob& job, const ObservedFit& observed, const TailTests& tests,
                                     const JointTest& joint, const ReplicateSummary& replicates,
                                     const ReferenceSamples& samples);

}  // namespace raffle
