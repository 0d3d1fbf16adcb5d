/*
 * Picks a round step for a plot axis, widens the range to whole multiples of it, and prints tick
 * values with as many decimals as that step needs.
 */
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
        // A span per interval of 7 lies above 5 times the first power, so it takes the next
        // decade's step, 10.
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

std::string tick_label(double value, double step) {
    if (std::fabs(value) < 0.5 * step) value = 0.0;  // no "-0.00" from rounding
    const double magnitude = std::max(std::fabs(value), step);
    if (step >= 1e-3 && magnitude < 1e6) {
        // The 1e-9 keeps a logarithm rounded just below a whole number from adding a decimal; step
        // 0.02 gives 2.
        const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
        return fixed_text(value, decimals, 0);
    }
    return general_text(value, 3);
}

}  // namespace raffle
