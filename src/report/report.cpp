/*
 * Builds the six result lines once and returns them twice: bare for the results file, and behind
 * two line ends for the console, so both show the same figures.
 */
#include "report/report.h"

#include <string>

#include "inference/tested_hypotheses.h"
#include "text/exponent_format.h"
#include "text/number_text.h"

namespace raffle {

namespace {

// "%8.4f"
std::string fixed_four(double value) { return fixed_text(value, 4, 8); }

// "\n<name>=<estimate>    p=<probability>"
std::string result_line(char name, double estimate, double probability) {
    // The line end comes first, so the text ends without one after its last line.
    return std::string("\n") + name + "=" + format_exponent_three(estimate) + "    p=" + fixed_four(probability);
}

}  // namespace

ReportText report_text(const DataSet& data, const TailTests& tests) {
    std::string results =
        "Results for inputted null hypothesis of r=" + fixed_four(data.r0) + " and t=" + fixed_four(data.t0);
    results += result_line('r', tests.observed.r, tests.named(R_TEST).test.p);
    results += result_line('t', tests.observed.t, tests.named(T_TEST).test.p);
    results += "\n\nResults for null hypothesis of r=" + fixed_four(data.r0) + " and t=0";
    // The estimate of t is the one shown above; the null, and with it p, is what differs.
    results += result_line('t', tests.observed.t, tests.named(ZERO_T_TEST).test.p);
    return {"\n\n" + results, results};
}

}  // namespace raffle
