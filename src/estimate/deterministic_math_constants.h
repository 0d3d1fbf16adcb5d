// The constants of the deterministic functions (doc/deterministic_math.md).
//
// Only constants live here: an inline function with
// external linkage included into a kernel compiled for a wider instruction
// set could be the copy the linker keeps for every caller, and so run on a
// processor that lacks it.
#pragma once

#include <cstdint>

namespace raffle::deterministic_math_constants {

// --- The exponential, e^a for a <= 0 ---

// Arguments below this are raised to it: e^-746 rounds to 0.
inline constexpr double EXP_LOWEST_ARGUMENT = -746.0;
inline constexpr double INVERSE_LN2 = 0x1.71547652b82fep+0;  // 1 / ln 2, rounded
// x + ROUNDING_SHIFT - ROUNDING_SHIFT rounds |x| < 2^51 to the nearest integer
// (ties to even), and the low bits of x + ROUNDING_SHIFT hold that integer.
inline constexpr double ROUNDING_SHIFT = 0x1.8p52;
// ln 2 = LN2_HEAD + LN2_TAIL to about 95 bits; LN2_HEAD has 42 significant
// bits, so its product with an integer below 2^11 in magnitude is exact.
inline constexpr double LN2_HEAD = 0x1.62e42fefa38p-1;
inline constexpr double LN2_TAIL = 0x1.ef35793c7673p-45;
// Taylor coefficients 1/n! for n = 2..13 of e^r = 1 + r + r^2 (1/2! + ...).
inline constexpr double EXP_COEFFICIENT[12] = {
    1.0 / 2.0,     1.0 / 6.0,      1.0 / 24.0,      1.0 / 120.0,      1.0 / 720.0,       1.0 / 5040.0,
    1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0, 1.0 / 6227020800.0,
};
// 2^k is scaled as 2^(k + SCALE_OFFSET) * 2^-SCALE_OFFSET so that both factors
// are normal for every k in [-1077, 0]. The first factor's bits are
// (bits(a / ln 2 + ROUNDING_SHIFT) + EXPONENT_BIAS_PLUS_OFFSET) << 52: the
// shifted sum holds k in its low bits, and the shift keeps only the 12 low
// bits of k + 1023 + SCALE_OFFSET, which lie in [0, 2047).
inline constexpr int SCALE_OFFSET = 600;
inline constexpr std::uint64_t EXPONENT_BIAS_PLUS_OFFSET = 1023 + SCALE_OFFSET;
inline constexpr double SCALE_DOWN = 0x1p-600;

// --- The deviance sum's own, shorter functions (doc/deterministic_math.md) ---

// e^r = 1 + r + r^2 Q(r) on |r| <= ln(2) / 2: Q's coefficients, lowest
// first, the minimax polynomial of degree 9 (relative error below 1e-17;
// doc/derive_coefficients.py).
inline constexpr double SUM_EXP_COEFFICIENT[10] = {
    0x1.0000000000009p-1,  0x1.5555555555558p-3,  0x1.55555555503f6p-5,  0x1.111111110f80fp-7,  0x1.6c16c185fd9dbp-10,
    0x1.a01a01b007478p-13, 0x1.a01993bf82ff5p-16, 0x1.71ddf6c0e827cp-19, 0x1.28b40591afb7bp-22, 0x1.af63137d73d34p-26,
};
// 2 atanh(s) = 2 s + s x A(x), x = s^2 <= (3 - 2 sqrt(2))^2: A's
// coefficients, the minimax polynomial of degree 6 (relative error below
// 2e-18; doc/derive_coefficients.py).
inline constexpr double SUM_ATANH_COEFFICIENT[7] = {
    0x1.5555555555592p-1, 0x1.999999997fee9p-2, 0x1.24924941e0c16p-2, 0x1.c71c52164d905p-3,
    0x1.74663c534478ap-3, 0x1.39a1fba2d642fp-3, 0x1.2f02e56db598fp-3,
};

// --- softplus ---

// max(z, 0) + ln(1 + w) is summed with its rounding error for max(z, 0) up to
// this cap; beyond it the error cannot reach the result's last bit.
inline constexpr double TWO_SUM_CAP = 0x1p60;

// --- The logarithm, ln(1 + w) for w in [0, 1] ---

// Where 1 + w is halved first: sqrt(2) - 1 (any value near it would do; it
// balances the two ranges of s).
inline constexpr double LOG_HALVING_THRESHOLD = 0x1.a827999fcef34p-2;
inline constexpr double LN2_HIGH = 0x1.62e42fefa39efp-1;    // ln 2 rounded
inline constexpr double LN2_LOW = 0x1.abc9e3b39803fp-56;    // ln 2 - LN2_HIGH, rounded
inline constexpr double HALF_SQRT2 = 0x1.6a09e667f3bcdp-1;  // sqrt(2) / 2, rounded
// Coefficients 2/(2n+1) for n = 1..10 of R = s^2 (2/3 + s^2 (2/5 + ...)).
inline constexpr double ATANH_COEFFICIENT[10] = {
    2.0 / 3.0, 2.0 / 5.0, 2.0 / 7.0, 2.0 / 9.0, 2.0 / 11.0, 2.0 / 13.0, 2.0 / 15.0, 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0,
};

}  // namespace raffle::deterministic_math_constants
