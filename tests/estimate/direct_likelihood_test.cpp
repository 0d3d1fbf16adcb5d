#include "support/direct_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace raffle {
namespace {

struct CoefficientCase {
    std::int32_t n, k;
    double expected;
};

TEST(BinomialCoefficient, ProductOfRatiosRoundedAfterEachStep) {
    const double below_exact = std::nextafter(155117520.0, 0.0);
    const double inf = std::numeric_limits<double>::infinity();
    const CoefficientCase cases[] = {
        {5, 2, 10.0},         {30, 15, below_exact}, {10, 3, 120.0}, {0, 5, 1.0},
        {5, 0, 1.0},          {5, 5, 1.0},           {3, 5, 1.0},    {5, -1, 1.0},
        {-4, 2, 1.0},         {1100, 550, inf},
    };
    for (const CoefficientCase& c : cases)
        EXPECT_EQ(binomial_coefficient(c.n, c.k), c.expected) << "C(" << c.n << ", " << c.k << ")";
}

struct OneRow {
    RaffleData data;
    CountArray n{};
    CountArray k{};
    OneRow(float x, float y, std::int32_t trials, std::int32_t successes) {
        data.N = 1;
        data.rows[0] = {x, y};
        n[0] = trials;
        k[0] = successes;
    }
};

TEST(NegLikelihood, NoRowsGiveMinusOneEverywhere) {
    RaffleData data;
    CountArray n{}, k{};
    for (std::int32_t rows : {0, -3}) {
        data.N = rows;
        EXPECT_EQ(neg_likelihood(1.0, 1.0, n, k, data), -1.0);
        EXPECT_EQ(neg_likelihood(0.01, 100.0, n, k, data), -1.0);
    }
}

TEST(NegLikelihood, OneRowMatchesTheBinomialProbability) {
    const OneRow row(2.0f, 1.0f, 2, 1);
    EXPECT_NEAR(neg_likelihood(1.0, 1.0, row.n, row.k, row.data), -4.0 / 9.0, 1e-15);
    // Only the absolute values of r and t count.
    EXPECT_EQ(neg_likelihood(-1.0, -1.0, row.n, row.k, row.data),
              neg_likelihood(1.0, 1.0, row.n, row.k, row.data));
}

TEST(NegLikelihood, EdgeCountsAndZeroExponent) {
    const double p = 2.0 / 3.0;  // x = 2, y = 1, r = 1, t = 1
    const OneRow none(2, 1, 4, 0);
    EXPECT_NEAR(neg_likelihood(1, 1, none.n, none.k, none.data), -std::pow(1 - p, 4), 1e-15);
    const OneRow all(2, 1, 4, 4);
    EXPECT_NEAR(neg_likelihood(1, 1, all.n, all.k, all.data), -std::pow(p, 4), 1e-15);
    const OneRow empty(2, 1, 0, 0);
    EXPECT_EQ(neg_likelihood(3, 7, empty.n, empty.k, empty.data), -1.0);
    // With t = 0 every row has p = 1 / (1 + r), whatever its quantities.
    const OneRow zero_t(7, 0.5f, 1, 1);
    EXPECT_NEAR(neg_likelihood(3.0, 0.0, zero_t.n, zero_t.k, zero_t.data), -0.25, 1e-16);
}

TEST(NegLikelihood, SpecialValuesPassThrough) {
    // x^100 beyond the double range: infinity / infinity.
    const OneRow big_x(2000, 1, 3, 1);
    EXPECT_TRUE(std::isnan(neg_likelihood(0.01, 100, big_x.n, big_x.k, big_x.data)));
    // y^100 alone that large: p = 0, and the factor is 0 when k > 0.
    const OneRow big_y(1, 2000, 3, 1);
    const double zero = neg_likelihood(0.01, 100, big_y.n, big_y.k, big_y.data);
    EXPECT_EQ(zero, 0.0);
    EXPECT_TRUE(std::signbit(zero));
    // r = 0: p = 1, and the factor is 0 when n - k > 0.
    const OneRow mixed(2, 1, 3, 1);
    EXPECT_EQ(neg_likelihood(0.0, 1.0, mixed.n, mixed.k, mixed.data), 0.0);
    // A NaN p makes even a row without trials NaN.
    const OneRow nan_row(2000, 1, 0, 0);
    EXPECT_TRUE(std::isnan(neg_likelihood(0.01, 100, nan_row.n, nan_row.k, nan_row.data)));
}

TEST(NegLikelihood, ProductUnderflowsToMinusZeroOnLargeData) {
    RaffleData data;
    CountArray n{}, k{};
    data.N = 400;
    for (int i = 0; i < data.N; ++i) {
        data.rows[static_cast<std::size_t>(i)] = {1.0f + static_cast<float>(i % 7), 2.0f};
        n[static_cast<std::size_t>(i)] = 20;
        k[static_cast<std::size_t>(i)] = 10;
    }
    const double value = neg_likelihood(1.0, 1.0, n, k, data);
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
}

}  // namespace
}  // namespace raffle
