#include "report/axis_ticks.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>

namespace raffle {

namespace {

// 10^exponent rounded once: a power of ten up to 10^22 is exact in a double,
// and its reciprocal one correctly rounded division, so the ticks do not
// depend on a C runtime's pow (MinGW's pow(10, -5) is not the double nearest
// 1e-5). Beyond 10^22 the error is far below a tick's spacing.
double power_of_ten(int exponent) {
    double power = 1.0;
    for (int i = 0; i < std::abs(exponent); ++i) power *= 10.0;
    return exponent < 0 ? 1.0 / power : power;
}

// The e with 10^e <= value < 10^(e+1), for value > 0: log10's guess,
// settled against the powers themselves (0 for a value with no exponent).
int decimal_exponent(double value) {
    if (!(value > 0.0) || !std::isfinite(value)) return 0;
    int exponent = static_cast<int>(std::floor(std::log10(value)));
    while (exponent > -330 && power_of_ten(exponent) > value) --exponent;
    while (exponent < 310 && power_of_ten(exponent + 1) <= value) ++exponent;
    return exponent;
}

}  // namespace

AxisTicks axis_ticks(double low, double high, int target, double min_step) {
    const double span = high - low;
    double power = power_of_ten(decimal_exponent(span / std::max(1, target)));
    double step = power;
    for (int i = 0; i < 8; ++i) {
        bool fits = false;
        for (const double multiple : {1.0, 2.0, 5.0}) {
            step = multiple * power;
            if (span / step <= target) {
                fits = true;
                break;
            }
        }
        if (fits) break;
        power *= 10.0;
    }
    step = std::max(step, min_step);
    AxisTicks ticks;
    ticks.step = step;
    ticks.minimum = std::floor(low / step) * step;
    ticks.maximum = std::ceil(high / step) * step;
    ticks.count = static_cast<int>(std::lround((ticks.maximum - ticks.minimum) / step)) + 1;
    return ticks;
}

std::vector<std::string> tick_labels(const AxisTicks& ticks) {
    // The place of a number's leading digit (1e-9: a step of 1, 2 or 5 times a
    // power of ten may be formed a little below it).
    const auto leading_place = [](double value) { return decimal_exponent(value * (1.0 + 1e-9)); };
    const double largest = std::max({std::fabs(ticks.minimum), std::fabs(ticks.maximum), ticks.step});
    const int step_place = leading_place(ticks.step);
    const bool fixed = largest >= 1e-3 && largest < 1e6;
    const int decimals = std::max(0, -step_place);
    const int significant = std::max(1, leading_place(largest) - step_place + 1);
    std::vector<std::string> labels;
    for (int i = 0; i < ticks.count; ++i) {
        double value = ticks.minimum + i * ticks.step;
        if (std::fabs(value) < 0.5 * ticks.step) value = 0.0;  // no "-0.00" from rounding
        labels.push_back(fixed ? fixed_text(value, decimals, 0) : general_text(value, significant));
    }
    return labels;
}

}  // namespace raffle
