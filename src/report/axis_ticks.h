// Tick marks for a plot axis: a step of 1, 2 or 5 times a power of ten that
// cuts [low, high] into about `target` intervals (the first of those steps
// whose count of intervals is at most `target`), no smaller than `min_step`,
// and the multiples of the step that cover the range: the axis then runs from
// the largest multiple at or below low to the smallest at or above high.
#pragma once

#include <string>

namespace raffle {

struct AxisTicks {
    double minimum = 0.0;  // the first tick
    double maximum = 1.0;  // the last tick
    double step = 1.0;
    int count = 2;         // ticks minimum + i step for i = 0 .. count - 1
};

// low < high, both finite.
AxisTicks axis_ticks(double low, double high, int target, double min_step = 0.0);

// A tick's label: fixed decimals enough to tell ticks apart, or three
// significant digits with an exponent for very large or very small steps.
std::string tick_label(double value, double step);

}  // namespace raffle
