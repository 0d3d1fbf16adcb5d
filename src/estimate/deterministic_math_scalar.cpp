// The scalar lane type of the deterministic functions, one double per lane,
// and the functions that exist only for single values: e^a, ln(1 + w), ln x
// and softplus rounded once. The plain deviance sum is the kernel body on
// this lane type. (The mathematics: doc/deterministic_math.md.)
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "estimate/deterministic_math.h"
#include "estimate/deterministic_math_constants.h"
#include "estimate/deterministic_math_kernel.h"

// Bit-for-bit agreement needs every double operation rounded to double, as
// written (no x87 extended precision).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double precision");

namespace raffle {

namespace {

using namespace deterministic_math_constants;

constexpr double HALF_SQRT2 = 0x1.6a09e667f3bcdp-1;  // sqrt(2) / 2, rounded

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

struct ScalarLanes {
    using V = double;
    using Mask = bool;
    struct Partials {
        double sum[4];
    };
    static constexpr int WIDTH = 1;

    static double broadcast(double x) { return x; }
    static double load(const double* p, int) { return *p; }
    static double max_first(double a, double b) { return a > b ? a : b; }
    static bool greater_equal(double a, double b) { return a >= b; }
    static double select(bool mask, double a, double b) { return mask ? a : b; }
    static double negative_abs(double a) { return -std::fabs(a); }
    static double scale(double shifted) {
        return double_from_bits((bits_of(shifted) + EXPONENT_BIAS_PLUS_OFFSET) << 52);
    }
    static void accumulate(Partials& partials, double term, int row, int) { partials.sum[row % 4] += term; }
    static double total(const Partials& p) { return (p.sum[0] + p.sum[1]) + (p.sum[2] + p.sum[3]); }
};

namespace kernel = deterministic_kernel;

// softplus(z) = max(z, 0) + ln(1 + e^-|z|), with max(z, 0) added to the
// logarithm's large part together with its rounding error (two-sum), so that
// the result is rounded once. The error is taken for max(z, 0) capped at
// 2^60, beyond which the result is z and an infinite z would only turn the
// error into NaN.
double softplus_value(double z) {
    const kernel::Pair<ScalarLanes> w = kernel::exp_nonpositive<ScalarLanes>(-std::fabs(z));
    const kernel::Pair<ScalarLanes> log_part = kernel::log1p_of_pair<ScalarLanes>(w.hi, w.lo);
    const double positive_part = z > 0.0 ? z : 0.0;
    const double capped = positive_part < TWO_SUM_CAP ? positive_part : TWO_SUM_CAP;
    const double sum = capped + log_part.hi;
    const double log_share = sum - capped;
    const double error = (capped - (sum - log_share)) + (log_part.hi - log_share);
    return (positive_part + log_part.hi) + (error + log_part.lo);
}

}  // namespace

double deterministic_softplus(double z) { return softplus_value(z); }

double deterministic_exp_nonpositive(double a) {
    if (a > 0.0) return std::numeric_limits<double>::quiet_NaN();
    return kernel::exp_nonpositive<ScalarLanes>(a).hi;
}

double deterministic_log1p(double w) {
    if (w < 0.0 || w > 1.0) return std::numeric_limits<double>::quiet_NaN();
    const kernel::Pair<ScalarLanes> log_part = kernel::log1p_of_pair<ScalarLanes>(w, 0.0);
    return log_part.hi + log_part.lo;
}

double deterministic_log(double x) {
    if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    // x = 2^e m with m in [sqrt(2)/2, sqrt(2)), both taken apart exactly, so
    // that f = m - 1 (exact) is small: ln x = e ln 2 + ln(1 + f). A subnormal
    // x is first scaled into the normal range, exactly.
    int exponent = 0;
    if (x < DBL_MIN) {
        x = x * 0x1p54;
        exponent = -54;
    }
    const std::uint64_t bits = bits_of(x);
    exponent += static_cast<int>((bits >> 52) & 0x7ffu) - 1022;
    double m = double_from_bits((bits & 0x800fffffffffffffu) | 0x3fe0000000000000u);  // in [0.5, 1)
    if (m < HALF_SQRT2) {
        m = m * 2.0;
        exponent = exponent - 1;
    }
    const double f = m - 1.0;
    const double e = static_cast<double>(exponent);
    // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), s = f / (2 + f), as in log1p.
    const double s = f / (2.0 + f);
    const double s2 = s * s;
    const double series = s2 * kernel::atanh_polynomial<ScalarLanes>(s2);
    const double half_f_squared = 0.5 * (f * f);
    const double small_part = half_f_squared - s * (half_f_squared + series);
    // e * LN2_HEAD is exact for |e| < 2^11; where e is not 0 it outweighs f,
    // so the head's rounding error is exact too.
    const double base = e * LN2_HEAD;
    const double head = base + f;
    const double head_error = (base - head) + f;
    return head + ((head_error + e * LN2_TAIL) - small_part);
}

double binomial_deviance_sum_scalar(const DevianceRows& rows, double t, double log_r) {
    return kernel::deviance_sum<ScalarLanes>(rows, t, log_r);
}

}  // namespace raffle
