// The AVX-512 lane type of the deterministic functions, eight doubles per
// lane, and the table of kernels made from it (estimate/lane_kernels_table.h):
// the deviance sum eight rows at a time. The sum keeps the order of the
// four-lane kernels: the terms of rows i .. i+3 are added to the four partial
// sums first, then those of rows i+4 .. i+7.
//
// This file alone is compiled with -mavx512f -mavx512dq; -ffp-contract=off
// keeps the compiler from fusing a product into a sum, although these
// processors could. Everything in it but its table has internal linkage (and
// the table is asked for only where the processor runs AVX-512), and it uses no
// inline function of another header, so no AVX-512 code can stand in for a
// function the rest of the program calls on a processor without AVX-512.
#include <immintrin.h>

#include "estimate/lane_kernels_table.h"

namespace raffle {

namespace {

using namespace deterministic_math_constants;

#define RAFFLE_LANE [[gnu::always_inline]] inline

struct Avx512 {
    __m512d v;
};

RAFFLE_LANE Avx512 operator+(Avx512 a, Avx512 b) { return {_mm512_add_pd(a.v, b.v)}; }
RAFFLE_LANE Avx512 operator-(Avx512 a, Avx512 b) { return {_mm512_sub_pd(a.v, b.v)}; }
RAFFLE_LANE Avx512 operator*(Avx512 a, Avx512 b) { return {_mm512_mul_pd(a.v, b.v)}; }
RAFFLE_LANE Avx512 operator/(Avx512 a, Avx512 b) { return {_mm512_div_pd(a.v, b.v)}; }
RAFFLE_LANE Avx512 operator-(Avx512 a) { return {_mm512_xor_pd(a.v, _mm512_set1_pd(-0.0))}; }
RAFFLE_LANE Avx512 operator+(double a, Avx512 b) { return Avx512{_mm512_set1_pd(a)} + b; }
RAFFLE_LANE Avx512 operator+(Avx512 a, double b) { return a + Avx512{_mm512_set1_pd(b)}; }
RAFFLE_LANE Avx512 operator-(double a, Avx512 b) { return Avx512{_mm512_set1_pd(a)} - b; }
RAFFLE_LANE Avx512 operator-(Avx512 a, double b) { return a - Avx512{_mm512_set1_pd(b)}; }
RAFFLE_LANE Avx512 operator*(double a, Avx512 b) { return Avx512{_mm512_set1_pd(a)} * b; }
RAFFLE_LANE Avx512 operator*(Avx512 a, double b) { return a * Avx512{_mm512_set1_pd(b)}; }

struct Avx512Lanes {
    using V = Avx512;
    using Mask = __mmask8;
    struct Partials {
        __m256d sum = _mm256_setzero_pd();
    };
    static constexpr int WIDTH = 8;

    RAFFLE_LANE static __mmask8 present_lanes(int present) { return static_cast<__mmask8>((1u << present) - 1u); }
    RAFFLE_LANE static Avx512 broadcast(double x) { return {_mm512_set1_pd(x)}; }
    RAFFLE_LANE static Avx512 load(const double* p, int present) {
        if (present == WIDTH) return {_mm512_loadu_pd(p)};
        return {_mm512_maskz_loadu_pd(present_lanes(present), p)};
    }
    // VMAXPD returns its first operand only where that is greater.
    RAFFLE_LANE static Avx512 max_first(Avx512 a, Avx512 b) { return {_mm512_max_pd(a.v, b.v)}; }
    RAFFLE_LANE static Mask greater_equal(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ); }
    RAFFLE_LANE static Avx512 select(Mask mask, Avx512 a, Avx512 b) { return {_mm512_mask_blend_pd(mask, b.v, a.v)}; }
    RAFFLE_LANE static Avx512 exponent_of(Avx512 x) {
        // The exponent field as the low bits of 2^52 + field, then less 2^52 and the bias.
        const __m512i field = _mm512_srli_epi64(_mm512_castpd_si512(x.v), 52);
        const __m512i biased =
            _mm512_or_si512(_mm512_and_si512(field, _mm512_set1_epi64(0x7ff)), _mm512_set1_epi64(0x4330000000000000LL));
        return Avx512{_mm512_castsi512_pd(biased)} - (0x1p52 + 1022.0);
    }
    RAFFLE_LANE static Avx512 mantissa_of(Avx512 x) {
        const __m512i bits = _mm512_and_si512(_mm512_castpd_si512(x.v),
                                              _mm512_set1_epi64(static_cast<long long>(0x800fffffffffffffULL)));
        return {_mm512_castsi512_pd(_mm512_or_si512(bits, _mm512_set1_epi64(0x3fe0000000000000LL)))};
    }
    RAFFLE_LANE static Avx512 negative_abs(Avx512 a) { return {_mm512_or_pd(a.v, _mm512_set1_pd(-0.0))}; }
    RAFFLE_LANE static Avx512 scale(Avx512 shifted) {
        const __m512i bias = _mm512_set1_epi64(static_cast<long long>(EXPONENT_BIAS_PLUS_OFFSET));
        return {_mm512_castsi512_pd(_mm512_slli_epi64(_mm512_add_epi64(_mm512_castpd_si512(shifted.v), bias), 52))};
    }
    // m 2^k in one rounding (vscalefpd), for a whole k.
    RAFFLE_LANE static Avx512 scale_exactly(Avx512 m, Avx512 k) { return {_mm512_scalef_pd(m.v, k.v)}; }
    // Lanes past the last row add +0, which leaves their partial sums as they are.
    RAFFLE_LANE static void accumulate(Partials& partials, Avx512 terms, int, int present) {
        const __m512d kept = present == WIDTH ? terms.v : _mm512_maskz_mov_pd(present_lanes(present), terms.v);
        partials.sum = _mm256_add_pd(partials.sum, _mm512_castpd512_pd256(kept));
        partials.sum = _mm256_add_pd(partials.sum, _mm512_extractf64x4_pd(kept, 1));
    }
    RAFFLE_LANE static void store(double* p, Avx512 a) { _mm512_storeu_pd(p, a.v); }
    RAFFLE_LANE static Avx512 absolute(Avx512 a) { return {_mm512_andnot_pd(_mm512_set1_pd(-0.0), a.v)}; }
    // The search's comparisons: ordered predicates are false with a NaN,
    // unordered ones (the negations) true.
    RAFFLE_LANE static Mask equal(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ); }
    RAFFLE_LANE static Mask less_numbers(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ); }
    RAFFLE_LANE static Mask less_or_nan(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_NGE_UQ); }
    RAFFLE_LANE static Mask less_equal_or_nan(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_NGT_UQ); }
    RAFFLE_LANE static Mask greater_or_nan(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_NLE_UQ); }
    RAFFLE_LANE static Mask less_equal_numbers(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ); }
    RAFFLE_LANE static Mask greater_numbers(Avx512 a, Avx512 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ); }
    RAFFLE_LANE static Mask greater_equal_numbers(Avx512 a, Avx512 b) {
        return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ);
    }
    RAFFLE_LANE static Mask is_nan(Avx512 a) { return _mm512_cmp_pd_mask(a.v, a.v, _CMP_UNORD_Q); }
    RAFFLE_LANE static Mask both(Mask m, Mask n) { return static_cast<Mask>(m & n); }
    RAFFLE_LANE static Mask either(Mask m, Mask n) { return static_cast<Mask>(m | n); }
    RAFFLE_LANE static Mask negated(Mask m) { return static_cast<Mask>(~m); }
    RAFFLE_LANE static unsigned lanes(Mask m) { return m; }
    RAFFLE_LANE static Mask asking(unsigned bits) { return static_cast<Mask>(bits); }
    RAFFLE_LANE static double total(const Partials& partials) {
        double lanes[4];
        _mm256_storeu_pd(lanes, partials.sum);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
};

}  // namespace

LaneKernels avx512_lane_kernels() { return lane_table::make_lane_kernels<Avx512Lanes>("avx512"); }

}  // namespace raffle
