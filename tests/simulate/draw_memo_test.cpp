#include "simulate/draw_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "estimate/deterministic_math.h"
#include "simulate/binomial_draw.h"

namespace raffle {
namespace {

double log_odds(double p) { return std::log(p / (1.0 - p)); }

// Hat heights around e^L, where the kept float and its margin decide: each
// asked of a fresh memo (the first try fills it) and again of the filled one,
// against the test itself.
TEST(DrawMemo, RejectionTakesAsTheTestItselfAroundEachRatio) {
    struct Case {
        std::int32_t n;
        double p;
    };
    for (const Case c : {Case{20, 0.5}, Case{41, 0.3}, Case{1000, 0.5}, Case{1000, 0.0101}}) {
        const BinomialDraw row = prepare_binomial_draw(c.n, log_odds(c.p));
        ASSERT_EQ(row.method, BinomialDraw::Method::rejection);
        for (std::int32_t k = 0; k <= c.n; k += 1 + c.n / 60) {
            const double log_ratio = binomial_log_probability(row, k) - row.log_mode;
            const double ratio = std::exp(log_ratio);
            std::vector<double> hats = {std::nextafter(ratio, 0.0), ratio, std::nextafter(ratio, 2.0)};
            for (int j = -40; j <= 40; ++j) hats.push_back(ratio * (1.0 + j * 0x1p-24));
            for (const double hat : hats) {
                const DrawMemo memo(row);
                const bool expected = rejection_takes(row, k, hat);
                ASSERT_EQ(memo.takes(row, k, hat), expected) << c.n << " " << k << " " << hat;
                ASSERT_EQ(memo.takes(row, k, hat), expected) << c.n << " " << k << " " << hat << ", filled";
            }
            // One memo filled by one height, then asked the others.
            const DrawMemo memo(row);
            (void)memo.takes(row, k, 1.0);
            for (const double hat : hats)
                ASSERT_EQ(memo.takes(row, k, hat), rejection_takes(row, k, hat)) << c.n << " " << k << " " << hat;
        }
    }
}

// An inversion row keeps the search's own f(k), to the bit: the recurrence
// f(k) = f(k - 1) (n - k + 1) / k p / (1 - p), as the search forms it.
TEST(DrawMemo, KeepsTheInversionSearchsProbabilities) {
    for (const std::int32_t n : {1, 7, 63, 64, 1000, 2147483647}) {
        const BinomialDraw row = prepare_binomial_draw(n, log_odds(std::min(0.5, 4.0 / n)));
        ASSERT_EQ(row.method, BinomialDraw::Method::inversion) << n;
        const DrawMemo memo(row);
        ASSERT_EQ(memo.entries(), std::min<std::int64_t>(std::int64_t{n} + 1, DrawMemo::MAX_PROBABILITIES)) << n;
        double probability = row.first;
        for (std::int32_t k = 0; k < memo.entries(); ++k) {
            if (k > 0) probability *= static_cast<double>(n - k + 1) / static_cast<double>(k) * row.odds;
            ASSERT_EQ(memo.probability(k), probability) << n << " " << k;
        }
    }
}

// Two threads drawing from one memo get the counts of the draws without it;
// rejection rows whose window is too wide keep nothing.
TEST(DrawMemo, SharedDrawsAreThePlainDraws) {
    struct Case {
        std::int32_t n;
        double p;
        bool kept;
    };
    const Case cases[] = {
        {10, 0.5, true},       {20, 0.5, true},          {40, 0.5, true},     {60, 0.8, true},
        {1000, 0.5, true},     {1000, 0.03, true},       {1000, 0.001, true}, {2147483647, 1e-9, true},
        {1000000, 0.5, false}, {2147483647, 0.5, false},
    };
    constexpr std::uint32_t DRAWS = 20000;
    std::uint32_t case_number = 0;
    for (const Case& c : cases) {
        ++case_number;
        const BinomialDraw row = prepare_binomial_draw(c.n, log_odds(c.p));
        const DrawMemo memo(row);
        EXPECT_EQ(memo.entries() > 0, c.kept) << c.n << " " << c.p;
        std::vector<std::int32_t> plain(DRAWS);
        for (std::uint32_t i = 0; i < DRAWS; ++i) {
            PhiloxUniforms uniforms({7u, 9u}, case_number, i, 0u);
            plain[i] = binomial_draw(row, uniforms);
        }
        std::vector<std::int32_t> first(DRAWS), second(DRAWS);
        const auto draw_into = [&](std::vector<std::int32_t>& counts) {
            for (std::uint32_t i = 0; i < DRAWS; ++i) {
                PhiloxUniforms uniforms({7u, 9u}, case_number, i, 0u);
                counts[i] = binomial_draw(row, memo, uniforms);
            }
        };
        std::thread other([&] { draw_into(second); });
        draw_into(first);
        other.join();
        EXPECT_EQ(first, plain) << c.n << " " << c.p;
        EXPECT_EQ(second, plain) << c.n << " " << c.p;
    }
}

}  // namespace
}  // namespace raffle
