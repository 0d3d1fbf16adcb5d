// The program's own exponential, logarithms and softplus, and the binomial
// deviance sum at the heart of the likelihood, built from IEEE basic
// operations in one fixed order, so that every platform, compiler and
// instruction set gives the same bits. The mathematics, the error bounds and
// the layout of the kernels are in doc/deterministic_math.md.
//
// The deviance sum, with z_i = t * log_ratio_i - log_r,
//     D = sum over rows i of  k_i softplus(-z_i) + (n_i - k_i) softplus(z_i) - c_i,
// each row's term formed as ((k max(-z, 0) + (n - k) max(z, 0)) + n l) - c,
// l = ln(1 + e^-|z|). Its order is fixed: row i's term is added to partial
// sum i mod 4 in increasing i, each partial sum starting from +0, and the
// result is (s0 + s1) + (s2 + s3).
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

// The rows of several fits side by side: the rows' log ratios and totals
// once, and each fit's counts interleaved, `width` of them per row
// (successes[i * width + j] is fit j's k of row i).
//
// Where rows share a log ratio, every fit's z, and with it e^-|z| and its
// logarithm, is the same on those rows. With `shared` set, the sums form the
// parts of a term that depend on z alone once per distinct ratio, into
// shared->parts, and then each row's term from its ratio's parts, still in
// row order: each term, and so each sum, has the same bits as without.
struct SharedRatios {
    const int* ratio_of_row = nullptr;  // index into log_ratio, one per row
    const double* log_ratio = nullptr;  // the distinct log ratios
    int count = 0;
    double* parts = nullptr;  // room for 3 * count * width values
};
struct SideBySideRows {
    const double* log_ratio = nullptr;
    const double* trials = nullptr;
    const double* successes = nullptr;
    const double* failures = nullptr;
    const double* saturated = nullptr;
    int count = 0;
    const SharedRatios* shared = nullptr;
};

// The deviance sum D at (t, log_r), in the order above; +0 when
// rows.count <= 0. Runs on the fastest kernel the processor runs; every
// kernel gives the same bits.
double binomial_deviance_sum(const DevianceRows& rows, double t, double log_r);

// ln(1 + e^z), rounded once: within one ulp.
double deterministic_softplus(double z);

// e^a for a <= 0 (and NaN); NaN for positive a, which lie outside what the
// routine is made for.
double deterministic_exp_nonpositive(double a);

// ln(1 + w) for w in [0, 1] (and NaN); NaN outside [0, 1].
double deterministic_log1p(double w);

// ln x for x >= 0 (0 gives -infinity, +infinity itself, negative x and NaN
// give NaN); within about one ulp.
double deterministic_log(double x);

}  // namespace raffle
