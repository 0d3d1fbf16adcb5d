// What one pass over the rows gives a Newton fit of the raffle model
// (estimate/newton_fit.h), for several fits side by side, one per lane of a
// vector (up to eight): the rows it reads and the six sums it forms. Only
// types and constants live here, so that the kernels of every instruction set
// can include it (estimate/newton_kernel.h).
//
// With z = t q - ln r the logit of a row's p, q = ln(x / y), and u = q - q_c
// the log ratio less a fixed centre (the trial-weighted mean of q), a pass at
// (t, ln r) gives each lane
//     deviance      sum k softplus(-z) + (n - k) softplus(z) - c   (minus ln L - ln L_sat)
//     score         sum (k - n p),          sum (k - n p) u
//     information   sum n p (1 - p),        sum n p (1 - p) u,      sum n p (1 - p) u^2
// The score and the information are those of the log-likelihood in
// (b0 + t q_c, t), b0 = -ln r: the same Newton step as in (b0, t), taken in
// coordinates where the information is far from singular (newton_fit.h).
#pragma once

namespace raffle {

inline constexpr int MAX_NEWTON_LANES = 8;

// The rows of fits side by side: the rows' log ratios, centred log ratios
// and totals once, and each fit's counts interleaved, `width` of them per row
// (successes[i * width + j] is fit j's k of row i).
struct NewtonRows {
    const double* log_ratio = nullptr;          // q, which forms z
    const double* centred_log_ratio = nullptr;  // u = q - q_c, which weighs the score and information
    const double* trials = nullptr;             // n
    const double* successes = nullptr;          // k (n - k is formed from it, exactly)
    const double* saturated = nullptr;          // c, the row's term at p = k / n
    int count = 0;
};

// Each lane's sums of one pass, lane j in entry j. Every sum adds the rows'
// terms one by one in row order, starting from +0.
struct NewtonLaneSums {
    using Lanes = double[MAX_NEWTON_LANES];
    Lanes deviance;
    Lanes score_intercept, score_slope;
    Lanes information_intercept, information_cross, information_slope;
};

}  // namespace raffle
