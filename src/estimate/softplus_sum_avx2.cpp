// The AVX2 kernel of the binomial deviance sum: four rows at a time, each
// lane performing exactly the operations of the plain path
// (estimate/softplus_sum_plain.cpp, mathematics in estimate/softplus_sum.h),
// so that both give the same bits. Lane j of the accumulator is partial sum
// j; the last, partial group of rows loads zeros past the end and its lanes
// there add +0, which leaves their partial sums unchanged.
//
// Correspondences with the plain path: "c ? x : y" is a blend of both
// computed sides; EXP_LOWEST_ARGUMENT > a ? EXP_LOWEST_ARGUMENT : a,
// z > 0 ? z : 0 and -z > 0 ? -z : 0 are _mm256_max_pd with the same operand
// order (it returns its first operand only where that is greater, and the
// second otherwise, as the plain comparison does); -|z| sets the sign bit and
// -z flips it; the scaling bits come from 64-bit integer lanes.
//
// This file alone is compiled with -mavx2 (and never with -mfma: no fused
// multiply-add anywhere). It includes no header with inline functions, and
// its helpers have internal linkage, so no AVX2 code can stand in for a
// function the rest of the program calls on a processor without AVX2.
#include <immintrin.h>

#include "estimate/softplus_sum.h"
#include "estimate/softplus_sum_internal.h"

namespace raffle {

namespace {

using namespace softplus_sum_detail;

// Every helper is inlined: called, they pass vectors through memory and keep
// the two groups of a step from overlapping.
#define RAFFLE_KERNEL_INLINE [[gnu::always_inline]] inline

RAFFLE_KERNEL_INLINE __m256d broadcast(double x) { return _mm256_set1_pd(x); }

// c0 + c1 x, with c0 and c1 the coefficients c[0] and c[1].
RAFFLE_KERNEL_INLINE __m256d linear(const double* c, __m256d x) {
    return _mm256_add_pd(broadcast(c[0]), _mm256_mul_pd(broadcast(c[1]), x));
}

// p + x q
RAFFLE_KERNEL_INLINE __m256d add_times(__m256d p, __m256d x, __m256d q) {
    return _mm256_add_pd(p, _mm256_mul_pd(x, q));
}

// The polynomials in Estrin's grouping, as in the plain path.
RAFFLE_KERNEL_INLINE __m256d exp_polynomial(__m256d x, __m256d x2) {
    const double* c = EXP_COEFFICIENT;
    const __m256d x4 = _mm256_mul_pd(x2, x2);
    const __m256d x8 = _mm256_mul_pd(x4, x4);
    const __m256d c0_3 = add_times(linear(c, x), x2, linear(c + 2, x));
    const __m256d c4_7 = add_times(linear(c + 4, x), x2, linear(c + 6, x));
    const __m256d c8_11 = add_times(linear(c + 8, x), x2, linear(c + 10, x));
    return add_times(add_times(c0_3, x4, c4_7), x8, c8_11);
}

RAFFLE_KERNEL_INLINE __m256d atanh_polynomial(__m256d x) {
    const double* c = ATANH_COEFFICIENT;
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256d x4 = _mm256_mul_pd(x2, x2);
    const __m256d x8 = _mm256_mul_pd(x4, x4);
    const __m256d c0_3 = add_times(linear(c, x), x2, linear(c + 2, x));
    const __m256d c4_7 = add_times(linear(c + 4, x), x2, linear(c + 6, x));
    return add_times(add_times(c0_3, x4, c4_7), x8, linear(c + 8, x));
}

// e^a for a <= 0 (or NaN) in each lane, as a head and its tail.
RAFFLE_KERNEL_INLINE __m256d exp_nonpositive(__m256d a, __m256d& tail_out) {
    a = _mm256_max_pd(broadcast(EXP_LOWEST_ARGUMENT), a);
    const __m256d shift = broadcast(ROUNDING_SHIFT);
    const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(a, broadcast(INVERSE_LN2)), shift);
    const __m256d k = _mm256_sub_pd(shifted, shift);
    const __m256d r_head = _mm256_sub_pd(a, _mm256_mul_pd(k, broadcast(LN2_HEAD)));
    const __m256d k_tail = _mm256_mul_pd(k, broadcast(LN2_TAIL));
    const __m256d r = _mm256_sub_pd(r_head, k_tail);
    const __m256d r_correction = _mm256_sub_pd(_mm256_sub_pd(r_head, r), k_tail);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d above_linear = _mm256_mul_pd(r2, exp_polynomial(r, r2));
    const __m256d one = broadcast(1.0);
    const __m256d one_plus_r = _mm256_add_pd(one, r);
    const __m256d one_plus_r_tail = _mm256_add_pd(_mm256_sub_pd(one, one_plus_r), r);
    const __m256d tail = _mm256_add_pd(
        one_plus_r_tail, _mm256_add_pd(above_linear, _mm256_mul_pd(r_correction, one_plus_r)));
    const __m256d mantissa = _mm256_add_pd(one_plus_r, tail);
    const __m256d mantissa_tail = _mm256_add_pd(_mm256_sub_pd(one_plus_r, mantissa), tail);
    const __m256i scale_bits = _mm256_slli_epi64(
        _mm256_add_epi64(_mm256_castpd_si256(shifted),
                         _mm256_set1_epi64x(static_cast<long long>(EXPONENT_BIAS_PLUS_OFFSET))),
        52);
    const __m256d scale_up = _mm256_castsi256_pd(scale_bits);
    const __m256d scale_down = broadcast(SCALE_DOWN);
    tail_out = _mm256_mul_pd(_mm256_mul_pd(mantissa_tail, scale_up), scale_down);
    return _mm256_mul_pd(_mm256_mul_pd(mantissa, scale_up), scale_down);
}

// ln(1 + w + w_tail) in each lane, for w in [0, 1], as an unrounded sum of
// the result and lo_out.
RAFFLE_KERNEL_INLINE __m256d log1p_of_pair(__m256d w, __m256d w_tail, __m256d& lo_out) {
    const __m256d halve = _mm256_cmp_pd(w, broadcast(LOG_HALVING_THRESHOLD), _CMP_GE_OQ);
    const __m256d one = broadcast(1.0);
    const __m256d half = broadcast(0.5);
    const __m256d w_minus_one = _mm256_sub_pd(w, one);
    const __m256d w_minus_one_error = _mm256_sub_pd(w, _mm256_add_pd(w_minus_one, one));
    const __m256d f = _mm256_blendv_pd(w, _mm256_mul_pd(half, w_minus_one), halve);
    const __m256d f_tail =
        _mm256_blendv_pd(w_tail, _mm256_mul_pd(half, _mm256_add_pd(w_minus_one_error, w_tail)), halve);
    const __m256d base_high = _mm256_and_pd(halve, broadcast(LN2_HIGH));
    const __m256d base_low = _mm256_and_pd(halve, broadcast(LN2_LOW));
    const __m256d s = _mm256_div_pd(f, _mm256_add_pd(broadcast(2.0), f));
    const __m256d s2 = _mm256_mul_pd(s, s);
    const __m256d series = _mm256_mul_pd(s2, atanh_polynomial(s2));
    const __m256d half_f_squared = _mm256_mul_pd(half, _mm256_mul_pd(f, f));
    const __m256d small_part =
        _mm256_sub_pd(half_f_squared, _mm256_mul_pd(s, _mm256_add_pd(half_f_squared, series)));
    const __m256d one_minus_s = _mm256_sub_pd(one, s);
    const __m256d tail = _mm256_mul_pd(f_tail, _mm256_mul_pd(one_minus_s, one_minus_s));
    const __m256d head = _mm256_add_pd(base_high, f);
    const __m256d head_error = _mm256_add_pd(_mm256_sub_pd(base_high, head), f);
    lo_out = _mm256_sub_pd(_mm256_add_pd(head_error, _mm256_add_pd(base_low, tail)), small_part);
    return head;
}

// The rows' deviance terms ((k max(-z, 0) + (n - k) max(z, 0)) + n l) - c for
// four rows, l = ln(1 + e^-|z|), as in the plain path.
struct FourRows {
    __m256d log_ratio, trials, successes, failures, saturated;
};

RAFFLE_KERNEL_INLINE FourRows load_rows(const DevianceRows& rows, int i) {
    return {_mm256_loadu_pd(rows.log_ratio + i), _mm256_loadu_pd(rows.trials + i),
            _mm256_loadu_pd(rows.successes + i), _mm256_loadu_pd(rows.failures + i),
            _mm256_loadu_pd(rows.saturated + i)};
}

// Lanes past the last row load zeros.
RAFFLE_KERNEL_INLINE FourRows load_rows(const DevianceRows& rows, int i, __m256i present) {
    return {_mm256_maskload_pd(rows.log_ratio + i, present), _mm256_maskload_pd(rows.trials + i, present),
            _mm256_maskload_pd(rows.successes + i, present), _mm256_maskload_pd(rows.failures + i, present),
            _mm256_maskload_pd(rows.saturated + i, present)};
}

RAFFLE_KERNEL_INLINE __m256d deviance_terms(const FourRows& rows, __m256d t, __m256d log_r) {
    const __m256d z = _mm256_sub_pd(_mm256_mul_pd(t, rows.log_ratio), log_r);
    const __m256d minus_zero = broadcast(-0.0);
    __m256d w_tail;
    const __m256d w = exp_nonpositive(_mm256_or_pd(z, minus_zero), w_tail);
    __m256d log_lo;
    const __m256d log_hi = log1p_of_pair(w, w_tail, log_lo);
    const __m256d log_sum = _mm256_add_pd(log_hi, log_lo);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d positive_part = _mm256_max_pd(z, zero);
    const __m256d negative_part = _mm256_max_pd(_mm256_xor_pd(z, minus_zero), zero);
    const __m256d counted = _mm256_add_pd(_mm256_mul_pd(rows.successes, negative_part),
                                          _mm256_mul_pd(rows.failures, positive_part));
    return _mm256_sub_pd(_mm256_add_pd(counted, _mm256_mul_pd(rows.trials, log_sum)), rows.saturated);
}

}  // namespace

double binomial_deviance_sum_avx2(const DevianceRows& rows, double t, double log_r) {
    const __m256d t_lanes = broadcast(t);
    const __m256d log_r_lanes = broadcast(log_r);
    __m256d partial = _mm256_setzero_pd();
    int i = 0;
    // Two groups per step give the processor two independent chains of work;
    // they are still added to the partial sums one group after the other.
    for (; i + 8 <= rows.count; i += 8) {
        const __m256d first = deviance_terms(load_rows(rows, i), t_lanes, log_r_lanes);
        const __m256d second = deviance_terms(load_rows(rows, i + 4), t_lanes, log_r_lanes);
        partial = _mm256_add_pd(_mm256_add_pd(partial, first), second);
    }
    for (; i + 4 <= rows.count; i += 4) {
        partial = _mm256_add_pd(partial, deviance_terms(load_rows(rows, i), t_lanes, log_r_lanes));
    }
    if (i < rows.count) {
        // Lanes past the last row add +0.
        const __m256i present =
            _mm256_cmpgt_epi64(_mm256_set1_epi64x(rows.count - i), _mm256_setr_epi64x(0, 1, 2, 3));
        const __m256d terms = deviance_terms(load_rows(rows, i, present), t_lanes, log_r_lanes);
        partial = _mm256_add_pd(partial, _mm256_and_pd(terms, _mm256_castsi256_pd(present)));
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, partial);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

}  // namespace raffle
