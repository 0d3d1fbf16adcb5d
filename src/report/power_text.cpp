/*
 * Lays out power results as plain text for reading: the table of alternatives and tests, the same
 * table set to follow other output, and the account of a search for enough trials. The table's two
 * forms share one layout, and both give empty text for an empty list.
 */
#include "report/power_text.h"

#include "text/number_text.h"

namespace raffle {

namespace {

// Text already as wide as the column is returned whole, never cut, and then pushes the rest of its
// row to the right.
std::string left_aligned(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::string power_lines(std::span<const AlternativePower> power) {
    if (power.empty()) return {};
    const AlternativePower& first = power.front();
    std::string text = "Power at alpha " + general_text(first.alpha, 6) + ", " + std::to_string(first.replicates) +
                       " data sets under each alternative:\n";
    text += "  r1          t1          test             rejections   power     s.e.\n";
    for (const AlternativePower& alternative : power) {
        for (const TestPower& test : alternative.tests) {
            // The widths follow the header line: 15 for the test and 12 for the count reach the
            // end of "rejections", so change the two together.
            text += "  " + left_aligned(general_text(alternative.alternative.r, 6), 12) +
                    left_aligned(general_text(alternative.alternative.t, 6), 12) + left_aligned(test.name, 15) +
                    integer_text(test.rejections, 12) + fixed_text(test.power, 4, 9) + "  " +
                    general_text(test.standard_error, 2) + "\n";
        }
    }
    return text;
}

std::string power_after_results(std::span<const AlternativePower> power) {
    if (power.empty()) return {};
    std::string lines = power_lines(power);
    // The table ends with a line end, which is dropped here so that the text closes without one.
    lines.pop_back();
    return "\n\n" + lines;
}

std::string trials_for_power_lines(const TrialsForPower& found) {
    std::string text;
    text.append("Trials for power ").append(general_text(found.target, 6)).append(" of the ").append(found.test);
    text.append(" test at r1 = ").append(general_text(found.alternative.r, 6));
    text.append(", t1 = ").append(general_text(found.alternative.t, 6)).append(":\n");
    std::string power = fixed_text(found.power.power, 4, 0);
    power.append(" (s.e. ").append(general_text(found.power.standard_error, 2)).append(")");
    // The same factor is printed either way: the one that gave the power, or the one at which the
    // search fell short.
    if (found.reached)
        text.append("  every row's trials times ").append(std::to_string(found.factor)).append(": power ");
    else
        text.append("  not reached within a factor of ").append(std::to_string(found.factor)).append(": power there ");
    text.append(power).append("\n  trials per row:");
    for (const int trials : found.trials) text.append(" ").append(std::to_string(trials));
    text.append("\n  factors tried:");
    for (const PowerAtFactor& step : found.tried)
        text.append(" ")
            .append(std::to_string(step.factor))
            .append(" (")
            .append(fixed_text(step.power.power, 4, 0))
            .append(")");
    text.append("\n");
    return text;
}

// An empty data set is passed, so the names follow from the options alone and can be had before
// any data is read.
std::vector<std::string> power_column_tests(const TestOptions& options) {
    return power_test_names(tested_hypotheses(DataSet{}, options));
}

}  // namespace raffle
