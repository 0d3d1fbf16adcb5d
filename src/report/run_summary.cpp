// The --summary block: the run's figures laid out in aligned tables and
// notes wrapped to SUMMARY_COLUMNS columns (run_summary.h says what is shown
// and in which form).
#include "report/run_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "inference/monte_carlo_error.h"
#include "inference/tail_count.h"
#include "inference/tested_hypotheses.h"
#include "report/boundary_note.h"
#include "report/hypothesis_words.h"
#include "report/warning_text.h"
#include "text/number_text.h"

namespace raffle {

namespace {

// Stands in for a space inside a formula. wrapped_text breaks at ' ' alone and turns this
// character back into a space afterwards, so text that holds it has to pass through wrapped_text
// before it is shown.
constexpr char KEEP_TOGETHER = '\x1f';
constexpr int P_DIGITS = 4;
constexpr int ERROR_DIGITS = 2;
// The width of "- ", so the later lines of a warning start under its first word.
constexpr int WARNING_INDENT = 2;
// Shown for a chi-square p below the smallest double.
constexpr const char* BELOW_SMALLEST_P = "< 1e-300";

// As printf's "%#.Ng": N significant digits, trailing zeros kept, in fixed
// form unless the exponent is below -4 or at least N.
std::string significant(double value, int digits) {
    // An infinity or NaN is written without an exponent, so the search for 'e' below would find
    // nothing to read.
    if (!std::isfinite(value)) return general_text(value, digits);
    char text[64];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1);
    const std::string scientific(text, written.ptr);
    const std::size_t e = scientific.find('e');
    // The exponent is taken after rounding, which can raise it: 9.99996 at 4 digits becomes
    // 1.000e+01, so the exponent is 1 and the fixed form has 4 - 1 - 1 = 2 decimals, "10.00". For
    // 0.5 the exponent is -1, which gives 4 decimals, "0.5000".
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is stepped over; a '-' is part of the number
    // and stays.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    // Both forms round at the same decimal place, so they agree on the digits.
    if (exponent >= -4 && exponent < digits) return fixed_text(value, digits - 1 - exponent, 0);
    return scientific;
}

// Unlike significant(), this keeps no trailing zeros: a null of 1 reads "1", not "1.000".
std::string null_value(double value) { return general_text(value, P_DIGITS); }

// The singular is for a count of exactly 1; 0 takes the plural.
std::string counted(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Columns of UTF-8 text: its characters, continuation bytes not counted.
std::size_t columns_of(std::string_view text) {
    // A UTF-8 continuation byte has the bits 10xxxxxx, so its top two bits masked out give 0x80.
    // Any other byte starts a character and counts as one column.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// The bytes of the first `columns` characters of the text.
std::size_t bytes_of_columns(std::string_view text, std::size_t columns) {
    std::size_t at = 0;
    // Stops at the first byte of the character after the last one wanted, so a cut there does not
    // split a character. In "aéb" with 2 columns, the two bytes of "é" count once and the result
    // is 3. Text with fewer characters gives its whole size.
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u && seen++ == columns) break;
    }
    return at;
}

enum class Align { left, right };

// Rows of cells in columns as wide as their widest cell, two spaces apart.
std::string table_text(const std::vector<std::vector<std::string>>& rows, const std::vector<Align>& align) {
    // align sets the number of columns. A row may have fewer cells, but one with more would index
    // past the end of widths and align.
    std::vector<std::size_t> widths(align.size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], columns_of(row[i]));
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line += "  ";
            const std::string padding(widths[i] - columns_of(row[i]), ' ');
            line += align[i] == Align::left ? row[i] + padding : padding + row[i];
        }
        // Drops the padding after the last visible cell, as left by empty cells at the end of a
        // row. For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

std::string prose(std::string_view text) { return wrapped_text(text, SUMMARY_COLUMNS, 0); }

// Keeps the terms of a formula on one line.
std::string together(std::string text) {
    // Replaces each space, so the text counts as a single word for wrapped_text. Punctuation that
    // must stay with the formula, such as a closing comma, is therefore passed in with it.
    std::replace(text.begin(), text.end(), ' ', KEEP_TOGETHER);
    return text;
}

std::string data_section(const SummaryFacts& facts) {
    long long trials = 0;
    for (const DataRow& row : facts.data.rows) trials += row.n;
    std::string line = "Data: ";
    if (!facts.data_name.empty()) line += std::string(facts.data_name) + ", ";
    line += counted(facts.data.row_count(), "row", "rows") + ", " + counted(trials, "trial", "trials");
    // The indent of 6 is the width of "Data: ", so continued lines start under the first fact.
    return wrapped_text(line, SUMMARY_COLUMNS, 6);
}

// Which kinds of interval end a table shows, for its notes.
struct EndsShown {
    bool beyond = false;     // an end not found
    bool at_t_edge = false;  // t's interval reaching t = 0
};

// Gives the cell for one interval end and records in `shown` which notes the table will need. A
// found end is a plain number. A lower end of t not found and standing at exactly 0 is the edge of
// the range, shown as "0"; other ends not found get "<" or ">" before the farthest point followed.
std::string end_cell(const IntervalEnd& end, bool lower, bool t_range, EndsShown& shown) {
    if (end.found) return significant(end.value, P_DIGITS);
    if (lower && t_range && end.value == 0.0) {
        shown.at_t_edge = true;
        return "0";
    }
    shown.beyond = true;
    return (lower ? "< " : "> ") + significant(end.value, P_DIGITS);
}

std::string estimates_section(const SummaryFacts& facts) {
    const ProfileIntervals& intervals = facts.statistics.intervals;
    // Without computed intervals, r and t are added with a null interval, which puts "-" in both
    // end cells.
    const bool with_intervals = intervals.outcome == ProfileOutcome::computed;
    EndsShown shown;
    std::vector<std::vector<std::string>> rows = {{"", "Estimate", "Lower", "Upper"}};
    // Adding a row also sets the flags in `shown`, through end_cell. The notes below read those
    // flags, so the rows have to be added before them.
    const auto add = [&](const char* name, double estimate, const ProfileInterval* interval, bool t_range) {
        rows.push_back({name, significant(estimate, P_DIGITS),
                        interval ? end_cell(interval->lower, true, t_range, shown) : "-",
                        interval ? end_cell(interval->upper, false, t_range, shown) : "-"});
    };
    add("r", facts.tests.observed.r, with_intervals ? &intervals.r : nullptr, false);
    add("t", facts.tests.observed.t, with_intervals ? &intervals.t : nullptr, true);
    const FreeFit& free = facts.statistics.free;
    // With its sign free, t may be negative, so 0 is no edge for this row and t_range is false.
    // The row depends on its own convergence alone, so it can appear with an interval while r and
    // t show "-".
    if (free.converged) add("t, sign free", free.t, &free.t_interval, false);

    std::string text = "Estimates with 95% profile-likelihood intervals:\n";
    text += table_text(rows, {Align::left, Align::right, Align::right, Align::right});
    if (!with_intervals)
        text += prose("-: no profile intervals, as rows with a zero quantity make the likelihood jump at t = 0.");
    // One note serves the whole table, however many cells carry "<" or ">".
    if (shown.beyond)
        text += prose(
            "< and >: that end was not found; it lies beyond the point shown, the farthest the profile "
            "was followed, where " +
            together("2 (ln L max - ln L)") + " is still below " + significant(intervals.threshold, P_DIGITS) + ".");
    if (shown.at_t_edge) text += prose("t's interval reaches 0, the edge of its range (t >= 0).");
    return text;
}

// One line of the table before formatting, so that the Monte Carlo tests and the joint test go
// through the same loop. `test` refers into the facts and is not a copy, so a row must not outlive
// them.
struct TestRow {
    std::string_view name;
    std::string_view null;
    const TailTest& test;
    int replicates;
};

// A count of 0 is shown as a bound rather than as p = 0: with B = 100000 the denominator is 100001
// and the cell reads "< 1e-05". The widening to long long comes before the + 1, so the largest int
// does not overflow.
std::string p_cell(const TailTest& test, int replicates) {
    if (test.count == 0) return "< " + reciprocal_bound_text(static_cast<long long>(replicates) + 1);
    return significant(test.p, P_DIGITS);
}

std::string tests_section(const SummaryFacts& facts) {
    const TailTests& tests = facts.tests;
    const int replicates = tests.replicates;
    std::vector<TestRow> test_rows;
    // The nulls the tests draw under, each once, in the order the tests name them.
    std::vector<const MonteCarloTest*> nulls_named;
    for (const MonteCarloTest& test : tests.tests) {
        test_rows.push_back(
            {test_label(test.name), hypothesis_words(test.hypothesis_name).symbol, test.test, replicates});
        // Nulls are compared by hypothesis name, not by value: two names with equal (r, t) are
        // both listed, while tests that share a name add one entry.
        const bool named = std::any_of(nulls_named.begin(), nulls_named.end(), [&](const MonteCarloTest* other) {
            return other->hypothesis_name == test.hypothesis_name;
        });
        if (!named) nulls_named.push_back(&test);
    }
    // The joint test goes last and brings its own replicate count, which may differ from B. Its
    // null is not added to nulls_named; that list comes from the tests in the loop above.
    test_rows.push_back(
        {"joint (LR)", hypothesis_words(JOINT_TEST_HYPOTHESIS).symbol, facts.joint.test, facts.joint.replicates});

    std::vector<std::vector<std::string>> rows = {{"Test", "Null", "Tail", "Count", "p", "MC s.e.", "(k+1)/(B+1)"}};
    std::vector<int> none_in_tail;  // the B of rows with a count of 0, and of B, each once
    std::vector<int> all_in_tail;
    // Keeps a B from being listed twice, as each entry becomes one note under the table.
    const auto note = [](std::vector<int>& list, int b) {
        if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
    };
    for (const TestRow& row : test_rows) {
        const TailTest& test = row.test;
        // At a count of 0 or B the formula sqrt(p (1 - p) / B) gives 0, which would read as
        // perfect precision, so the cell gets "-" and the B goes on a list for the notes.
        const bool error_defined = test.count > 0 && test.count < row.replicates;
        if (test.count == 0) note(none_in_tail, row.replicates);
        // The test for a count above 0 keeps a row with B = 0 out of this list, since its count of
        // 0 already put it on the other one.
        if (test.count > 0 && test.count == row.replicates) note(all_in_tail, row.replicates);
        rows.push_back({std::string(row.name), std::string(row.null), test.tail == Tail::upper ? "upper" : "lower",
                        std::to_string(test.count), p_cell(test, row.replicates),
                        error_defined
                            ? significant(monte_carlo_error(test.count, row.replicates).standard_error, ERROR_DIGITS)
                            : "-",
                        significant(p_plus_one(test.count, row.replicates), P_DIGITS)});
    }

    std::string text =
        "Monte Carlo tests, B = " + counted(replicates, "replicate", "replicates") + " under each null:\n";
    text += table_text(rows,
                       {Align::left, Align::left, Align::left, Align::right, Align::right, Align::right, Align::right});
    // "symbol = (r, t)" each, a comma after each but the last, and after one
    // with an explanation the explanation.
    std::string nulls = "Null hypotheses:";
    for (std::size_t i = 0; i < nulls_named.size(); ++i) {
        const MonteCarloTest& test = *nulls_named[i];
        const HypothesisWords words = hypothesis_words(test.hypothesis_name);
        nulls += ' ';
        // The whole "symbol = (r, t)" is joined into one word, so a line break can fall between
        // two nulls but not inside one.
        nulls += together(std::string(words.symbol) + " = (" + null_value(test.null.r) + ", " +
                          null_value(test.null.t) + ")");
        if (i + 1 < nulls_named.size() || !words.explanation.empty()) nulls += ',';
        if (!words.explanation.empty()) {
            nulls += ' ';
            nulls += words.explanation;
        }
    }
    text += prose(nulls + ".");
    text += prose("k: the replicates as extreme as the data or more, in the tail named; p = k / B; MC s.e. = " +
                  together("sqrt(p (1 - p) / B),") + " the standard error of p.");
    // boundary_note returns an empty optional where it has nothing to report, and the line is then
    // left out.
    if (const std::optional<std::string> ties = boundary_note(facts.tests))
        text += prose("At the boundary: " + *ties + ".");
    // Per B, though the joint test's replicates are those of the first set.
    for (const int b : none_in_tail)
        text += prose("For a count of 0" + (b != replicates ? " of B = " + std::to_string(b) : std::string()) +
                      ", p = 0 is shown as below " + together("1/(B + 1);") +
                      " its standard error is 0 there and says nothing (\"-\"), and p's 95% interval (Wilson) "
                      "is 0 to " +
                      significant(monte_carlo_error(0, b).upper, P_DIGITS) + ".");
    // Wilson's interval is symmetric in successes and failures, so the lower end for B of B is 1
    // minus the upper end for 0 of B. For B = 1000 that upper end is about 0.0038. The difference
    // is printed as "1 - ..." and not worked out: for B = 100000 it is about 0.99996, which 4
    // significant digits would round to 1.000.
    for (const int b : all_in_tail)
        text += prose("For a count of " + (b != replicates ? "B = " + std::to_string(b) : std::string("B")) +
                      ", p = 1; its standard error is 0 there and says nothing (\"-\"), and p's 95% interval "
                      "(Wilson) is " +
                      together("1 - " + significant(monte_carlo_error(0, b).upper, P_DIGITS)) + " to 1.");
    const JointTest& joint = facts.joint;
    // A reason that is not empty means there is no chi-square p to show, and the reason takes its
    // place. A chi-square p of exactly 0 is one too small for a double, so it is shown as a bound
    // instead of as zero.
    std::string joint_note =
        "joint (LR): the likelihood-ratio statistic " + together("2 (ln L(r, t) - ln L(r0, t0))") +
        " at the estimates is " + significant(joint.statistic, P_DIGITS) + "; " +
        (!joint.chi_square_reason.empty()
             ? "no chi-square(2) p, as " + std::string(joint.chi_square_reason)
             : together("chi-square(2) p " + (joint.chi_square_p == 0.0
                                                  ? std::string(BELOW_SMALLEST_P)
                                                  : "= " + significant(joint.chi_square_p, P_DIGITS))));
    // Its replicates are those drawn under (r0, t0) for the r and t tests.
    if (joint.replicates != replicates) joint_note += "; its B is " + std::to_string(joint.replicates);
    text += prose(joint_note + ".");
    return text;
}

// NaN marks a p that does not exist and shows as "-". It is tested first, since a comparison of
// NaN with 0 is false and it would otherwise be formatted as a number.
std::string fit_p(double p) {
    if (std::isnan(p)) return "-";
    return p == 0.0 ? BELOW_SMALLEST_P : significant(p, P_DIGITS);
}

// The figures are read only past two early returns: one for a fit that was not computed, which
// gives its reason, and one for data that leave no degrees of freedom, where a chi-square p and a
// ratio to the degrees of freedom have no meaning.
std::string goodness_section(const GoodnessOfFit& fit) {
    if (!fit.computed) return prose("Goodness of fit: not computed, as " + std::string(fit.reason) + ".");
    if (fit.degrees_of_freedom < 1)
        return prose("Goodness of fit: no degrees of freedom (" + counted(fit.rows, "row", "rows") + " with trials).");
    std::string text = prose("Goodness of fit at (r, t) = " +
                             together("(" + significant(fit.r, P_DIGITS) + ", " + significant(fit.t, P_DIGITS) + "),") +
                             " on " + counted(fit.degrees_of_freedom, "degree", "degrees") + " of freedom:");
    // The dispersion has no p of its own. Its two empty cells keep the row at four columns, and
    // table_text strips the blanks they would leave at the end of the line.
    text += table_text(
        {{"", "Value", "chi-square p", "Monte Carlo p"},
         {"Deviance", significant(fit.deviance, P_DIGITS), fit_p(fit.deviance_p), fit_p(fit.deviance_monte_carlo_p)},
         {"Pearson's X^2", significant(fit.pearson, P_DIGITS), fit_p(fit.pearson_p), fit_p(fit.pearson_monte_carlo_p)},
         {"Dispersion X^2/df", significant(fit.dispersion, P_DIGITS), "", ""}},
        {Align::left, Align::right, Align::right, Align::right});
    // This explains the "-" that fit_p puts in the chi-square column, and quotes the smallest
    // expected count next to the reason.
    if (!fit.chi_square_reason.empty())
        text += prose("No chi-square p (\"-\"), as " + std::string(fit.chi_square_reason) + " (smallest " +
                      significant(fit.expected.smallest, P_DIGITS) + ").");
    if (fit.replicates > 0)
        text += prose("The Monte Carlo p's are (c + 1) / (B + 1) among the B = " + std::to_string(fit.replicates) +
                      " replicates under (r0, t0), each statistic at the replicate's own fit.");
    return text;
}

// The fit method is named for Newton's method alone. The text ends with a line end on both paths,
// which run_summary_text relies on for the end of the block.
std::string source_and_warnings(const SummaryFacts& facts) {
    std::string text = prose("Random source: " + std::string(facts.generator) + "; seed " + std::to_string(facts.seed) +
                             (facts.fit == FitMethod::newton ? "; fits by Newton's method (--fit newton)" : ""));
    if (facts.warnings.empty()) return text + "Warnings: none\n";
    text += "Warnings:\n";
    for (const RunWarning& warning : facts.warnings)
        text += wrapped_text("- " + warning_message(warning), SUMMARY_COLUMNS, WARNING_INDENT);
    return text;
}

}  // namespace

// Finds the bound in integers, so that rounding cannot bring it below 1 / denominator. For 100001,
// 10^8 is less than 1000 * 100001, so the power becomes 10^9; 10^9 / 100001 is 9999.9, rounded up
// to 10000, and 10000 / 10^9 prints as "1e-05". For 1001 the power is 10^7 and m is 9991, which
// gives 0.0009991.
std::string reciprocal_bound_text(long long denominator) {
    if (denominator < 1) return "nan";
    // The smallest m / 10^j >= 1 / denominator with m of 4 digits:
    // m = ceil(10^j / denominator) for the least j that makes it 1000 or more.
    std::uint64_t power = 1;
    const auto d = static_cast<std::uint64_t>(denominator);
    while (power < 1000 * d) power *= 10;
    // Adding d - 1 before the integer division rounds the quotient up. The loop stops at the first
    // power that is large enough, so the power is below 10000 * d, or exactly 1000 for d = 1, and
    // m stays within 4 digits or is 10000.
    const std::uint64_t m = (power + d - 1) / d;  // from 1000 to 10000
    // m and 10^j (at most 10^16) are exact doubles and the quotient is the double nearest
    // m / 10^j, which 4 significant digits show as m's digits.
    return general_text(static_cast<double>(m) / static_cast<double>(power), P_DIGITS);
}

// Fills each line with as many words as fit and starts the next one when a word does not. Widths
// are counted in characters, while cuts are made in bytes through bytes_of_columns. Runs of spaces
// shrink to one, and spaces at either end are dropped.
std::string wrapped_text(std::string_view text, int columns, int indent) {
    const std::size_t width = static_cast<std::size_t>(std::max(1, columns));
    // The width is at least 1 and the indent at most width - 1, so a new line has room for one
    // character or more. Without that limit the loop that splits long words could cut nothing and
    // run forever.
    const std::size_t lead = std::min(static_cast<std::size_t>(std::max(0, indent)), width - 1);
    std::string wrapped;
    std::string line;
    std::size_t used = 0;
    bool started = false;  // the line holds a word
    bool first = true;
    // Closes the current line and opens the next with its indent already counted in `used`. The
    // first line does not pass through here before it is written, so it has no indent.
    const auto end_line = [&] {
        wrapped += line + "\n";
        line.assign(lead, ' ');
        used = lead;
        started = false;
        first = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last word find gives npos, which min turns into the end of the text; `at` then
        // passes the end and the loop stops.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        std::string word(text.substr(at, space - at));
        at = space + 1;
        if (word.empty()) continue;
        // The spaces come back only after the split, so they can no longer break the word. Both
        // characters take one column, so the width is the same.
        std::replace(word.begin(), word.end(), KEEP_TOGETHER, ' ');
        std::size_t word_columns = columns_of(word);
        // The 1 is the space before the word. A line that holds no word yet skips this branch, so
        // no blank is added after the indent.
        if (started && used + 1 + word_columns <= width) {
            line += " " + word;
            used += 1 + word_columns;
            continue;
        }
        if (started) end_line();
        // Reached on a line without words, so a word is split only if it is too long for a whole
        // line. With 5 columns and an indent of 2, "abcdefghij" becomes "abcde", "  fgh" and "
        // ij". A cut takes fewer columns than the word has, so a piece is left for the last line.
        while (used + word_columns > width) {
            const std::size_t cut = bytes_of_columns(word, width - used);
            line += word.substr(0, cut);
            word.erase(0, cut);
            word_columns = columns_of(word);
            end_line();
        }
        line += word;
        used += word_columns;
        started = true;
    }
    // Text without a word still gives one empty line, as `first` is then still true.
    if (started || first) wrapped += line + "\n";
    return wrapped;
}

// Each section ends with its own line end, so the added "\n" makes the empty line between two
// sections. The last section gets none, and the block ends with a single line end.
std::string run_summary_text(const SummaryFacts& facts) {
    std::string text = "\n\nSummary\n\n";
    text += data_section(facts) + "\n";
    text += estimates_section(facts) + "\n";
    text += tests_section(facts) + "\n";
    text += goodness_section(facts.statistics.goodness) + "\n";
    text += source_and_warnings(facts);
    return text;
}

}  // namespace raffle
