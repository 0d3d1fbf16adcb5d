// The tests' power at the run's alternatives (inference/power_analysis.h) as
// the console shows it after the results: two line ends, a heading with the
// level and the data sets drawn under each alternative, then one line per
// alternative and test: r1, t1, the test, its rejections, the power to four
// decimals and its Monte Carlo standard error to two significant digits (as
// the summary gives a p's); no line end after the last line. Empty without
// alternatives.
#pragma once

#include <span>
#include <string>

#include "inference/power_analysis.h"

namespace raffle {

std::string power_text(std::span<const AlternativePower> power);

}  // namespace raffle
