// The raffle model's likelihood in logarithmic form, which never leaves the
// double range.
//
// The model is a logistic regression: with z = -ln r + t ln(x / y), a row's
// success probability is p = 1 / (1 + e^-z) = x^t / (x^t + r y^t). Then
//     ln p = -softplus(-z),  ln(1 - p) = -softplus(z),  softplus(z) = ln(1 + e^z),
// and the log-likelihood of first counts k over totals n is
//     ln L = sum ln C(n, k) + sum [k z - n softplus(z)]
//          = ln Cs + t Sk - K ln r - sum n softplus(z),
// with the per-fit constants ln Cs = sum ln C(n, k), K = sum k and
// Sk = sum k ln(x / y). One evaluation costs one exponential and one
// logarithm per row, and p takes its mathematically right value wherever
// x^t or y^t would leave the double range, since it depends only on
// r (y / x)^t.
//
// Where an evaluation meets an infinite z (r = 0, an infinite r or t) the
// rows are summed one by one with 0 ln 0 = 0, as p^0 = 1 in the direct
// product. Rows with a zero quantity keep the direct form's p where it is
// defined: at t = 0, p = 1 / (1 + r); at t > 0 a zero x gives p = 0 (NaN when
// r = 0 too), a zero y gives p = 1 (NaN when r is infinite), and both zero
// give NaN.
//
// The constant ln Cs does not depend on (r, t), so the search compares the
// relative log-likelihood ln L - ln Cs and adds ln Cs only for the spread's
// guard. ln C(n, k) comes from log-factorials: a table built once for small
// arguments, Stirling's series beyond it.
//
// Every transcendental function here (ln, e^x, softplus) is the program's
// own, built from IEEE basic operations in a fixed order (softplus_sum.h), so
// the values, and with them every fit, are the same to the bit on every
// platform and instruction set.
#pragma once

#include <cstdint>

#include "data/raffle_data.h"

namespace raffle {

// ln m! for m >= 0.
double log_factorial(std::int32_t m);

// ln C(n, k); 0 when k is not strictly between 0 and n.
double log_binomial_coefficient(std::int32_t n, std::int32_t k);

// The rows of one fit in the form the evaluation needs.
struct LogLikelihoodTerms {
    int rows = 0;                   // rows with positive quantities and trials
    double log_ratio[MAX_ROWS];     // ln(x / y)
    double trials[MAX_ROWS];        // n
    double successes[MAX_ROWS];     // k
    int zero_rows = 0;              // rows with a zero quantity, in the direct form
    double zero_x[MAX_ROWS];
    double zero_y[MAX_ROWS];
    double zero_trials[MAX_ROWS];
    double zero_successes[MAX_ROWS];
    double success_total = 0.0;     // K over the rows with positive quantities
    double weighted_successes = 0.0;  // Sk
    double log_coefficients = 0.0;  // ln Cs over all rows
};

void prepare_log_likelihood(const CountArray& n, const CountArray& k, const RaffleData& data,
                            LogLikelihoodTerms& terms);

// ln L - ln Cs at (|r|, |t|); -infinity where L = 0, NaN where p is undefined.
double relative_log_likelihood(const LogLikelihoodTerms& terms, double r, double t);

// The relative spread 2 |Lw - Lb| / (|Lw| + |Lb| + 1e-300) of two likelihoods
// given by their relative log-likelihoods, computed from their difference so
// that it holds for likelihoods of any size; the 1e-300 guard enters where
// the larger likelihood is a normal double, as it would in a direct product.
double likelihood_relative_spread(double log_worst, double log_best, double log_coefficients);

}  // namespace raffle
