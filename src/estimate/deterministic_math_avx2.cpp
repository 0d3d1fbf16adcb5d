// The AVX2 lane type of the deterministic functions, four doubles per lane,
// and the table of kernels made from it (estimate/lane_kernels_table.h): the
// deviance sum four rows at a time, lane j holding partial sum j.
//
// This file alone is compiled with -mavx2 (never with -mfma: no fused
// multiply-add anywhere). Everything in it but its table has internal linkage
// (and the table is asked for only where the processor runs AVX2), and it uses
// no inline function of another header, so no AVX2 code can stand in for a
// function the rest of the program calls on a processor without AVX2.
#include <immintrin.h>

// The row sums scheduled with the registers in view (estimate/deterministic_math_kernel.h).
#define RAFFLE_SCHEDULE_ROW_SUMS
#include "estimate/lane_kernels_table.h"

namespace raffle {

namespace {

using namespace deterministic_math_constants;

#define RAFFLE_LANE [[gnu::always_inline]] inline

struct Avx2 {
    __m256d v;
};

RAFFLE_LANE Avx2 operator+(Avx2 a, Avx2 b) { return {_mm256_add_pd(a.v, b.v)}; }
RAFFLE_LANE Avx2 operator-(Avx2 a, Avx2 b) { return {_mm256_sub_pd(a.v, b.v)}; }
RAFFLE_LANE Avx2 operator*(Avx2 a, Avx2 b) { return {_mm256_mul_pd(a.v, b.v)}; }
RAFFLE_LANE Avx2 operator/(Avx2 a, Avx2 b) { return {_mm256_div_pd(a.v, b.v)}; }
RAFFLE_LANE Avx2 operator-(Avx2 a) { return {_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))}; }
RAFFLE_LANE Avx2 operator+(double a, Avx2 b) { return Avx2{_mm256_set1_pd(a)} + b; }
RAFFLE_LANE Avx2 operator+(Avx2 a, double b) { return a + Avx2{_mm256_set1_pd(b)}; }
RAFFLE_LANE Avx2 operator-(double a, Avx2 b) { return Avx2{_mm256_set1_pd(a)} - b; }
RAFFLE_LANE Avx2 operator-(Avx2 a, double b) { return a - Avx2{_mm256_set1_pd(b)}; }
RAFFLE_LANE Avx2 operator*(double a, Avx2 b) { return Avx2{_mm256_set1_pd(a)} * b; }
RAFFLE_LANE Avx2 operator*(Avx2 a, double b) { return a * Avx2{_mm256_set1_pd(b)}; }

struct Avx2Lanes {
    using V = Avx2;
    using Mask = __m256d;
    struct Partials {
        __m256d sum = _mm256_setzero_pd();
    };
    static constexpr int WIDTH = 4;

    RAFFLE_LANE static __m256i present_lanes(int present) {
        return _mm256_cmpgt_epi64(_mm256_set1_epi64x(present), _mm256_setr_epi64x(0, 1, 2, 3));
    }
    RAFFLE_LANE static Avx2 broadcast(double x) { return {_mm256_set1_pd(x)}; }
    RAFFLE_LANE static Avx2 load(const double* p, int present) {
        if (present == WIDTH) return {_mm256_loadu_pd(p)};
        return {_mm256_maskload_pd(p, present_lanes(present))};
    }
    // MAXPD returns its first operand only where that is greater.
    RAFFLE_LANE static Avx2 max_first(Avx2 a, Avx2 b) { return {_mm256_max_pd(a.v, b.v)}; }
    RAFFLE_LANE static Mask greater_equal(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ); }
    RAFFLE_LANE static Avx2 select(Mask mask, Avx2 a, Avx2 b) { return {_mm256_blendv_pd(b.v, a.v, mask)}; }
    RAFFLE_LANE static Avx2 exponent_of(Avx2 x) {
        // The exponent field as the low bits of 2^52 + field, then less 2^52 and the bias.
        const __m256i field = _mm256_srli_epi64(_mm256_castpd_si256(x.v), 52);
        const __m256i biased = _mm256_or_si256(_mm256_and_si256(field, _mm256_set1_epi64x(0x7ff)),
                                               _mm256_set1_epi64x(0x4330000000000000LL));
        return Avx2{_mm256_castsi256_pd(biased)} - (0x1p52 + 1022.0);
    }
    RAFFLE_LANE static Avx2 mantissa_of(Avx2 x) {
        const __m256i bits = _mm256_and_si256(_mm256_castpd_si256(x.v),
                                              _mm256_set1_epi64x(static_cast<long long>(0x800fffffffffffffULL)));
        return {_mm256_castsi256_pd(_mm256_or_si256(bits, _mm256_set1_epi64x(0x3fe0000000000000LL)))};
    }
    RAFFLE_LANE static Avx2 negative_abs(Avx2 a) { return {_mm256_or_pd(a.v, _mm256_set1_pd(-0.0))}; }
    RAFFLE_LANE static Avx2 scale(Avx2 shifted) {
        const __m256i bias = _mm256_set1_epi64x(static_cast<long long>(EXPONENT_BIAS_PLUS_OFFSET));
        return {_mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(_mm256_castpd_si256(shifted.v), bias), 52))};
    }
    // Rows come four at a time from a multiple of four; lanes past the last
    // row add +0, which leaves their partial sums as they are.
    RAFFLE_LANE static void accumulate(Partials& partials, Avx2 terms, int, int present) {
        const __m256d kept =
            present == WIDTH ? terms.v : _mm256_and_pd(terms.v, _mm256_castsi256_pd(present_lanes(present)));
        partials.sum = _mm256_add_pd(partials.sum, kept);
    }
    RAFFLE_LANE static void store(double* p, Avx2 a) { _mm256_storeu_pd(p, a.v); }
    RAFFLE_LANE static Avx2 absolute(Avx2 a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
    // The search's comparisons: ordered predicates are false with a NaN,
    // unordered ones (the negations) true.
    RAFFLE_LANE static Mask equal(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ); }
    RAFFLE_LANE static Mask less_numbers(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ); }
    RAFFLE_LANE static Mask less_or_nan(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_NGE_UQ); }
    RAFFLE_LANE static Mask less_equal_or_nan(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_NGT_UQ); }
    RAFFLE_LANE static Mask greater_or_nan(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_NLE_UQ); }
    RAFFLE_LANE static Mask less_equal_numbers(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ); }
    RAFFLE_LANE static Mask greater_numbers(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ); }
    RAFFLE_LANE static Mask greater_equal_numbers(Avx2 a, Avx2 b) { return _mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ); }
    RAFFLE_LANE static Mask is_nan(Avx2 a) { return _mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q); }
    RAFFLE_LANE static Mask both(Mask m, Mask n) { return _mm256_and_pd(m, n); }
    RAFFLE_LANE static Mask either(Mask m, Mask n) { return _mm256_or_pd(m, n); }
    RAFFLE_LANE static Mask negated(Mask m) { return _mm256_xor_pd(m, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))); }
    RAFFLE_LANE static unsigned lanes(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    RAFFLE_LANE static Mask asking(unsigned bits) {
        const __m256i lane_bits = _mm256_setr_epi64x(1, 2, 4, 8);
        const __m256i set = _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(bits)), lane_bits);
        return _mm256_castsi256_pd(_mm256_cmpeq_epi64(set, lane_bits));
    }
    RAFFLE_LANE static double total(const Partials& partials) {
        double lanes[4];
        _mm256_storeu_pd(lanes, partials.sum);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
};

}  // namespace

LaneKernels avx2_lane_kernels() { return lane_table::make_lane_kernels<Avx2Lanes>("avx2"); }

}  // namespace raffle
