// The Newton fit's estimates: against the tests' own Newton-Raphson
// maximisation and the literal simplex on ordinary data, the rules that give
// estimates without iterating on constructed data on both sides of each
// rule, the pass limit, and data sets of 5000 and 100000 rows.
#include "estimate/newton_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "estimate/free_fit.h"
#include "estimate/stopping_rule.h"
#include "support/data_sets.h"
#include "support/literal_simplex.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Estimates newton_fit_of(const DataSet& data) {
    const LikelihoodModel model(data);
    return NewtonFitter(model).fit(observed_counts(data));
}

double relative(double value, double reference) { return std::fabs(value - reference) / std::fabs(reference); }

// Ordinary data: interior maxima of 3 to 40 rows, against the reference to
// near the last digits, and against the literal simplex on the program's
// own objective to the simplex's tolerance, never below it.
TEST(NewtonFit, AgreesWithTheReferenceAndTheSimplexOnDrawnData) {
    std::mt19937_64 engine(20270107);
    int compared = 0;
    for (int set = 0; set < 300; ++set) {
        const int rows = 3 + static_cast<int>(engine() % 38);
        const double r = std::exp(std::uniform_real_distribution<double>(-1.5, 1.5)(engine));
        const double t = std::uniform_real_distribution<double>(0.2, 2.5)(engine);
        const DataSet data = testing::draw_synthetic_data(engine, rows, r, t, 0.5, 6.0, 5, 80);
        const testing::NewtonFit reference = testing::newton_fit(data, observed_counts(data));
        if (!reference.converged || !(reference.t > 0.0)) continue;
        const LikelihoodModel model(data);
        NewtonFitter fitter(model);
        const Estimates estimates = fitter.fit(observed_counts(data));
        ASSERT_FALSE(estimates.stopped_by_limit) << "set " << set;
        EXPECT_GT(estimates.evaluations, 0) << "set " << set;
        EXPECT_LT(relative(estimates.r, reference.r), 1e-10) << "set " << set;
        EXPECT_LT(relative(estimates.t, reference.t), 1e-10) << "set " << set;
        // The ratio reported is the program's likelihood at the estimates.
        const LogLikelihoodTerms& terms = fitter.terms();
        EXPECT_NEAR(estimates.log_likelihood_ratio, log_likelihood_ratio(terms, estimates.r, estimates.t), 1e-10)
            << "set " << set;

        const testing::LiteralSearch simplex = testing::literal_simplex_search(
            [&](double at_r, double at_t) { return -log_likelihood_ratio(terms, at_r, at_t); },
            [&](double worst, double best) { return likelihood_relative_spread(-worst, -best, terms.log_reference); },
            FIT_TOLERANCE, MAX_SEARCH_EVALUATIONS);
        EXPECT_LT(std::fabs(std::log(std::fabs(simplex.vertex[0][0]) / estimates.r)), 1e-4) << "set " << set;
        EXPECT_LT(std::fabs(std::fabs(simplex.vertex[0][1]) - estimates.t) / std::max(1.0, estimates.t), 1e-4)
            << "set " << set;
        EXPECT_GE(estimates.log_likelihood_ratio, -simplex.value[0] - 1e-12) << "set " << set;
        ++compared;
    }
    EXPECT_GT(compared, 250);
}

// The rules that settle a count set before iterating, each with a case on
// its other side, which iterates.
struct RuleCase {
    const char* what;
    const char* data;
    double r;  // NaN: iterated to a finite maximum with t > 0
    double t;
};

class NewtonRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(NewtonRule, GivesTheEstimatesOfTheModelAsWritten) {
    const RuleCase& rule = GetParam();
    const DataSet data = testing::data_set(rule.data);
    const Estimates estimates = newton_fit_of(data);
    EXPECT_FALSE(estimates.stopped_by_limit);
    if (std::isnan(rule.r)) {
        EXPECT_GT(estimates.evaluations, 0);
        EXPECT_TRUE(std::isfinite(estimates.r) && estimates.r > 0.0) << estimates.r;
        EXPECT_TRUE(std::isfinite(estimates.t) && estimates.t > 0.0) << estimates.t;
        // The reference sees the rows with positive quantities alone.
        DataSet positive = data;
        std::erase_if(positive.rows, [](const DataRow& row) { return row.x == 0.0f || row.y == 0.0f; });
        positive.declared_rows = positive.row_count();
        const testing::NewtonFit reference = testing::newton_fit(positive, observed_counts(positive));
        ASSERT_TRUE(reference.converged);
        EXPECT_LT(relative(estimates.r, reference.r), 1e-9);
        EXPECT_LT(relative(estimates.t, reference.t), 1e-9);
        return;
    }
    EXPECT_EQ(estimates.evaluations, 0);
    EXPECT_EQ(estimates.r, rule.r);
    EXPECT_EQ(estimates.t, rule.t);
}

constexpr double INF = INFINITY;

INSTANTIATE_TEST_SUITE_P(
    BothSides, NewtonRule,
    ::testing::Values(
        RuleCase{"every a zero", "1 1 3\n1 2 0 5\n2 1 0 7\n3 1 0 2\n", INF, 0.0},
        RuleCase{"every a zero but one", "1 1 3\n1 2 0 5\n2 1 1 6\n3 1 0 2\n", NAN, NAN},
        RuleCase{"every b zero", "1 1 3\n1 2 5 0\n2 1 7 0\n3 1 2 0\n", 0.0, 0.0},
        // Separated with no row at the dividing ratio: r from the midpoint
        // of the gap between -ln 2 and the lowest ratio with a > 0.
        RuleCase{"separated, gap about 0", "1 1 3\n1 8 0 3\n1 2 0 4\n2 1 9 0\n", std::sqrt(4.0 / 9.0), INF},
        RuleCase{"separated, gap above 0", "1 1 2\n1 2 0 5\n4 1 5 0\n", INF, INF},
        RuleCase{"separated, gap below 0", "1 1 2\n1 4 0 5\n2 1 5 0\n", 0.0, INF},
        RuleCase{"not quite separated", "1 1 3\n1 8 1 2\n1 2 0 4\n2 1 9 0\n", NAN, NAN},
        // Separated about a ratio whose rows hold both outcomes.
        RuleCase{"separated about x equal to y", "1 1 4\n1 2 0 5\n1 1 3 4\n3 3 1 0\n2 1 6 0\n", 4.0 / 4.0, INF},
        RuleCase{"separated about x above y", "1 1 3\n1 2 0 5\n2 1 3 4\n4 1 6 0\n", INF, INF},
        RuleCase{"separated about x below y", "1 1 3\n1 4 0 5\n1 2 3 4\n2 1 6 0\n", 0.0, INF},
        RuleCase{"not quite separated about x equal to y", "1 1 3\n1 2 0 5\n1 1 3 4\n2 1 6 1\n", NAN, NAN},
        // Separated the other way: the profile of t falls from t = 0.
        RuleCase{"separated towards negative t", "1 1 2\n1 2 6 0\n2 1 0 3\n", 3.0 / 6.0, 0.0},
        // The profile's slope at t = 0 is exactly zero, then just positive.
        RuleCase{"slope zero at t 0", "1 1 2\n1 2 4 6\n2 1 4 6\n", 12.0 / 8.0, 0.0},
        RuleCase{"slope positive at t 0", "1 1 2\n1 2 4 6\n2 1 5 5\n", NAN, NAN},
        // Zero quantities that leave the likelihood zero or undefined for
        // every t > 0: t = 0, r = sum b / sum a over every row with trials.
        RuleCase{"a above 0 where x is 0", "1 1 3\n1 2 4 6\n2 1 7 3\n0 2 1 4\n", 13.0 / 12.0, 0.0},
        RuleCase{"b above 0 where y is 0", "1 1 3\n1 2 4 6\n2 1 7 3\n2 0 3 2\n", 11.0 / 14.0, 0.0},
        RuleCase{"both quantities zero", "1 1 3\n1 2 4 6\n2 1 7 3\n0 0 0 0\n", 9.0 / 11.0, 0.0},
        // Few first counts over many trials: from t = 0 the first steps
        // rise and are halved.
        RuleCase{"steps halved", "1 1 3\n1 8 1 9999\n1 4 1 9999\n8 1 50 50\n", NAN, NAN},
        RuleCase{"steps halved again", "1 1 3\n1 2 1 99999\n1 1 1 9999\n2 1 9 1\n", NAN, NAN},
        RuleCase{"zero quantities that fix p where they are", "1 1 4\n1 2 4 6\n2 1 7 3\n0 2 0 4\n3 0 5 0\n", NAN, NAN}),
    [](const ::testing::TestParamInfo<RuleCase>& rule) {
        std::string name = rule.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// ln L - ln L_sat at (r, t), the program's own.
double ratio_at(const DataSet& data, double r, double t) {
    const LikelihoodModel model(data);
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(data), terms);
    return log_likelihood_ratio(terms, r, t);
}

// r maximising the likelihood at t, by golden-section search on ln r.
double best_r_at(const DataSet& data, double t) {
    double low = -20.0;
    double high = 20.0;
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 200; ++i) {
        const double a = high - golden * (high - low);
        const double b = low + golden * (high - low);
        if (ratio_at(data, std::exp(a), t) >= ratio_at(data, std::exp(b), t))
            high = b;
        else
            low = a;
    }
    return std::exp(0.5 * (low + high));
}

// Where t runs off to infinity with a finite r, that r is where the maximum
// over r tends as t grows, and the log-likelihood ratio reported is the
// likelihood's limit there.
TEST(NewtonFit, SeparatedCountsReportTheLimitOfTheMaximum) {
    for (const char* text : {"1 1 3\n1 8 0 3\n1 2 0 4\n2 1 9 0\n", "1 1 4\n1 2 0 5\n1 1 3 4\n3 3 1 0\n2 1 6 0\n"}) {
        const DataSet data = testing::data_set(text);
        const Estimates estimates = newton_fit_of(data);
        ASSERT_EQ(estimates.t, INF) << text;
        EXPECT_LT(relative(best_r_at(data, 40.0), estimates.r), 1e-6) << text;
        EXPECT_NEAR(estimates.log_likelihood_ratio, ratio_at(data, estimates.r, 40.0), 1e-9) << text;
        EXPECT_LT(ratio_at(data, estimates.r, 20.0), estimates.log_likelihood_ratio) << text;
    }
    // Separated about a ratio c above 0: r e^(-t c) tends to sum b / sum a
    // over the rows at c.
    const DataSet above = testing::data_set("1 1 4\n1 2 0 5\n2 1 3 4\n4 2 1 2\n4 1 6 0\n");
    const Estimates estimates = newton_fit_of(above);
    ASSERT_EQ(estimates.r, INF);
    ASSERT_EQ(estimates.t, INF);
    const double at_40 = ratio_at(above, (6.0 / 4.0) * std::exp(40.0 * std::log(2.0)), 40.0);
    EXPECT_LT(at_40, -0.01);
    EXPECT_NEAR(estimates.log_likelihood_ratio, at_40, 1e-9);
}

// t = 0 exactly where the profile's slope at t = 0 is at most its rounding
// bound, as slope_at_zero decides it, and then r is sum b / sum a.
TEST(NewtonFit, TIsZeroExactlyWhereTheProfileDoesNotRiseFromZero) {
    std::mt19937_64 engine(77);
    int at_zero = 0;
    for (int set = 0; set < 600; ++set) {
        const int rows = 2 + static_cast<int>(engine() % 20);
        const DataSet data =
            testing::draw_synthetic_data(engine, rows, 1.0, set % 3 == 0 ? 0.15 : 0.0, 0.5, 6.0, 3, 30);
        const LikelihoodModel model(data);
        if (model.distinct_log_ratio().size() < 2) continue;
        const Estimates estimates = NewtonFitter(model).fit(observed_counts(data));
        const SlopeAtZero slope = slope_at_zero(model);
        if (!slope.defined) continue;
        ASSERT_EQ(estimates.t == 0.0, slope.at_zero()) << "set " << set << ": t " << estimates.t;
        if (estimates.t != 0.0) continue;
        ++at_zero;
        double a = 0.0;
        double b = 0.0;
        for (const DataRow& row : data.rows) {
            a += row.a;
            b += row.b;
        }
        EXPECT_TRUE(same_bits(estimates.r, b / a)) << "set " << set;
        EXPECT_TRUE(same_bits(estimates.r, slope.r)) << "set " << set;
        EXPECT_NEAR(estimates.log_likelihood_ratio, ratio_at(data, estimates.r, 0.0), 1e-10) << "set " << set;
    }
    EXPECT_GT(at_zero, 100);
}

// Rows that enter no likelihood factor for t > 0 change no bit of the
// estimates: rows without trials, and zero-quantity rows whose p the model
// fixes at the side that won. Where such rows have trials and the maximum
// lies at t = 0, the estimates are its limit as t falls to 0.
TEST(NewtonFit, RowsWithoutAFactorBeyondTZeroChangeNothing) {
    const std::string base = "1 1 4\n1 2 4 6\n2 1 7 3\n3 1 9 2\n1 3 2 7\n";
    const Estimates plain = newton_fit_of(testing::data_set(base));
    ASSERT_GT(plain.t, 0.0);
    for (const char* extra : {"2 5 0 0\n", "0 2 0 4\n", "3 0 5 0\n", "0 3 0 0\n"}) {
        std::string text = base + extra;
        text[4] = '5';
        const Estimates with = newton_fit_of(testing::data_set(text));
        EXPECT_TRUE(same_bits(with.r, plain.r) && same_bits(with.t, plain.t) &&
                    same_bits(with.log_likelihood_ratio, plain.log_likelihood_ratio))
            << extra;
        EXPECT_EQ(with.evaluations, plain.evaluations) << extra;
    }
    const DataSet flat = testing::data_set("1 1 3\n1 2 4 6\n2 1 4 6\n0 2 0 4\n");
    const Estimates limit = newton_fit_of(flat);
    EXPECT_EQ(limit.t, 0.0);
    EXPECT_EQ(limit.r, 12.0 / 8.0);
    EXPECT_NEAR(limit.log_likelihood_ratio, ratio_at(flat, limit.r, 1e-9), 1e-7);
    EXPECT_GT(limit.log_likelihood_ratio, ratio_at(flat, limit.r, 0.0) + 1.0);
}

// A single distinct ratio (or none) fixes only r (y/x)^t: the simplex's
// estimates, to the bit.
TEST(NewtonFit, NotIdentifiableCountsHaveTheSimplexEstimates) {
    for (const char* text : {"1 1 3\n1 2 3 4\n2 4 5 1\n1 2 0 6\n", "1 1 2\n3 3 4 5\n1 1 2 2\n", "1 1 1\n2 1 3 4\n",
                             "1 1 2\n1 2 3 4\n5 5 0 0\n", "1 1 0\n", "1 1 2\n1 2 3 4\n0 3 2 2\n"}) {
        const DataSet data = testing::data_set(text);
        const LikelihoodModel model(data);
        const Estimates newton = NewtonFitter(model).fit(observed_counts(data));
        const Estimates simplex = Fitter(model).fit(observed_counts(data));
        EXPECT_TRUE(same_bits(newton.r, simplex.r) && same_bits(newton.t, simplex.t)) << text;
        EXPECT_EQ(newton.evaluations, simplex.evaluations) << text;
    }
}

// A fit that reaches its pass limit ends at its last point taken, below the
// maximum, and says so.
TEST(NewtonFit, APassLimitStopsTheFitAndIsReported) {
    const DataSet data = testing::data_set("1 1 5\n1 3 2 9\n2 1 15 5\n1 1 6 5\n4 1 19 2\n1 2 3 8\n");
    const LikelihoodModel model(data);
    const Estimates converged = NewtonFitter(model).fit(observed_counts(data));
    ASSERT_FALSE(converged.stopped_by_limit);
    ASSERT_GT(converged.evaluations, 2);
    const Estimates stopped = NewtonFitter(model, chosen_lane_kernels(), 2).fit(observed_counts(data));
    EXPECT_TRUE(stopped.stopped_by_limit);
    EXPECT_EQ(stopped.evaluations, 2);
    EXPECT_LT(stopped.log_likelihood_ratio, converged.log_likelihood_ratio);
    EXPECT_GT(std::fabs(stopped.t - converged.t), 1e-8);
}

// Large data sets, which no fixed array bounds: 5000 and 100000 rows.
TEST(NewtonFit, FitsDataSetsOfAnySize) {
    std::mt19937_64 engine(5000);
    for (const int rows : {5000, 100000}) {
        const DataSet data = testing::draw_synthetic_data(engine, rows, 1.3, 0.8, 0.01, 100.0, 1, 1000);
        const Estimates estimates = newton_fit_of(data);
        EXPECT_FALSE(estimates.stopped_by_limit) << rows;
        const testing::NewtonFit reference = testing::newton_fit(data, observed_counts(data));
        ASSERT_TRUE(reference.converged) << rows;
        EXPECT_LT(relative(estimates.r, reference.r), 1e-9) << rows;
        EXPECT_LT(relative(estimates.t, reference.t), 1e-9) << rows;
        EXPECT_NEAR(estimates.t, 0.8, 0.05) << rows;
    }
}

}  // namespace
}  // namespace raffle
