// The raffle model's likelihood in logarithmic form, which never leaves the
// double range.
//
// The model is a logistic regression: with z = -ln r + t ln(x / y), a row's
// success probability is p = 1 / (1 + e^-z) = x^t / (x^t + r y^t). Then
//     ln p = -softplus(-z),  ln(1 - p) = -softplus(z),  softplus(z) = ln(1 + e^z),
// and the log-likelihood of first counts k over totals n is
//     ln L = sum ln C(n, k) - sum [k softplus(-z) + (n - k) softplus(z)].
// p takes its mathematically right value wherever x^t or y^t would leave the
// double range, since it depends only on r (y / x)^t.
//
// The search works on the log-likelihood ratio against the saturated model,
// the model that gives each row its own p = k / n:
//     ln L - ln L_sat = -sum [k softplus(-z) + (n - k) softplus(z) - c],
//     c = k ln(n / k) + (n - k) ln(n / (n - k))  (0 ln 0 = 0),
// which is minus half the binomial deviance. ln L_sat is a constant of the
// fit, so the ratio orders points exactly as L does; but each row's term is
// zero or more and small near the optimum, so the ratio there is of the order
// of the number of rows, not of the total trials, and its rounding stays far
// below the fit's tolerance. (Carried as ln L itself, a thousand rows of a
// thousand trials give values near 6e5, whose last bit is 1.2e-10: a
// collapsed simplex then never meets a tolerance of 1e-10.)
//
// Where an evaluation meets an infinite z (r = 0, an infinite r or t) the
// rows are summed one by one with 0 ln 0 = 0, as p^0 = 1 in the direct
// product. Rows with a zero quantity keep the direct form's p where it is
// defined: at t = 0, p = 1 / (1 + r); at t > 0 a zero x gives p = 0 (NaN when
// r = 0 too), a zero y gives p = 1 (NaN when r is infinite), and both zero
// give NaN.
//
// ln C(n, k) comes from log-factorials: a table built once for small
// arguments, Stirling's series beyond it. With ln L_sat it only enters the
// spread's guard, which needs ln L itself.
//
// Every transcendental function here (ln, e^x, softplus) is the program's
// own, built from IEEE basic operations in a fixed order (deterministic_math.h), so
// the values, and with them every fit, are the same to the bit on every
// platform and instruction set.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "data/data_set.h"
#include "estimate/deterministic_math.h"

namespace raffle {

// ln m! for m >= 0.
double log_factorial(std::int32_t m);

// ln C(n, k); 0 when k is not strictly between 0 and n.
double log_binomial_coefficient(std::int32_t n, std::int32_t k);

// What the likelihood needs of the data set, prepared once per run: which
// rows enter the deviance sum, their ln(x / y) and totals, the rows with a
// zero quantity, and ln m for the counts that occur.
class LikelihoodModel {
public:
    explicit LikelihoodModel(const DataSet& data);

    const DataSet& data() const { return *data_; }
    // Rows with positive quantities and trials, by index into the data set.
    const std::vector<int>& summed_rows() const { return summed_rows_; }
    const std::vector<double>& log_ratio() const { return log_ratio_; }
    const std::vector<double>& trials() const { return trials_; }
    // The distinct values among log_ratio(), in the order they first come,
    // and the index of each summed row's among them.
    const std::vector<double>& distinct_log_ratio() const { return distinct_log_ratio_; }
    const std::vector<int>& ratio_of_row() const { return ratio_of_row_; }
    // Rows with a zero quantity, whatever their trials.
    const std::vector<int>& zero_quantity_rows() const { return zero_quantity_rows_; }
    // ln m for 0 < m, from a table where m is small enough.
    double log_of(std::int32_t m) const;

private:
    const DataSet* data_;
    std::vector<int> summed_rows_;
    std::vector<double> log_ratio_;
    std::vector<double> trials_;
    std::vector<double> distinct_log_ratio_;
    std::vector<int> ratio_of_row_;
    std::vector<int> zero_quantity_rows_;
    std::vector<double> log_table_;
};

// The counts of one fit in the form the evaluation needs; set anew for each
// fit from the model and the first counts, its storage kept from fit to fit.
struct LogLikelihoodTerms {
    const LikelihoodModel* model = nullptr;
    std::vector<double> successes;       // k of each summed row
    std::vector<double> failures;        // n - k
    std::vector<double> saturated;       // c
    std::vector<double> zero_successes;  // k of each zero-quantity row
    std::vector<double> zero_saturated;
    double log_reference = 0.0;  // ln L_sat, coefficients included, over all rows

    DevianceRows deviance_rows() const;
};

// Fills terms for the first counts k (one per row of the model's data set).
void prepare_log_likelihood(const LikelihoodModel& model, std::span<const std::int32_t> k, LogLikelihoodTerms& terms);

// ln L - ln L_sat at (|r|, |t|), zero or less; -infinity where L = 0, NaN
// where p is undefined.
double log_likelihood_ratio(const LogLikelihoodTerms& terms, double r, double t);

// The parts of that evaluation, for callers that form the deviance sums of
// several fits at once: whether (r, t), already absolute values, is
// evaluated through the deviance sum at (t, ln r); and the ratio from that
// sum, as log_likelihood_ratio gives it.
inline bool evaluated_by_deviance_sum(double r, double t) { return r > 0.0 && std::isfinite(r) && std::isfinite(t); }
double log_likelihood_ratio_from_sum(const LogLikelihoodTerms& terms, double r, double t, double deviance_sum);

// ln L itself at (|r|, |t|) for the first counts k, binomial coefficients
// included: the ratio above plus ln L_sat.
double log_likelihood(const LikelihoodModel& model, std::span<const std::int32_t> k, double r, double t);

}  // namespace raffle
