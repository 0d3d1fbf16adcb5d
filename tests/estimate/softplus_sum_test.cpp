#include "estimate/softplus_sum.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "estimate/softplus_sum_internal.h"

namespace raffle {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The references are computed in long double, which has 64 significant bits
// on x86-64 Linux; where it is no wider than double they are only the C
// library's own double results, so the bound allows their error too.
constexpr bool kExtendedReference = std::numeric_limits<long double>::digits > 53;
constexpr double kUlpBound = kExtendedReference ? 1.0 : 2.0;

long double reference_softplus(double z) {
    const long double positive = z > 0.0 ? static_cast<long double>(z) : 0.0L;
    return positive + std::log1p(std::exp(-std::fabs(static_cast<long double>(z))));
}

// |value - reference| in units of the double spacing at the reference (the
// subnormal spacing below DBL_MIN).
double ulp_error(double value, long double reference) {
    const double rounded = static_cast<double>(reference);
    const int exponent = std::fabs(rounded) < DBL_MIN ? -1022 : std::ilogb(rounded);
    const long double spacing = std::ldexp(1.0L, exponent - 52);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / spacing);
}

bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;  // payloads may differ
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The largest error over the inputs, with the input where it occurs.
struct WorstError {
    double ulps = 0.0;
    double at = 0.0;
    void add(double ulps_here, double input) {
        if (!(ulps_here <= ulps)) {
            ulps = ulps_here;
            at = input;
        }
    }
};

TEST(DeterministicSoftplus, SpecialValuesAndTheEdgesOfTheRange) {
    EXPECT_EQ(deterministic_softplus(kInf), kInf);
    EXPECT_TRUE(same_bits(deterministic_softplus(-kInf), 0.0));
    EXPECT_TRUE(std::isnan(deterministic_softplus(kNaN)));
    EXPECT_EQ(deterministic_softplus(DBL_MAX), DBL_MAX);
    EXPECT_EQ(deterministic_softplus(1e300), 1e300);
    EXPECT_TRUE(same_bits(deterministic_softplus(-DBL_MAX), 0.0));
    EXPECT_TRUE(same_bits(deterministic_softplus(-746.0), 0.0));  // e^z below half the least subnormal
    EXPECT_EQ(deterministic_softplus(-745.0), 5e-324);

    EXPECT_EQ(deterministic_exp_nonpositive(0.0), 1.0);
    EXPECT_EQ(deterministic_exp_nonpositive(-0.0), 1.0);
    EXPECT_TRUE(same_bits(deterministic_exp_nonpositive(-kInf), 0.0));
    EXPECT_TRUE(same_bits(deterministic_exp_nonpositive(-1e10), 0.0));
    EXPECT_TRUE(std::isnan(deterministic_exp_nonpositive(kNaN)));
    EXPECT_TRUE(std::isnan(deterministic_exp_nonpositive(1e-300)));  // outside its domain

    EXPECT_TRUE(same_bits(deterministic_log1p(0.0), 0.0));
    EXPECT_EQ(deterministic_log1p(5e-324), 5e-324);
    EXPECT_TRUE(std::isnan(deterministic_log1p(kNaN)));
    EXPECT_TRUE(std::isnan(deterministic_log1p(-1e-300)));
    EXPECT_TRUE(std::isnan(deterministic_log1p(std::nextafter(1.0, 2.0))));
}

// Points where the methods switch or lose their easy cases: zero and tiny
// arguments, the edges of the exponential's reduction (|r| = ln 2 / 2), the
// logarithm's halving at w = sqrt(2) - 1 (z = asinh 1), the end of the
// logarithm's influence for large z, and the normal and subnormal ends of
// e^z.
TEST(DeterministicSoftplus, WithinOneUlpAtTheBoundariesOfItsMethods) {
    const double half_ln2 = 0.34657359027997264;
    const double halving_point = 0.88137358701954305;  // asinh(1) = -ln(sqrt(2) - 1)
    const double magnitudes[] = {0.0,
                                 5e-324,
                                 1e-300,
                                 1e-17,
                                 0x1p-30,
                                 std::nextafter(half_ln2, 0.0),
                                 half_ln2,
                                 std::nextafter(half_ln2, 1.0),
                                 3 * half_ln2,
                                 std::nextafter(halving_point, 0.0),
                                 halving_point,
                                 std::nextafter(halving_point, 2.0),
                                 1.0,
                                 36.0,
                                 36.8,
                                 37.0,
                                 700.0,
                                 708.39,
                                 709.78,
                                 740.0,
                                 745.1};
    for (double magnitude : magnitudes) {
        for (double z : {magnitude, -magnitude}) {
            EXPECT_LE(ulp_error(deterministic_softplus(z), reference_softplus(z)), kUlpBound) << z;
            const double a = -magnitude;
            EXPECT_LE(ulp_error(deterministic_exp_nonpositive(a), std::exp(static_cast<long double>(a))),
                      kUlpBound)
                << a;
        }
    }
    const double threshold = softplus_sum_detail::LOG_HALVING_THRESHOLD;
    for (double w : {5e-324, 1e-300, 1e-17, 0x1p-30, 0.1, std::nextafter(threshold, 0.0), threshold,
                     std::nextafter(threshold, 1.0), 0.5, 0.75, std::nextafter(1.0, 0.0), 1.0}) {
        EXPECT_LE(ulp_error(deterministic_log1p(w), std::log1p(static_cast<long double>(w))), kUlpBound)
            << w;
    }
}

// Random arguments over the whole range: uniform over the range where e^z is
// a double, uniform where softplus is neither z nor e^z, and log-uniform in
// magnitude from 1e-20 to 1e3.
TEST(DeterministicSoftplus, WithinOneUlpOnRandomArguments) {
    std::mt19937_64 engine(20240611);
    std::uniform_real_distribution<double> whole(-750.0, 750.0), middle(-40.0, 40.0), unit(0.0, 1.0),
        log_magnitude(std::log(1e-20), std::log(1e3));
    WorstError softplus_error, exp_error, log1p_error;
    for (int i = 0; i < 300000; ++i) {
        double z = 0.0;
        switch (i % 3) {
            case 0: z = whole(engine); break;
            case 1: z = middle(engine); break;
            default: z = (engine() & 1 ? 1.0 : -1.0) * std::exp(log_magnitude(engine)); break;
        }
        softplus_error.add(ulp_error(deterministic_softplus(z), reference_softplus(z)), z);
        const double a = -std::fabs(z);
        exp_error.add(ulp_error(deterministic_exp_nonpositive(a), std::exp(static_cast<long double>(a))), a);
        const double w = i % 2 == 0 ? unit(engine) : std::exp(-std::fabs(z));
        log1p_error.add(ulp_error(deterministic_log1p(w), std::log1p(static_cast<long double>(w))), w);
    }
    std::cout << "max ulp error: softplus " << softplus_error.ulps << " (at z = " << softplus_error.at
              << "), exp " << exp_error.ulps << " (at " << exp_error.at << "), log1p " << log1p_error.ulps
              << " (at " << log1p_error.at << ")\n";
    EXPECT_LE(softplus_error.ulps, kUlpBound) << softplus_error.at;
    EXPECT_LE(exp_error.ulps, kUlpBound) << exp_error.at;
    EXPECT_LE(log1p_error.ulps, kUlpBound) << log1p_error.at;
}

// Rows and parameters of one sum.
struct SumCase {
    std::vector<double> log_ratio;
    std::vector<double> trials;
    double t = 1.0;
    double log_r = 0.0;
};

// Random rows of the given length, in one of several shapes: the likelihood's
// usual ranges, wide ones that reach both ends of the exponential, zero and
// fractional trials, and rows whose z lands on the boundary table above.
SumCase random_case(std::mt19937_64& engine, int rows, int shape) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SumCase c;
    c.t = std::exp(8.0 * unit(engine) - 4.0);
    c.log_r = 60.0 * unit(engine) - 30.0;
    for (int i = 0; i < rows; ++i) {
        double log_ratio = 6.0 * unit(engine) - 3.0;
        double trials = std::floor(1000.0 * unit(engine));
        switch (shape) {
            case 1: log_ratio = 800.0 * unit(engine) - 400.0; break;
            case 2: trials = engine() % 3 == 0 ? 0.0 : 10.0 * unit(engine); break;
            case 3: {
                const double boundary[] = {0.0,  1e-17,  0.34657359027997264, 0.88137358701954305,
                                           36.8, 708.39, 745.1};
                c.t = 1.0;
                c.log_r = 0.0;
                log_ratio = (engine() & 1 ? 1.0 : -1.0) * boundary[engine() % 7];
                break;
            }
            default: break;
        }
        c.log_ratio.push_back(log_ratio);
        c.trials.push_back(trials);
    }
    return c;
}

double sum_of(WeightedSoftplusSum path, const SumCase& c) {
    return path(c.log_ratio.data(), c.trials.data(), static_cast<int>(c.log_ratio.size()), c.t, c.log_r);
}

// The order every path must follow: row i into partial sum i mod 4, then
// (s0 + s1) + (s2 + s3).
double sum_in_documented_order(const SumCase& c) {
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < c.log_ratio.size(); ++i)
        partial[i % 4] += c.trials[i] * deterministic_softplus(c.t * c.log_ratio[i] - c.log_r);
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

TEST(WeightedSoftplusSum, AddsTheRowsInTheDocumentedOrder) {
    std::mt19937_64 engine(7);
    for (int rows = 0; rows <= 13; ++rows) {
        for (int shape = 0; shape < 4; ++shape) {
            const SumCase c = random_case(engine, rows, shape);
            const double expected = sum_in_documented_order(c);
            EXPECT_TRUE(same_bits(sum_of(&weighted_softplus_sum_plain, c), expected)) << rows << " " << shape;
            EXPECT_TRUE(same_bits(sum_of(&weighted_softplus_sum, c), expected)) << rows << " " << shape;
        }
    }
    EXPECT_TRUE(same_bits(weighted_softplus_sum(nullptr, nullptr, 0, 1.0, 0.0), 0.0));
    EXPECT_TRUE(same_bits(weighted_softplus_sum(nullptr, nullptr, -3, 1.0, 0.0), 0.0));
}

// The kernel against the plain path, to the bit, on every length up to 50
// and two long ones, each shape, and rows that start at an odd address.
TEST(WeightedSoftplusSum, Avx2KernelMatchesThePlainPathBitForBit) {
    const WeightedSoftplusSum avx2 = weighted_softplus_sum_avx2_kernel();
    if (avx2 == nullptr) GTEST_SKIP() << "the AVX2 kernel is not built or this processor lacks AVX2";
    std::mt19937_64 engine(42);
    std::vector<int> lengths;
    for (int rows = 0; rows <= 50; ++rows) lengths.push_back(rows);
    lengths.push_back(400);
    lengths.push_back(1000);
    for (int rows : lengths) {
        for (int shape = 0; shape < 4; ++shape) {
            for (int repeat = 0; repeat < 5; ++repeat) {
                SumCase c = random_case(engine, rows, shape);
                ASSERT_TRUE(same_bits(sum_of(avx2, c), sum_of(&weighted_softplus_sum_plain, c)))
                    << rows << " rows, shape " << shape;
                // The same rows one double further on in memory.
                c.log_ratio.insert(c.log_ratio.begin(), 0.5);
                c.trials.insert(c.trials.begin(), 1.0);
                const double* log_ratio = c.log_ratio.data() + 1;
                const double* trials = c.trials.data() + 1;
                ASSERT_TRUE(same_bits(avx2(log_ratio, trials, rows, c.t, c.log_r),
                                      weighted_softplus_sum_plain(log_ratio, trials, rows, c.t, c.log_r)))
                    << rows << " rows, shape " << shape << ", offset";
            }
        }
    }
    // softplus itself, one row of one trial at a time: a sum hides most
    // differences in the last bits of its terms.
    std::uniform_real_distribution<double> whole(-750.0, 750.0), middle(-3.0, 3.0);
    const double one = 1.0;
    for (int i = 0; i < 400000; ++i) {
        const double z = i % 2 == 0 ? middle(engine) : whole(engine);
        ASSERT_TRUE(same_bits(avx2(&z, &one, 1, 1.0, 0.0), deterministic_softplus(z))) << z;
    }
    // Parameters the likelihood does not send here still agree.
    std::vector<double> log_ratio = {0.5, -0.25, 0.0, 2.0, -3.0, 1.0, 0.125};
    std::vector<double> trials = {3.0, 0.0, 5.0, 1.0, 2.0, 7.0, 4.0};
    for (int rows = 0; rows <= 7; ++rows) {
        for (double t : {0.0, 1.0, kInf, kNaN}) {
            for (double log_r : {0.0, -kInf, kInf, kNaN, 1e308}) {
                const double* x = log_ratio.data();
                const double* n = trials.data();
                EXPECT_TRUE(same_bits(avx2(x, n, rows, t, log_r),
                                      weighted_softplus_sum_plain(x, n, rows, t, log_r)))
                    << rows << " " << t << " " << log_r;
            }
        }
    }
}

}  // namespace
}  // namespace raffle

namespace raffle {
namespace {

// The general logarithm against the C library's, in ulps of the result, over
// the whole positive range and close to 1 on both sides.
TEST(DeterministicLog, WithinAboutAnUlpEverywhere) {
    std::mt19937_64 engine(31);
    std::uniform_real_distribution<double> exponent(-1070.0, 1020.0);
    std::uniform_real_distribution<double> near_one(-1e-3, 1e-3);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 == 0 ? std::exp2(exponent(engine)) : 1.0 + near_one(engine);
        const long double exact = std::log(static_cast<long double>(x));
        const double got = deterministic_log(x);
        if (exact == 0.0L) {
            ASSERT_EQ(got, 0.0);
            continue;
        }
        const double ulp = std::nextafter(std::fabs(static_cast<double>(exact)), INFINITY) -
                           std::fabs(static_cast<double>(exact));
        worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp));
    }
    EXPECT_LT(worst, 2.0);
    RecordProperty("worst_ulp", std::to_string(worst));
    EXPECT_EQ(deterministic_log(1.0), 0.0);
    EXPECT_EQ(deterministic_log(0.0), -INFINITY);
    EXPECT_EQ(deterministic_log(INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(deterministic_log(-1.0)));
    EXPECT_TRUE(std::isnan(deterministic_log(NAN)));
    EXPECT_NEAR(deterministic_log(4.9406564584124654e-324), -744.44007192138126, 1e-12);
}

}  // namespace
}  // namespace raffle
