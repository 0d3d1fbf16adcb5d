#include "estimate/exact_multiply_add.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace raffle {

namespace {

#if !defined(__SIZEOF_INT128__)
#error "exact_multiply_add needs a 128-bit integer type"
#endif
__extension__ typedef unsigned __int128 Wide;

constexpr int LEADING_BIT = 125;
constexpr int LOWEST_EXPONENT = -1074;  // the unit of the subnormal grid

struct Finite {
    bool negative;
    std::uint64_t significand;  // below 2^53, not zero
    int exponent;               // the value is significand 2^exponent
};

Finite split(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0) return {(bits >> 63) != 0, fraction, LOWEST_EXPONENT};
    return {(bits >> 63) != 0, fraction | (std::uint64_t{1} << 52), field - 1075};
}

int leading_bit(Wide x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    if (high != 0) return 127 - __builtin_clzll(high);
    return 63 - __builtin_clzll(static_cast<std::uint64_t>(x));
}

double signed_zero(bool negative) { return negative ? -0.0 : 0.0; }

// ±significand 2^exponent, where significand < 2^53 and the value is
// representable or beyond the largest double.
double assemble(bool negative, std::uint64_t significand, int exponent) {
    std::uint64_t bits;
    if (significand < (std::uint64_t{1} << 52)) {
        bits = significand;  // subnormal (exponent is LOWEST_EXPONENT) or zero
    } else {
        const int field = exponent + 1075;
        if (field >= 0x7ff) {
            bits = std::uint64_t{0x7ff} << 52;
        } else {
            bits = (static_cast<std::uint64_t>(field) << 52) | (significand & ((std::uint64_t{1} << 52) - 1));
        }
    }
    if (negative) bits |= std::uint64_t{1} << 63;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// ±sum 2^exponent (sum not zero) rounded to the nearest double.
double round_to_double(bool negative, Wide sum, int exponent) {
    int dropped = leading_bit(sum) - 52;
    if (exponent + dropped < LOWEST_EXPONENT) dropped = LOWEST_EXPONENT - exponent;
    if (dropped <= 0) {
        // Exact: the sum has at most 53 bits from here and lies on the grid.
        return assemble(negative, static_cast<std::uint64_t>(sum << -dropped), exponent + dropped);
    }
    if (dropped > 127) return signed_zero(negative);  // below half the smallest subnormal
    auto significand = static_cast<std::uint64_t>(sum >> dropped);
    const Wide remainder = sum & ((Wide{1} << dropped) - 1);
    const Wide half = Wide{1} << (dropped - 1);
    if (remainder > half || (remainder == half && (significand & 1) != 0)) {
        ++significand;
        if (significand == (std::uint64_t{1} << 53)) {
            significand >>= 1;
            ++dropped;
        }
    }
    return assemble(negative, significand, exponent + dropped);
}

}  // namespace

double exact_multiply_add(double a, double b, double c) {
    if (!std::isfinite(a) || !std::isfinite(b) || a == 0.0 || b == 0.0) return a * b + c;
    if (!std::isfinite(c)) return c;  // a finite product, even one beyond the largest double, leaves it

    const Finite x = split(a);
    const Finite y = split(b);
    const bool product_negative = x.negative != y.negative;
    const Wide product = static_cast<Wide>(x.significand) * y.significand;
    const int product_shift = LEADING_BIT - leading_bit(product);
    Wide larger = product << product_shift;
    int exponent = x.exponent + y.exponent - product_shift;
    bool negative = product_negative;
    if (c == 0.0) return round_to_double(negative, larger, exponent);

    const Finite z = split(c);
    const int addend_shift = LEADING_BIT - leading_bit(z.significand);
    Wide smaller = static_cast<Wide>(z.significand) << addend_shift;
    int smaller_exponent = z.exponent - addend_shift;
    bool smaller_negative = z.negative;
    if (smaller_exponent > exponent || (smaller_exponent == exponent && smaller > larger)) {
        std::swap(larger, smaller);
        std::swap(exponent, smaller_exponent);
        std::swap(negative, smaller_negative);
    }

    const int distance = exponent - smaller_exponent;
    bool sticky = false;
    if (distance >= 128) {
        sticky = true;
        smaller = 0;
    } else if (distance > 0) {
        sticky = (smaller & ((Wide{1} << distance) - 1)) != 0;
        smaller >>= distance;
    }

    Wide sum;
    if (negative == smaller_negative) {
        sum = larger + smaller;  // below 2^127
        if (sticky) sum |= 1;
    } else {
        sum = larger - smaller;
        // The exact difference lies strictly between sum - 1 and sum.
        if (sticky) sum = (sum - 1) | 1;
        if (sum == 0) return 0.0;  // exact cancellation gives +0
    }
    return round_to_double(negative, sum, exponent);
}

}  // namespace raffle
