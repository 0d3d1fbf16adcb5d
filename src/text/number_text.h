// Numbers as text in the fixed forms of the program's output, the same on
// every platform: std::to_chars writes the digits (exactly rounded, ties to
// even, in no locale), so no C runtime's printf decides a byte.
//   fixed_text(v, d, w)   as printf's "%w.df": d decimals, right-aligned in w
//                         characters, a negative value (also -0, and one that
//                         rounds to zero) with its minus sign; "nan", "-nan",
//                         "inf" and "-inf" for the special values;
//   integer_text(i, w)    as printf's "%wd";
//   general_text(v, p)    as printf's "%.pg": p significant digits, in fixed
//                         or exponent form as the value's size decides.
// Text wider than its field is written whole.
#pragma once

#include <string>

namespace raffle {

std::string fixed_text(double value, int decimals, int width);

std::string integer_text(long long value, int width);

std::string general_text(double value, int precision);

// The text with spaces in front up to width characters.
std::string right_aligned(std::string text, int width);

}  // namespace raffle
