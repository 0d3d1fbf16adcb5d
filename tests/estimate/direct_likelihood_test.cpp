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
        {5, 2, 10.0}, {30, 15, below_exact}, {10, 3, 120.0}, {0, 5, 1.0},  {5, 0, 1.0},
        {5, 5, 1.0},  {3, 5, 1.0},           {5, -1, 1.0},   {-4, 2, 1.0}, {1100, 550, inf},
    };
    for (const CoefficientCase& c : cases)
        EXPECT_EQ(binomial_coefficient(c.n, c.k), c.expected) << "C(" << c.n << ", " << c.k << ")";
}

struct OneRow {
    DataSet data;
    Counts k;
    OneRow(float x, float y, std::int32_t trials, std::int32_t successes) {
        data.declared_rows = 1;
        data.rows.push_back({x, y, successes, trials - successes, trials});
        k = observed_counts(data);
    }
    double at(double r, double t) const { return neg_likelihood(r, t, data, k); }
};

TEST(NegLikelihood, NoRowsGiveMinusOneEverywhere) {
    const DataSet data;
    EXPECT_EQ(neg_likelihood(1.0, 1.0, data, {}), -1.0);
    EXPECT_EQ(neg_likelihood(0.01, 100.0, data, {}), -1.0);
}

TEST(NegLikelihood, OneRowMatchesTheBinomialProbability) {
    const OneRow row(2.0f, 1.0f, 2, 1);
    EXPECT_NEAR(row.at(1.0, 1.0), -4.0 / 9.0, 1e-15);
    // Only the absolute values of r and t count.
    EXPECT_EQ(row.at(-1.0, -1.0), row.at(1.0, 1.0));
}

TEST(NegLikelihood, EdgeCountsAndZeroExponent) {
    const double p = 2.0 / 3.0;  // x = 2, y = 1, r = 1, t = 1
    EXPECT_NEAR(OneRow(2, 1, 4, 0).at(1, 1), -std::pow(1 - p, 4), 1e-15);
    EXPECT_NEAR(OneRow(2, 1, 4, 4).at(1, 1), -std::pow(p, 4), 1e-15);
    EXPECT_EQ(OneRow(2, 1, 0, 0).at(3, 7), -1.0);
    // With t = 0 every row has p = 1 / (1 + r), whatever its quantities.
    EXPECT_NEAR(OneRow(7, 0.5f, 1, 1).at(3.0, 0.0), -0.25, 1e-16);
}

TEST(NegLikelihood, SpecialValuesPassThrough) {
    // x^100 beyond the double range: infinity / infinity.
    EXPECT_TRUE(std::isnan(OneRow(2000, 1, 3, 1).at(0.01, 100)));
    // y^100 alone that large: p = 0, and the factor is 0 when k > 0.
    const double zero = OneRow(1, 2000, 3, 1).at(0.01, 100);
    EXPECT_EQ(zero, 0.0);
    EXPECT_TRUE(std::signbit(zero));
    // r = 0: p = 1, and the factor is 0 when n - k > 0.
    EXPECT_EQ(OneRow(2, 1, 3, 1).at(0.0, 1.0), 0.0);
    // A NaN p makes even a row without trials NaN.
    EXPECT_TRUE(std::isnan(OneRow(2000, 1, 0, 0).at(0.01, 100)));
}

TEST(NegLikelihood, ProductUnderflowsToMinusZeroOnLargeData) {
    DataSet data;
    for (int i = 0; i < 400; ++i) data.rows.push_back({1.0f + static_cast<float>(i % 7), 2.0f, 10, 10, 20});
    const double value = neg_likelihood(1.0, 1.0, data, observed_counts(data));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
}

}  // namespace
}  // namespace raffle
