#include "estimate/log_likelihood.h"
#include "estimate/stopping_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/direct_likelihood.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Data {
    DataSet data;
    void add(float x, float y, std::int32_t trials, std::int32_t successes) {
        data.rows.push_back({x, y, successes, trials - successes, trials});
    }
};

// ln L as the logarithmic form gives it.
double full_log_likelihood(const Data& d, double r, double t) {
    const LikelihoodModel model(d.data);
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(d.data), terms);
    return log_likelihood_ratio(terms, r, t) + terms.log_reference;
}

TEST(LogFactorial, MatchesTheGammaFunctionAcrossTheTableEdge) {
    for (std::int32_t m : {0, 1, 2, 10, 170, 1023, 1024, 1025, 5000, 1000000, 2000000000}) {
        const double expected = std::lgamma(static_cast<double>(m) + 1.0);
        EXPECT_NEAR(log_factorial(m), expected, 4e-16 * std::fabs(expected) + 1e-15) << m;
    }
    EXPECT_NEAR(std::exp(log_binomial_coefficient(30, 15)), 155117520.0, 155117520.0 * 1e-14);
    EXPECT_EQ(log_binomial_coefficient(5, 0), 0.0);
    EXPECT_EQ(log_binomial_coefficient(5, 5), 0.0);
}

// The logarithmic form against the direct product, at points and on data of
// ordinary shape where the product stays in the double range. (Further out,
// with p near 0 or 1, the direct product loses accuracy of its own: 1 - p is
// rounded before it is raised to n - k.)
TEST(LogLikelihood, AgreesWithTheDirectProductWhereItIsInRange) {
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> log_r(-1.5, 1.5), t_value(-2, 2);
    double worst = 0.0;
    for (int set = 0; set < 300; ++set) {
        const int rows = 1 + static_cast<int>(engine() % 40);
        const Data d{testing::draw_synthetic_data(engine, rows, std::exp(log_r(engine)), std::fabs(t_value(engine)),
                                                  0.5, 6.0, 0, 40)};
        const Counts k = observed_counts(d.data);
        for (int point = 0; point < 20; ++point) {
            const double r = std::exp(log_r(engine));
            const double t = t_value(engine);
            const double direct = -neg_likelihood(r, t, d.data, k);
            if (!(direct > 1e-290)) continue;
            const double logarithmic = std::exp(full_log_likelihood(d, r, t));
            const double relative = std::fabs(logarithmic - direct) / direct;
            worst = std::max(worst, relative);
            ASSERT_LT(relative, 1e-12) << "set " << set << " r " << r << " t " << t;
        }
    }
    RecordProperty("worst_relative_difference", std::to_string(worst));
}

TEST(LogLikelihood, SpecialPoints) {
    Data d;
    d.add(2, 1, 3, 1);
    d.add(1, 3, 0, 0);  // no trials
    d.add(5, 2, 4, 0);  // k = 0
    d.add(1, 4, 2, 2);  // k = n
    // An ordinary point: the same as the direct product, rows without trials
    // and with k = 0 or k = n included.
    const double direct = -neg_likelihood(1.3, 0.7, d.data, observed_counts(d.data));
    EXPECT_NEAR(std::exp(full_log_likelihood(d, 1.3, 0.7)), direct, 1e-14 * direct);
    EXPECT_TRUE(std::isnan(full_log_likelihood(d, NAN, 1)));
    EXPECT_TRUE(std::isnan(full_log_likelihood(d, 1, NAN)));
    // A huge r at t = 0: p = 1 / (1 + r) far below the double range's
    // reciprocal, the likelihood far below the smallest double, still exact.
    Data one;
    one.add(2, 1, 2, 1);
    EXPECT_NEAR(full_log_likelihood(one, 1e300, 0.0), std::log(2.0) - 300 * std::log(10.0), 1e-12);
    EXPECT_NEAR(full_log_likelihood(one, 1e-300, 0.0), std::log(2.0) - 300 * std::log(10.0), 1e-12);
    // Signs do not count.
    EXPECT_EQ(full_log_likelihood(d, -1.3, -0.7), full_log_likelihood(d, 1.3, 0.7));
    // r = 0: p = 1 in every row, L = 0 because rows with failures exist.
    EXPECT_EQ(full_log_likelihood(d, 0.0, 1.0), -kInf);
    // An infinite r: p = 0, L = 0 because rows with successes exist.
    EXPECT_EQ(full_log_likelihood(d, kInf, 1.0), -kInf);
    // Huge t, far beyond where x^t overflows: the right limits, no NaN.
    Data limit;
    limit.add(3000, 1, 5, 5);  // p -> 1 as t grows
    limit.add(1, 2000, 4, 0);  // p -> 0 as t grows
    EXPECT_NEAR(full_log_likelihood(limit, 0.01, 100.0), 0.0, 1e-12);
    EXPECT_NEAR(full_log_likelihood(limit, 1.0, 1e300), 0.0, 1e-12);
    EXPECT_EQ(full_log_likelihood(limit, 1.0, kInf), 0.0);
    // t = 0: p = 1 / (1 + r) whatever the quantities, zero quantities included.
    Data zero;
    zero.add(0, 5, 2, 1);
    zero.add(3, 0, 2, 1);
    zero.add(0, 0, 2, 1);
    EXPECT_NEAR(full_log_likelihood(zero, 1.0, 0.0), 3 * std::log(0.5), 1e-14);
    // At t > 0 the zero rows keep the direct form: x = 0 and y = 0 together is 0/0.
    EXPECT_TRUE(std::isnan(full_log_likelihood(zero, 1.0, 1.0)));
    Data zero_x;
    zero_x.add(0, 5, 2, 0);
    zero_x.add(3, 0, 2, 2);
    EXPECT_EQ(full_log_likelihood(zero_x, 1.0, 1.0), 0.0);
}

TEST(LogLikelihood, RelativeSpreadMatchesTheDirectFormulaAndExtendsIt) {
    // 2 |Lw - Lb| / (Lw + Lb) = 2 tanh(d / 2) for log-likelihoods d apart:
    // to a few ulp where the stopping rule decides (d near 1e-10), and with
    // the cancellation of 1 - e^-d (some 1e-14) further out.
    for (double lb : {-1.0, -50.0, -600.0, -5000.0}) {
        for (double gap : {0.0, 1e-12, 1e-10, 3e-4, 1e-3, 0.5, 2.0}) {
            const double lw = lb - gap;
            const double exact = 2 * std::tanh((lb - lw) / 2);
            const double tolerance = (gap < 1e-3 ? 1e-15 : 1e-13) * exact;
            EXPECT_NEAR(likelihood_relative_spread(lw, lb, 0.0), exact, tolerance) << lb << " " << gap;
        }
    }
    // Near 1e-300 the guard counts, as in the direct formula.
    const double w = std::exp(-690.0), b = std::exp(-689.0);
    const double direct = 2 * std::fabs(w - b) / (w + b + 1e-300);
    EXPECT_NEAR(likelihood_relative_spread(-690.0, -689.0, 0.0), direct, 1e-12 * direct);
    EXPECT_NEAR(likelihood_relative_spread(-691.0, -690.0, 1.0), direct, 1e-12 * direct);
    // Two zero likelihoods, a NaN.
    EXPECT_EQ(likelihood_relative_spread(-kInf, -kInf, 0.0), 0.0);
    EXPECT_TRUE(std::isnan(likelihood_relative_spread(NAN, -1.0, 0.0)));
    EXPECT_EQ(likelihood_relative_spread(-kInf, -1.0, 0.0), 2.0);
}

}  // namespace
}  // namespace raffle
