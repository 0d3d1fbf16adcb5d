// The program's number forms against the C library's printf on random
// values: POSIX C libraries round printf's output exactly, as std::to_chars
// does, so the two must agree byte for byte (with the exponent widened to
// three digits). Windows runtimes are the reason the program does not use
// printf, so the comparison is made only here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "text/exponent_format.h"
#include "text/number_text.h"

namespace raffle {
namespace {

std::string printed(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// printf's "%8.4e" with the exponent widened to three digits.
std::string printed_exponent_three(double value) {
    std::string text = printed("%.4e", value);
    const std::size_t digits = text.find('e') + 2;
    if (text.size() - digits < 3) text.insert(digits, 3 - (text.size() - digits), '0');
    return text.size() < 8 ? std::string(8 - text.size(), ' ') + text : text;
}

TEST(NumberTextAgainstPrintf, RandomDoublesOfEveryMagnitude) {
    std::mt19937_64 engine(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 40);
    for (int i = 0; i < 200000; ++i) {
        // Every fourth value from raw bits, the rest in the range of the
        // program's quantities and probabilities.
        double value = std::ldexp(unit(engine), exponent(engine));
        if (i % 4 == 0) {
            const std::uint64_t bits = engine();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) continue;
        }
        ASSERT_EQ(fixed_text(value, 4, 8), printed("%8.4f", value)) << printed("%.17g", value);
        ASSERT_EQ(fixed_text(value, 4, 15), printed("%15.4f", value)) << printed("%.17g", value);
        ASSERT_EQ(format_exponent_three(value), printed_exponent_three(value)) << printed("%.17g", value);
        ASSERT_EQ(general_text(value, 4), printed("%.4g", value)) << printed("%.17g", value);
        ASSERT_EQ(general_text(value, 3), printed("%.3g", value)) << printed("%.17g", value);
    }
}

// Multiples of 1/32: every odd one ends in a 5 at the fifth decimal, an exact
// tie in "%8.4f", and many are ties of "%.4e" as well.
TEST(NumberTextAgainstPrintf, ExactTiesAtTheFourthDecimal) {
    for (int k = -4000; k <= 4000; ++k) {
        const double value = k / 32.0;
        ASSERT_EQ(fixed_text(value, 4, 8), printed("%8.4f", value)) << value;
        ASSERT_EQ(format_exponent_three(value), printed_exponent_three(value)) << value;
    }
}

}  // namespace
}  // namespace raffle
