// Writes a double in the "%8.4e" form with a three-digit exponent.
//
// C runtimes differ in how many exponent digits "%e" writes (two on most,
// three on older Microsoft ones), so the runtime only supplies the rounded
// mantissa and the exponent's value; the exponent text is written here. The
// runtime's rounding already carries into the exponent (9.99996e+99 comes back
// as 1.0000e+100), so the rewritten exponent is always the right one.
#include "analysis/exponent_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace raffle {

namespace {

constexpr int FIELD_WIDTH = 8;

std::string right_aligned(std::string text) {
    if (text.size() < FIELD_WIDTH) text.insert(0, FIELD_WIDTH - text.size(), ' ');
    return text;
}

}  // namespace

std::string format_exponent_three(double value) {
    if (std::isnan(value)) return right_aligned(std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return right_aligned(value < 0 ? "-inf" : "inf");

    // Room for a sign, "d.dddd", "e", an exponent sign and up to five digits.
    char runtime_text[32];
    std::snprintf(runtime_text, sizeof runtime_text, "%.4e", value);

    const char* exponent_mark = std::strchr(runtime_text, 'e');
    if (exponent_mark == nullptr) return right_aligned(runtime_text);  // no runtime writes this

    const char exponent_sign = exponent_mark[1];
    int exponent_magnitude = 0;
    for (const char* digit = exponent_mark + 2; *digit >= '0' && *digit <= '9'; ++digit) {
        exponent_magnitude = exponent_magnitude * 10 + (*digit - '0');
    }

    std::string text(runtime_text, static_cast<std::size_t>(exponent_mark - runtime_text));
    char exponent_text[16];
    std::snprintf(exponent_text, sizeof exponent_text, "e%c%03d", exponent_sign == '-' ? '-' : '+',
                  exponent_magnitude);
    text += exponent_text;
    return right_aligned(text);
}

}  // namespace raffle
