// x^t and e^a from the program's own logarithm and exponential, so that the
// classic simulation's success probabilities, and with them its thresholds,
// are the same bits on every platform rather than whatever the C library's
// pow gives in its last bit.
//
// deterministic_pow(x, t) returns what every sound pow returns wherever that
// is fixed: the special values of IEC 60559 pow (t = 0 gives 1 for any x;
// x = 1 gives 1; zeros, infinities, NaNs and negative x with a non-integer t
// as the standard lists them); the exact value whenever t is a whole number
// with |t| <= 64 and x^t is a double (with its partial products inside
// [2^-900, 2^900]), found by exact multiplication: x = m 2^e with m odd has
// x^t representable exactly when m^t < 2^53, and then every partial power
// m^k is too, so a product that is inexact (Dekker's product error nonzero)
// proves x^t is not a double; for a negative whole t the reciprocal of that,
// rounded once; and for t = 1/2 the square root, correctly rounded as IEEE
// 754 requires. t = 1 gives x itself, with no product at all.
// Everywhere else x^t = e^(t ln |x|), negative for a negative x and an odd t.
// This is a deliberate deviation from a correctly rounded pow: t ln x rounds
// once, so the relative error is about 1.5 |t ln x| + 3 ulps (measured
// against long double powl in bench/threshold_agreement.cpp and the tests);
// the simulation's thresholds it gives are pow's on every case measured there.
//
// deterministic_exp(a) is e^a for every a: a <= 0 directly; a > 0 by
// a = k ln 2 + s with |s| <= ln 2 / 2 (ln 2 in two parts, the first with
// trailing zeros so that k times it is exact), e^s from the non-positive
// exponential (1 / e^-s for s > 0, one more rounding), scaled by 2^k exactly.
// Within about two ulps.
#pragma once

namespace raffle {

double deterministic_exp(double a);

double deterministic_pow(double x, double t);

}  // namespace raffle
