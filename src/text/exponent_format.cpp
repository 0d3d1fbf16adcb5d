// Writes a double in the "%8.4e" form with a three-digit exponent.
//
// C runtimes differ in how many exponent digits "%e" writes (two on most,
// three on older Microsoft ones) and older ones round differently, so
// std::to_chars supplies the exactly rounded mantissa and the exponent, and
// the exponent is widened here. Its rounding already carries into the
// exponent (9.99996e+99 comes back as 1.0000e+100), so the widened exponent
// is always the right one.
#include "text/exponent_format.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "text/number_text.h"

namespace raffle {

namespace {

constexpr int FIELD_WIDTH = 8;
constexpr int DECIMALS = 4;
constexpr std::string_view::size_type EXPONENT_DIGITS = 3;

}  // namespace

std::string format_exponent_three(double value) {
    if (!std::isfinite(value)) return fixed_text(value, DECIMALS, FIELD_WIDTH);  // nan, -nan, inf, -inf

    // Room for a sign, "d.dddd", "e", an exponent sign and three digits.
    char digits[32];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, DECIMALS);
    const std::string_view text(digits, static_cast<std::string_view::size_type>(written.ptr - digits));

    // "d.dddde" and the exponent's sign, then its digits, at least two.
    const std::string_view::size_type exponent_digits_start = text.find('e') + 2;
    const std::string_view exponent_digits = text.substr(exponent_digits_start);
    std::string result(text.substr(0, exponent_digits_start));
    if (exponent_digits.size() < EXPONENT_DIGITS) result.append(EXPONENT_DIGITS - exponent_digits.size(), '0');
    result += exponent_digits;
    return right_aligned(result, FIELD_WIDTH);
}

}  // namespace raffle
