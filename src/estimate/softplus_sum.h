// The binomial deviance sum at the heart of the likelihood,
//     D = sum over rows i of  k_i softplus(-z_i) + (n_i - k_i) softplus(z_i) - c_i,
//     z_i = t * log_ratio_i - log_r,
// with softplus(z) = ln(1 + e^z), computed so that every platform and every
// instruction set gives the same bits. Row i contributes minus its binomial
// log-probability without the coefficient, -(k ln p + (n - k) ln(1 - p)) with
// p = 1 / (1 + e^-z), less its smallest possible value c_i (its value at
// p = k / n); so each row's term is zero or more, and near a fit's optimum it
// is of the order of one rather than of the order of the row's trials. That
// keeps the sum small where the search compares values, and with it the
// rounding of the sum far below the fit's tolerance even for a thousand rows
// of a thousand trials.
//
// Both softplus values come from one exponential and one logarithm:
//     softplus(z) = max(z, 0) + l,  softplus(-z) = max(-z, 0) + l,
//     l = ln(1 + e^-|z|),
// and the row's term is formed as ((k max(-z, 0) + (n - k) max(z, 0)) + n l) - c.
//
// The C library's exp and log1p are accurate but their last bits differ
// between systems. Here softplus is built from the IEEE basic operations
// alone (+ - * /, comparisons, selection, and exact bit manipulation for
// scaling by powers of two and for rounding to an integer), in one fixed
// order, with no fused multiply-add. Such operations round the same way
// everywhere, so the plain path and the vector kernel, on any machine whose
// doubles are evaluated in double precision (FLT_EVAL_METHOD == 0), agree to
// the bit. This rests on the library's -ffp-contract=off: a compiler allowed
// to fuse a product into a sum (GCC's default where FMA is available) changes
// the last bits.
//
// softplus(z) = max(z, 0) + ln(1 + w), w = e^-|z| in (0, 1].
//
// The exponential, e^a for a <= 0: a = k ln 2 + r with the integer
// k = round(a / ln 2) and |r| <= ln 2 / 2 (plus a little rounding). ln 2 is
// split in a 42-bit head, whose product with any |k| < 2^11 is exact, and a
// tail, so that r is the difference of two nearby doubles (exact) less a
// small product; the rounding of that last step is kept as a correction c.
// Then e^(r + c) = 1 + r + r^2 (1/2! + r/3! + ... + r^11/13!) + c (1 + r),
// the Taylor series through r^13 (the first omitted term is below 2^-57),
// with 1 + r formed exactly as a head and tail, so w comes out as a pair
// w_hi + w_lo carrying some ten bits more than a double. Scaling by 2^k is
// done as two exact-or-once-rounded products, by 2^(k+600) and 2^-600, so
// results down to the smallest subnormal are reached. Arguments below -746
// are taken as -746, where e^a is below half the smallest subnormal and w
// rounds to 0 (e^a is 0 in doubles from about -745.13 on).
//
// The logarithm, ln(1 + w) for w in [0, 1]: with 1 + w = 2^e (1 + f),
// e = 0 and f = w when w < sqrt(2) - 1, and e = 1, f = (w - 1) / 2 otherwise,
// so that 1 + f lies within [1/sqrt(2), sqrt(2)]. With s = f / (2 + f),
//     ln(1 + f) = 2 atanh(s) = 2s + s R,  R = 2s^2/3 + 2s^4/5 + ... + 2s^20/21,
// and since 2s = f - s f = f - (f^2/2 - s f^2/2),
//     ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)).
// |s| <= 3 - 2 sqrt(2) < 0.1716, so the first omitted term of R is below
// 2^-60 of the result. The large part e ln 2 + f is formed exactly (ln 2 as a
// head and tail); the tail of w enters as w_lo / (1 + f), taken as
// w_lo (1 - s)^2 (a relative error s^2 on a term below one ulp). The
// logarithm is left as an unrounded sum of the large part and the rest, and
// max(z, 0) is added to the large part together with its rounding error
// (Knuth's two-sum), so that softplus is rounded once at the end. (That error
// is taken with max(z, 0) capped at 2^60, where it no longer matters, since
// an infinite z would turn it into NaN.)
//
// Accuracy: within one ulp of softplus over the whole double range; the
// largest error found in 3e7 random arguments was 0.91 ulp, and 98% of the
// results were correctly rounded (tests/estimate/softplus_sum_test.cpp
// measures it). Where the result is subnormal (z below about -708.4) the
// error is below one unit of the subnormal grid, as e^z is rounded to 53 bits
// before it is rounded to the grid. softplus(+inf) = +inf, softplus(-inf) = 0,
// softplus(NaN) is NaN (with an unspecified payload).
//
// The sum's order is fixed: row i's term is added to partial sum i mod 4 in
// increasing i, each partial sum starting from +0, and the result is
// (s0 + s1) + (s2 + s3). A four-lane kernel reproduces it exactly, its lanes
// past the last row adding +0, which leaves a partial sum unchanged (a sum
// that starts at +0 never becomes -0). Non-finite t, log_r or rows give what
// the same operations give in this order (NaN, +inf or -inf).
#pragma once

namespace raffle {

// The rows of a deviance sum, as parallel arrays of `count` entries.
struct DevianceRows {
    const double* log_ratio = nullptr;  // ln(x / y)
    const double* trials = nullptr;     // n
    const double* successes = nullptr;  // k
    const double* failures = nullptr;   // n - k
    const double* saturated = nullptr;  // c, the row's term at p = k / n
    int count = 0;
};

// The deviance sum D above at (t, log_r), in the order above; +0 when
// rows.count <= 0. Picks the fastest kernel the processor runs; every kernel
// gives the same bits.
double binomial_deviance_sum(const DevianceRows& rows, double t, double log_r);

// ln(1 + e^z), the softplus of the sum.
double deterministic_softplus(double z);

// e^a for a <= 0 (and NaN); NaN for positive a, which lie outside what the
// routine is made for.
double deterministic_exp_nonpositive(double a);

// ln(1 + w) for w in [0, 1] (and NaN); NaN outside [0, 1].
double deterministic_log1p(double w);

// ln x for x >= 0 (0 gives -infinity, +infinity itself, negative x and NaN
// give NaN): x = 2^e (1 + f) with f in [0, 1) taken apart exactly, and
// ln x = e ln 2 + ln(1 + f) from the logarithm above; within about one ulp.
double deterministic_log(double x);

}  // namespace raffle
