// Tick marks for a plot axis: a step of 1, 2 or 5 times a power of ten that
// cuts [low, high] into about `target` intervals (the first of those steps
// whose count of intervals is at most `target`), no smaller than `min_step`,
// and the multiples of the step that cover the range: the axis then runs from
// the largest multiple at or below low to the smallest at or above high.
#pragma once

#include <string>
#include <vector>

namespace raffle {

struct AxisTicks {
    double minimum = 0.0;  // the first tick
    double maximum = 1.0;  // the last tick
    double step = 1.0;
    int count = 2;  // ticks minimum + i step for i = 0 .. count - 1
};

// low < high, both finite.
AxisTicks axis_ticks(double low, double high, int target, double min_step = 0.0);

// The ticks' labels, all in one form, each with the digits down to the
// step's leading one, so that neighbouring ticks never read the same: fixed
// decimals on an axis whose largest value (or step) lies in [1e-3, 1e6); else
// as many significant digits as that takes, in the shortest form
// (printf's %g), which gives an exponent to values from 1e6 up and below
// 1e-4.
std::vector<std::string> tick_labels(const AxisTicks& ticks);

}  // namespace raffle
