#include "simulate/binomial_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace raffle {
namespace {

// ln P(K = k) for K ~ Binomial(n, p), from the C library's log-gamma in long
// double: apart from the program's own functions.
long double reference_log_probability(std::int64_t n, std::int64_t k, long double p) {
    return std::lgamma(static_cast<long double>(n) + 1) - std::lgamma(static_cast<long double>(k) + 1) -
           std::lgamma(static_cast<long double>(n - k) + 1) + static_cast<long double>(k) * std::log(p) +
           static_cast<long double>(n - k) * std::log1p(-p);
}

double log_odds(double p) { return std::log(p / (1.0 - p)); }

// For every n p' >= 10 the hat of the rejection method must lie above
// f(k) / f(mode) and its squeeze below: otherwise the draws would not follow
// the binomial distribution. Checked on a grid of u for each case.
TEST(BinomialDraw, HatLiesAboveAndSqueezeBelowTheProbabilities) {
    const double probabilities[] = {0.5, 0.3, 0.1, 0.01, 1e-4, 1e-6};
    const std::int64_t totals[] = {20, 23, 40, 100, 1000, 100000, 10000000, 2147483647};
    int checked = 0;
    for (const double p : probabilities) {
        for (const std::int64_t n : totals) {
            const BinomialDraw row = prepare_binomial_draw(static_cast<std::int32_t>(n), log_odds(p));
            if (row.method != BinomialDraw::Method::rejection) continue;
            ++checked;
            const long double log_mode = reference_log_probability(n, row.mode, row.p);
            for (int i = 1; i < 20000; ++i) {
                const double u = -0.5 + i / 20000.0;
                const double u_s = 0.5 - std::fabs(u);
                const double k = std::floor((2.0 * row.a / u_s + row.b) * u + row.c);
                if (k < 0.0 || k > static_cast<double>(n)) continue;
                const long double ratio =
                    std::exp(reference_log_probability(n, static_cast<std::int64_t>(k), row.p) - log_mode);
                const double hat = row.alpha / (row.a / (u_s * u_s) + row.b);
                ASSERT_LE(ratio, hat) << "n " << n << " p " << p << " u " << u;
                if (u_s >= 0.07) {
                    ASSERT_LE(row.v_r * hat, ratio) << "n " << n << " p " << p << " u " << u;
                }
            }
        }
    }
    EXPECT_EQ(checked, 28);
}

// (The reference's own rounding is about 1e-12 at n = 10^6, where its
// log-gammas are near 10^7.)
TEST(BinomialDraw, LogProbabilitiesAgreeWithLogGamma) {
    struct Case {
        std::int32_t n;
        double p;
    };
    for (const Case c : {Case{37, 0.5}, Case{1000, 0.01}, Case{1000000, 0.3}, Case{1000000, 1e-6}}) {
        const BinomialDraw row = prepare_binomial_draw(c.n, log_odds(c.p));
        const double spread = std::sqrt(row.np * (1.0 - row.p)) + 1.0;
        for (int step = -6; step <= 6; ++step) {
            const auto k = static_cast<std::int64_t>(std::floor(row.np + step * spread));
            if (k < 0 || k > c.n) continue;
            EXPECT_NEAR(binomial_log_probability(row, static_cast<std::int32_t>(k)),
                        static_cast<double>(reference_log_probability(c.n, k, row.p)), c.n > 1000 ? 1e-11 : 1e-13)
                << c.n << " " << c.p << " " << k;
        }
    }
}

TEST(BinomialDraw, CertainAndEmptyRowsNeedNoUniforms) {
    PhiloxUniforms uniforms({1u, 2u}, 0u, 0u, 0u);
    EXPECT_EQ(binomial_draw(prepare_binomial_draw(0, 0.0), uniforms), 0);
    EXPECT_EQ(binomial_draw(prepare_binomial_draw(-5, 0.0), uniforms), 0);
    EXPECT_EQ(binomial_draw(prepare_binomial_draw(7, -INFINITY), uniforms), 0);
    EXPECT_EQ(binomial_draw(prepare_binomial_draw(7, INFINITY), uniforms), 7);
    EXPECT_EQ(binomial_draw(prepare_binomial_draw(7, NAN), uniforms), 7);  // as the classic count
}

// An independent sampler, for comparison: the distribution's table over
// mean +- 14 standard deviations from log-gamma, inverted with the standard
// library's 64-bit Mersenne Twister.
class ReferenceSampler {
public:
    ReferenceSampler(std::int64_t n, long double p, std::uint64_t seed) : engine_(seed) {
        const long double mean = n * p;
        const long double spread = std::sqrt(mean * (1 - p));
        low_ = std::max<std::int64_t>(0, static_cast<std::int64_t>(mean - 14 * spread - 30));
        const std::int64_t high = std::min<std::int64_t>(n, static_cast<std::int64_t>(mean + 14 * spread + 30));
        long double total = 0;
        for (std::int64_t k = low_; k <= high; ++k) {
            total += std::exp(reference_log_probability(n, k, p));
            cumulative_.push_back(total);
        }
        for (long double& value : cumulative_) value /= total;
    }
    std::int64_t draw() {
        const long double u = static_cast<long double>(engine_() >> 11) * 0x1p-53L;
        return low_ + (std::upper_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin());
    }
    std::int64_t low() const { return low_; }
    const std::vector<long double>& cumulative() const { return cumulative_; }

private:
    std::mt19937_64 engine_;
    std::int64_t low_ = 0;
    std::vector<long double> cumulative_;
};

// How far a chi-square statistic lies above its mean in standard normal
// units (Wilson and Hilferty's cube-root approximation).
double chi_square_z(double statistic, int degrees) {
    const double d = degrees;
    return (std::cbrt(statistic / d) - (1.0 - 2.0 / (9.0 * d))) / std::sqrt(2.0 / (9.0 * d));
}

// 4000 draws of each case against the independent sampler and the exact
// distribution: the mean and variance within five standard errors, and a
// chi-square over bins of at least 10 expected draws, both of the precise
// draws against the distribution and of the two samples against each other.
TEST(BinomialDraw, CountsFollowTheBinomialDistribution) {
    struct Case {
        std::int32_t n;
        double p;
    };
    const Case cases[] = {
        {1, 0.3},     {20, 0.3},       {50, 0.2},       {60, 0.85},     {1000, 0.5},
        {1000, 0.97}, {1000000, 1e-6}, {1000000, 3e-5}, {1000000, 0.3}, {2147483647, 0.5},
    };
    constexpr int DRAWS = 4000;
    std::uint32_t case_number = 0;
    for (const Case& c : cases) {
        ++case_number;
        const BinomialDraw row = prepare_binomial_draw(c.n, log_odds(c.p));
        const long double p = row.counts_failures ? 1.0L - row.p : row.p;
        ReferenceSampler reference(c.n, p, 1000 + case_number);
        std::vector<std::int64_t> drawn, control;
        for (std::uint32_t i = 0; i < DRAWS; ++i) {
            PhiloxUniforms uniforms({2024u, 5u}, 0u, i, case_number);
            drawn.push_back(binomial_draw(row, uniforms));
            control.push_back(reference.draw());
        }

        const double mean = c.n * static_cast<double>(p);
        const double variance = mean * (1.0 - static_cast<double>(p));
        double sum = 0, squares = 0;
        for (const std::int64_t k : drawn) sum += static_cast<double>(k);
        const double sample_mean = sum / DRAWS;
        for (const std::int64_t k : drawn) {
            const double deviation = static_cast<double>(k) - sample_mean;
            squares += deviation * deviation;
        }
        const double sample_variance = squares / (DRAWS - 1);
        const double fourth_moment = variance * (1.0 + 3.0 * (c.n - 2.0) * variance / c.n);
        EXPECT_NEAR(sample_mean, mean, 5.0 * std::sqrt(variance / DRAWS)) << c.n << " " << c.p;
        EXPECT_NEAR(sample_variance, variance,
                    5.0 * std::sqrt(std::max(fourth_moment - variance * variance, 1e-12) / DRAWS))
            << c.n << " " << c.p;

        // Bins: runs of consecutive counts with at least 10 expected draws.
        const std::vector<long double>& cumulative = reference.cumulative();
        std::vector<std::int64_t> bin_ends;  // last count of each bin
        long double start = 0;
        for (std::size_t j = 0; j < cumulative.size(); ++j)
            if ((cumulative[j] - start) * DRAWS >= 10 && (1 - cumulative[j]) * DRAWS >= 10) {
                bin_ends.push_back(reference.low() + static_cast<std::int64_t>(j));
                start = cumulative[j];
            }
        const auto bin_of = [&](std::int64_t k) {
            return static_cast<std::size_t>(std::lower_bound(bin_ends.begin(), bin_ends.end(), k) - bin_ends.begin());
        };
        const std::size_t bins = bin_ends.size() + 1;
        std::vector<double> expected(bins, 0.0), observed(bins, 0.0), observed_control(bins, 0.0);
        long double previous = 0;
        for (std::size_t b = 0; b + 1 < bins; ++b) {
            const long double upto = cumulative[static_cast<std::size_t>(bin_ends[b] - reference.low())];
            expected[b] = static_cast<double>((upto - previous) * DRAWS);
            previous = upto;
        }
        expected[bins - 1] = static_cast<double>((1 - previous) * DRAWS);
        for (const std::int64_t k : drawn) observed[bin_of(k)] += 1;
        for (const std::int64_t k : control) observed_control[bin_of(k)] += 1;
        double against_distribution = 0, against_control = 0;
        for (std::size_t b = 0; b < bins; ++b) {
            against_distribution += (observed[b] - expected[b]) * (observed[b] - expected[b]) / expected[b];
            const double pooled = (observed[b] + observed_control[b]) / 2;
            if (pooled > 0)
                against_control += ((observed[b] - pooled) * (observed[b] - pooled) +
                                    (observed_control[b] - pooled) * (observed_control[b] - pooled)) /
                                   pooled;
        }
        if (bins < 2) continue;
        const int degrees = static_cast<int>(bins) - 1;
        EXPECT_LT(chi_square_z(against_distribution, degrees), 3.5) << c.n << " " << c.p << " bins " << bins;
        EXPECT_LT(chi_square_z(against_control, degrees), 3.5) << c.n << " " << c.p << " bins " << bins;
    }
}

}  // namespace
}  // namespace raffle
