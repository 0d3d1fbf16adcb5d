// The software fused multiply-add against the processor's own instruction
// (x86-64 FMA3 or AArch64), bit for bit: random operands whose product and
// addend are of like size (cancellation, ties), far apart, near the
// subnormal range and near overflow, and the special operands.
#include "estimate/exact_multiply_add.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace raffle {
namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("fma")]] double hardware_multiply_add(double a, double b, double c) { return __builtin_fma(a, b, c); }
bool hardware_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}
#elif defined(__aarch64__)
double hardware_multiply_add(double a, double b, double c) { return __builtin_fma(a, b, c); }
bool hardware_available() { return true; }
#else
double hardware_multiply_add(double, double, double) { return 0.0; }
bool hardware_available() { return false; }
#endif

std::uint64_t bits_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The same double, or both NaN.
::testing::AssertionResult same_result(double a, double b, double c) {
    const double expected = hardware_multiply_add(a, b, c);
    const double actual = exact_multiply_add(a, b, c);
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (bits_of(expected) == bits_of(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "fma(" << a << ", " << b << ", " << c << "): " << actual
                                         << " instead of " << expected;
}

class ExactMultiplyAdd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hardware_available()) GTEST_SKIP() << "this processor has no fused multiply-add to compare with";
    }
};

TEST_F(ExactMultiplyAdd, MatchesTheInstructionOnRandomOperands) {
    std::mt19937_64 engine(7);
    // A double with a random significand, sign and binary exponent in [low, high].
    const auto draw = [&](int low, int high) {
        const double significand = 1.0 + static_cast<double>(engine() >> 12) * 0x1p-52;
        const int exponent = low + static_cast<int>(engine() % static_cast<std::uint64_t>(high - low + 1));
        const double value = std::ldexp(significand, exponent);
        return (engine() & 1) != 0 ? -value : value;
    };
    // Short significands make exact ties and exact cancellations common.
    const auto draw_short = [&](int low, int high) {
        const double significand = 1.0 + static_cast<double>(engine() >> 40) * 0x1p-24;
        const int exponent = low + static_cast<int>(engine() % static_cast<std::uint64_t>(high - low + 1));
        const double value = std::ldexp(significand, exponent);
        return (engine() & 1) != 0 ? -value : value;
    };
    for (int i = 0; i < 200000; ++i) {
        const double a = draw(-60, 60), b = draw(-60, 60);
        const int product_exponent = std::ilogb(a * b);
        ASSERT_TRUE(same_result(a, b, draw(product_exponent - 3, product_exponent + 3)));    // like size
        ASSERT_TRUE(same_result(a, b, draw(product_exponent - 120, product_exponent + 120)));  // far apart
        ASSERT_TRUE(same_result(a, b, -(a * b)));                                             // the product's error
        ASSERT_TRUE(same_result(a, b, -(a * b) + draw(product_exponent - 110, product_exponent - 50)));
        const double c = draw_short(-20, 20), d = draw_short(-20, 20);
        ASSERT_TRUE(same_result(c, d, draw_short(std::ilogb(c * d) - 60, std::ilogb(c * d) + 5)));
        // Near the subnormal range and near overflow.
        ASSERT_TRUE(same_result(draw(-560, -500), draw(-560, -500), draw(-1074, -1000)));
        ASSERT_TRUE(same_result(draw(-540, -530), draw(-540, -530), draw(-1080, -1060)));
        ASSERT_TRUE(same_result(draw(500, 520), draw(500, 520), draw(1000, 1023)));
    }
}

TEST_F(ExactMultiplyAdd, MatchesTheInstructionOnSpecialOperands) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double largest = std::numeric_limits<double>::max();
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 1.0 + 0x1p-52, 1.0 - 0x1p-53, largest, -largest,
                             smallest, -smallest, 0x1p-1022, 0x1p-1023, infinity, -infinity, nan, 0x1p-537,
                             0x1.8p-538, 0x1p511, 0x1.fffffffffffffp511};
    for (double a : values)
        for (double b : values)
            for (double c : values) ASSERT_TRUE(same_result(a, b, c));
}

}  // namespace
}  // namespace raffle
