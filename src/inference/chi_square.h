// The chi-square distribution's upper tail, from the regularized incomplete
// gamma function: for k degrees of freedom and a value x >= 0,
//     P(X >= x) = Q(k / 2, x / 2),   Q(a, z) = Gamma(a, z) / Gamma(a) = 1 - P(a, z).
// P and Q come from their two classical expansions, each used where it
// converges fast:
//  - for z < a + 1 the series
//        P(a, z) = z^a e^-z / Gamma(a + 1) * sum_{n >= 0} z^n / ((a + 1)(a + 2)...(a + n)),
//    whose terms fall at least as fast as z / (a + 1) < 1;
//  - otherwise the continued fraction
//        Q(a, z) = z^a e^-z / Gamma(a) * 1 / (z + 1 - a - 1(1 - a) / (z + 3 - a - 2(2 - a) / (z + 5 - a - ...))),
//    evaluated forwards by the modified Lentz method.
// The other of P and Q is one minus it; the tail is taken directly where it
// is small, so that it keeps its relative accuracy far out (down to the
// smallest doubles). ln Gamma of a half-integer comes from the program's
// log-factorials, and every logarithm and exponential is the program's own
// (estimate/deterministic_math.h), so the value is the same on every
// platform.
#pragma once

namespace raffle {

// Q(a, z) for a = k / 2 with k a whole number from 1 up, and z >= 0.
double regularized_gamma_upper(int twice_a, double z);

// P(X >= x) for X chi-square with k >= 1 degrees of freedom; 1 for x <= 0,
// NaN for a NaN x or k < 1.
double chi_square_upper_tail(double x, int degrees_of_freedom);

}  // namespace raffle
