// The words of each warning: which condition, the rows or counts it concerns,
// and what it means for the numbers printed.
#include "report/warning_text.h"

#include <string_view>

#include "estimate/newton_fit.h"
#include "estimate/simplex.h"
#include "text/number_text.h"

namespace raffle {

namespace {

// Rows named in a warning line before the rest are only counted.
constexpr std::size_t LISTED_ROWS = 10;

std::string short_number(double value) { return general_text(value, 4); }

// `beyond` goes before an end that was not found, so its value reads as a limit: an end not found
// at -3.2 with "below " gives "below -3.2".
std::string interval_end_text(const IntervalEnd& end, const char* beyond) {
    return end.found ? short_number(end.value) : std::string(beyond) + short_number(end.value);
}

// Twelve rows give the first ten and then " and 2 more"; exactly ten give no such ending. The
// numbers are printed as the warning holds them.
std::string row_list(const std::vector<int>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size() && i < LISTED_ROWS; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(rows[i]);
    }
    if (rows.size() > LISTED_ROWS) text += " and " + std::to_string(rows.size() - LISTED_ROWS) + " more";
    return text;
}

// Makes the name of a p from the name of its test: "t" becomes "p_t".
std::string p_name(std::string_view test) { return "p_" + std::string(test); }

// Each test's range of p where it is wider than the p's standard error, as
// "p_t = 0.035 could be anywhere from 0.035 to 0.055 (its Monte Carlo
// standard error 0.013)".
std::string wide_p_ranges(const StoppedFitReview& review) {
    // Tests whose range is no wider than the standard error are skipped, so the text can be empty.
    // The caller asks review.matters() before it builds a sentence around this list.
    std::string text;
    for (const StoppedFitRange& range : review.tests) {
        if (!range.wider_than_error()) continue;
        if (!text.empty()) text += ", ";
        text += p_name(range.test) + " = " + general_text(range.p, 4) + " could be anywhere from " +
                general_text(range.p_low, 4) + " to " + general_text(range.p_high, 4) +
                " (its Monte Carlo standard error " + general_text(range.standard_error, 2) + ")";
    }
    return text;
}

// Joins three parts: how many fits stopped and at which limit, whether the fit of the observed
// counts is one of them, and what this means for the p's. The last part depends on the review,
// which can show that no p moves by more than its standard error.
std::string stopped_fits_message(const RunWarning& warning) {
    const StoppedFitReview& review = warning.stopped;
    // The method decides both the limit quoted and its unit, passes for Newton's method and
    // evaluations for the simplex, so the number and the words have to change together.
    const bool newton = warning.fit == FitMethod::newton;
    std::string text = std::to_string(warning.count) + " of " + std::to_string(warning.total) +
                       " fits stopped at the limit of " +
                       (newton ? std::to_string(MAX_NEWTON_PASSES) + " passes (or of step halvings) before converging"
                               : std::to_string(MAX_SEARCH_EVALUATIONS) + " evaluations before meeting the tolerance");
    // With no tests reviewed there are no ranges to speak of, so the message ends here. Whether
    // the observed fit is among those stopped comes from the warning itself on this path, and from
    // the review below.
    if (review.tests.empty()) {
        // Told without the ranges (no tests were made of them).
        return text + (warning.observed_fit ? ", the fit of the observed counts among them" : "") +
               (newton ? "; their estimates are the last point Newton's method took"
                       : "; their estimates are where the search stood");
    }
    // A stopped fit of the observed counts weighs more than one of a replicate, since the
    // replicates are compared with its estimates. If its maximum is known to lie close by, the
    // comparison point holds; if not, replicates near the estimates may fall on either side.
    if (review.observed_stopped)
        text += review.observed_settled
                    ? ", the fit of the observed counts among them (one Newton step from where it stood places "
                      "its maximum close by)"
                    : ", the fit of the observed counts among them (where its maximum lies is not known closely, "
                      "so the replicates near its estimates are in doubt as well)";
    // The stopped fits are still reported when they change nothing that matters, but with a
    // closing that says so in place of the ranges.
    if (!review.matters())
        return text +
               "; wherever their counts allow their maxima to lie, no p moves by more than its Monte "
               "Carlo standard error";
    // Only the p's with a range wider than their standard error are named, so "these p's" refers
    // to that list and not to the p's of the whole run.
    return text + "; had each stopped fit that may lie across the observed estimate ended across it, " +
           wide_p_ranges(review) + ": read these p's as no more precise than that";
}

}  // namespace

// Adds the prefix and the line end to the bare message. The summary block takes warning_message
// directly, puts "- " before it and wraps it, so a message must not hold a line end or a prefix of
// its own.
std::string warning_text(const RunWarning& warning) { return "warning: " + warning_message(warning) + "\n"; }

std::string warning_message(const RunWarning& warning) {
    std::string text;
    // What count and total mean depends on the kind: stopped fits out of the fits made, fields
    // left over after the rows declared, or draws taken against the period. There is no default
    // branch, so a kind without a case would give an empty message.
    switch (warning.kind) {
        case WarningKind::fits_stopped_by_limit: text += stopped_fits_message(warning); break;
        // A count that is only a lower bound changes the sentence in two places, with "at least"
        // before the number and a remark on the part of the file not counted.
        case WarningKind::fields_after_rows:
            // Counted in the part of the file read: the rest may hold more.
            text +=
                std::string("the data file holds ") + (warning.count_is_lower_bound ? "at least " : "") +
                std::to_string(warning.count) + (warning.count == 1 ? " more field" : " more fields") + " after the " +
                std::to_string(warning.total) + (warning.total == 1 ? " row" : " rows") + " its header declares" +
                (warning.count_is_lower_bound ? " (the rest of the file, past the part read, is not counted)" : "") +
                "; they are not read, so if N is meant to count them, the run has left them out";
            break;
        case WarningKind::zero_quantity_rows:
            // The number of rows decides between singular and plural in two places, while row_list
            // shortens a long list.
            text += std::string(warning.rows.size() == 1 ? "row " : "rows ") + row_list(warning.rows) +
                    (warning.rows.size() == 1 ? " has" : " have") +
                    " a zero quantity: for every t > 0 the model gives such a row p = 0, 1 or no value "
                    "at all, so the likelihood is zero or undefined over most of the plane and the "
                    "estimates may be no more than the search's start point";
            break;
        case WarningKind::nothing_to_test:
            text +=
                "nothing to test: no row holds a trial (the file has no rows, or a + b is 0 in every row), so "
                "the likelihood is the same everywhere; the estimates are only where the search started "
                "and every p is 1, and none of them says anything about the data";
            break;
        // With one ratio x/y in every row, r (y/x)^t is one and the same number throughout, and
        // different pairs give it equally well: for y/x = 2, both (r, t) = (2, 0) and (1, 1) give
        // 2. The likelihood cannot tell such pairs apart.
        case WarningKind::not_identifiable:
            text +=
                "r and t cannot both be estimated: every row with trials has the same ratio x/y, "
                "or there is at most one such row, so the data fix only r (y/x)^t and the "
                "estimates are one arbitrary point of a curve";
            break;
        // This concerns the fit with t held at 0 or above; the next kind reports on the fit with
        // the sign of t free.
        case WarningKind::t_at_zero:
            text +=
                "the estimate of t is at the edge of its range: the likelihood is highest at t = 0 "
                "(its profile does not rise from there), so the data show no effect of the "
                "quantities, or one in the other direction, which the model cannot express since "
                "it uses |t|";
            break;
        case WarningKind::t_negative:
            // A converged fit has a maximum that can be quoted with its interval. Without one the
            // likelihood keeps growing as t falls, so there is no estimate to print and the
            // message gives the direction alone.
            if (warning.free.converged) {
                const IntervalEnd& upper = warning.free.t_interval.upper;
                // An interval of t from -1.2 to -0.3 lies wholly below 0 and is reported as an
                // effect; one from -1.2 to 0.1 holds 0 and is reported as no clear effect. The
                // first wording needs an upper end that was found and is below 0.
                text += "with t free of sign the likelihood is highest at t = " + short_number(warning.free.t) +
                        " (r = " + short_number(warning.free.r) + "; 95% profile interval of t " +
                        interval_end_text(warning.free.t_interval.lower, "below ") + " to " +
                        interval_end_text(upper, "above ") + ")" +
                        (upper.found && upper.value < 0.0
                             ? ": the side with the larger quantity wins less often, an effect that the tests "
                               "of t cannot see"
                             : ": the interval holds 0, so the data show no clear effect in either direction");
            } else {
                text +=
                    "with t free of sign the likelihood keeps growing as t falls below 0: the side "
                    "with the larger quantity wins less often, an effect that the tests of t cannot see";
            }
            break;
        case WarningKind::fit_below_maximum:
            // The gap is the maximum less the fit, so it is positive when a higher point was
            // found. It is a difference of log-likelihoods, not a ratio, and is shown to 2 digits.
            text += "the fit of the observed counts ends at (r, t) = (" + short_number(warning.fit_r) + ", " +
                    short_number(warning.fit_t) + "), " +
                    general_text(warning.maximum_log_likelihood - warning.fit_log_likelihood, 2) +
                    " below the highest log-likelihood found, at (" + short_number(warning.maximum_r) + ", " +
                    short_number(warning.maximum_t) +
                    "): the likelihood is nearly flat along a ridge, and the estimates tested are where "
                    "the search stopped, not the maximum";
            break;
        case WarningKind::overdispersed:
            // Dispersion is X^2 divided by its degrees of freedom, near 1 for binomial counts: X^2
            // = 30 on 10 degrees gives 3. Replicates that vary less than the data reach the
            // observed estimates too rarely, which is why the p's come out too small.
            text += "the counts vary more than the binomial model allows: Pearson's X^2 = " +
                    short_number(warning.goodness.pearson) +
                    " and the deviance = " + short_number(warning.goodness.deviance) + " on " +
                    std::to_string(warning.goodness.degrees_of_freedom) +
                    " degrees of freedom (Monte Carlo p = " + general_text(warning.goodness.pearson_monte_carlo_p, 2) +
                    " and " + general_text(warning.goodness.deviance_monte_carlo_p, 2) + "), dispersion " +
                    short_number(warning.goodness.dispersion) +
                    "; the replicates are binomial, so every p-value of the run is too small";
            break;
        case WarningKind::all_first_counts_zero:
            // This case and the next are mirror images: with all of one count zero, the likelihood
            // has no maximum at a finite r above 0, and the two differ in the direction in which r
            // runs off.
            text +=
                "every first count a is zero: the likelihood keeps growing as r grows, so the "
                "estimate of r runs off towards infinity and is only where the search stopped";
            break;
        case WarningKind::all_second_counts_zero:
            text +=
                "every second count b is zero: the likelihood keeps growing as r shrinks, so the "
                "estimate of r runs off towards zero and is only where the search stopped";
            break;
        case WarningKind::separated_by_ratio:
            // As t grows, r (y/x)^t tends to 0 for rows on one side of a ratio and grows without
            // bound on the other, while r sets where that split falls. Separated counts fit such a
            // step ever better, so no finite t is best.
            text +=
                "the counts are separated by the ratio x/y (a = 0 in every row below some ratio, "
                "b = 0 in every row above it): the likelihood keeps growing as t grows, so the "
                "estimate of t runs off towards infinity and is only where the search stopped";
            break;
        case WarningKind::random_stream_wraps:
            // Here count is the number of draws the run takes and total the period. Once the
            // period is used up the same sequence starts again, so a later replicate can be built
            // from draws that an earlier one has already used.
            text += "the run takes " + std::to_string(warning.count) +
                    " random draws, more than the random source's period of " + std::to_string(warning.total) +
                    ": its draws repeat within the run, so the later replicates are not independent "
                    "of the earlier ones";
            break;
    }
    return text;
}

}  // namespace raffle
