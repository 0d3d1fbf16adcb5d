#include "estimate/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "estimate/log_likelihood.h"
#include "support/literal_run.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

TEST(FitParameters, NoRowsGiveTheThirdStartVertex) {
    RaffleData data;
    CountArray n{}, k{};
    Simplex search;
    const Estimates estimates = fit_parameters(n, k, data, &search);
    EXPECT_EQ(estimates.r, 100.0);
    EXPECT_EQ(estimates.t, 0.01);
    EXPECT_EQ(search.evaluations, 0);
}

TEST(FitParameters, RowsWithoutTrialsGiveTheThirdStartVertex) {
    RaffleData data;
    data.N = 3;
    data.rows[0] = {1, 2};
    data.rows[1] = {3, 1};
    data.rows[2] = {5, 5};
    CountArray n{}, k{};
    const Estimates estimates = fit_parameters(n, k, data);
    EXPECT_EQ(estimates.r, 100.0);
    EXPECT_EQ(estimates.t, 0.01);
}

TEST(FitParameters, ANaNAtTheSecondStartVertexEndsTheDirectFormAtTheFirst) {
    // In the direct product x^100 overflows at (0.01, 100), so f[1] is NaN;
    // every outcome goes to x, so f[2] > f[0]. The reflection and expansion of
    // vertex 2 have |t| > 100 and NaN values; then best = worst = 0 and the
    // search ends there, at (1, 1).
    RaffleData data;
    data.N = 1;
    data.rows[0] = {2000, 1};
    CountArray n{}, k{};
    n[0] = 5;
    k[0] = 5;
    const Estimates direct = testing::literal_fit(n, k, data);
    EXPECT_EQ(direct.r, 1.0);
    EXPECT_EQ(direct.t, 1.0);
    // The program's fit has no NaN there and climbs towards p = 1, L = 1.
    const Estimates estimates = fit_parameters(n, k, data);
    LogLikelihoodTerms terms;
    prepare_log_likelihood(n, k, data, terms);
    EXPECT_GT(log_likelihood_ratio(terms, estimates.r, estimates.t), -1e-9);
}

// The fit against an independent Newton-Raphson maximisation of the same
// likelihood, on data drawn from known (r, t) with an interior maximum.
TEST(FitParameters, AgreesWithNewtonRaphsonOnDrawnData) {
    std::mt19937_64 engine(20261215);
    double worst_relative = 0.0;
    for (int set = 0; set < 40; ++set) {
        const double r = std::exp(std::uniform_real_distribution<double>(-1, 1)(engine));
        const double t = std::uniform_real_distribution<double>(0.3, 2.0)(engine);
        const testing::SyntheticData drawn =
            testing::draw_synthetic_data(engine, 12, r, t, 0.5, 6.0, 20, 60);
        const testing::NewtonFit reference = testing::newton_fit(drawn.n, drawn.k, drawn.data);
        ASSERT_TRUE(reference.converged);
        if (reference.t <= 0.05) continue;  // maximum on the boundary t = 0
        const Estimates estimates = fit_parameters(drawn.n, drawn.k, drawn.data);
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
