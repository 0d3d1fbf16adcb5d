// Fixed-form numbers written with std::to_chars, held to the bytes printf's
// "%8.4f", "%15.4f" and "%Nd" give on an exact C runtime.
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace raffle {
namespace {

struct FixedCase {
    double value;
    int width;
    const char* text;
};

TEST(FixedText, RoundsExactlyAndAlignsLikePrintf) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const FixedCase cases[] = {
        {0.5, 8, "  0.5000"},
        {1.0, 15, "         1.0000"},
        // Exact ties (multiples of 1/32) go to the even digit.
        {0.03125, 8, "  0.0312"},
        {0.09375, 8, "  0.0938"},
        {-0.03125, 8, " -0.0312"},
        {0.96875, 15, "         0.9688"},
        // Decimal ties that are not exact in binary go by the stored value.
        {0.00005, 8, "  0.0001"},  // stored just above
        {0.000025, 8, "  0.0000"},
        {1.00005, 8, "  1.0001"},
        {9.99995, 8, " 10.0000"},  // carries into a new digit
        // Negative zero, and a negative value that rounds to zero, keep the sign.
        {-0.0, 8, " -0.0000"},
        {-0.00004, 15, "        -0.0000"},
        // Wider than the field: written whole.
        {12345.6789, 8, "12345.6789"},
        {1e20, 15, "100000000000000000000.0000"},
        {static_cast<double>(std::numeric_limits<float>::max()), 15, "340282346638528859811704183484516925440.0000"},
        {nan, 8, "     nan"},
        {std::copysign(nan, -1.0), 8, "    -nan"},
        {infinity, 15, "            inf"},
        {-infinity, 8, "    -inf"},
    };
    for (const FixedCase& c : cases) EXPECT_EQ(fixed_text(c.value, 4, c.width), c.text) << c.text;
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::max(), 4, 8).size(), 309u + 5u);
}

TEST(IntegerText, RightAlignedAndWholeWhenWider) {
    EXPECT_EQ(integer_text(7, 4), "   7");
    EXPECT_EQ(integer_text(100, 4), " 100");
    EXPECT_EQ(integer_text(0, 10), "         0");
    EXPECT_EQ(integer_text(-4, 15), "             -4");
    EXPECT_EQ(integer_text(INT_MAX, 10), "2147483647");
    EXPECT_EQ(integer_text(INT_MIN, 10), "-2147483648");
}

}  // namespace
}  // namespace raffle
