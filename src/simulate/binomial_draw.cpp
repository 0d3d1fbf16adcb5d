/*
 * Turns a prepared row into one count. Both random methods work on the less likely side, and the
 * result is turned round once at the end; a constant row returns earlier, without taking a
 * uniform. The uniforms used vary with the retries, so draws sharing a stream must keep their
 * order to repeat the same counts.
 */
#include "simulate/binomial_draw.h"

#include <cmath>

namespace raffle {

namespace {

// An inversion search that passes this count (or n) starts again.
constexpr std::int32_t INVERSION_SEARCH_LIMIT = 200;

// memo: nullptr, or the row's, whose probabilities are those the recurrence forms.
std::int32_t inversion_draw(const BinomialDraw& row, const DrawMemo* memo, PhiloxUniforms& uniforms) {
    const std::int32_t limit = row.n < INVERSION_SEARCH_LIMIT ? row.n : INVERSION_SEARCH_LIMIT;
    // Without a memo this is 1, so every k from 1 on uses the recurrence.
    const std::int32_t kept = memo != nullptr ? memo->entries() : 1;
    for (;;) {
        double u = uniforms.next();
        double probability = row.first;
        std::int32_t k = 0;
        // Subtracting each probability from u replaces a running sum. For n = 2, p = 1/2 and u =
        // 0.6, 0.25 is taken off, leaving 0.35, which is within f(1) = 0.5, so k = 1.
        while (u > probability && k <= limit) {
            u -= probability;
            ++k;
            probability = k < kept ? memo->probability(k) : inversion_step(row, probability, k);
        }
        if (k <= limit) return k;
    }
}

// memo: nullptr for the test itself.
std::int32_t rejection_draw(const BinomialDraw& row, const DrawMemo* memo, PhiloxUniforms& uniforms) {
    for (;;) {
        const double u = uniforms.next() - 0.5;
        const double v = uniforms.next();
        const double u_s = 0.5 - std::fabs(u);
        const double candidate = std::floor((2.0 * row.a / u_s + row.b) * u + row.c);
        // Checked while still a double, since a small u_s can put the candidate beyond the range
        // of the integer cast.
        if (candidate < 0.0 || candidate > static_cast<double>(row.n)) continue;
        const auto k = static_cast<std::int32_t>(candidate);
        // Accepts without computing a logarithm.
        if (u_s >= 0.07 && v <= row.v_r) return k;
        const double hat = v * row.alpha / (row.a / (u_s * u_s) + row.b);
        if (memo != nullptr ? memo->takes(row, k, hat) : rejection_takes(row, k, hat)) return k;
    }
}

std::int32_t draw_with(const BinomialDraw& row, const DrawMemo* memo, PhiloxUniforms& uniforms) {
    std::int32_t k = row.constant;
    switch (row.method) {
        case BinomialDraw::Method::constant: return k;
        case BinomialDraw::Method::inversion: k = inversion_draw(row, memo, uniforms); break;
        case BinomialDraw::Method::rejection: k = rejection_draw(row, memo, uniforms); break;
    }
    return row.counts_failures ? row.n - k : k;
}

}  // namespace

std::int32_t binomial_draw(const BinomialDraw& row, PhiloxUniforms& uniforms) {
    return draw_with(row, nullptr, uniforms);
}

std::int32_t binomial_draw(const BinomialDraw& row, const DrawMemo& memo, PhiloxUniforms& uniforms) {
    return draw_with(row, memo.entries() > 0 ? &memo : nullptr, uniforms);
}

}  // namespace raffle
