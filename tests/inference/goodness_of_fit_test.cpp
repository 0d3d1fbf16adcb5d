#include "inference/goodness_of_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "inference/observed_statistics.h"
#include "inference/tested_hypotheses.h"
#include "support/data_sets.h"
#include "support/newton_fit.h"

namespace raffle {
namespace {

constexpr std::string_view BELOW_ONE = "an expected count is below 1";
constexpr std::string_view TOO_FEW_LARGE = "fewer than 80% of the expected counts are 5 or more";

// The chi-square p's on both sides of each part of the rule. Every row has
// x = 2 y, so that at (r, t) = (1, 1) each has p = 2/3 and its expected
// counts are 2n/3 and n/3, worked out by hand below; the counts a are near
// them, and only the expected counts decide.
TEST(GoodnessOfFit, TheChiSquarePsAreGivenOnlyWhereTheExpectedCountsSupportThem) {
    struct Case {
        const char* name;
        const char* data;
        double smallest;     // n/3 of the row of fewest trials
        double large_share;  // of the 2m expected counts, those of 5 or more
        std::string_view reason;
    };
    const Case cases[] = {
        // n = 15: 10 and 5, every count at least 5.
        {"all at 5 or more", "1 1 4\n2 1 10 5\n4 2 9 6\n6 3 11 4\n1 0.5 10 5\n", 5.0, 1.0, ""},
        // Three rows of 15 and one of 12 (8 and 4): 7 of 8 counts.
        {"one small count, 87.5%", "1 1 4\n2 1 10 5\n4 2 9 6\n6 3 11 4\n1 0.5 8 4\n", 4.0, 0.875, ""},
        // Four rows of 15 and one of 3 (2 and 1): 8 of 10, the rule's edge, and
        // the smallest exactly 1.
        {"exactly 80%, smallest exactly 1", "1 1 5\n2 1 10 5\n4 2 9 6\n6 3 11 4\n1 0.5 10 5\n8 4 2 1\n", 1.0, 0.8, ""},
        // Two rows of 15 and two of 12: 6 of 8.
        {"75%", "1 1 4\n2 1 10 5\n4 2 9 6\n6 3 8 4\n1 0.5 8 4\n", 4.0, 0.75, TOO_FEW_LARGE},
        // A row of 2 trials: n/3 = 2/3 below 1, though 8 of 10 are large.
        {"a count below 1", "1 1 5\n2 1 10 5\n4 2 9 6\n6 3 11 4\n1 0.5 10 5\n8 4 1 1\n", 2.0 / 3.0, 0.8, BELOW_ONE},
        // Binary rows: every n/3 = 1/3.
        {"binary rows", "1 1 4\n2 1 1 0\n4 2 0 1\n6 3 1 0\n1 0.5 1 0\n", 1.0 / 3.0, 0.0, BELOW_ONE},
    };
    for (const Case& c : cases) {
        const DataSet data = testing::data_set(c.data);
        const LikelihoodModel model(data);
        const ObservedFit observed = fit_observed(model);
        const GoodnessOfFit fit = goodness_of_fit(observed, 1.0, 1.0);
        ASSERT_TRUE(fit.computed) << c.name;
        EXPECT_EQ(fit.expected.counts, 2 * data.row_count()) << c.name;
        EXPECT_NEAR(fit.expected.smallest, c.smallest, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(fit.expected.large_share, c.large_share) << c.name;
        EXPECT_EQ(fit.chi_square_reason, c.reason) << c.name;
        EXPECT_EQ(std::isnan(fit.deviance_p), !c.reason.empty()) << c.name;
        EXPECT_EQ(std::isnan(fit.pearson_p), !c.reason.empty()) << c.name;
        // The statistics and the dispersion are given either way.
        const Counts k = observed_counts(data);
        EXPECT_NEAR(fit.deviance, testing::reference_deviance(data, k, 1.0, 1.0), 1e-9) << c.name;
        EXPECT_NEAR(fit.pearson, testing::reference_pearson(data, k, 1.0, 1.0), 1e-9) << c.name;
        EXPECT_NEAR(fit.dispersion, fit.pearson / (data.row_count() - 2), 1e-12) << c.name;
        EXPECT_NEAR(fit.deviance_dispersion, fit.deviance / (data.row_count() - 2), 1e-12) << c.name;
        // On two degrees of freedom the chi-square tail is e^(-x / 2).
        if (c.reason.empty() && data.row_count() == 4) {
            EXPECT_NEAR(fit.deviance_p, std::exp(-0.5 * fit.deviance), 1e-13) << c.name;
            EXPECT_NEAR(fit.pearson_p, std::exp(-0.5 * fit.pearson), 1e-13) << c.name;
        }
    }
    // The expected counts follow (r, t): at t = 0 and r = 1 every p is 1/2,
    // so that the rows of 15 trials give 7.5 each and the row of 12 gives 6.
    const LikelihoodModel model(testing::data_set("1 1 4\n2 1 10 5\n4 2 9 6\n6 3 11 4\n1 0.5 8 4\n"));
    const ExpectedCounts at_zero = expected_counts(model, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(at_zero.smallest, 6.0);
    EXPECT_DOUBLE_EQ(at_zero.large_share, 1.0);
    // No defined p: nothing supports the reference.
    EXPECT_EQ(chi_square_unsupported(expected_counts(model, 0.0, 1.0)), BELOW_ONE);
    EXPECT_EQ(chi_square_unsupported(expected_counts(model, 1.0, INFINITY)), BELOW_ONE);
}

// The Monte Carlo p's count the replicates of the inputted hypothesis whose
// statistic is at least the observed one's, which is taken at the search's
// estimates, and give (count + 1) / (B + 1); a replicate equal to it counts.
TEST(GoodnessOfFit, TheMonteCarloPsCountTheReplicatesAtLeastAsLarge) {
    const DataSet data = testing::data_set("1 1 6\n1 1 45 5\n1 1 5 45\n2 1 40 10\n2 1 20 30\n1 2 30 20\n1 2 3 47\n");
    const LikelihoodModel model(data);
    const ObservedFit observed = fit_observed(model);
    const ObservedStatistics statistics = observed_statistics(observed);
    const Counts k = observed_counts(data);
    const double deviance = testing::reference_deviance(data, k, observed.estimates.r, observed.estimates.t);
    const double pearson = testing::reference_pearson(data, k, observed.estimates.r, observed.estimates.t);
    ASSERT_GT(deviance, 10.0);

    const std::vector<Hypothesis> hypotheses = tested_hypotheses(data, {});
    const std::size_t inputted = *hypothesis_index(hypotheses, INPUTTED_HYPOTHESIS);
    const AnalysisJob job{{}, {}, data, hypotheses};
    struct Case {
        std::vector<double> deviances;
        std::vector<double> pearsons;
        int deviance_count;
        int pearson_count;
    };
    const Case cases[] = {
        {{1.0, 2.0, 3.0, 4.0}, {1.0, 2.0, 3.0, 4.0}, 0, 0},
        {{1.0, deviance / 2, 2 * deviance, 1e300}, {pearson / 2, pearson * 1.001, 2 * pearson, INFINITY}, 2, 3},
        {{2 * deviance, 3 * deviance, 4 * deviance, 5 * deviance}, {0.0, 0.0, 0.0, 1.0}, 4, 0},
    };
    for (const Case& c : cases) {
        ReferenceSamples samples = samples_kept_by(hypotheses);
        samples.of(inputted, Statistic::deviance) = c.deviances;
        samples.of(inputted, Statistic::pearson) = c.pearsons;
        const GoodnessOfFit fit = goodness_monte_carlo(statistics.goodness, job, observed, samples);
        EXPECT_EQ(fit.replicates, 4);
        EXPECT_EQ(fit.deviance_count, c.deviance_count);
        EXPECT_EQ(fit.pearson_count, c.pearson_count);
        EXPECT_EQ(fit.deviance_monte_carlo_p, (c.deviance_count + 1) / 5.0);
        EXPECT_EQ(fit.pearson_monte_carlo_p, (c.pearson_count + 1) / 5.0);
        // The rest of the goodness of fit is as it was.
        EXPECT_EQ(fit.deviance, statistics.goodness.deviance);
        EXPECT_EQ(fit.pearson_p, statistics.goodness.pearson_p);
    }
    // The observed value itself among the replicates counts as at least as large.
    ReferenceSamples samples = samples_kept_by(hypotheses);
    const double at_estimates = replicate_statistic(Statistic::deviance, model, observed.estimates, observed.terms);
    EXPECT_NEAR(at_estimates, deviance, 1e-9 * deviance);
    samples.of(inputted, Statistic::deviance) = {1.0, at_estimates};
    samples.of(inputted, Statistic::pearson) = {1.0, 2.0};
    EXPECT_EQ(goodness_monte_carlo(statistics.goodness, job, observed, samples).deviance_count, 1);

    // Without degrees of freedom, or where the goodness of fit is not
    // computed, there are no Monte Carlo p's.
    for (const char* text : {"1 1 2\n1 2 3 7\n2 1 6 4\n", "1 1 3\n0 1 3 7\n2 1 6 4\n1 3 2 2\n"}) {
        const DataSet small = testing::data_set(text);
        const LikelihoodModel small_model(small);
        const ObservedFit small_fit = fit_observed(small_model);
        const std::vector<Hypothesis> small_hypotheses = tested_hypotheses(small, {});
        ReferenceSamples small_samples = samples_kept_by(small_hypotheses);
        small_samples.of(inputted, Statistic::deviance) = {0.0, 1.0};
        small_samples.of(inputted, Statistic::pearson) = {0.0, 1.0};
        const GoodnessOfFit fit = goodness_monte_carlo(observed_statistics(small_fit).goodness,
                                                       {{}, {}, small, small_hypotheses}, small_fit, small_samples);
        EXPECT_TRUE(std::isnan(fit.deviance_monte_carlo_p)) << text;
        EXPECT_TRUE(std::isnan(fit.pearson_monte_carlo_p)) << text;
        EXPECT_EQ(fit.replicates, 0) << text;
    }
}

// The overdispersion rule: both statistics beyond the limit in size and
// both Monte Carlo p's below the level; either alone is not enough, and
// neither is a chi-square p.
TEST(GoodnessOfFit, TheOverdispersionRuleNeedsBothStatistics) {
    struct Case {
        const char* name;
        double dispersion;
        double deviance_dispersion;
        double pearson_p;
        double deviance_p;
        bool overdispersed;
    };
    const Case cases[] = {
        {"both", 2.0, 1.8, 0.001, 0.004, true},
        {"both, just within each limit", 1.5000001, 1.5000001, 0.0099, 0.0099, true},
        {"Pearson's alone", 3.1, 1.04, 0.0005, 0.24, false},
        {"the deviance's alone", 1.2, 2.5, 0.2, 0.0005, false},
        {"both p's small, Pearson's dispersion at the limit", 1.5, 2.0, 0.001, 0.001, false},
        {"both p's small, the deviance's dispersion at the limit", 2.0, 1.5, 0.001, 0.001, false},
        {"both large, Pearson's p at the level", 2.0, 2.0, 0.01, 0.001, false},
        {"both large, the deviance's p at the level", 2.0, 2.0, 0.001, 0.01, false},
        {"no Monte Carlo p's", 2.0, 2.0, NAN, NAN, false},
    };
    for (const Case& c : cases) {
        GoodnessOfFit fit;
        fit.computed = true;
        fit.degrees_of_freedom = 8;
        fit.dispersion = c.dispersion;
        fit.deviance_dispersion = c.deviance_dispersion;
        fit.pearson_monte_carlo_p = c.pearson_p;
        fit.deviance_monte_carlo_p = c.deviance_p;
        // The chi-square p's, tiny here, play no part.
        fit.pearson_p = fit.deviance_p = 1e-12;
        EXPECT_EQ(fit.overdispersed(), c.overdispersed) << c.name;
        fit.computed = false;
        EXPECT_FALSE(fit.overdispersed()) << c.name;
    }
}

}  // namespace
}  // namespace raffle
