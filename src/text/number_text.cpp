#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace raffle {

namespace {

// The widest double in fixed notation has 309 integer digits; the decimals
// asked for stay far below the rest.
constexpr int FIXED_BUFFER = 400;
constexpr int MAX_DECIMALS = 60;

// The special values as printf writes them, a NaN with the sign of its sign
// bit.
std::string special_value_text(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string right_aligned(std::string text, int width) {
    const auto wanted = static_cast<std::string::size_type>(width < 0 ? 0 : width);
    if (text.size() < wanted) text.insert(0, wanted - text.size(), ' ');
    return text;
}

std::string fixed_text(double value, int decimals, int width) {
    if (!std::isfinite(value)) return right_aligned(special_value_text(value), width);
    char digits[FIXED_BUFFER];
    const int precision = decimals < 0 ? 0 : decimals > MAX_DECIMALS ? MAX_DECIMALS : decimals;
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    if (written.ec != std::errc()) return right_aligned("?", width);  // no double needs more room
    return right_aligned(std::string(digits, written.ptr), width);
}

std::string integer_text(long long value, int width) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return right_aligned(std::string(digits, written.ptr), width);
}

std::string general_text(double value, int precision) {
    if (!std::isfinite(value)) return special_value_text(value);
    char digits[64];
    const int significant = precision < 1 ? 1 : precision > 17 ? 17 : precision;
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, significant);
    if (written.ec != std::errc()) return "?";  // no double needs more room
    return std::string(digits, written.ptr);
}

}  // namespace raffle
