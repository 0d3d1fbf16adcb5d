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
#include "estimate/lane_kernels_table.h"

// Bit-for-bit agreement needs every double operation rounded to double, as
// written (no x87 extended precision).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double precision");

namespace raffle {

namespace {

using namespace deterministic_math_constants;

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
    static double exponent_of(double x) {
        return static_cast<double>(static_cast<int>((bits_of(x) >> 52) & 0x7ffu) - 1022);
    }
    static double mantissa_of(double x) {
        return double_from_bits((bits_of(x) & 0x800fffffffffffffu) | 0x3fe0000000000000u);
    }
    static double scale(double shifted) {
        return double_from_bits((bits_of(shifted) + EXPONENT_BIAS_PLUS_OFFSET) << 52);
    }
    static void accumulate(Partials& partials, double term, int row, int) { partials.sum[row % 4] += term; }
    static void store(double* p, double a) { *p = a; }
    static double absolute(double a) { return std::fabs(a); }
    // The search's comparisons, with their outcomes for NaN.
    static bool equal(double a, double b) { return a == b; }
    static bool less_numbers(double a, double b) { return a < b; }
    static bool less_or_nan(double a, double b) { return std::isnan(a) || std::isnan(b) || a < b; }
    static bool less_equal_or_nan(double a, double b) { return std::isnan(a) || std::isnan(b) || a <= b; }
    static bool greater_or_nan(double a, double b) { return std::isnan(a) || std::isnan(b) || a > b; }
    static bool less_equal_numbers(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a <= b; }
    static bool greater_numbers(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a > b; }
    static bool greater_equal_numbers(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a >= b; }
    static bool is_nan(double a) { return std::isnan(a); }
    static bool both(bool m, bool n) { return m && n; }
    static bool either(bool m, bool n) { return m || n; }
    static bool negated(bool m) { return !m; }
    static unsigned lanes(bool m) { return m ? 1u : 0u; }
    static bool asking(unsigned bits) { return (bits & 1u) != 0; }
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
    // A subnormal x is first scaled into the normal range, exactly.
    if (x < DBL_MIN) return kernel::log_of_normal<ScalarLanes>(x * 0x1p54, -54.0);
    return kernel::log_of_normal<ScalarLanes>(x, 0.0);
}

LaneKernels scalar_lane_kernels() { return lane_table::make_lane_kernels<ScalarLanes>("scalar"); }

}  // namespace raffle
