// The "%8.4e" form with a three-digit exponent.
#include "text/exponent_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace raffle {
namespace {

struct ExponentCase {
    double value;
    const char* text;
};

TEST(FormatExponentThree, WritesThreeExponentDigitsForEveryValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const ExponentCase cases[] = {
        {0.0, "0.0000e+000"},
        {-0.0, "-0.0000e+000"},
        {1.23456, "1.2346e+000"},
        {-12345.6, "-1.2346e+004"},
        {0.000123, "1.2300e-004"},
        {1e100, "1.0000e+100"},
        {-2.5e-300, "-2.5000e-300"},
        {std::numeric_limits<double>::max(), "1.7977e+308"},
        {std::numeric_limits<double>::min(), "2.2251e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.9407e-324"},
        // The rounded mantissa carries into the exponent, also across the
        // step from two exponent digits to three.
        {9.99996, "1.0000e+001"},
        {9.99996e99, "1.0000e+100"},
        {-9.99996e-100, "-1.0000e-099"},
        // Exact ties go to the even digit.
        {1.03125, "1.0312e+000"},
        {-1.09375, "-1.0938e+000"},
        {std::numeric_limits<double>::lowest(), "-1.7977e+308"},
        {infinity, "     inf"},
        {-infinity, "    -inf"},
        {nan, "     nan"},
        {std::copysign(nan, -1.0), "    -nan"},
    };
    for (const ExponentCase& test_case : cases) {
        EXPECT_EQ(format_exponent_three(test_case.value), test_case.text) << test_case.text;
    }
}

}  // namespace
}  // namespace raffle
