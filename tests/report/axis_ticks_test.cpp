// Axis ticks and their labels: round steps covering the range, and labels
// that tell every tick from its neighbours in one form along the axis.
#include "report/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace raffle {
namespace {

TEST(AxisTicks, LabelsTellTicksApartInOneForm) {
    struct Case {
        double low;
        double high;
        double min_step;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0.0, 2.4, 0.0, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
        {0.0, 14000.0, 1.0, {"0", "5000", "10000", "15000"}},
        // A spread of r below 1e-3, as many trials give.
        {0.99995, 1.00005, 0.0, {"0.99995", "1.00000", "1.00005"}},
        // Beyond 1e6, every tick with an exponent.
        {800000.0, 1.6e6, 0.0, {"8e+05", "1e+06", "1.2e+06", "1.4e+06", "1.6e+06"}},
        {1500000.0, 1500010.0, 0.0, {"1500000", "1500002", "1500004", "1500006", "1500008", "1500010"}},
        {1.234e-5, 1.235e-5, 0.0, {"1.234e-05", "1.2342e-05", "1.2344e-05", "1.2346e-05", "1.2348e-05", "1.235e-05"}},
        {-0.3, 0.2, 0.0, {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
        const AxisTicks ticks = axis_ticks(c.low, c.high, 5, c.min_step);
        EXPECT_LE(ticks.minimum, c.low);
        EXPECT_GE(ticks.maximum, c.high);
        const std::vector<std::string> labels = tick_labels(ticks);
        EXPECT_EQ(labels, c.labels);
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(ticks.count));
        EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size());
        for (int i = 0; i < ticks.count; ++i) {
            const double value = ticks.minimum + i * ticks.step;
            EXPECT_NEAR(std::strtod(labels[static_cast<std::size_t>(i)].c_str(), nullptr), value, 1e-6 * ticks.step)
                << labels[static_cast<std::size_t>(i)];
        }
    }
}

}  // namespace
}  // namespace raffle
