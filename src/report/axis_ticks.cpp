#include "report/axis_ticks.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>

namespace raffle {

AxisTicks axis_ticks(double low, double high, int target, double min_step) {
    const double span = high - low;
    double power = std::pow(10.0, std::floor(std::log10(span / std::max(1, target))));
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
    const auto leading_place = [](double value) { return static_cast<int>(std::floor(std::log10(value) + 1e-9)); };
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
