#include "estimate/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "estimate/log_likelihood.h"
#include "support/data_sets.h"
#include "support/literal_run.h"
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

}  // namespace
}  // namespace raffle
