#include "estimate/deterministic_power.h"

#include <cmath>
#include <limits>

#include "estimate/deterministic_math.h"

namespace raffle {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// ln 2 = LN2_HIGH + LN2_LOW; LN2_HIGH has 41 significant bits, so k LN2_HIGH
// is exact for |k| < 2^11.
constexpr double LN2_HIGH = 0x1.62e42fefa3000p-1;
constexpr double LN2_LOW = 0x1.3de6af278ece6p-42;
constexpr double INVERSE_LN2 = 0x1.71547652b82fep0;
constexpr double EXP_OVERFLOW = 0x1.62e42fefa39efp9;  // ln(largest double), rounded

bool is_integer(double t) { return std::floor(t) == t; }
bool is_odd_integer(double t) { return is_integer(t) && std::fabs(std::fmod(t, 2.0)) == 1.0; }

// a * b when the product is exact, else NaN. Dekker's splitting gives the
// product's rounding error exactly when no partial product leaves the normal
// range: factors within [2^-960, 2^960] and a product within [2^-900, 2^900].
double exact_product(double a, double b) {
    constexpr double NOT_EXACT = std::numeric_limits<double>::quiet_NaN();
    const auto within = [](double v, double low, double high) {
        const double m = std::fabs(v);
        return m >= low && m <= high;
    };
    if (!within(a, 0x1p-960, 0x1p960) || !within(b, 0x1p-960, 0x1p960)) return NOT_EXACT;
    const double product = a * b;
    if (!within(product, 0x1p-900, 0x1p900)) return NOT_EXACT;
    const auto split = [](double v, double& high, double& low) {
        const double c = 134217729.0 * v;  // (2^27 + 1) v, rounded once
        high = c - (c - v);
        low = v - high;
    };
    double a_high, a_low, b_high, b_low;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    const double error = ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low;
    return error == 0.0 ? product : NOT_EXACT;
}

// x^n for a whole n >= 1 by repeated squaring, or NaN as soon as a product
// is inexact.
double exact_whole_power(double x, int n) {
    double result = 0.0;  // none yet
    double base = x;
    for (;;) {
        if ((n & 1) != 0) {
            result = result == 0.0 ? base : exact_product(result, base);
            if (std::isnan(result)) return result;
        }
        n >>= 1;
        if (n == 0) return result;
        base = exact_product(base, base);
        if (std::isnan(base)) return base;
    }
}

// The special values of pow for a zero or infinite x or an infinite t.
double special_power(double x, double t) {
    const bool odd = is_odd_integer(t);
    if (x == 0.0) {
        if (t < 0.0) return odd ? std::copysign(INF, x) : INF;
        return odd ? x : 0.0;
    }
    if (std::isinf(t)) {
        const double magnitude = std::fabs(x);
        if (magnitude == 1.0) return 1.0;
        return (magnitude < 1.0) == (t > 0.0) ? 0.0 : INF;
    }
    // x is infinite.
    if (x < 0.0) {
        if (t < 0.0) return odd ? -0.0 : 0.0;
        return odd ? -INF : INF;
    }
    return t < 0.0 ? 0.0 : INF;
}

}  // namespace

double deterministic_exp(double a) {
    if (!(a > 0.0)) return deterministic_exp_nonpositive(a);  // also NaN
    if (a > EXP_OVERFLOW) return INF;
    const double k = std::floor(a * INVERSE_LN2 + 0.5);
    const double s = (a - k * LN2_HIGH) - k * LN2_LOW;
    const double e_s = s <= 0.0 ? deterministic_exp_nonpositive(s) : 1.0 / deterministic_exp_nonpositive(-s);
    return std::ldexp(e_s, static_cast<int>(k));
}

double deterministic_pow(double x, double t) {
    if (t == 0.0 || x == 1.0) return 1.0;
    if (std::isnan(x) || std::isnan(t)) return x + t;
    if (x == 0.0 || std::isinf(x) || std::isinf(t)) return special_power(x, t);
    if (t == 0.5 && x > 0.0) return std::sqrt(x);
    const bool integer = is_integer(t);
    if (x < 0.0 && !integer) return std::numeric_limits<double>::quiet_NaN();
    if (integer && std::fabs(t) <= 64.0) {
        const double power = exact_whole_power(x, static_cast<int>(std::fabs(t)));
        if (!std::isnan(power)) return t > 0.0 ? power : 1.0 / power;
    }
    const double magnitude = deterministic_exp(t * deterministic_log(std::fabs(x)));
    return x < 0.0 && is_odd_integer(t) ? -magnitude : magnitude;
}

}  // namespace raffle
