// What a run should tell its user besides the p-values: conditions under
// which the estimates or the reference distributions do not mean what they
// seem to. Each is found from the data set, the observed fit and the
// replicate phase, and kept as data (its kind, the rows or counts it
// concerns), so that every report can show the same list;
// report/warning_text.h words them.
//
// The conditions, in the order they are listed:
//  - fits stopped by the evaluation limit rather than by the tolerance, where
//    they may move some p by more than its Monte Carlo standard error, or the
//    observed fit stopped short of a maximum it cannot place
//    (inference/stopped_fit_ranges.h); fits stopped that cannot are a note
//    (collect_notes) and no warning;
//  - fields in the data file after the N rows its header declares, which are
//    not read;
//  - rows with a zero quantity, where the model fixes p at 0 or 1 (or leaves
//    it undefined) for every t > 0;
//  - parameters that cannot be identified: every row with trials has the same
//    ratio x/y, or there is at most one such row, so the data fix only
//    r (y/x)^t; ratios count as the same when they lie within 2^-22 of each
//    other, the most that single precision, in which the quantities are
//    held, moves ratios written as equal (0.1 / 0.3 and 1.3 / 3.9);
//  - an estimate at the edge of the parameter range: t = 0, where the
//    profile log-likelihood of t does not rise from t = 0 (its slope there,
//    estimate/free_fit.h, is zero or negative), and with it, where the slope
//    is negative, the fit with t free of sign and its interval for t;
//    every first count zero (r runs off to infinity), every second count zero
//    (r runs off to zero), or counts separated by the ratio x/y, a = 0 in
//    every row below some ratio and b = 0 in every row above it (t runs off
//    to infinity);
//  - the observed fit ending short of the maximum that the profile
//    computation finds: more than FIT_GAP_LIMIT below it in ln L, at a point
//    more than FIT_DISTANCE_LIMIT from it in ln r or in t / max(1, t). The
//    search stops when its three points' likelihoods agree to 1e-10; on
//    ordinary data that leaves its best point up to about 1e-8 below the
//    maximum (at t = 0, where the slope is steep) but within about 1e-4 of
//    it in the estimates (bench/fit_gap.py). Both limits together speak
//    only where the estimates printed are not the maximum's, as on a flat
//    ridge of the likelihood;
//  - counts more dispersed than the binomial model allows
//    (inference/goodness_of_fit.h);
//  - a random stream that wraps within the run: the classic generator's
//    period is 2^32 draws, and a run takes (hypotheses) x (total trials) x
//    replicates (the precise generator's streams do not wrap).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "estimate/observed_fit.h"
#include "inference/observed_statistics.h"
#include "inference/stopped_fit_ranges.h"
#include "replicate/reference_samples.h"

namespace raffle {

enum class WarningKind {
    fits_stopped_by_limit,
    fields_after_rows,
    zero_quantity_rows,
    nothing_to_test,
    not_identifiable,
    t_at_zero,
    t_negative,
    all_first_counts_zero,
    all_second_counts_zero,
    separated_by_ratio,
    fit_below_maximum,
    overdispersed,
    random_stream_wraps,
};

struct RunWarning {
    WarningKind kind;
    std::vector<int> rows;              // zero_quantity_rows: the rows, numbered from 1 as in the file
    std::uint64_t count = 0;            // fits stopped by the limit; random draws of the run; fields after the rows
    std::uint64_t total = 0;            // fits made; draws in the generator's period; rows declared
    bool observed_fit = false;          // fits_stopped_by_limit: the observed fit is among them
    StoppedFitReview stopped = {};      // fits_stopped_by_limit: how far each p could move
    bool count_is_lower_bound = false;  // fields_after_rows: only the file's beginning was read
    FreeFit free = {};                  // t_negative: the fit with t free of sign
    double fit_r = 0.0;                 // fit_below_maximum: the observed fit and ln L there,
    double fit_t = 0.0;
    double fit_log_likelihood = 0.0;
    double maximum_r = 0.0;  // and the maximum that the profile computation finds
    double maximum_t = 0.0;
    double maximum_log_likelihood = 0.0;
    GoodnessOfFit goodness = {};  // overdispersed

    // fits_stopped_by_limit: the method whose limit stopped them.
    FitMethod fit = FitMethod::side_by_side_simplex;
};

inline constexpr double FIT_GAP_LIMIT = 1e-9;
inline constexpr double FIT_DISTANCE_LIMIT = 1e-3;

// The random source's period, in draws.
inline constexpr std::uint64_t RANDOM_PERIOD = 1ull << 32;

// The warnings of a run on the data set's observed counts a, with the
// observed fit, what was computed about it, the summary of
// `replicate_count` replicates and what their stopped fits may do to the
// p's (without it, any fit stopped is warned of).
std::vector<RunWarning> collect_warnings(const ObservedFit& observed_fit, const ObservedStatistics& statistics,
                                         const ReplicateSummary& replicates, int replicate_count,
                                         const StoppedFitReview* stopped = nullptr);

// What a run notes in its JSON alone: fits stopped by the limit that move no
// p by more than its standard error.
std::vector<RunWarning> collect_notes(const ObservedFit& observed_fit, const ReplicateSummary& replicates,
                                      const StoppedFitReview& stopped);

// A short fixed name of the kind, such as "fits_stopped_by_limit".
const char* warning_name(WarningKind kind);

}  // namespace raffle
