/*
 * Prepares one row so that repeated draws need no setup, and evaluates the log probabilities that
 * the rejection test compares. Preparation settles the certain outcomes first, then turns finite
 * log-odds to the less likely side and picks inversion or rejection by the mean on that side. The
 * probabilities therefore count that side, not always the successes, and read the logarithms and
 * means stored here.
 */
#include "simulate/binomial_distribution.h"

#include <cmath>

#include "estimate/deterministic_math.h"

namespace raffle {

namespace {

// Below this mean the draw is by inversion.
constexpr double INVERSION_MEAN_LIMIT = 10.0;

constexpr double HALF_LOG_TWO_PI = 0.9189385332046728;

// d(j) = ln j! - (j + 1/2) ln j + j - ln(2 pi) / 2 for j = 1 .. 15, from
// mpmath at 50 digits, rounded to doubles.
constexpr double STIRLING_ERRORS[16] = {
    0.0,
    0.08106146679532726,
    0.0413406959554093,
    0.02767792568499834,
    0.020790672103765093,
    0.016644691189821193,
    0.013876128823070748,
    0.01189670994589177,
    0.010411265261972096,
    0.009255462182712733,
    0.00833056343336287,
    0.007573675487951841,
    0.00694284010720953,
    0.006408994188004207,
    0.0059513701127588475,
    0.005554733551962801,
};

// d(j) for j >= 1: the table, then Stirling's series
// 1/(12j) - 1/(360j^3) + 1/(1260j^5) - 1/(1680j^7) + 1/(1188j^9), whose first
// omitted term is below 1.1e-16 from j = 16 on.
double stirling_error(double j) {
    // Entry 0 only fills the place, so that a whole j indexes its own value; j = 16 is the first
    // to use the series.
    if (j < 16.0) return STIRLING_ERRORS[static_cast<int>(j)];
    const double inverse = 1.0 / j;
    const double square = inverse * inverse;
    return inverse *
           (1.0 / 12.0 -
            square * (1.0 / 360.0 - square * (1.0 / 1260.0 - square * (1.0 / 1680.0 - square * (1.0 / 1188.0)))));
}

// D(x, M) = x ln(x / M) + M - x for x > 0, M > 0.
double deviance_part(double x, double mean) {
    const double difference = x - mean;
    const double sum = x + mean;
    // Near the mean, x ln(x / M) and M - x almost cancel, so the series is summed instead. For x =
    // 11 and M = 10, w = 1/21: the first term is 0.047619, the next adds 0.000792, and the sum
    // settles at 0.048412.
    if (std::fabs(difference) < 0.1 * sum) {
        const double w = difference / sum;
        const double w_squared = w * w;
        double total = difference * w;
        double power = 2.0 * x * w;
        for (int j = 1; j < 100; ++j) {
            power *= w_squared;
            const double next = total + power / (2 * j + 1);
            // Stops once a term no longer changes the sum; x equal to the mean gives 0 on the
            // first pass.
            if (next == total) break;
            total = next;
        }
        return total;
    }
    return x * deterministic_log(x / mean) + (mean - x);
}

}  // namespace

BinomialDraw prepare_binomial_draw(std::int32_t n, double log_odds) {
    BinomialDraw row;
    row.n = n;
    if (n <= 0) return row;
    // The infinities and NaN must leave before the arithmetic below, which needs finite log-odds.
    // The early returns keep Method::constant, whose count is 0 unless set here.
    if (std::isnan(log_odds) || log_odds == INFINITY) {
        row.constant = n;
        return row;
    }
    if (log_odds == -INFINITY) return row;

    // Using -|z| keeps e at most 1. With log-odds ln 3, e = 1/3 and p = 1/4, and the draw counts
    // failures; for n = 20 the mean is 5, so inversion is used, while n = 100 gives mean 25 and
    // rejection with mode 25.
    const double w = -std::fabs(log_odds);
    const double e = deterministic_exp_nonpositive(w);
    row.counts_failures = log_odds > 0.0;
    row.p = e / (1.0 + e);
    row.log_q = -deterministic_softplus(w);
    row.log_p = w + row.log_q;
    const double trials = static_cast<double>(n);
    row.np = trials * row.p;
    // Divided directly rather than taken as n - np, which would carry the rounding of np.
    row.nq = trials / (1.0 + e);
    if (row.np < INVERSION_MEAN_LIMIT) {
        row.method = BinomialDraw::Method::inversion;
        row.first = deterministic_exp_nonpositive(trials * row.log_q);
        row.odds = e;
        return row;
    }
    row.method = BinomialDraw::Method::rejection;
    const double q = 1.0 / (1.0 + e);
    const double spread = std::sqrt(row.np * q);
    row.b = 1.15 + 2.53 * spread;
    row.a = -0.0873 + 0.0248 * row.b + 0.01 * row.p;
    row.c = row.np + 0.5;
    row.v_r = 0.92 - 4.2 / row.b;
    row.alpha = (2.83 + 5.1 / row.b) * spread;
    row.mode = static_cast<std::int32_t>(std::floor((trials + 1.0) * row.p));
    // Comes last because it reads n, the logarithms, np and nq from the row.
    row.log_mode = binomial_log_probability(row, row.mode);
    return row;
}

double binomial_log_probability(const BinomialDraw& row, std::int32_t k) {
    const double n = static_cast<double>(row.n);
    // Both ends are handled apart: the general form would divide by zero and take the logarithm of
    // 0.
    if (k == 0) return n * row.log_q;
    if (k == row.n) return n * row.log_p;
    const double successes = static_cast<double>(k);
    const double failures = n - successes;
    return stirling_error(n) - stirling_error(successes) - stirling_error(failures) - deviance_part(successes, row.np) -
           deviance_part(failures, row.nq) + 0.5 * deterministic_log(n / (successes * failures)) - HALF_LOG_TWO_PI;
}

double rejection_log_ratio(const BinomialDraw& row, std::int32_t k) {
    // Zero at the mode, the scale on which the hat height is measured.
    return binomial_log_probability(row, k) - row.log_mode;
}

bool rejection_takes(const BinomialDraw& row, std::int32_t k, double hat) {
    return deterministic_log(hat) <= rejection_log_ratio(row, k);
}

}  // namespace raffle
