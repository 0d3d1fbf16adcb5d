// The console's line for one data set of a run over data files: the data
// set's name, the estimates r and t (six significant digits) and the p of
// the tests r, t and t_zero (four decimals); a refused data set's line is
// the refusal, which names it. A name holding a control character is shown
// quoted and escaped, so that each data set keeps one line.
#pragma once

#include <string>
#include <string_view>

#include "inference/tail_tests.h"

namespace raffle {

// The name of a data file as lines and messages show it: "standard input"
// for "-".
std::string data_file_shown(std::string_view name);

// "NAME: r=... t=... p(r)=... p(t)=... p(t=0)=...", with its line end; NAME
// as shown (report/data_set_name.h data_set_shown).
std::string batch_result_line(std::string_view shown, const TailTests& tests);

}  // namespace raffle
