// The tests' power at the run's alternatives (inference/power_analysis.h) as
// the console shows it: a heading with the level and the data sets drawn
// under each alternative, a line of column names, then one line per
// alternative and test: r1, t1, the test, its rejections, the power to four
// decimals and its Monte Carlo standard error to two significant digits (as
// the summary gives a p's). Every line ends with a line end; empty without
// alternatives.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "inference/power_analysis.h"
#include "inference/trials_for_power.h"

namespace raffle {

std::string power_lines(std::span<const AlternativePower> power);

// The lines as they follow the results, whose last line has no line end:
// two line ends before them, none after the last; empty without alternatives.
std::string power_after_results(std::span<const AlternativePower> power);

// The trials factor's lines, each with its line end: the target, test and
// alternative; the factor found and the power there with its standard
// error, or that the target was not reached by the largest factor tried,
// with the power there; the trials per row; the factors tried.
std::string trials_for_power_lines(const TrialsForPower& found);

// The names of the power table's columns (PowerColumns) of a run with these
// options and alternatives.
std::vector<std::string> power_column_tests(const TestOptions& options);

}  // namespace raffle
