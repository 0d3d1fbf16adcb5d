/*
 * Gathers the conditions under which a run's estimates or probabilities mean less than they seem
 * to, and words them for the user. The collecting function looks at the fits, the data file, the
 * pattern of the counts and the number of random draws, and stores the numbers behind each finding
 * in a warning record. The wording functions work from that record alone, so they need neither the
 * model nor the data. Of the findings about where the likelihood has its maximum, at most one is
 * reported per run.
 */
#include "analysis/run_warnings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "estimate/log_likelihood.h"
#include "estimate/simplex.h"

namespace raffle {

namespace {

// Rows named in a warning line before the rest are only counted.
constexpr std::size_t LISTED_ROWS = 10;

// Starting value for the running minimum and, negated, for the running maximum below, so the first
// ratio met always replaces it.
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// What the rows with trials and positive quantities say about where the
// likelihood's maximum lies.
struct CountPattern {
    int rows = 0;                      // rows with trials and positive quantities
    bool ratios_differ = false;        // not every such row has the same x/y
    bool any_success = false;
    bool any_failure = false;
    double lowest_success_ratio = INFINITE;    // smallest x/y of a row with a > 0
    double highest_failure_ratio = -INFINITE;  // largest x/y of a row with b > 0
};

// One pass over the rows gathers all that the choice of warning needs. With a = 0, b = 5 at ratio
// 0.5 and a = 4, b = 0 at ratio 2, the highest failure ratio is 0.5 and the lowest success ratio
// is 2. A row with both kinds of count feeds both limits.
CountPattern count_pattern(const DataSet& data) {
    CountPattern pattern;
    double first_ratio = 0.0;
    for (const DataRow& row : data.rows) {
        // Widened before dividing: the quotient of two floats can leave the float range, but it
        // fits a double.
        const double x = row.x;
        const double y = row.y;
        // A zero y would make the division below meaningless, and a row without trials adds
        // nothing to the likelihood. The comparison with zero also catches a negative zero.
        if (x == 0.0 || y == 0.0 || row.n <= 0) continue;
        const double ratio = x / y;
        // The count is raised after the test, so only the first usable row sets the ratio that the
        // later ones are compared with.
        if (pattern.rows++ == 0) first_ratio = ratio;
        if (ratio != first_ratio) pattern.ratios_differ = true;
        if (row.a > 0) {
            pattern.any_success = true;
            pattern.lowest_success_ratio = std::min(pattern.lowest_success_ratio, ratio);
        }
        // n is a + b, so a below n means that b is above zero.
        if (row.a < row.n) {
            pattern.any_failure = true;
            pattern.highest_failure_ratio = std::max(pattern.highest_failure_ratio, ratio);
        }
    }
    return pattern;
}

// Whether the likelihood at (r_hat, 0) is as high as at the estimate, to the
// fit's own tolerance.
bool t_indistinguishable_from_zero(const LikelihoodModel& model, const Estimates& observed) {
    // Only t is moved to zero; r keeps its estimated value, so the comparison isolates what t
    // contributes. Both values come from the same prepared terms and are therefore on one scale.
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(model.data()), terms);
    const double at_estimate = log_likelihood_ratio(terms, observed.r, observed.t);
    const double at_zero = log_likelihood_ratio(terms, observed.r, 0.0);
    // The lower value goes first whichever point it belongs to, as the value at zero may come out
    // above the one at the estimate.
    const double spread = likelihood_relative_spread(std::min(at_zero, at_estimate),
                                                     std::max(at_zero, at_estimate), terms.log_reference);
    return spread < FIT_TOLERANCE;
}

// Twelve rows numbered 1 to 12 give the first ten, separated by commas, followed by "and 2 more";
// exactly ten rows give no such ending.
std::string row_list(const std::vector<int>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size() && i < LISTED_ROWS; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(rows[i]);
    }
    if (rows.size() > LISTED_ROWS) text += " and " + std::to_string(rows.size() - LISTED_ROWS) + " more";
    return text;
}

}  // namespace

// The warnings come out in the fixed order of the checks below, and an empty result means that
// none applied.
std::vector<RunWarning> collect_warnings(const LikelihoodModel& model, const Estimates& observed,
                                         const ReplicateSummary& replicates, int replicate_count) {
    const DataSet& data = model.data();
    std::vector<RunWarning> warnings;

    // The fit of the observed counts is added to the replicate fits here and in the total below.
    // With 20 replicate fits, 2 of them stopped, and the observed fit stopped too, the warning
    // says 3 of 21.
    const long stopped = replicates.fits_stopped_by_limit + (observed.stopped_by_limit ? 1 : 0);
    if (stopped > 0) {
        RunWarning warning{WarningKind::fits_stopped_by_limit, {}};
        warning.count = static_cast<std::uint64_t>(stopped);
        warning.total = static_cast<std::uint64_t>(replicates.fits + 1);
        warning.observed_fit = observed.stopped_by_limit;
        warnings.push_back(warning);
    }

    if (data.fields_after_rows > 0) {
        RunWarning warning{WarningKind::fields_after_rows, {}};
        warning.count = static_cast<std::uint64_t>(data.fields_after_rows);
        warning.total = static_cast<std::uint64_t>(data.row_count());
        warnings.push_back(warning);
    }

    // Built even when no row qualifies, because the check for t at zero further down also asks
    // whether this list is empty.
    RunWarning zero_rows{WarningKind::zero_quantity_rows, {}};
    // The model's indices start at 0, while messages number the rows from 1.
    for (int row : model.zero_quantity_rows()) zero_rows.rows.push_back(row + 1);
    if (!zero_rows.rows.empty()) warnings.push_back(zero_rows);

    const CountPattern pattern = count_pattern(data);
    // The first matching branch wins, and the order matters. Without any success the lowest
    // success ratio is still infinite, and without any failure the highest failure ratio is still
    // minus infinity, so the separation test would hold in both cases; the branches before it must
    // catch them first.
    if (pattern.rows <= 1 || !pattern.ratios_differ) {
        warnings.push_back({WarningKind::not_identifiable, {}});
    } else if (!pattern.any_success) {
        warnings.push_back({WarningKind::all_first_counts_zero, {}});
    } else if (!pattern.any_failure) {
        // Equality counts as separated: one ratio may hold both successes and failures as long as
        // the rows below it have only failures and those above it only successes. If rows at
        // ratios 1 and 2 both hold both kinds, the limits are 2 and 1 and the test fails.
        warnings.push_back({WarningKind::all_second_counts_zero, {}});
    } else if (pattern.highest_failure_ratio <= pattern.lowest_success_ratio) {
        warnings.push_back({WarningKind::separated_by_ratio, {}});
    } else if (zero_rows.rows.empty() && t_indistinguishable_from_zero(model, observed)) {
        // (A zero quantity makes p jump between t = 0 and t > 0, so the
        // comparison with t = 0 means nothing there.)
        warnings.push_back({WarningKind::t_at_zero, {}});
    }

    // A negative replicate count is taken as zero before the conversion, which would otherwise
    // turn it into a huge unsigned number.
    const std::uint64_t draws =
        draws_per_replicate(data) * static_cast<std::uint64_t>(replicate_count > 0 ? replicate_count : 0);
    // A run that uses exactly one period repeats no part of the stream, hence the strict
    // comparison.
    if (draws > RANDOM_PERIOD) {
        RunWarning warning{WarningKind::random_stream_wraps, {}};
        warning.count = draws;
        warning.total = RANDOM_PERIOD;
        warnings.push_back(warning);
    }
    return warnings;
}

// Adds the prefix and the line end that the bare message leaves out.
std::string warning_text(const RunWarning& warning) { return "warning: " + warning_message(warning) + "\n"; }

// Each case reads only the fields that the collecting function fills for that kind. A value
// outside the enumeration matches no case and gives an empty string.
std::string warning_message(const RunWarning& warning) {
    std::string text;
    switch (warning.kind) {
        case WarningKind::fits_stopped_by_limit:
            text += std::to_string(warning.count) + " of " + std::to_string(warning.total) +
                    " fits stopped at the limit of " + std::to_string(MAX_SEARCH_EVALUATIONS) +
                    " evaluations before meeting the tolerance" +
                    (warning.observed_fit ? ", the fit of the observed counts among them" : "") +
                    "; their estimates are where the search stood";
            break;
        case WarningKind::fields_after_rows:
            text += "the data file holds " + std::to_string(warning.count) +
                    (warning.count == 1 ? " more field" : " more fields") + " after the " +
                    std::to_string(warning.total) + (warning.total == 1 ? " row" : " rows") +
                    " its header declares; they are not read, so if N is meant to count them, the run "
                    "has left them out";
            break;
        case WarningKind::zero_quantity_rows:
            // Singular or plural follows the length of the row list, since this kind leaves the
            // count field unset.
            text += std::string(warning.rows.size() == 1 ? "row " : "rows ") + row_list(warning.rows) +
                    (warning.rows.size() == 1 ? " has" : " have") +
                    " a zero quantity: for every t > 0 the model gives such a row p = 0, 1 or no value "
                    "at all, so the likelihood is zero or undefined over most of the plane and the "
                    "estimates may be no more than the search's start point";
            break;
        case WarningKind::not_identifiable:
            text += "r and t cannot both be estimated: every row with trials has the same ratio x/y, "
                    "or there is at most one such row, so the data fix only r (y/x)^t and the "
                    "estimates are one arbitrary point of a curve";
            break;
        case WarningKind::t_at_zero:
            text += "the estimate of t is at the edge of its range, t = 0 within the fit's tolerance: "
                    "the data show no effect of the quantities, or one in the other direction, "
                    "which the model cannot express since it uses |t|";
            break;
        case WarningKind::all_first_counts_zero:
            text += "every first count a is zero: the likelihood keeps growing as r grows, so the "
                    "estimate of r runs off towards infinity and is only where the search stopped";
            break;
        case WarningKind::all_second_counts_zero:
            text += "every second count b is zero: the likelihood keeps growing as r shrinks, so the "
                    "estimate of r runs off towards zero and is only where the search stopped";
            break;
        case WarningKind::separated_by_ratio:
            text += "the counts are separated by the ratio x/y (a = 0 in every row below some ratio, "
                    "b = 0 in every row above it): the likelihood keeps growing as t grows, so the "
                    "estimate of t runs off towards infinity and is only where the search stopped";
            break;
        case WarningKind::random_stream_wraps:
            text += "the run takes " + std::to_string(warning.count) +
                    " random draws, more than the random source's period of " +
                    std::to_string(warning.total) +
                    ": its draws repeat within the run, so the later replicates are not independent "
                    "of the earlier ones";
            break;
    }
    return text;
}

// The names match the enumerators letter for letter, so a renamed enumerator needs its string
// changed as well.
const char* warning_name(WarningKind kind) {
    switch (kind) {
        case WarningKind::fits_stopped_by_limit: return "fits_stopped_by_limit";
        case WarningKind::fields_after_rows: return "fields_after_rows";
        case WarningKind::zero_quantity_rows: return "zero_quantity_rows";
        case WarningKind::not_identifiable: return "not_identifiable";
        case WarningKind::t_at_zero: return "t_at_zero";
        case WarningKind::all_first_counts_zero: return "all_first_counts_zero";
        case WarningKind::all_second_counts_zero: return "all_second_counts_zero";
        case WarningKind::separated_by_ratio: return "separated_by_ratio";
        case WarningKind::random_stream_wraps: return "random_stream_wraps";
    }
    return "unknown";
}

}  // namespace raffle
