/*
 * Turns the observed estimates into three tail probabilities and reports them. Each test picks a
 * tail, counts the reference samples in it, scales that count to a probability and formats one
 * line, which goes to the console at once and is also added to a string. That string replaces the
 * results file in one step after the last test.
 */
#include "analysis/report.h"

#include <cstdio>
#include <string>

#include "analysis/exponent_format.h"
#include "analysis/tail_count.h"
#include "data/replace_file.h"

namespace raffle {

namespace {

// Pads to at least eight characters with four decimals, so 0.05 becomes two spaces and then
// 0.0500.
std::string fixed_four(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%8.4f", value);
    return text;
}

// "\n<name>=<estimate>    p=<probability>"
std::string result_line(char name, double estimate, double probability) {
    return std::string("\n") + name + "=" + format_exponent_three(estimate) + "    p=" +
           fixed_four(probability);
}

std::string inputted_header(const RaffleData& data) {
    return "Results for inputted null hypothesis of r=" + fixed_four(data.r0) +
           " and t=" + fixed_four(data.t0);
}

std::string zero_header(const RaffleData& data) {
    return "\n\nResults for null hypothesis of r=" + fixed_four(data.r0) + " and t=0";
}

}  // namespace

ReportOutcome report_estimates(const RaffleData& data, double r_hat, double t_hat,
                               const ReferenceSamples& samples,
                               const std::filesystem::path& directory, Console& console) {
    console.write("\n\n" + inputted_header(data));
    const double r_p = tail_probability(
        tail_count(samples.inputted_r_samples, r_hat, tail_beyond_null(r_hat, data.r0)));
    const std::string r_line = result_line('r', r_hat, r_p);
    console.write(r_line);

    // The results file is assembled as the report goes and replaced as a whole
    // at the end.
    std::string results = inputted_header(data) + r_line;

    const double t_p = tail_probability(
        tail_count(samples.inputted_t_samples, t_hat, tail_beyond_null(t_hat, data.t0)));
    const std::string t_line = result_line('t', t_hat, t_p);
    console.write(t_line);
    results += t_line;

    console.write(zero_header(data));
    // The tail is fixed here, while the two tests above choose it by the side of the null value on
    // which the estimate lies.
    const double zero_p = tail_probability(tail_count(samples.zero_t_samples, t_hat, Tail::upper));
    const std::string zero_line = result_line('t', t_hat, zero_p);
    console.write(zero_line);
    results += zero_header(data) + zero_line;

    // By now the console has been given the full report, so a failed write costs only the file.
    const WriteOutcome written = replace_file(directory / RESULTS_FILE_NAME, results);
    if (!written.written)
        return {false, std::string("\nCannot write ") + RESULTS_FILE_NAME + ": " + written.reason};
    return {true, {}};
}

}  // namespace raffle
