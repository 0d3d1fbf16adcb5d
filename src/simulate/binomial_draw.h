// Exact draws from the binomial distribution Binomial(n, p), from a stream of
// uniform numbers in (0, 1), in time that does not grow with n.
//
// p comes as its log-odds z = ln(p / (1 - p)), which the log form of the
// model gives without cancellation on either side. The draw is made for the
// less likely side, with probability p' = min(p, 1 - p) = e^-|z| / (1 + e^-|z|)
// (1 - p' and ln(1 - p') = -ln(1 + e^-|z|) follow without rounding away
// small p'), and turned round (n - k) when that side is the failures.
//
// Mean n p' below 10: inversion. With f(0) = (1 - p')^n and the recurrence
// f(k + 1) = f(k) (n - k) / (k + 1) p' / (1 - p'), the count is the first k
// at which u falls within f(0) + ... + f(k), for one uniform u. Its time
// grows with the mean only. Rounding can leave u above the whole sum by a
// few units of 2^-53; a search that runs that far (past k = 200, where the
// tail is below 1e-150, or past n) starts again with a new u.
//
// Mean 10 or more: Hörmann's transformed rejection with squeeze, BTRS ("The
// generation of binomial random variates", J. Statist. Comput. Simul. 46,
// 1993), with his constants for p' <= 1/2:
//     s = sqrt(n p' (1 - p')),  b = 1.15 + 2.53 s,  a = -0.0873 + 0.0248 b + 0.01 p',
//     c = n p' + 0.5,  v_r = 0.92 - 4.2 / b,  alpha = (2.83 + 5.1 / b) s,
//     m = floor((n + 1) p'), the mode.
// Each try takes two uniforms: u = U - 1/2, v = V, u_s = 1/2 - |u| and the
// candidate k = floor((2a / u_s + b) u + c), the inverse of a hat function
// whose density is 1 / (a / u_s^2 + b) up to the factor alpha. A k outside
// 0..n is rejected; if u_s >= 0.07 and v <= v_r, k lies under the squeeze
// and is taken; otherwise it is taken when
//     ln(v alpha / (a / u_s^2 + b)) <= ln f(k) - ln f(m).
// The hat lies above f(k) / f(m) and the squeeze below it for every n p' >= 10
// (tests/simulate/binomial_draw_test.cpp checks both on a grid), so the
// accepted k follow the binomial distribution exactly; about 1.1 to 1.2 tries
// are made on average.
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
// Every logarithm and exponential is the program's own (deterministic_math.h)
// and the rest is basic arithmetic and square roots, rounded the same way
// everywhere: every platform draws the same counts.
#pragma once

#include <cstdint>

#include "simulate/philox.h"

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
    double np = 0.0;               // n p and n (1 - p)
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

class DrawMemo;

// One count of successes, taking uniforms from the stream. With a memo made
// for the row (draw_memo.h), the same count, sooner.
std::int32_t binomial_draw(const BinomialDraw& row, PhiloxUniforms& uniforms);
std::int32_t binomial_draw(const BinomialDraw& row, const DrawMemo& memo, PhiloxUniforms& uniforms);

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
