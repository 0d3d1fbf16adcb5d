// An independent maximum-likelihood fit of the raffle model, for checking the
// simplex search. The model is a logistic regression: with p the chance that
// an outcome goes to the x side,
//     logit p = -ln r + t ln(x / y),
// so the log-likelihood sum k z - n ln(1 + e^z), z = b0 + b1 ln(x / y), is
// concave in (b0, b1) and Newton-Raphson finds its maximum; r = e^-b0, t = b1.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "data/data_set.h"

namespace raffle::testing {

struct NewtonFit {
    double r = 0.0;
    double t = 0.0;
    bool converged = false;
};

// The fit of the first counts k (one per row) over the rows of data.
NewtonFit newton_fit(const DataSet& data, std::span<const std::int32_t> k);

// The residual deviance 2 sum [k ln(k / n p) + (n - k) ln((n - k) / (n (1 - p)))]
// and Pearson's X^2 = sum (k - n p)^2 / (n p (1 - p)) at (r, t), t of either
// sign, with the standard library's log and exp; rows without trials left out.
double reference_deviance(const DataSet& data, std::span<const std::int32_t> k, double r, double t);
double reference_pearson(const DataSet& data, std::span<const std::int32_t> k, double r, double t);

// A data set of `rows` rows with quantities drawn from [low, high], totals from
// [min_trials, max_trials] and first counts a drawn under (r, t), which are
// also its null hypothesis.
DataSet draw_synthetic_data(std::mt19937_64& engine, int rows, double r, double t, double low, double high,
                            int min_trials, int max_trials);

}  // namespace raffle::testing
