// One row's binomial distribution Binomial(n, p), prepared for the exact
// draws of binomial_draw.h (whose first comment gives the method and its
// constants): the side drawn, its probability and logarithms, the
// inversion's f(0) and odds or the rejection's constants and mode; and the
// probabilities the draws test against, ln f(k) and the rejection's last test.
//
// ln f(k) is taken in Loader's saddle-point form ("Fast and accurate
// computation of binomial probabilities", 2000), accurate to a few units of
// 2^-52 in absolute terms even where n is 2^31:
//     ln f(k) = d(n) - d(k) - d(n - k) - D(k, n p') - D(n - k, n (1 - p'))
//               + ln(n / (2 pi k (n - k))) / 2,
// with d(j) = ln j! - (j + 1/2) ln j + j - ln(2 pi) / 2 the error of Stirling's
// formula (exact values below 16, its series beyond) and
//     D(x, M) = x ln(x / M) + M - x = (x - M) w + 2 x (w^3/3 + w^5/5 + ...),
//     w = (x - M) / (x + M),
// the series used where |w| < 0.1, so that D keeps its relative precision
// where x is near M and D is small.
//
// Every logarithm is the program's own (deterministic_math.h), so every
// platform forms the same values.
#pragma once

#include <cstdint>

namespace raffle {

// One row's binomial distribution, prepared for drawing.
struct BinomialDraw {
    enum class Method : std::uint8_t { constant, inversion, rejection };
    Method method = Method::constant;
    std::int32_t n = 0;
    std::int32_t constant = 0;     // the count, for Method::constant
    bool counts_failures = false;  // the draw is of the failures: the count is n - k
    double p = 0.0;                // the less likely side's probability, at most 1/2
    double log_p = 0.0;            // ln p and ln(1 - p)
    double log_q = 0.0;
    double np = 0.0;  // n p and n (1 - p)
    double nq = 0.0;
    // Inversion: f(0) and p / (1 - p).
    double first = 0.0;
    double odds = 0.0;
    // Rejection: the constants above, the mode and ln f(mode).
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double v_r = 0.0;
    double alpha = 0.0;
    std::int32_t mode = 0;
    double log_mode = 0.0;
};

// n trials (none when n <= 0), each a success with log-odds z. An infinite z
// makes every trial fail (-infinity) or succeed (+infinity); a NaN z makes
// every trial a success, as the classic simulation counts a NaN probability.
BinomialDraw prepare_binomial_draw(std::int32_t n, double log_odds);

// The inversion search's f(k) from f(k - 1), for k >= 1.
inline double inversion_step(const BinomialDraw& row, double previous, std::int32_t k) {
    return previous * (static_cast<double>(row.n - k + 1) / static_cast<double>(k) * row.odds);
}

// The rejection draw's last test: whether a try of hat height hat, outside
// the squeeze, takes k, that is whether ln hat <= rejection_log_ratio(row, k),
// which is ln f(k) - ln f(mode).
double rejection_log_ratio(const BinomialDraw& row, std::int32_t k);
bool rejection_takes(const BinomialDraw& row, std::int32_t k, double hat);

// ln P(K = k) for K ~ Binomial(n, p) of the less likely side, 0 <= k <= n.
double binomial_log_probability(const BinomialDraw& row, std::int32_t k);

}  // namespace raffle
