#include "estimate/deterministic_power.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace raffle {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where long double is no wider than double (aarch64 has quad precision,
// MinGW x87 extended; MSVC would not), the reference is the C library's own
// double result, so the bound allows its error too.
constexpr bool kExtendedReference = std::numeric_limits<long double>::digits > 53;

double ulp_error(double value, long double reference) {
    const double rounded = static_cast<double>(reference);
    const int exponent = std::fabs(rounded) < DBL_MIN ? -1022 : std::ilogb(rounded);
    const long double spacing = std::ldexp(1.0L, exponent - 52);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / spacing);
}

// The special values as IEC 60559 lists them for pow, signs of zeros and
// infinities included.
TEST(DeterministicPow, SpecialValuesAsTheStandardLists) {
    struct Case {
        double x, t, expected;
    };
    const Case cases[] = {
        {kNaN, 0.0, 1.0},    {kNaN, -0.0, 1.0},  {1.0, kNaN, 1.0},    {1.0, kInf, 1.0},    {-1.0, kInf, 1.0},
        {-1.0, -kInf, 1.0},  {0.0, -3.0, kInf},  {-0.0, -3.0, -kInf}, {-0.0, -2.0, kInf},  {-0.0, -0.5, kInf},
        {0.0, -kInf, kInf},  {-0.0, 3.0, -0.0},  {-0.0, 2.0, 0.0},    {-0.0, 0.5, 0.0},    {0.5, -kInf, kInf},
        {2.0, -kInf, 0.0},   {0.5, kInf, 0.0},   {-2.0, kInf, kInf},  {-kInf, -3.0, -0.0}, {-kInf, -2.0, 0.0},
        {-kInf, 3.0, -kInf}, {-kInf, 0.5, kInf}, {kInf, -0.5, 0.0},   {kInf, 2.0, kInf},   {-8.0, 3.0, -512.0},
        {-2.0, -1.0, -0.5},  {-3.0, 2.0, 9.0},
    };
    for (const Case& c : cases) {
        const double power = deterministic_pow(c.x, c.t);
        EXPECT_EQ(power, c.expected) << c.x << "^" << c.t;
        EXPECT_EQ(std::signbit(power), std::signbit(c.expected)) << c.x << "^" << c.t;
    }
    for (const double x : {-2.0, -0.5, kNaN}) EXPECT_TRUE(std::isnan(deterministic_pow(x, 0.25))) << x;
    EXPECT_TRUE(std::isnan(deterministic_pow(2.0, kNaN)));
}

// Powers that are doubles come out exactly, as from any correctly rounded
// pow: whole powers up to the last one below 2^53, their reciprocals rounded
// once, and exact square roots.
TEST(DeterministicPow, ExactWherePowersAreDoubles) {
    double power = 1.0;
    for (int k = 1; k <= 33; ++k) {  // 3^33 < 2^53 < 3^34
        power *= 3.0;
        EXPECT_EQ(deterministic_pow(3.0, k), power) << k;
        EXPECT_EQ(deterministic_pow(3.0, -k), 1.0 / power) << k;
    }
    EXPECT_EQ(deterministic_pow(0.75, 20.0), 3486784401.0 / 1099511627776.0);  // 3^20 / 2^40
    EXPECT_EQ(deterministic_pow(1024.0, 60.0), 0x1p600);
    EXPECT_EQ(deterministic_pow(0x1p-400, 2.0), 0x1p-800);
    EXPECT_EQ(deterministic_pow(6561.0, 0.5), 81.0);
    EXPECT_EQ(deterministic_pow(0.5625, 0.5), 0.75);
    EXPECT_EQ(deterministic_pow(static_cast<float>(0.1), 2.0),
              static_cast<double>(static_cast<float>(0.1)) * static_cast<float>(0.1));  // 48 bits
}

// Against long double powl and expl: a different algorithm in more precision.
TEST(DeterministicPow, CloseToTheExtendedReference) {
    std::mt19937_64 engine(8);
    std::uniform_real_distribution<double> log_base(-20.0, 20.0);
    std::uniform_real_distribution<double> exponent(-12.0, 12.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::exp(log_base(engine));
        const double t = exponent(engine);
        const long double reference = std::pow(static_cast<long double>(x), static_cast<long double>(t));
        if (!std::isnormal(static_cast<double>(reference))) continue;
        // t ln x rounds once: about |t ln x| ulps of relative error, plus the exponential's.
        const double bound = std::fabs(t * std::log(x)) + 3.0 + (kExtendedReference ? 0.0 : 1.0);
        ASSERT_LE(ulp_error(deterministic_pow(x, t), reference), bound) << x << "^" << t;
    }
    for (const double a : {1e-300, 0.1, 0.34657359027997264, 0.5, 1.0, 2.5, 10.0, 100.0, 700.0, 709.78}) {
        const double value = deterministic_exp(a);
        EXPECT_LE(ulp_error(value, std::exp(static_cast<long double>(a))), kExtendedReference ? 2.0 : 3.0) << a;
    }
    EXPECT_EQ(deterministic_exp(709.8), kInf);
    EXPECT_EQ(deterministic_exp(-kInf), 0.0);
    EXPECT_TRUE(std::isnan(deterministic_exp(kNaN)));
}

// The power and the exponential on a fixed grid, folded into one FNV-1a
// checksum of their bit patterns: what every platform, compiler and kernel
// must reproduce (this test runs with the plain kernels, on aarch64 and under
// Wine). The arguments are formed from integers and exact or correctly
// rounded operations alone. The value changes only when the functions are
// changed on purpose.
TEST(DeterministicPow, SameBitsEverywhere) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&hash](double value) {
        std::uint64_t bits = 0x7ff8000000000000ull;  // every NaN alike
        if (!std::isnan(value)) std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    };
    const double low = 1e-3, high = 1e4;
    std::uint64_t low_bits = 0, high_bits = 0;
    std::memcpy(&low_bits, &low, sizeof low_bits);
    std::memcpy(&high_bits, &high, sizeof high_bits);
    for (std::uint64_t i = 0; i < 400; ++i) {
        const std::uint64_t bits = low_bits + (high_bits - low_bits) / 399 * i;
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        for (int k = -40; k <= 40; ++k) {
            add(deterministic_pow(x, k / 8.0));
            add(deterministic_pow(x, k / 7.0));
        }
    }
    for (int i = -2000; i <= 45430; ++i) add(deterministic_exp(i / 64.0));
    EXPECT_EQ(hash, 0x7cc325d7db661c87ull) << std::hex << hash;
}

}  // namespace
}  // namespace raffle
