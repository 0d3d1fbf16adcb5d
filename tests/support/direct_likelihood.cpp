#include "support/direct_likelihood.h"

#include <cmath>

namespace raffle {

namespace {

// The power function of the model: the standard one, except that a power of a
// NaN is NaN also with exponent 0, so that a row whose success probability is
// not a number makes the likelihood NaN even when it has no trials.
double model_power(double base, double exponent) {
    if (std::isnan(base)) return base;
    return std::pow(base, exponent);
}

}  // namespace

double binomial_coefficient(std::int32_t n, std::int32_t k) {
    if (n == 0 || k == 0) return 1.0;
    const std::int32_t rest = n - k;
    const std::int32_t hi = rest > k ? rest : k;
    const std::int32_t lo = rest < k ? rest : k;
    double product = 1.0;
    for (std::int32_t i = n; i > hi; --i) {
        const double ratio = static_cast<double>(i) / static_cast<double>(lo - n + i);
        product = ratio * product;
    }
    return product;
}

double neg_likelihood(double r, double t, const DataSet& data, std::span<const std::int32_t> k) {
    r = std::fabs(r);
    t = std::fabs(t);
    double likelihood = 1.0;
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        const double x = data.rows[i].x;
        const double y = data.rows[i].y;
        const std::int32_t trials = data.rows[i].n;
        const std::int32_t successes = k[i];
        const double x_power = model_power(x, t);
        const double y_weight = model_power(y, t) * r;
        const double p = x_power / (x_power + y_weight);
        const double failure = 1.0 - p;
        const double q = model_power(failure, static_cast<double>(trials - successes));
        const double binomial = model_power(p, static_cast<double>(successes)) * q;
        const double row_factor = binomial_coefficient(trials, successes) * binomial;
        likelihood = row_factor * likelihood;
    }
    return -likelihood;
}

}  // namespace raffle
