#include "inference/run_warnings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "estimate/log_likelihood.h"
#include "simulate/count_simulation.h"

namespace raffle {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();

// Ratios meant to be equal differ by up to this share once their quantities
// are held in single precision: x and y each by up to 2^-24 of themselves,
// so x / y by about 2^-23, and two such ratios from each other by 2^-22.
// (1.3 / 3.9 and 0.1 / 0.3, written to 3 decimals, are 3.6e-8 apart.)
constexpr double RATIO_PRECISION = 0x1p-22;

// What the rows with trials and positive quantities say about where the
// likelihood's maximum lies.
struct CountPattern {
    int rows = 0;                // rows with trials and positive quantities
    bool ratios_differ = false;  // not every such row has the same x/y
    bool any_success = false;
    bool any_failure = false;
    double lowest_success_ratio = INFINITE;    // smallest x/y of a row with a > 0
    double highest_failure_ratio = -INFINITE;  // largest x/y of a row with b > 0
};

CountPattern count_pattern(const DataSet& data) {
    CountPattern pattern;
    double lowest_ratio = INFINITE;
    double highest_ratio = -INFINITE;
    for (const DataRow& row : data.rows) {
        const double x = row.x;
        const double y = row.y;
        if (x == 0.0 || y == 0.0 || row.n <= 0) continue;
        const double ratio = x / y;
        ++pattern.rows;
        lowest_ratio = std::min(lowest_ratio, ratio);
        highest_ratio = std::max(highest_ratio, ratio);
        if (row.a > 0) {
            pattern.any_success = true;
            pattern.lowest_success_ratio = std::min(pattern.lowest_success_ratio, ratio);
        }
        if (row.a < row.n) {
            pattern.any_failure = true;
            pattern.highest_failure_ratio = std::max(pattern.highest_failure_ratio, ratio);
        }
    }
    pattern.ratios_differ = pattern.rows > 1 && highest_ratio > lowest_ratio * (1.0 + RATIO_PRECISION);
    return pattern;
}

// Whether the observed fit ends short of the maximum (see the header).
bool fit_below_maximum(const Estimates& observed, const ObservedStatistics& statistics) {
    const ProfileIntervals& intervals = statistics.intervals;
    if (intervals.outcome != ProfileOutcome::computed) return false;
    const double gap = intervals.log_likelihood_max - statistics.log_likelihood;
    const double distance = std::max(std::fabs(std::log(observed.r / intervals.r_at_max)),
                                     std::fabs(observed.t - intervals.t_at_max) / std::max(1.0, intervals.t_at_max));
    return gap > FIT_GAP_LIMIT && distance > FIT_DISTANCE_LIMIT;
}

// The fits stopped by the limit, with what they may do to the p's; none
// when no fit stopped.
std::optional<RunWarning> stopped_fits(const Estimates& observed, FitMethod fit, const ReplicateSummary& replicates,
                                       const StoppedFitReview* review) {
    const std::int64_t stopped = replicates.fits_stopped_by_limit + (observed.stopped_by_limit ? 1 : 0);
    if (stopped <= 0) return std::nullopt;
    RunWarning warning{WarningKind::fits_stopped_by_limit, {}};
    warning.count = static_cast<std::uint64_t>(stopped);
    warning.total = static_cast<std::uint64_t>(replicates.fits + 1);
    warning.observed_fit = observed.stopped_by_limit;
    warning.fit = fit;
    if (review) warning.stopped = *review;
    return warning;
}

}  // namespace

std::vector<RunWarning> collect_warnings(const ObservedFit& observed_fit, const ObservedStatistics& statistics,
                                         const ReplicateSummary& replicates, int replicate_count,
                                         const StoppedFitReview* stopped_review) {
    const LikelihoodModel& model = observed_fit.model();
    const Estimates& observed = observed_fit.estimates;
    const DataSet& data = model.data();
    std::vector<RunWarning> warnings;

    if (const std::optional<RunWarning> stopped =
            stopped_fits(observed, observed_fit.method, replicates, stopped_review);
        stopped && (!stopped_review || stopped_review->matters()))
        warnings.push_back(*stopped);

    if (data.fields_after_rows > 0) {
        RunWarning warning{WarningKind::fields_after_rows, {}};
        warning.count = static_cast<std::uint64_t>(data.fields_after_rows);
        warning.total = static_cast<std::uint64_t>(data.row_count());
        warning.count_is_lower_bound = data.fields_after_rows_is_lower_bound;
        warnings.push_back(warning);
    }

    RunWarning zero_rows{WarningKind::zero_quantity_rows, {}};
    for (int row : model.zero_quantity_rows()) zero_rows.rows.push_back(row + 1);
    if (!zero_rows.rows.empty()) warnings.push_back(zero_rows);

    const CountPattern pattern = count_pattern(data);
    const bool any_trials =
        std::any_of(data.rows.begin(), data.rows.end(), [](const DataRow& row) { return row.n > 0; });
    if (!any_trials) {
        warnings.push_back({WarningKind::nothing_to_test, {}});
    } else if (pattern.rows <= 1 || !pattern.ratios_differ) {
        warnings.push_back({WarningKind::not_identifiable, {}});
    } else if (!pattern.any_success) {
        warnings.push_back({WarningKind::all_first_counts_zero, {}});
    } else if (!pattern.any_failure) {
        warnings.push_back({WarningKind::all_second_counts_zero, {}});
    } else if (pattern.highest_failure_ratio <= pattern.lowest_success_ratio) {
        warnings.push_back({WarningKind::separated_by_ratio, {}});
    } else if (zero_rows.rows.empty()) {
        // (A zero quantity makes p jump between t = 0 and t > 0, so the
        // slope at t = 0 means nothing there.)
        if (statistics.slope.at_zero()) warnings.push_back({WarningKind::t_at_zero, {}});
        if (statistics.slope.negative()) {
            RunWarning warning{WarningKind::t_negative, {}};
            warning.free = statistics.free;
            warnings.push_back(warning);
        }
        if (fit_below_maximum(observed, statistics)) {
            RunWarning warning{WarningKind::fit_below_maximum, {}};
            warning.fit_r = observed.r;
            warning.fit_t = observed.t;
            warning.fit_log_likelihood = statistics.log_likelihood;
            warning.maximum_r = statistics.intervals.r_at_max;
            warning.maximum_t = statistics.intervals.t_at_max;
            warning.maximum_log_likelihood = statistics.intervals.log_likelihood_max;
            warnings.push_back(warning);
        }
    }

    if (statistics.goodness.overdispersed()) {
        RunWarning warning{WarningKind::overdispersed, {}};
        warning.goodness = statistics.goodness;
        warnings.push_back(warning);
    }

    // Up to 2^42 draws a replicate times 2^31 replicates: counted up to the
    // largest 64-bit number and no further.
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const auto times = [](std::uint64_t a, std::uint64_t b) { return a == 0 || b <= most / a ? a * b : most; };
    // One simulation a replicate under each hypothesis.
    const std::uint64_t per_replicate =
        times(draws_per_simulation(data), static_cast<std::uint64_t>(std::max(0, replicates.hypotheses)));
    const auto replicate_total = static_cast<std::uint64_t>(replicate_count > 0 ? replicate_count : 0);
    const std::uint64_t draws = times(per_replicate, replicate_total);
    if (replicates.generator == GeneratorKind::classic && draws > RANDOM_PERIOD) {
        RunWarning warning{WarningKind::random_stream_wraps, {}};
        warning.count = draws;
        warning.total = RANDOM_PERIOD;
        warnings.push_back(warning);
    }
    return warnings;
}

std::vector<RunWarning> collect_notes(const ObservedFit& observed_fit, const ReplicateSummary& replicates,
                                      const StoppedFitReview& stopped_review) {
    std::vector<RunWarning> notes;
    if (const std::optional<RunWarning> stopped =
            stopped_fits(observed_fit.estimates, observed_fit.method, replicates, &stopped_review);
        stopped && !stopped_review.matters())
        notes.push_back(*stopped);
    return notes;
}

const char* warning_name(WarningKind kind) {
    switch (kind) {
        case WarningKind::fits_stopped_by_limit: return "fits_stopped_by_limit";
        case WarningKind::fields_after_rows: return "fields_after_rows";
        case WarningKind::zero_quantity_rows: return "zero_quantity_rows";
        case WarningKind::nothing_to_test: return "nothing_to_test";
        case WarningKind::not_identifiable: return "not_identifiable";
        case WarningKind::t_at_zero: return "t_at_zero";
        case WarningKind::t_negative: return "t_negative";
        case WarningKind::fit_below_maximum: return "fit_below_maximum";
        case WarningKind::overdispersed: return "overdispersed";
        case WarningKind::all_first_counts_zero: return "all_first_counts_zero";
        case WarningKind::all_second_counts_zero: return "all_second_counts_zero";
        case WarningKind::separated_by_ratio: return "separated_by_ratio";
        case WarningKind::random_stream_wraps: return "random_stream_wraps";
    }
    return "unknown";
}

}  // namespace raffle
