// The tests' power over a run's alternatives as files: a CSV table of every
// alternative and test, and an SVG picture of the power curve.
//
// The table (RFC 4180, as the batch table writes numbers: the shortest text
// that reads back as the same double) has the header
//   r1,t1,on_curve,test,rejections,power,standard_error,alpha,replicates
// and one row per alternative and test, the --power alternatives first, then
// the curve's points (on_curve true).
//
// The picture: power (0 to 1) against the curve's parameter, one line per
// test with its points, each with a band of the power's 95% Monte Carlo
// interval (power +- 1.96 standard errors, held to [0, 1]); the level alpha
// as a dotted line, and the null's value of the parameter as a dashed line,
// where each test's power is its size (the r and t tests about 2 alpha,
// since each rejects in either direction). The grid's points alone are drawn.
#pragma once

#include <span>
#include <string>

#include "inference/power_analysis.h"

namespace raffle {

std::string power_csv(std::span<const AlternativePower> power);

// The curve's points among `power` (on_curve); `null_value` the null's value
// of the curve's parameter. Empty when there are fewer than two points.
std::string power_curve_svg(std::span<const AlternativePower> power, double null_value);

// The parameter the curve's points vary: "r" when their r1 differ, else "t".
const char* curve_parameter_name(std::span<const AlternativePower> power);

}  // namespace raffle
