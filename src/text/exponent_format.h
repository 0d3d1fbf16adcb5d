// The "%8.4e" form of a double with an exponent of exactly three digits
// (1.2346e+000), written the same on every C runtime: one digit, a point, four
// digits, e, the exponent's sign and three digits, right-aligned in a field of
// eight characters. Infinities are written "inf" and "-inf", a NaN "nan" or
// "-nan" by its sign bit, each right-aligned in eight characters.
#pragma once

#include <string>

namespace raffle {

std::string format_exponent_three(double value);

}  // namespace raffle
