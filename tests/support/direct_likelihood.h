// The raffle model's likelihood, in its direct form: the reference against
// which the program's logarithmic form (estimate/log_likelihood.h) is checked
// where the direct product stays within the double range.
//
// Row i with quantities x, y, total n and first count k has, at parameters
// r, t (both taken as absolute values), the success probability
//     p = x^t / (x^t + r y^t)
// and the binomial row factor C(n, k) p^k (1 - p)^(n - k). The likelihood L is
// the product of the row factors over the rows of the data set; the objective
// is -L, so that minimising it maximises the likelihood.
//
// The order of operations is fixed: x^t is formed once and used in numerator
// and denominator, 1 - p is rounded before its power, n - k is formed in
// integer arithmetic, and each row factor is formed before it is multiplied
// into the running product. Nothing is tested: special values (infinities,
// NaN, underflow of the product to zero) pass through as IEEE arithmetic
// gives them.
#pragma once

#include <cstdint>
#include <span>

#include "data/data_set.h"

namespace raffle {

// C(n, k) as a product of ratios i / (i - hi) for i from n down to hi + 1,
// where hi and lo are the larger and smaller of n - k and k, rounded after
// each step. 1.0 whenever k is not strictly between 0 and n.
double binomial_coefficient(std::int32_t n, std::int32_t k);

// -L at (r, t) for the first counts k (one per row) over the rows of data.
double neg_likelihood(double r, double t, const DataSet& data, std::span<const std::int32_t> k);

}  // namespace raffle
