// The one body of the deterministic functions and the deviance sum, written
// over a lane type L (doc/deterministic_math.md): each instruction set's file
// defines its lane type and includes this body, so every path performs the
// same operations in the same order and gives the same bits.
//
// L provides:
//   V                 a vector of WIDTH doubles, with + - * / and unary -
//   Mask              the result of a comparison
//   Partials          four partial sums, +0 when value-initialised
//   broadcast(x)      x in every lane
//   load(p, present)  p[0 .. present-1], zeros in the lanes beyond
//   max_first(a, b)   a > b ? a : b in each lane (a NaN a gives b)
//   greater_equal(a, b), select(mask, a, b)
//   negative_abs(a)   -|a|, by the sign bit
//   exponent_of(x)    for a normal positive x, the exponent e of x = 2^e m,
//                     m in [0.5, 1), as a double
//   mantissa_of(x)    that m
//   scale(shifted)    2^(k + SCALE_OFFSET) from the low bits of
//                     shifted = a / ln 2 + ROUNDING_SHIFT, which hold k
//   accumulate(partials, terms, first_row, present)
//                     adds the term of row first_row + j, for j < present,
//                     to partial sum (first_row + j) mod 4, in increasing j
//   total(partials)   (s0 + s1) + (s2 + s3)
//
// Everything here has internal linkage: a file compiled for a wider
// instruction set keeps its own copy, which no other caller can reach.
#pragma once

#include "estimate/deterministic_math.h"
#include "estimate/deterministic_math_constants.h"

// The body's pieces are inlined into each kernel's loop: called, they would
// pass their vectors through memory.
#if defined(__GNUC__) || defined(__clang__)
#define RAFFLE_KERNEL_PIECE [[gnu::always_inline]] inline
#else
#define RAFFLE_KERNEL_PIECE inline
#endif

// The sums of two groups and of one fit, which form every row's term,
// scheduled by GCC before register allocation with the registers in view,
// where the including file defines RAFFLE_SCHEDULE_ROW_SUMS. With AVX2's 16
// vector registers the groups of rows spill, and the schedule spills less, so
// these sums run faster. The rest is left unscheduled: so built, the search's
// step and the shared-ratio sums ran slower in whole runs, and one group's
// sums slower too (doc/kernel_cycles.md gives the figures). Scheduling moves
// no operation past another it depends on, so the bits stay the same.
#if defined(RAFFLE_SCHEDULE_ROW_SUMS) && defined(__GNUC__) && !defined(__clang__)
#define RAFFLE_ROW_SUMS [[gnu::optimize("schedule-insns", "sched-pressure")]]
#else
#define RAFFLE_ROW_SUMS
#endif

namespace raffle {
namespace {

namespace deterministic_kernel {

using namespace deterministic_math_constants;

// The value hi + lo, |lo| at most about half an ulp of hi.
template <class L>
struct Pair {
    typename L::V hi;
    typename L::V lo;
};

// EXP_COEFFICIENT[0] + EXP_COEFFICIENT[1] x + ... + EXP_COEFFICIENT[11] x^11,
// grouped by Estrin's scheme.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V exp_polynomial(typename L::V x, typename L::V x2) {
    const double* c = EXP_COEFFICIENT;
    const typename L::V x4 = x2 * x2;
    const typename L::V x8 = x4 * x4;
    const typename L::V c0_3 = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x);
    const typename L::V c4_7 = (c[4] + c[5] * x) + x2 * (c[6] + c[7] * x);
    const typename L::V c8_11 = (c[8] + c[9] * x) + x2 * (c[10] + c[11] * x);
    return (c0_3 + x4 * c4_7) + x8 * c8_11;
}

// ATANH_COEFFICIENT[0] + ATANH_COEFFICIENT[1] x + ... + ATANH_COEFFICIENT[9] x^9.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V atanh_polynomial(typename L::V x) {
    const double* c = ATANH_COEFFICIENT;
    const typename L::V x2 = x * x;
    const typename L::V x4 = x2 * x2;
    const typename L::V x8 = x4 * x4;
    const typename L::V c0_3 = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x);
    const typename L::V c4_7 = (c[4] + c[5] * x) + x2 * (c[6] + c[7] * x);
    const typename L::V c8_9 = c[8] + c[9] * x;
    return (c0_3 + x4 * c4_7) + x8 * c8_9;
}

// e^a for a <= 0 (or NaN), as a head and tail.
template <class L>
RAFFLE_KERNEL_PIECE Pair<L> exp_nonpositive(typename L::V a) {
    using V = typename L::V;
    a = L::max_first(L::broadcast(EXP_LOWEST_ARGUMENT), a);
    // k = round(a / ln 2), and r = a - k ln 2 with the rounding of its last
    // step kept in r_correction.
    const V shifted = a * INVERSE_LN2 + ROUNDING_SHIFT;
    const V k = shifted - ROUNDING_SHIFT;
    const V r_head = a - k * LN2_HEAD;  // exact
    const V k_tail = k * LN2_TAIL;
    const V r = r_head - k_tail;
    const V r_correction = (r_head - r) - k_tail;
    // e^r - 1 - r = r^2 (1/2! + r/3! + ... + r^11/13!).
    const V r2 = r * r;
    const V above_linear = r2 * exp_polynomial<L>(r, r2);
    // 1 + r exactly as a head and tail, then the smaller terms into the tail.
    const V one_plus_r = 1.0 + r;
    const V one_plus_r_tail = (1.0 - one_plus_r) + r;
    const V tail = one_plus_r_tail + (above_linear + r_correction * one_plus_r);
    const V mantissa = one_plus_r + tail;
    const V mantissa_tail = (one_plus_r - mantissa) + tail;
    // Times 2^k, as 2^(k + 600) 2^-600.
    const V scale_up = L::scale(shifted);
    return {(mantissa * scale_up) * SCALE_DOWN, (mantissa_tail * scale_up) * SCALE_DOWN};
}

// ln(1 + w + w_tail) for w in [0, 1] and a tail of at most about an ulp of w,
// as an unrounded sum hi + lo.
template <class L>
RAFFLE_KERNEL_PIECE Pair<L> log1p_of_pair(typename L::V w, typename L::V w_tail) {
    using V = typename L::V;
    // 1 + w = 2^e (1 + f): e = 1 where w is at least sqrt(2) - 1.
    const typename L::Mask halve = L::greater_equal(w, L::broadcast(LOG_HALVING_THRESHOLD));
    const V w_minus_one = w - 1.0;
    const V w_minus_one_error = w - (w_minus_one + 1.0);  // exact, as |w| <= 1
    const V f = L::select(halve, 0.5 * w_minus_one, w);
    const V f_tail = L::select(halve, 0.5 * (w_minus_one_error + w_tail), w_tail);
    const V base_high = L::select(halve, L::broadcast(LN2_HIGH), L::broadcast(0.0));
    const V base_low = L::select(halve, L::broadcast(LN2_LOW), L::broadcast(0.0));
    // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), s = f / (2 + f).
    const V s = f / (2.0 + f);
    const V s2 = s * s;
    const V series = s2 * atanh_polynomial<L>(s2);
    const V half_f_squared = 0.5 * (f * f);
    const V small_part = half_f_squared - s * (half_f_squared + series);
    // The tail enters as f_tail / (1 + f) = f_tail (1 - s) / (1 + s), taken
    // as f_tail (1 - s)^2.
    const V one_minus_s = 1.0 - s;
    const V tail = f_tail * (one_minus_s * one_minus_s);
    // e ln 2 + f exactly as a head and tail (|f| < ln 2 where e = 1).
    const V head = base_high + f;
    const V head_error = (base_high - head) + f;
    return {head, (head_error + (base_low + tail)) - small_part};
}

// ln x for a normal positive x (subnormal x scaled up by 2^-exponent_offset
// first): x = 2^e m with m in [sqrt(2)/2, sqrt(2)), both taken apart exactly,
// so that f = m - 1 (exact) is small: ln x = e ln 2 + ln(1 + f), with
// ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), s = f / (2 + f).
template <class L>
RAFFLE_KERNEL_PIECE typename L::V log_of_normal(typename L::V x, double exponent_offset) {
    using V = typename L::V;
    const V exponent = L::exponent_of(x) + exponent_offset;
    const V mantissa = L::mantissa_of(x);  // in [0.5, 1)
    const typename L::Mask upper = L::greater_equal(mantissa, L::broadcast(HALF_SQRT2));
    const V m = L::select(upper, mantissa, mantissa * 2.0);
    const V e = L::select(upper, exponent, exponent - 1.0);
    const V f = m - 1.0;
    const V s = f / (2.0 + f);
    const V s2 = s * s;
    const V series = s2 * atanh_polynomial<L>(s2);
    const V half_f_squared = 0.5 * (f * f);
    const V small_part = half_f_squared - s * (half_f_squared + series);
    // e * LN2_HEAD is exact for |e| < 2^11; where e is not 0 it outweighs f,
    // so the head's rounding error is exact too.
    const V base = e * LN2_HEAD;
    const V head = base + f;
    const V head_error = (base - head) + f;
    return head + ((head_error + e * LN2_TAIL) - small_part);
}

// A lane type whose scale_exactly(m, k) gives m 2^k for a whole k, rounded
// once, as (m 2^(k + SCALE_OFFSET)) 2^-SCALE_OFFSET is: its first product is
// exact, so both are the correctly rounded m 2^k, subnormal or not.
template <class L>
concept ScalesExactly = requires(typename L::V a) {
    L::scale_exactly(a, a);
};

// m 2^k, rounded once, with shifted as in L::scale. The one instruction also
// spares the second product's subnormal results (|z| past about 708), which
// the processors measured form slowly: the kernels without it run at about
// half their speed there (doc/kernel_cycles.md).
template <class L>
RAFFLE_KERNEL_PIECE typename L::V times_power_of_two(typename L::V m, typename L::V k, typename L::V shifted) {
    if constexpr (ScalesExactly<L>) {
        return L::scale_exactly(m, k);
    } else {
        return (m * L::scale(shifted)) * SCALE_DOWN;
    }
}

// e^a for a <= 0 (or NaN) for the deviance sum: as exp_nonpositive, down to
// the smallest subnormal, but without the tail, with the minimax polynomial.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V sum_exp(typename L::V a) {
    using V = typename L::V;
    a = L::max_first(L::broadcast(EXP_LOWEST_ARGUMENT), a);
    const V shifted = a * INVERSE_LN2 + ROUNDING_SHIFT;
    const V k = shifted - ROUNDING_SHIFT;
    const V r = (a - k * LN2_HEAD) - k * LN2_TAIL;
    // Q(r) in Estrin's grouping.
    const double* c = SUM_EXP_COEFFICIENT;
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V c0_3 = (c[0] + c[1] * r) + r2 * (c[2] + c[3] * r);
    const V c4_7 = (c[4] + c[5] * r) + r2 * (c[6] + c[7] * r);
    const V c8_9 = c[8] + c[9] * r;
    const V q = (c0_3 + r4 * c4_7) + r8 * c8_9;
    return times_power_of_two<L>(1.0 + (r + r2 * q), k, shifted);
}

// Below this w, ln(1 + w) rounds to w itself: the formula's small part is
// about w^2/2, under 2^-61 w, far below half an ulp of w (at least 2^-54 w).
inline constexpr double LOG1P_IS_W_BELOW = 0x1p-60;

// ln(1 + w) for w in [0, 1] (or NaN) for the deviance sum: as
// log1p_of_pair without the tails, with the minimax polynomial.
//
// Where w < LOG1P_IS_W_BELOW (|z| past about 41.6) the result is w, which is
// the formula's value there to the last bit; the formula itself runs on
// LOG1P_IS_W_BELOW instead, so that its powers of s and its small part stay
// out of the subnormal range, where each operation costs many cycles (x^4
// enters it past |z| of about 88, f^2 past 354).
// tests/estimate/deviance_log_part_test.cpp holds the sum to the formula's
// bits without this shortcut.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V sum_log1p(typename L::V w_in) {
    using V = typename L::V;
    const typename L::Mask formula = L::greater_equal(w_in, L::broadcast(LOG1P_IS_W_BELOW));
    const V w = L::max_first(L::broadcast(LOG1P_IS_W_BELOW), w_in);
    const typename L::Mask halve = L::greater_equal(w, L::broadcast(LOG_HALVING_THRESHOLD));
    const V f = L::select(halve, 0.5 * (w - 1.0), w);
    const V base_high = L::select(halve, L::broadcast(LN2_HIGH), L::broadcast(0.0));
    const V base_low = L::select(halve, L::broadcast(LN2_LOW), L::broadcast(0.0));
    const V s = f / (2.0 + f);
    const V x = s * s;
    // A(x) in Estrin's grouping.
    const double* c = SUM_ATANH_COEFFICIENT;
    const V x2 = x * x;
    const V x4 = x2 * x2;
    const V c0_3 = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x);
    const V c4_6 = (c[4] + c[5] * x) + x2 * c[6];
    const V series = x * (c0_3 + x4 * c4_6);
    // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), R = x A(x), as in the logarithm.
    const V half_f_squared = 0.5 * (f * f);
    const V small_part = half_f_squared - s * (half_f_squared + series);
    return L::select(formula, (base_high + f) + (base_low - small_part), w_in);
}

// R vectors of L side by side, each operation applied to every one in turn:
// the body on Grouped<L, R> works on R independent groups of rows at once,
// so that the processor has R independent chains of operations to overlap
// where one row's chain (about 110 cycles of latency) leaves its units idle
// (doc/kernel_cycles.md). Each part's operations are those of L, so each
// row's term has the bits it has on L.
template <class L, int R>
struct Grouped {
    using Lane = typename L::V;
    struct V {
        Lane part[static_cast<std::size_t>(R)];

        template <class Operation>
        RAFFLE_KERNEL_PIECE static V each(Operation operation) {
            V result;
            for (int i = 0; i < R; ++i) result.part[i] = operation(i);
            return result;
        }
        RAFFLE_KERNEL_PIECE friend V operator+(const V& a, const V& b) {
            return each([&](int i) { return a.part[i] + b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator-(const V& a, const V& b) {
            return each([&](int i) { return a.part[i] - b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator*(const V& a, const V& b) {
            return each([&](int i) { return a.part[i] * b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator/(const V& a, const V& b) {
            return each([&](int i) { return a.part[i] / b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator-(const V& a) {
            return each([&](int i) { return -a.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator+(double a, const V& b) {
            return each([&](int i) { return a + b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator+(const V& a, double b) {
            return each([&](int i) { return a.part[i] + b; });
        }
        RAFFLE_KERNEL_PIECE friend V operator-(double a, const V& b) {
            return each([&](int i) { return a - b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator-(const V& a, double b) {
            return each([&](int i) { return a.part[i] - b; });
        }
        RAFFLE_KERNEL_PIECE friend V operator*(double a, const V& b) {
            return each([&](int i) { return a * b.part[i]; });
        }
        RAFFLE_KERNEL_PIECE friend V operator*(const V& a, double b) {
            return each([&](int i) { return a.part[i] * b; });
        }
    };
    struct Mask {
        typename L::Mask part[static_cast<std::size_t>(R)];
    };
    RAFFLE_KERNEL_PIECE static V broadcast(double x) {
        return V::each([&](int) { return L::broadcast(x); });
    }
    RAFFLE_KERNEL_PIECE static V max_first(const V& a, const V& b) {
        return V::each([&](int i) { return L::max_first(a.part[i], b.part[i]); });
    }
    RAFFLE_KERNEL_PIECE static Mask greater_equal(const V& a, const V& b) {
        Mask mask;
        for (int i = 0; i < R; ++i) mask.part[i] = L::greater_equal(a.part[i], b.part[i]);
        return mask;
    }
    RAFFLE_KERNEL_PIECE static V select(const Mask& mask, const V& a, const V& b) {
        return V::each([&](int i) { return L::select(mask.part[i], a.part[i], b.part[i]); });
    }
    RAFFLE_KERNEL_PIECE static V negative_abs(const V& a) {
        return V::each([&](int i) { return L::negative_abs(a.part[i]); });
    }
    RAFFLE_KERNEL_PIECE static V scale(const V& shifted) {
        return V::each([&](int i) { return L::scale(shifted.part[i]); });
    }
    RAFFLE_KERNEL_PIECE static V scale_exactly(const V& m, const V& k) requires ScalesExactly<L> {
        return V::each([&](int i) { return L::scale_exactly(m.part[i], k.part[i]); });
    }
};

// The parts of a row's term that depend on z alone: ln(1 + e^-|z|),
// max(z, 0) and max(-z, 0).
template <class L>
struct ZParts {
    typename L::V log_sum, positive, negative;
};

template <class L>
RAFFLE_KERNEL_PIECE ZParts<L> z_parts(typename L::V z) {
    const typename L::V zero = L::broadcast(0.0);
    return {sum_log1p<L>(sum_exp<L>(L::negative_abs(z))), L::max_first(z, zero), L::max_first(-z, zero)};
}

// k softplus(-z) + (n - k) softplus(z) - c from the parts.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V term_from_parts(const ZParts<L>& parts, typename L::V trials, typename L::V successes,
                                                  typename L::V failures, typename L::V saturated) {
    return ((successes * parts.negative + failures * parts.positive) + trials * parts.log_sum) - saturated;
}

// k softplus(-z) + (n - k) softplus(z) - c, row by row.
template <class L>
RAFFLE_KERNEL_PIECE typename L::V deviance_terms(typename L::V z, typename L::V trials, typename L::V successes,
                                                 typename L::V failures, typename L::V saturated) {
    return term_from_parts<L>(z_parts<L>(z), trials, successes, failures, saturated);
}

// The terms of R vectors of rows, first .. first + R L::WIDTH - 1, at once.
template <class L, int R>
RAFFLE_KERNEL_PIECE typename Grouped<L, R>::V grouped_terms(const DevianceRows& rows, typename L::V t,
                                                            typename L::V log_r, int first) {
    typename Grouped<L, R>::V z, trials, successes, failures, saturated;
    for (int g = 0; g < R; ++g) {
        const int at = first + g * L::WIDTH;
        z.part[g] = t * L::load(rows.log_ratio + at, L::WIDTH) - log_r;
        trials.part[g] = L::load(rows.trials + at, L::WIDTH);
        successes.part[g] = L::load(rows.successes + at, L::WIDTH);
        failures.part[g] = L::load(rows.failures + at, L::WIDTH);
        saturated.part[g] = L::load(rows.saturated + at, L::WIDTH);
    }
    return deviance_terms<Grouped<L, R>>(z, trials, successes, failures, saturated);
}

// Adds the terms of the R vectors of rows from `first` on to the partial
// sums, in row order, while R more vectors remain; returns the next row.
// Kept out of line: inlined, it crowds the registers of the loop of single
// vectors that short sums run on.
template <class L, int R>
[[gnu::noinline]] RAFFLE_ROW_SUMS int add_groups(const DevianceRows& rows, typename L::V t, typename L::V log_r,
                                                 typename L::Partials& partials, int first) {
    for (; first + R * L::WIDTH <= rows.count; first += R * L::WIDTH) {
        const typename Grouped<L, R>::V terms = grouped_terms<L, R>(rows, t, log_r, first);
        for (int g = 0; g < R; ++g) L::accumulate(partials, terms.part[g], first + g * L::WIDTH, L::WIDTH);
    }
    return first;
}

// Eight, then four, then two vectors of rows at a time, so that the
// processor has independent chains to overlap; the terms are added in row
// order all the same.
template <class L>
RAFFLE_ROW_SUMS double deviance_sum(const DevianceRows& rows, double t, double log_r) {
    using V = typename L::V;
    const V t_lanes = L::broadcast(t);
    const V log_r_lanes = L::broadcast(log_r);
    typename L::Partials partials{};
    int first = 0;
    if (rows.count >= 8 * L::WIDTH) first = add_groups<L, 8>(rows, t_lanes, log_r_lanes, partials, first);
    if (rows.count - first >= 4 * L::WIDTH) first = add_groups<L, 4>(rows, t_lanes, log_r_lanes, partials, first);
    if (rows.count - first >= 2 * L::WIDTH) first = add_groups<L, 2>(rows, t_lanes, log_r_lanes, partials, first);
    for (; first < rows.count; first += L::WIDTH) {
        const int present = rows.count - first < L::WIDTH ? rows.count - first : L::WIDTH;
        const V z = t_lanes * L::load(rows.log_ratio + first, present) - log_r_lanes;
        const V terms =
            deviance_terms<L>(z, L::load(rows.trials + first, present), L::load(rows.successes + first, present),
                              L::load(rows.failures + first, present), L::load(rows.saturated + first, present));
        L::accumulate(partials, terms, first, present);
    }
    return L::total(partials);
}

// Rows i .. i + R - 1 of fits side by side, into parts offset .. offset + R - 1
// of a group of vectors.
template <class L, int R, class G>
RAFFLE_KERNEL_PIECE void load_side_by_side_rows(const SideBySideRows& rows, typename L::V t, typename L::V log_r, int i,
                                                int offset, G& z, G& trials, G& successes, G& failures, G& saturated) {
    for (int g = 0; g < R; ++g) {
        const int row = i + g;
        const std::size_t lanes = static_cast<std::size_t>(row) * static_cast<std::size_t>(L::WIDTH);
        z.part[offset + g] = t * L::broadcast(rows.log_ratio[row]) - log_r;
        trials.part[offset + g] = L::broadcast(rows.trials[row]);
        successes.part[offset + g] = L::load(rows.successes + lanes, L::WIDTH);
        failures.part[offset + g] = L::load(rows.failures + lanes, L::WIDTH);
        saturated.part[offset + g] = L::load(rows.saturated + lanes, L::WIDTH);
    }
}

// The terms of rows i .. i + R - 1 of fits side by side, at once.
template <class L, int R>
RAFFLE_KERNEL_PIECE typename Grouped<L, R>::V side_by_side_terms(const SideBySideRows& rows, typename L::V t,
                                                                 typename L::V log_r, int i) {
    typename Grouped<L, R>::V z, trials, successes, failures, saturated;
    load_side_by_side_rows<L, R>(rows, t, log_r, i, 0, z, trials, successes, failures, saturated);
    return deviance_terms<Grouped<L, R>>(z, trials, successes, failures, saturated);
}

// The same rows of two groups of fits, at once: parts 0 .. R - 1 are group
// a's, R .. 2R - 1 group b's.
template <class L, int R>
RAFFLE_KERNEL_PIECE typename Grouped<L, 2 * R>::V paired_terms(const SideBySideRows& a, typename L::V t_a,
                                                               typename L::V log_r_a, const SideBySideRows& b,
                                                               typename L::V t_b, typename L::V log_r_b, int i) {
    typename Grouped<L, 2 * R>::V z, trials, successes, failures, saturated;
    load_side_by_side_rows<L, R>(a, t_a, log_r_a, i, 0, z, trials, successes, failures, saturated);
    load_side_by_side_rows<L, R>(b, t_b, log_r_b, i, R, z, trials, successes, failures, saturated);
    return deviance_terms<Grouped<L, 2 * R>>(z, trials, successes, failures, saturated);
}

// The z parts of distinct ratios d .. d + R - 1 of each of `groups` groups of
// fits at once, group g's into its own parts: part p of ratio d at
// parts + (3 d + p) L::WIDTH.
template <class L, int R, int Groups>
RAFFLE_KERNEL_PIECE void form_ratio_parts(const SharedRatios& ratios,
                                          const typename L::V (&t)[static_cast<std::size_t>(Groups)],
                                          const typename L::V (&log_r)[static_cast<std::size_t>(Groups)],
                                          double* const (&parts)[static_cast<std::size_t>(Groups)], int d) {
    typename Grouped<L, R * Groups>::V z;
    for (int g = 0; g < Groups; ++g)
        for (int i = 0; i < R; ++i) z.part[g * R + i] = t[g] * L::broadcast(ratios.log_ratio[d + i]) - log_r[g];
    const ZParts<Grouped<L, R* Groups>> formed = z_parts<Grouped<L, R * Groups>>(z);
    for (int g = 0; g < Groups; ++g)
        for (int i = 0; i < R; ++i) {
            double* at = parts[g] + static_cast<std::size_t>(3 * (d + i)) * static_cast<std::size_t>(L::WIDTH);
            L::store(at, formed.log_sum.part[g * R + i]);
            L::store(at + L::WIDTH, formed.positive.part[g * R + i]);
            L::store(at + 2 * L::WIDTH, formed.negative.part[g * R + i]);
        }
}

// The z parts of every distinct ratio, four at a time, then two and one.
template <class L, int Groups>
RAFFLE_KERNEL_PIECE void form_all_ratio_parts(const SharedRatios& ratios,
                                              const typename L::V (&t)[static_cast<std::size_t>(Groups)],
                                              const typename L::V (&log_r)[static_cast<std::size_t>(Groups)],
                                              double* const (&parts)[static_cast<std::size_t>(Groups)]) {
    int d = 0;
    for (; d + 4 <= ratios.count; d += 4) form_ratio_parts<L, 4, Groups>(ratios, t, log_r, parts, d);
    if (d + 2 <= ratios.count) {
        form_ratio_parts<L, 2, Groups>(ratios, t, log_r, parts, d);
        d += 2;
    }
    if (d < ratios.count) form_ratio_parts<L, 1, Groups>(ratios, t, log_r, parts, d);
}

// The sums from the z parts formed for each distinct ratio: row i's term from
// its ratio's parts, added to partial sum i mod 4 in row order.
template <class L>
typename L::V sums_from_ratio_parts(const SideBySideRows& rows, const double* parts) {
    using V = typename L::V;
    const int* ratio_of_row = rows.shared->ratio_of_row;
    const auto term = [&](int i) {
        const double* at = parts + static_cast<std::size_t>(3 * ratio_of_row[i]) * static_cast<std::size_t>(L::WIDTH);
        const ZParts<L> row_parts{L::load(at, L::WIDTH), L::load(at + L::WIDTH, L::WIDTH),
                                  L::load(at + 2 * L::WIDTH, L::WIDTH)};
        const std::size_t lanes = static_cast<std::size_t>(i) * static_cast<std::size_t>(L::WIDTH);
        return term_from_parts<L>(row_parts, L::broadcast(rows.trials[i]), L::load(rows.successes + lanes, L::WIDTH),
                                  L::load(rows.failures + lanes, L::WIDTH), L::load(rows.saturated + lanes, L::WIDTH));
    };
    // Four rows a pass, so that the partial sums stay in registers (indexed
    // by i mod 4 in one loop, they lived on the stack).
    V partial[4] = {L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0)};
    int i = 0;
    for (; i + 4 <= rows.count; i += 4)
        for (int g = 0; g < 4; ++g) partial[g] = partial[g] + term(i + g);
    for (int g = 0; i + g < rows.count; ++g) partial[g] = partial[g] + term(i + g);
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

// The sums of one group, or of two groups at once, through their shared
// ratios. Kept out of line, so that the sums that form every row's term keep
// their registers (inlined, it cost the five-row sums 9% more instructions).
template <class L, int Groups>
[[gnu::noinline]] void sums_through_shared_ratios(const SideBySideRows* const (&rows)[static_cast<std::size_t>(Groups)],
                                                  const typename L::V (&t)[static_cast<std::size_t>(Groups)],
                                                  const typename L::V (&log_r)[static_cast<std::size_t>(Groups)],
                                                  typename L::V (&sums)[static_cast<std::size_t>(Groups)]) {
    double* parts[static_cast<std::size_t>(Groups)];
    for (int g = 0; g < Groups; ++g) parts[g] = rows[g]->shared->parts;
    form_all_ratio_parts<L, Groups>(*rows[0]->shared, t, log_r, parts);
    for (int g = 0; g < Groups; ++g) sums[g] = sums_from_ratio_parts<L>(*rows[g], parts[g]);
}

// The deviance sums of L::WIDTH fits side by side over the same rows: lane j
// is fit j, with its own t, ln r and counts. Row i's term of each lane goes to
// that lane's partial sum i mod 4, so each lane's sum has the bits of the
// one-fit sum above. Four rows' terms are formed at a time, then two and one;
// all are added in row order. (Eight at a time gave the processor no more to
// overlap, only more registers to spill, and ran slower: doc/kernel_cycles.md.)
template <class L>
typename L::V deviance_sums_side_by_side(const SideBySideRows& rows, typename L::V t, typename L::V log_r) {
    using V = typename L::V;
    if (rows.shared != nullptr) {
        const SideBySideRows* const groups[1] = {&rows};
        const V ts[1] = {t};
        const V log_rs[1] = {log_r};
        V sums[1];
        sums_through_shared_ratios<L, 1>(groups, ts, log_rs, sums);
        return sums[0];
    }
    V partial[4] = {L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0)};
    int i = 0;
    for (; i + 4 <= rows.count; i += 4) {
        const typename Grouped<L, 4>::V terms = side_by_side_terms<L, 4>(rows, t, log_r, i);
        for (int g = 0; g < 4; ++g) partial[g] = partial[g] + terms.part[g];
    }
    // One to three rows are left: as two and then one, not as a group of four
    // filled out, since a small data set pays for the padding on every
    // evaluation. Rows i and i + 1 are 0 and 1 mod 4 here.
    if (i + 2 <= rows.count) {
        const typename Grouped<L, 2>::V terms = side_by_side_terms<L, 2>(rows, t, log_r, i);
        partial[0] = partial[0] + terms.part[0];
        partial[1] = partial[1] + terms.part[1];
        i += 2;
    }
    if (i < rows.count) {
        const typename Grouped<L, 1>::V terms = side_by_side_terms<L, 1>(rows, t, log_r, i);
        partial[i % 4] = partial[i % 4] + terms.part[0];
    }
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

// The sums of two groups of fits over the same rows (a.count == b.count),
// each with the bits deviance_sums_side_by_side gives it: on few rows one
// group's chains leave the processor idle for most of a row's latency, and
// the other group's fill it. Four rows of each group are formed at a time,
// then two and one.
template <class L>
[[gnu::noinline]] RAFFLE_ROW_SUMS void paired_sums(const SideBySideRows& a, typename L::V t_a, typename L::V log_r_a,
                                                   const SideBySideRows& b, typename L::V t_b, typename L::V log_r_b,
                                                   typename L::V& sums_a, typename L::V& sums_b) {
    using V = typename L::V;
    V partial_a[4] = {L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0)};
    V partial_b[4] = {L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0)};
    int i = 0;
    for (; i + 4 <= a.count; i += 4) {
        const typename Grouped<L, 8>::V terms = paired_terms<L, 4>(a, t_a, log_r_a, b, t_b, log_r_b, i);
        for (int g = 0; g < 4; ++g) {
            partial_a[g] = partial_a[g] + terms.part[g];
            partial_b[g] = partial_b[g] + terms.part[4 + g];
        }
    }
    if (i + 2 <= a.count) {
        const typename Grouped<L, 4>::V terms = paired_terms<L, 2>(a, t_a, log_r_a, b, t_b, log_r_b, i);
        for (int g = 0; g < 2; ++g) {
            partial_a[g] = partial_a[g] + terms.part[g];
            partial_b[g] = partial_b[g] + terms.part[2 + g];
        }
        i += 2;
    }
    if (i < a.count) {
        const typename Grouped<L, 2>::V terms = paired_terms<L, 1>(a, t_a, log_r_a, b, t_b, log_r_b, i);
        partial_a[i % 4] = partial_a[i % 4] + terms.part[0];
        partial_b[i % 4] = partial_b[i % 4] + terms.part[1];
    }
    sums_a = (partial_a[0] + partial_a[1]) + (partial_a[2] + partial_a[3]);
    sums_b = (partial_b[0] + partial_b[1]) + (partial_b[2] + partial_b[3]);
}

// The same sums where one or three rows follow the last four (Left): their
// terms are formed first, so that their chains run beside the fours' instead
// of after them, and added last, in row order. Formed last, a single row's
// chain has nothing beside it to hide its latency, and the call waits for it
// (doc/kernel_cycles.md). Even counts keep the body above: in one body with
// the left rows' terms held across it, the loop over many rows spilled
// differently and ran slower.
template <class L, int Left>
[[gnu::noinline]] RAFFLE_ROW_SUMS void paired_sums_left_first(const SideBySideRows& a, typename L::V t_a,
                                                              typename L::V log_r_a, const SideBySideRows& b,
                                                              typename L::V t_b, typename L::V log_r_b,
                                                              typename L::V& sums_a, typename L::V& sums_b) {
    using V = typename L::V;
    const int fours_end = a.count - Left;
    typename Grouped<L, 4>::V two_terms;
    typename Grouped<L, 2>::V one_terms;
    if constexpr (Left >= 2) two_terms = paired_terms<L, 2>(a, t_a, log_r_a, b, t_b, log_r_b, fours_end);
    if constexpr (Left % 2 == 1) one_terms = paired_terms<L, 1>(a, t_a, log_r_a, b, t_b, log_r_b, a.count - 1);
    V partial_a[4] = {L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0)};
    V partial_b[4] = {L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0), L::broadcast(0.0)};
    for (int i = 0; i < fours_end; i += 4) {
        const typename Grouped<L, 8>::V terms = paired_terms<L, 4>(a, t_a, log_r_a, b, t_b, log_r_b, i);
        for (int g = 0; g < 4; ++g) {
            partial_a[g] = partial_a[g] + terms.part[g];
            partial_b[g] = partial_b[g] + terms.part[4 + g];
        }
    }
    if constexpr (Left >= 2)
        for (int g = 0; g < 2; ++g) {
            partial_a[g] = partial_a[g] + two_terms.part[g];
            partial_b[g] = partial_b[g] + two_terms.part[2 + g];
        }
    if constexpr (Left % 2 == 1) {
        partial_a[Left - 1] = partial_a[Left - 1] + one_terms.part[0];
        partial_b[Left - 1] = partial_b[Left - 1] + one_terms.part[1];
    }
    sums_a = (partial_a[0] + partial_a[1]) + (partial_a[2] + partial_a[3]);
    sums_b = (partial_b[0] + partial_b[1]) + (partial_b[2] + partial_b[3]);
}

// The two groups' sums, through their shared ratios where they have them.
template <class L>
void deviance_sums_paired(const SideBySideRows& a, typename L::V t_a, typename L::V log_r_a, const SideBySideRows& b,
                          typename L::V t_b, typename L::V log_r_b, typename L::V& sums_a, typename L::V& sums_b) {
    using V = typename L::V;
    if (a.shared != nullptr && b.shared != nullptr) {
        const SideBySideRows* const groups[2] = {&a, &b};
        const V ts[2] = {t_a, t_b};
        const V log_rs[2] = {log_r_a, log_r_b};
        V sums[2];
        sums_through_shared_ratios<L, 2>(groups, ts, log_rs, sums);
        sums_a = sums[0];
        sums_b = sums[1];
        return;
    }
    switch (a.count % 4) {
        case 1: return paired_sums_left_first<L, 1>(a, t_a, log_r_a, b, t_b, log_r_b, sums_a, sums_b);
        case 3: return paired_sums_left_first<L, 3>(a, t_a, log_r_a, b, t_b, log_r_b, sums_a, sums_b);
        default: return paired_sums<L>(a, t_a, log_r_a, b, t_b, log_r_b, sums_a, sums_b);
    }
}

}  // namespace deterministic_kernel

}  // namespace
}  // namespace raffle
