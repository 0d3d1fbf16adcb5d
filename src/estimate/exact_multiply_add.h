// a b + c rounded once to the nearest double (ties to even), as IEEE 754's
// fusedMultiplyAdd: the scalar path's fused multiply-add.
//
// Where the compiler's target has the instruction (x86-64 with FMA, AArch64)
// it is used. Elsewhere, above all on the x86-64 baseline, the program does
// not rely on the C library's fma: some runtimes compute it in extended
// precision and round twice, which would break the scalar path's agreement
// with the vector kernels. exact_multiply_add computes it from the operands'
// integer significands instead:
//   a = ±A 2^p, b = ±B 2^q, c = ±C 2^s with integers A, B, C < 2^53, so the
//   product is exactly ±A B 2^(p+q), A B < 2^106. Both terms are aligned in
//   a 128-bit integer with their leading bit at bit 125; the bits of the
//   smaller one shifted out are kept as a sticky bit (they are shifted out
//   only when the exponents differ by more than 19, so the sum then keeps its
//   leading bits and the sticky bit lies far below the rounding position).
//   The exact sum is then rounded once, to 53 bits or to the subnormal grid.
// An infinite or NaN factor, or a zero one, needs no rounding of an exact
// product and takes the ordinary a * b + c; with finite factors an infinite
// or NaN addend is the result.
#pragma once

#include <cmath>

namespace raffle {

double exact_multiply_add(double a, double b, double c);

inline double multiply_add_rounded_once(double a, double b, double c) {
#if defined(__FMA__) || defined(__ARM_FEATURE_FMA)
    return std::fma(a, b, c);
#else
    return exact_multiply_add(a, b, c);
#endif
}

}  // namespace raffle
