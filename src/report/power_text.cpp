#include "report/power_text.h"

#include "text/number_text.h"

namespace raffle {

namespace {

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
    lines.pop_back();
    return "\n\n" + lines;
}

std::vector<std::string> power_column_tests(const TestOptions& options) {
    return power_test_names(tested_hypotheses(DataSet{}, options));
}

}  // namespace raffle
