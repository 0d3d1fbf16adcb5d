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
//     ln(v alpha / (a / u_s^2 + b)) <= ln f(k) - ln f(m),
// ln f(k) in Loader's saddle-point form (binomial_distribution.h).
// The hat lies above f(k) / f(m) and the squeeze below it for every n p' >= 10
// (tests/simulate/binomial_draw_test.cpp checks both on a grid), so the
// accepted k follow the binomial distribution exactly; about 1.1 to 1.2 tries
// are made on average.
//
// Every logarithm and exponential is the program's own (deterministic_math.h)
// and the rest is basic arithmetic and square roots, rounded the same way
// everywhere: every platform draws the same counts.
#pragma once

#include <cstdint>

#include "simulate/binomial_distribution.h"
#include "simulate/draw_memo.h"
#include "simulate/philox.h"

namespace raffle {

// One count of successes, taking uniforms from the stream. With a memo made
// for the row (draw_memo.h), the same count, sooner.
std::int32_t binomial_draw(const BinomialDraw& row, PhiloxUniforms& uniforms);
std::int32_t binomial_draw(const BinomialDraw& row, const DrawMemo& memo, PhiloxUniforms& uniforms);

}  // namespace raffle
