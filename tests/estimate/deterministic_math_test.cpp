#include "estimate/deterministic_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "estimate/deterministic_math_constants.h"
#include "support/kernels_under_test.h"

namespace raffle {
namespace {

// The scalar table's deviance sum, the reference of every other.
const BinomialDevianceSum scalar_sum = lane_kernels_for(InstructionSet::scalar)->deviance_sum;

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
    const double magnitudes[] = {0.0,           5e-324,
                                 1e-300,        1e-17,
                                 0x1p-30,       std::nextafter(half_ln2, 0.0),
                                 half_ln2,      std::nextafter(half_ln2, 1.0),
                                 3 * half_ln2,  std::nextafter(halving_point, 0.0),
                                 halving_point, std::nextafter(halving_point, 2.0),
                                 1.0,           36.0,
                                 36.8,          37.0,
                                 700.0,         708.39,
                                 709.78,        740.0,
                                 745.1};
    for (double magnitude : magnitudes) {
        for (double z : {magnitude, -magnitude}) {
            EXPECT_LE(ulp_error(deterministic_softplus(z), reference_softplus(z)), kUlpBound) << z;
            const double a = -magnitude;
            EXPECT_LE(ulp_error(deterministic_exp_nonpositive(a), std::exp(static_cast<long double>(a))), kUlpBound)
                << a;
        }
    }
    const double threshold = deterministic_math_constants::LOG_HALVING_THRESHOLD;
    for (double w : {5e-324, 1e-300, 1e-17, 0x1p-30, 0.1, std::nextafter(threshold, 0.0), threshold,
                     std::nextafter(threshold, 1.0), 0.5, 0.75, std::nextafter(1.0, 0.0), 1.0}) {
        EXPECT_LE(ulp_error(deterministic_log1p(w), std::log1p(static_cast<long double>(w))), kUlpBound) << w;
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
    std::cout << "max ulp error: softplus " << softplus_error.ulps << " (at z = " << softplus_error.at << "), exp "
              << exp_error.ulps << " (at " << exp_error.at << "), log1p " << log1p_error.ulps << " (at "
              << log1p_error.at << ")\n";
    EXPECT_LE(softplus_error.ulps, kUlpBound) << softplus_error.at;
    EXPECT_LE(exp_error.ulps, kUlpBound) << exp_error.at;
    EXPECT_LE(log1p_error.ulps, kUlpBound) << log1p_error.at;
}

// Rows and parameters of one sum.
struct SumCase {
    std::vector<double> log_ratio;
    std::vector<double> trials;
    std::vector<double> successes;
    std::vector<double> failures;
    std::vector<double> saturated;
    double t = 1.0;
    double log_r = 0.0;

    void add(double ratio, double n, double k, double c) {
        log_ratio.push_back(ratio);
        trials.push_back(n);
        successes.push_back(k);
        failures.push_back(n - k);
        saturated.push_back(c);
    }
    // The rows from `first` on, `count` of them.
    DevianceRows rows(int first, int count) const {
        const auto at = static_cast<std::size_t>(first);
        return {log_ratio.data() + at, trials.data() + at,    successes.data() + at,
                failures.data() + at,  saturated.data() + at, count};
    }
    int size() const { return static_cast<int>(log_ratio.size()); }
};

// k ln(n / k) + (n - k) ln(n / (n - k)) in long double.
long double reference_saturated(double n, double k) {
    long double c = 0.0L;
    if (k > 0) c += k * std::log(static_cast<long double>(n) / k);
    if (n - k > 0) c += (n - k) * std::log(static_cast<long double>(n) / (n - k));
    return c;
}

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
                const double boundary[] = {0.0, 1e-17, 0.34657359027997264, 0.88137358701954305, 36.8, 708.39, 745.1};
                c.t = 1.0;
                c.log_r = 0.0;
                log_ratio = (engine() & 1 ? 1.0 : -1.0) * boundary[engine() % 7];
                break;
            }
            default: break;
        }
        const double successes = std::floor(trials * unit(engine));
        c.add(log_ratio, trials, successes, static_cast<double>(reference_saturated(trials, successes)));
    }
    return c;
}

double sum_of(BinomialDevianceSum path, const SumCase& c) { return path(c.rows(0, c.size()), c.t, c.log_r); }

// The order every path must follow: row i into partial sum i mod 4, then
// (s0 + s1) + (s2 + s3). A one-row sum is that row's term.
double sum_in_documented_order(BinomialDevianceSum path, const SumCase& c) {
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < c.size(); ++i) partial[i % 4] += path(c.rows(i, 1), c.t, c.log_r);
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

TEST(BinomialDevianceSum, AddsTheRowsInTheDocumentedOrder) {
    std::mt19937_64 engine(7);
    for (int rows = 0; rows <= 13; ++rows) {
        for (int shape = 0; shape < 4; ++shape) {
            const SumCase c = random_case(engine, rows, shape);
            EXPECT_TRUE(same_bits(sum_of(scalar_sum, c), sum_in_documented_order(scalar_sum, c)))
                << rows << " " << shape;
            EXPECT_TRUE(
                same_bits(sum_of(&binomial_deviance_sum, c), sum_in_documented_order(&binomial_deviance_sum, c)))
                << rows << " " << shape;
        }
    }
    EXPECT_TRUE(same_bits(binomial_deviance_sum(DevianceRows{}, 1.0, 0.0), 0.0));
    DevianceRows negative;
    negative.count = -3;
    EXPECT_TRUE(same_bits(binomial_deviance_sum(negative, 1.0, 0.0), 0.0));
}

// Each row's term, k softplus(-z) + (n - k) softplus(z) - c, against long
// double: the error is a few units of the last place of the largest part,
// and a row at its own saturated point comes out near zero.
TEST(BinomialDevianceSum, EachTermIsTheRowsDevianceShare) {
    std::mt19937_64 engine(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        const double n = std::floor(1.0 + 1000.0 * unit(engine));
        const double k = std::floor((n + 1.0) * unit(engine));
        const double z = i % 2 == 0 ? 20.0 * unit(engine) - 10.0 : 1500.0 * unit(engine) - 750.0;
        const double c = static_cast<double>(reference_saturated(n, k));
        SumCase one;
        one.add(z, n, k, c);
        const double term = scalar_sum(one.rows(0, 1), 1.0, 0.0);
        const long double expected =
            k * reference_softplus(-z) + (n - k) * reference_softplus(z) - static_cast<long double>(c);
        const long double largest = n * (std::fabs(z) + 1.0L);
        ASSERT_LE(std::fabs(term - expected), 4.0L * largest * DBL_EPSILON) << n << " " << k << " " << z;
    }
    // At p = k / n the term vanishes but for rounding.
    for (double n : {1.0, 7.0, 1000.0}) {
        for (double k : {0.0, 1.0, std::floor(n / 3.0), n}) {
            if (k > n) continue;
            const double z = k == 0.0 ? -800.0 : k == n ? 800.0 : std::log(k / (n - k));
            SumCase one;
            one.add(z, n, k, static_cast<double>(reference_saturated(n, k)));
            EXPECT_NEAR(scalar_sum(one.rows(0, 1), 1.0, 0.0), 0.0, 1e-12 * n) << n << " " << k;
        }
    }
}

// The vector kernels built for this processor.
std::vector<LaneKernels> vector_kernels() {
    std::vector<LaneKernels> tables = testing::runnable_lane_kernels();
    tables.erase(tables.begin());  // the first is the scalar one
    return tables;
}

class VectorKernel : public ::testing::TestWithParam<LaneKernels> {};

// Each kernel against the scalar sum, to the bit, on every length up to 50
// and two long ones, each shape, and rows that start at an odd address.
TEST_P(VectorKernel, MatchesTheScalarSumBitForBit) {
    const BinomialDevianceSum kernel = GetParam().deviance_sum;
    std::mt19937_64 engine(42);
    std::vector<int> lengths;
    for (int rows = 0; rows <= 50; ++rows) lengths.push_back(rows);
    lengths.push_back(400);
    lengths.push_back(1000);
    for (int rows : lengths) {
        for (int shape = 0; shape < 4; ++shape) {
            for (int repeat = 0; repeat < 5; ++repeat) {
                const SumCase c = random_case(engine, rows + 1, shape);
                ASSERT_TRUE(same_bits(kernel(c.rows(0, rows), c.t, c.log_r), scalar_sum(c.rows(0, rows), c.t, c.log_r)))
                    << rows << " rows, shape " << shape;
                // The same count of rows one double further on in memory.
                ASSERT_TRUE(same_bits(kernel(c.rows(1, rows), c.t, c.log_r), scalar_sum(c.rows(1, rows), c.t, c.log_r)))
                    << rows << " rows, shape " << shape << ", offset";
            }
        }
    }
    // One row at a time: a sum hides most differences in the last bits of
    // its terms.
    std::uniform_real_distribution<double> whole(-750.0, 750.0), middle(-3.0, 3.0);
    for (int i = 0; i < 400000; ++i) {
        const double z = i % 2 == 0 ? middle(engine) : whole(engine);
        SumCase one;
        one.add(z, 7.0, static_cast<double>(i % 8), 1.5);
        ASSERT_TRUE(same_bits(kernel(one.rows(0, 1), 1.0, 0.0), scalar_sum(one.rows(0, 1), 1.0, 0.0))) << z;
    }
    // Parameters the likelihood does not send here still agree.
    SumCase odd;
    for (double ratio : {0.5, -0.25, 0.0, 2.0, -3.0, 1.0, 0.125}) odd.add(ratio, 3.0, 1.0, 0.5);
    for (int rows = 0; rows <= 7; ++rows) {
        for (double t : {0.0, 1.0, kInf, kNaN}) {
            for (double log_r : {0.0, -kInf, kInf, kNaN, 1e308}) {
                EXPECT_TRUE(same_bits(kernel(odd.rows(0, rows), t, log_r), scalar_sum(odd.rows(0, rows), t, log_r)))
                    << rows << " " << t << " " << log_r;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltForThisProcessor, VectorKernel, ::testing::ValuesIn(vector_kernels()),
                         [](const ::testing::TestParamInfo<LaneKernels>& kernel) {
                             return std::string(kernel.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorKernel);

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
        const double ulp =
            std::nextafter(std::fabs(static_cast<double>(exact)), INFINITY) - std::fabs(static_cast<double>(exact));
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
