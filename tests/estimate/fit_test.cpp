#include "estimate/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "estimate/deterministic_math.h"
#include "estimate/log_likelihood.h"
#include "support/data_sets.h"
#include "support/literal_run.h"
#include "support/literal_simplex.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

Estimates fit_observed(const DataSet& data) {
    const LikelihoodModel model(data);
    return Fitter(model).fit(observed_counts(data));
}

TEST(FitParameters, NoRowsOrNoTrialsGiveTheThirdStartVertexAtOnce) {
    for (const char* text : {"1 1 0", "1 1 -3", "1 1 3\n1 2 0 0\n3 1 0 0\n5 5 0 0\n"}) {
        const DataSet data = testing::data_set(text);
        const Estimates estimates = fit_observed(data);
        EXPECT_EQ(estimates.r, 100.0) << text;
        EXPECT_EQ(estimates.t, 0.01) << text;
        EXPECT_EQ(estimates.evaluations, 0) << text;
    }
}

TEST(FitParameters, ANaNAtTheSecondStartVertexEndsTheDirectFormAtTheFirst) {
    // In the direct product x^100 overflows at (0.01, 100), so f[1] is NaN;
    // every outcome goes to x, so f[2] > f[0]. The reflection and expansion of
    // vertex 2 have |t| > 100 and NaN values; then best = worst = 0 and the
    // search ends there, at (1, 1).
    const DataSet data = testing::data_set("1 1 1\n2000 1 5 0\n");
    const testing::LiteralFit direct = testing::literal_fit(data, observed_counts(data));
    EXPECT_EQ(direct.r, 1.0);
    EXPECT_EQ(direct.t, 1.0);
    // The program's fit has no NaN there and climbs towards p = 1, L = 1.
    const LikelihoodModel model(data);
    Fitter fitter(model);
    const Estimates estimates = fitter.fit(observed_counts(data));
    EXPECT_GT(log_likelihood_ratio(fitter.terms(), estimates.r, estimates.t), -1e-9);
}

// The fit against an independent Newton-Raphson maximisation of the same
// likelihood, on data drawn from known (r, t) with an interior maximum.
TEST(FitParameters, AgreesWithNewtonRaphsonOnDrawnData) {
    std::mt19937_64 engine(20261215);
    double worst_relative = 0.0;
    for (int set = 0; set < 40; ++set) {
        const double r = std::exp(std::uniform_real_distribution<double>(-1, 1)(engine));
        const double t = std::uniform_real_distribution<double>(0.3, 2.0)(engine);
        const DataSet drawn = testing::draw_synthetic_data(engine, 12, r, t, 0.5, 6.0, 20, 60);
        const testing::NewtonFit reference = testing::newton_fit(drawn, observed_counts(drawn));
        ASSERT_TRUE(reference.converged);
        if (reference.t <= 0.05) continue;  // maximum on the boundary t = 0
        const Estimates estimates = fit_observed(drawn);
        const double dr = std::fabs(estimates.r - reference.r) / reference.r;
        const double dt = std::fabs(estimates.t - reference.t) / reference.t;
        worst_relative = std::max({worst_relative, dr, dt});
        EXPECT_LT(dr, 1e-4) << "set " << set;
        EXPECT_LT(dt, 1e-4) << "set " << set;
    }
    RecordProperty("worst_relative_difference", std::to_string(worst_relative));
}

// The deviance sum's shorter exponential and logarithm (an error of up to
// about two units in the last place of each row's ln(1 + e^-|z|)) against the
// same search on the same objective formed with softplus rounded once: on
// data of every ordinary shape the printed estimates (%.4e) are the same.
TEST(FitParameters, PrintedEstimatesAreThoseOfTheObjectiveRoundedOnce) {
    std::mt19937_64 engine(2026);
    int moved = 0;
    for (int set = 0; set < 2000; ++set) {
        const int rows = 1 + static_cast<int>(engine() % 40);
        const double r = std::exp(std::uniform_real_distribution<double>(-1.5, 1.5)(engine));
        const double t = std::uniform_real_distribution<double>(0.0, 2.0)(engine);
        const DataSet data = testing::draw_synthetic_data(engine, rows, r, t, 0.5, 6.0, 5, 60);
        const LikelihoodModel model(data);
        Fitter fitter(model);
        const Estimates estimates = fitter.fit(observed_counts(data));
        const LogLikelihoodTerms& terms = fitter.terms();
        const auto rounded_once = [&](double at_r, double at_t) -> double {
            at_r = std::fabs(at_r);
            at_t = std::fabs(at_t);
            if (std::isnan(at_r) || std::isnan(at_t) || !evaluated_by_deviance_sum(at_r, at_t))
                return -log_likelihood_ratio(terms, at_r, at_t);
            const double log_r = deterministic_log(at_r);
            double partial[4] = {0.0, 0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < model.summed_rows().size(); ++i) {
                const double z = at_t * model.log_ratio()[i] - log_r;
                double term = 0.0;
                if (terms.successes[i] > 0) term += terms.successes[i] * deterministic_softplus(-z);
                if (terms.failures[i] > 0) term += terms.failures[i] * deterministic_softplus(z);
                partial[i % 4] += term - terms.saturated[i];
            }
            return (partial[0] + partial[1]) + (partial[2] + partial[3]);
        };
        const testing::LiteralSearch reference = testing::literal_simplex_search(
            rounded_once,
            [&](double worst, double best) { return likelihood_relative_spread(-worst, -best, terms.log_reference); },
            FIT_TOLERANCE, MAX_SEARCH_EVALUATIONS);
        char fitted[64], expected[64];
        std::snprintf(fitted, sizeof fitted, "%.4e %.4e", estimates.r, estimates.t);
        std::snprintf(expected, sizeof expected, "%.4e %.4e", std::fabs(reference.vertex[0][0]),
                      std::fabs(reference.vertex[0][1]));
        if (std::string(fitted) != expected) {
            ++moved;
            ADD_FAILURE() << "set " << set << ": " << fitted << " against " << expected;
        }
    }
    EXPECT_EQ(moved, 0);
}

}  // namespace
}  // namespace raffle
