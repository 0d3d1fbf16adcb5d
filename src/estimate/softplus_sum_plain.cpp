// The plain path of the binomial deviance sum, and the scalar routines it is
// made of: e^a for a <= 0 as a head and tail, ln(1 + w) of such a pair, and
// softplus. The mathematics is described in estimate/softplus_sum.h; this is
// the readable form of it, and the one every vector kernel reproduces
// operation for operation (estimate/softplus_sum_avx2.cpp): a change here is
// a change there, or the differential tests fail.
//
// Selections are written as "c ? x : y" with both sides plain values, so a
// kernel can compute both and blend; the clamp and max(z, 0) are written in
// the operand order of the x86 max instruction, so that a NaN argument
// passes through in both.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "estimate/softplus_sum.h"
#include "estimate/softplus_sum_internal.h"

// Bit-for-bit agreement needs every double operation rounded to double, as
// written (no x87 extended precision).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double precision");

namespace raffle {

namespace {

constexpr double HALF_SQRT2 = 0x1.6a09e667f3bcdp-1;  // sqrt(2) / 2, rounded

using namespace softplus_sum_detail;

// The value hi + lo, |lo| at most about half an ulp of hi.
struct DoublePair {
    double hi;
    double lo;
};

std::uint64_t bits_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double double_from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The polynomials are grouped by Estrin's scheme, c0 + c1 x + x^2 (c2 + c3 x)
// + ..., pairs first, then pairs of pairs with x^2, x^4 and x^8, so that the
// terms are computed side by side rather than in one long chain.

// EXP_COEFFICIENT[0] + EXP_COEFFICIENT[1] x + ... + EXP_COEFFICIENT[11] x^11.
double exp_polynomial(double x, double x2) {
    const double* c = EXP_COEFFICIENT;
    const double x4 = x2 * x2;
    const double x8 = x4 * x4;
    const double c0_3 = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x);
    const double c4_7 = (c[4] + c[5] * x) + x2 * (c[6] + c[7] * x);
    const double c8_11 = (c[8] + c[9] * x) + x2 * (c[10] + c[11] * x);
    return (c0_3 + x4 * c4_7) + x8 * c8_11;
}

// ATANH_COEFFICIENT[0] + ATANH_COEFFICIENT[1] x + ... + ATANH_COEFFICIENT[9] x^9.
double atanh_polynomial(double x) {
    const double* c = ATANH_COEFFICIENT;
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double x8 = x4 * x4;
    const double c0_3 = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x);
    const double c4_7 = (c[4] + c[5] * x) + x2 * (c[6] + c[7] * x);
    const double c8_9 = c[8] + c[9] * x;
    return (c0_3 + x4 * c4_7) + x8 * c8_9;
}

// e^a for a <= 0 (or NaN), as a head and tail.
DoublePair exp_nonpositive(double a) {
    a = EXP_LOWEST_ARGUMENT > a ? EXP_LOWEST_ARGUMENT : a;
    // k = round(a / ln 2), and r = a - k ln 2 with the rounding of its last
    // step kept in r_correction.
    const double shifted = a * INVERSE_LN2 + ROUNDING_SHIFT;
    const double k = shifted - ROUNDING_SHIFT;
    const double r_head = a - k * LN2_HEAD;  // exact
    const double k_tail = k * LN2_TAIL;
    const double r = r_head - k_tail;
    const double r_correction = (r_head - r) - k_tail;
    // e^r - 1 - r = r^2 (1/2! + r/3! + ... + r^11/13!).
    const double r2 = r * r;
    const double above_linear = r2 * exp_polynomial(r, r2);
    // 1 + r exactly as a head and tail, then the smaller terms into the tail.
    const double one_plus_r = 1.0 + r;
    const double one_plus_r_tail = (1.0 - one_plus_r) + r;
    const double tail = one_plus_r_tail + (above_linear + r_correction * one_plus_r);
    const double mantissa = one_plus_r + tail;
    const double mantissa_tail = (one_plus_r - mantissa) + tail;
    // Times 2^k, as 2^(k + 600) 2^-600.
    const double scale_up = double_from_bits((bits_of(shifted) + EXPONENT_BIAS_PLUS_OFFSET) << 52);
    return {(mantissa * scale_up) * SCALE_DOWN, (mantissa_tail * scale_up) * SCALE_DOWN};
}

// ln(1 + w + w_tail) for w in [0, 1] and a tail of at most about an ulp of w,
// as an unrounded sum hi + lo.
DoublePair log1p_of_pair(double w, double w_tail) {
    // 1 + w = 2^e (1 + f): e = 1 where w is at least sqrt(2) - 1.
    const bool halve = w >= LOG_HALVING_THRESHOLD;
    const double w_minus_one = w - 1.0;
    const double w_minus_one_error = w - (w_minus_one + 1.0);  // exact, as |w| <= 1
    const double f = halve ? 0.5 * w_minus_one : w;
    const double f_tail = halve ? 0.5 * (w_minus_one_error + w_tail) : w_tail;
    const double base_high = halve ? LN2_HIGH : 0.0;
    const double base_low = halve ? LN2_LOW : 0.0;
    // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), s = f / (2 + f).
    const double s = f / (2.0 + f);
    const double s2 = s * s;
    const double series = s2 * atanh_polynomial(s2);
    const double half_f_squared = 0.5 * (f * f);
    const double small_part = half_f_squared - s * (half_f_squared + series);
    // The tail enters as f_tail / (1 + f) = f_tail (1 - s) / (1 + s),
    // taken as f_tail (1 - s)^2.
    const double one_minus_s = 1.0 - s;
    const double tail = f_tail * (one_minus_s * one_minus_s);
    // e ln 2 + f exactly as a head and tail (|f| < ln 2 where e = 1).
    const double head = base_high + f;
    const double head_error = (base_high - head) + f;
    return {head, (head_error + (base_low + tail)) - small_part};
}

double softplus_value(double z) {
    const DoublePair w = exp_nonpositive(-std::fabs(z));
    const DoublePair log_part = log1p_of_pair(w.hi, w.lo);
    // max(z, 0) + log_part.hi exactly as a sum and its rounding error, so
    // that the result is rounded once. The error is taken for max(z, 0)
    // capped at 2^60, beyond which the result is z and an infinite z would
    // only turn the error into NaN.
    const double positive_part = z > 0.0 ? z : 0.0;
    const double capped = positive_part < TWO_SUM_CAP ? positive_part : TWO_SUM_CAP;
    const double sum = capped + log_part.hi;
    const double log_share = sum - capped;
    const double error = (capped - (sum - log_share)) + (log_part.hi - log_share);
    return (positive_part + log_part.hi) + (error + log_part.lo);
}

// k softplus(-z) + (n - k) softplus(z) - c.
double deviance_term(double z, double trials, double successes, double failures, double saturated) {
    const DoublePair w = exp_nonpositive(-std::fabs(z));
    const DoublePair log_part = log1p_of_pair(w.hi, w.lo);
    const double log_sum = log_part.hi + log_part.lo;
    const double positive_part = z > 0.0 ? z : 0.0;
    const double minus_z = -z;
    const double negative_part = minus_z > 0.0 ? minus_z : 0.0;
    return ((successes * negative_part + failures * positive_part) + trials * log_sum) - saturated;
}

}  // namespace

double deterministic_softplus(double z) { return softplus_value(z); }

double deterministic_exp_nonpositive(double a) {
    if (a > 0.0) return std::numeric_limits<double>::quiet_NaN();
    return exp_nonpositive(a).hi;
}

double deterministic_log1p(double w) {
    if (w < 0.0 || w > 1.0) return std::numeric_limits<double>::quiet_NaN();
    const DoublePair log_part = log1p_of_pair(w, 0.0);
    return log_part.hi + log_part.lo;
}

double deterministic_log(double x) {
    if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    // x = 2^e m with m in [sqrt(2)/2, sqrt(2)), both taken apart exactly, so
    // that f = m - 1 (exact) is small: ln x = e ln 2 + ln(1 + f).
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // in [0.5, 1)
    if (m < HALF_SQRT2) {
        m = m * 2.0;
        exponent = exponent - 1;
    }
    const double f = m - 1.0;
    const double e = static_cast<double>(exponent);
    // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), s = f / (2 + f), as above.
    const double s = f / (2.0 + f);
    const double s2 = s * s;
    const double series = s2 * atanh_polynomial(s2);
    const double half_f_squared = 0.5 * (f * f);
    const double small_part = half_f_squared - s * (half_f_squared + series);
    // e * LN2_HEAD is exact for |e| < 2^11; where e is not 0 it outweighs f,
    // so the head's rounding error is exact too.
    const double base = e * LN2_HEAD;
    const double head = base + f;
    const double head_error = (base - head) + f;
    return head + ((head_error + e * LN2_TAIL) - small_part);
}

double binomial_deviance_sum_plain(const DevianceRows& rows, double t, double log_r) {
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < rows.count; ++i) {
        const double z = t * rows.log_ratio[i] - log_r;
        partial[i % 4] += deviance_term(z, rows.trials[i], rows.successes[i], rows.failures[i],
                                        rows.saturated[i]);
    }
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

}  // namespace raffle
