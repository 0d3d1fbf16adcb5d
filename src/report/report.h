// The results of the tests r, t and t_zero (inference/tested_hypotheses.h)
// as text: six lines, the fourth empty, no line
// end after the last, in fixed formats (estimates with a three-digit
// exponent, p with four decimals). The console shows the same six lines after
// two line ends, which end the countdown line and leave one empty line.
#pragma once

#include <string>

#include "data/data_set.h"
#include "inference/tail_tests.h"

namespace raffle {

struct ReportText {
    std::string console;  // "\n\n" and the six lines
    std::string results;  // the content of the results file
};

ReportText report_text(const DataSet& data, const TailTests& tests);

}  // namespace raffle
