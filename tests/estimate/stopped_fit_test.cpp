// Where a fit stopped by the evaluation limit places its maximum, against
// references of the tests' own: the Newton fit of tests/support for searches
// that stop on rows of 10^8 trials, r~ = sum b / sum a at t = 0, and the
// direction in which separated counts send r, from a bisection of the score
// at a larger t.
#include "estimate/stopped_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support/data_sets.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

// Searches that stop on rows of 10^8 trials, where the search's objective
// rounds at its tolerance: each is settled, and the Newton fit's maximum lies
// within its bounds.
TEST(StoppedFit, SearchesStoppedOnManyTrialsAreSettledAroundTheirMaximum) {
    std::mt19937_64 engine(77);
    // (Binomial draws of 10^8 trials in 64 bits: libstdc++'s int form
    // overflows within.)
    const DataSet data = testing::data_set(
        "1 1 10\n0.9883753657341003 1.775846242904663 35757669 64242331\n"
        "1.473041296005249 2.323862075805664 38786219 61213781\n"
        "1.0414254665374756 0.7822928428649902 57103413 42896587\n"
        "4.505568981170654 1.6537747383117676 73141118 26858882\n"
        "5.1956634521484375 4.3872480392456055 54211300 45788700\n"
        "2.1343367099761963 4.672156810760498 31367555 68632445\n"
        "4.493304252624512 4.4785614013671875 50089223 49910777\n"
        "4.290120601654053 5.355309009552002 44484356 55515644\n"
        "3.9126479625701904 2.028459310531616 65850009 34149991\n"
        "4.558305740356445 2.7138471603393555 62683499 37316501\n");
    const LikelihoodModel model(data);
    Fitter fitter(model);
    int stopped = 0;
    for (int draw = 0; draw < 400 && stopped < 12; ++draw) {
        Counts k;
        for (const DataRow& row : data.rows) {
            const double p = 1.0 / (1.0 + std::pow(static_cast<double>(row.y) / row.x, 1.0));
            k.push_back(static_cast<std::int32_t>(std::binomial_distribution<std::int64_t>(row.n, p)(engine)));
        }
        const Estimates estimates = fitter.fit(k);
        if (!estimates.stopped_by_limit) continue;
        ++stopped;
        const StoppedFitBounds bounds = stopped_fit_bounds(model, fitter.terms(), estimates);
        const testing::NewtonFit reference = testing::newton_fit(data, k);
        ASSERT_TRUE(reference.converged);
        ASSERT_TRUE(bounds.settled) << draw;
        EXPECT_LE(bounds.r_low, reference.r) << draw;
        EXPECT_GE(bounds.r_high, reference.r) << draw;
        EXPECT_LE(bounds.t_low, reference.t) << draw;
        EXPECT_GE(bounds.t_high, reference.t) << draw;
        // The bounds are narrow: within 1e-6 of the estimates, where a
        // standard error of t is some 3e-5.
        EXPECT_LT(bounds.t_high - bounds.t_low, 1e-6 * (1.0 + estimates.t)) << draw;
        EXPECT_LT(bounds.r_high / bounds.r_low - 1.0, 1e-6) << draw;
    }
    EXPECT_GE(stopped, 12);
}

// Counts whose profile of t falls from t = 0: the maximum is at (r~, 0),
// r~ = sum b / sum a, and ln L rises to it by at most the bound, from any
// point (here the search's own fit and a point beside it).
TEST(StoppedFit, AProfileFallingFromZeroPlacesTheMaximumAtZero) {
    const DataSet data = testing::data_set("1 1 3\n1 2 8 2\n2 1 2 8\n1 1 6 5\n");
    const LikelihoodModel model(data);
    Fitter fitter(model);
    const Counts k = observed_counts(data);
    const Estimates fit = fitter.fit(k);
    Estimates beside = fit;
    beside.r = 1.3;
    beside.t = 0.2;
    beside.log_likelihood_ratio = log_likelihood_ratio(fitter.terms(), beside.r, beside.t);
    const double r_tilde = (2.0 + 8.0 + 5.0) / (8.0 + 2.0 + 6.0);
    const double at_maximum = log_likelihood_ratio(fitter.terms(), r_tilde, 0.0);
    for (const Estimates& estimates : {fit, beside}) {
        const StoppedFitBounds bounds = stopped_fit_bounds(model, fitter.terms(), estimates);
        ASSERT_TRUE(bounds.settled);
        EXPECT_EQ(bounds.t_low, 0.0);
        EXPECT_EQ(bounds.t_high, 0.0);
        EXPECT_LE(bounds.r_low, r_tilde);
        EXPECT_GE(bounds.r_high, r_tilde);
        EXPECT_LT(bounds.r_high - bounds.r_low, 1e-9);
        EXPECT_GE(estimates.log_likelihood_ratio + bounds.ratio_rise, at_maximum);
    }
}

// r at the maximum over r for the counts k at t, by bisection of the score
// sum (k - n p) in b0 = -ln r.
double best_r_at(const DataSet& data, const Counts& k, double t) {
    double low = -700.0;
    double high = 700.0;
    for (int step = 0; step < 200; ++step) {
        const double b0 = 0.5 * (low + high);
        double score = 0.0;
        for (std::size_t i = 0; i < data.rows.size(); ++i) {
            const double q = std::log(static_cast<double>(data.rows[i].x) / data.rows[i].y);
            score += k[i] - data.rows[i].n / (1.0 + std::exp(-(b0 + t * q)));
        }
        (score > 0.0 ? low : high) = b0;
    }
    return std::exp(-0.5 * (low + high));
}

// Counts that send an estimate off to infinity are not settled; what is
// known of their maximum is the direction: t beyond the search's, r beyond
// or below it as the best r at a larger t lies, and r above (every a = 0) or
// below (every b = 0) the search's.
TEST(StoppedFit, CountsThatRunOffKnowOnlyTheDirection) {
    struct Case {
        const char* name;
        const char* data;
    };
    const Case cases[] = {
        {"separated above a ratio of 1", "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n"},
        {"separated below a ratio of 1", "1 1 3\n1 4 0 7\n1 2 4 3\n2 1 9 0\n"},
        {"separated in a gap", "1 1 3\n1 2 0 7\n2 1.5 0 4\n3 1 9 0\n"},
        {"every a zero", "1 1 3\n1 2 0 7\n2 1 0 5\n3 1 0 9\n"},
        {"every b zero", "1 1 3\n1 2 7 0\n2 1 5 0\n3 1 9 0\n"},
    };
    constexpr double INFINITE = std::numeric_limits<double>::infinity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataSet data = testing::data_set(c.data);
        const LikelihoodModel model(data);
        Fitter fitter(model);
        const Counts k = observed_counts(data);
        const Estimates estimates = fitter.fit(k);
        const StoppedFitBounds bounds = stopped_fit_bounds(model, fitter.terms(), estimates);
        EXPECT_FALSE(bounds.settled);
        EXPECT_GE(bounds.ratio_rise, -estimates.log_likelihood_ratio);
        int with_a = 0;
        int with_b = 0;
        for (const DataRow& row : data.rows) {
            with_a += row.a > 0;
            with_b += row.b > 0;
        }
        if (with_a == 0) {
            EXPECT_EQ(bounds.r_low, estimates.r);
            EXPECT_EQ(bounds.r_high, INFINITE);
        } else if (with_b == 0) {
            EXPECT_EQ(bounds.r_high, estimates.r);
            EXPECT_LE(bounds.r_low, 0.0);
        } else {
            EXPECT_EQ(bounds.t_low, estimates.t);
            EXPECT_EQ(bounds.t_high, INFINITE);
            const double further = best_r_at(data, k, estimates.t + 20.0);
            if (bounds.r_high < INFINITE) {
                EXPECT_LT(further, bounds.r_high);
            }
            if (bounds.r_low > -INFINITE) {
                EXPECT_GT(further, bounds.r_low);
            }
            EXPECT_TRUE(bounds.r_high < INFINITE || bounds.r_low > -INFINITE);
        }
    }
}

}  // namespace
}  // namespace raffle
