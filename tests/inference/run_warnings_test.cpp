#include "inference/run_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "estimate/fit.h"
#include "inference/data_set_analysis.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

std::vector<WarningKind> kinds_for(const DataSet& data) {
    const LikelihoodModel model(data);
    const ObservedFit observed = fit_observed(model);
    std::vector<WarningKind> kinds;
    // 200000 fits of 100000 replicates under two hypotheses.
    const ReplicateSummary replicates{200000, 0, GeneratorKind::classic, 2};
    for (const RunWarning& warning : collect_warnings(observed, observed_statistics(observed), replicates, 100000))
        kinds.push_back(warning.kind);
    return kinds;
}

using Kinds = std::vector<WarningKind>;

TEST(RunWarnings, EachDegenerateDataSetGivesItsWarningAndWellPosedDataNone) {
    struct Case {
        const char* name;
        const char* data;
        Kinds expected;
    };
    const Case cases[] = {
        {"well posed", "1 1 5\n1 1 11 9\n2 1 17 7\n1 2.5 6 16\n3 1.5 14 8\n0.5 2 4 15\n", {}},
        {"well posed, large", "1 1 3\n1 3 240 760\n2 2 510 490\n5 1 830 170\n", {}},
        {"zero x with successes", "1 1 3\n0 5 1 0\n2 3 4 5\n1 4 2 6\n", {WarningKind::zero_quantity_rows}},
        {"both quantities zero", "1 1 3\n2 3 4 5\n0 0 1 0\n1 4 2 6\n", {WarningKind::zero_quantity_rows}},
        {"no rows", "1 1 0\n", {WarningKind::nothing_to_test}},
        {"no trials", "1 1 2\n1 2 0 0\n2 1 0 0\n", {WarningKind::nothing_to_test}},
        {"one row", "1 1 1\n2 1 5 5\n", {WarningKind::not_identifiable}},
        {"one row with trials", "1 1 3\n2 1 5 5\n1 3 0 0\n4 1 0 0\n", {WarningKind::not_identifiable}},
        {"every ratio equal", "1 1 3\n1 2 3 7\n2 4 5 5\n3 6 1 9\n", {WarningKind::not_identifiable}},
        {"every first count zero", "1 1 3\n1 2 0 7\n2 1 0 5\n3 1 0 9\n", {WarningKind::all_first_counts_zero}},
        {"every second count zero", "1 1 3\n1 2 7 0\n2 1 5 0\n3 1 9 0\n", {WarningKind::all_second_counts_zero}},
        // t runs off so slowly that the observed fit meets the limit first.
        {"separated",
         "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n",
         {WarningKind::fits_stopped_by_limit, WarningKind::separated_by_ratio}},
        {"no effect of the quantities", "1 1 2\n1 2 5 5\n2 1 5 5\n", {WarningKind::t_at_zero}},
        {"effect in the other direction",
         "1 1 2\n1 2 8 2\n2 1 2 8\n",
         {WarningKind::t_at_zero, WarningKind::t_negative}},
        // Fits that end at t near 1e-10, where the likelihood's difference
        // from t = 0 was above the fit's tolerance, so that a check of it
        // saw no edge.
        {"at the edge, steep slope",
         "1 1 2\n5.9 5.5 4 1\n4.3 0.7 30 29\n",
         {WarningKind::t_at_zero, WarningKind::t_negative}},
        {"at the edge, four rows",
         "1 1 4\n5.7 3 26 24\n3.7 2 7 5\n5.4 1.7 5 6\n2.7 0.9 23 30\n",
         {WarningKind::t_at_zero, WarningKind::t_negative}},
        // Two rows with almost the same ratio: the search stops on the ridge
        // far from the maximum at (1, 0).
        {"ridge", "1 1 2\n10 20 5 5\n10 20.01 5 5\n", {WarningKind::t_at_zero, WarningKind::fit_below_maximum}},
        // (The overdispersion rule reads the replicates' p's: below.)
        {"random stream wraps",
         "1 1 3\n1 2 3000 5000\n2 1 5000 3000\n1 1 4000 4000\n",
         {WarningKind::random_stream_wraps}},
        {"just within the period", "1 1 3\n1 2 3000 5000\n2 1 5000 3000\n1 1 2737 2737\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds_for(testing::data_set(c.data)), c.expected) << c.name;
    }
}

// The overdispersion warning from a whole analysis, whose replicates give
// the Monte Carlo p's: rows that vary far more than binomial counts warn,
// with both statistics; counts drawn from the model with r0 = 0.05, whose
// Pearson's X^2 alone is large (a few rows of lopsided p weigh in it most:
// X^2 = 40.4 against a deviance of 11.2 on 8 degrees of freedom), do not,
// though the chi-square rule of Pearson's p alone (p = 2.7e-6) warned.
TEST(RunWarnings, OverdispersionIsWarnedOfWhereBothStatisticsShowIt) {
    struct Case {
        const char* name;
        const char* data;
        bool warned;
    };
    const Case cases[] = {
        {"overdispersed", "1 1 8\n1 1 45 5\n1 1 5 45\n2 1 40 10\n2 1 20 30\n1 2 30 20\n1 2 3 47\n3 1 48 2\n1 3 25 25\n",
         true},
        {"from the model, Pearson's X^2 alone large",
         "0.05 1 10\n3.5515146255493164 3.6668999195098877 30 2\n1.358030915260315 4.994024753570557 12 8\n"
         "3.36149525642395 0.9455574750900269 15 0\n4.981478691101074 4.094618320465088 8 1\n"
         "5.968357086181641 1.0377789735794067 7 1\n4.114811897277832 0.8395607471466064 27 0\n"
         "3.419481039047241 1.6640746593475342 38 1\n4.532185077667236 3.3030078411102295 32 0\n"
         "3.576596736907959 1.8312054872512817 28 0\n4.270153999328613 2.7710399627685547 16 0\n",
         false},
    };
    for (const Case& c : cases) {
        SamplingPlan plan;
        plan.replicates = 2000;
        plan.threads = 2;
        const AnalysisJob job = analysis_job(RunSeed{832}, plan, GeneratorKind::classic, {}, testing::data_set(c.data));
        const LikelihoodModel model(job.data);
        const std::optional<DataSetAnalysis> analysis = analyse_data_set(job, model, nullptr);
        ASSERT_TRUE(analysis.has_value()) << c.name;
        const GoodnessOfFit& fit = analysis->statistics.goodness;
        // Pearson's dispersion is beyond the limit, with a small p, in both.
        EXPECT_GT(fit.dispersion, OVERDISPERSION_LIMIT) << c.name;
        EXPECT_LT(fit.pearson_monte_carlo_p, OVERDISPERSION_LEVEL) << c.name;
        EXPECT_EQ(fit.replicates, 2000) << c.name;
        bool warned = false;
        for (const RunWarning& warning : analysis->warnings) {
            if (warning.kind != WarningKind::overdispersed) continue;
            warned = true;
            EXPECT_EQ(warning.goodness.deviance_monte_carlo_p, fit.deviance_monte_carlo_p);
            EXPECT_EQ(warning.goodness.pearson_monte_carlo_p, fit.pearson_monte_carlo_p);
        }
        EXPECT_EQ(warned, c.warned) << c.name;
        if (!c.warned) {
            EXPECT_GT(fit.deviance_monte_carlo_p, 0.05) << c.name;
        }
    }
}

// Ratios written as equal to 3 decimals differ once x and y are held in
// single precision (0.1f / 0.3f and 0.3f / 0.9f by 9e-8 of themselves, and
// they round to different floats): the data still fix only r (y/x)^t.
// Ratios 1 in 10^5 or 10^6 apart are told apart, as the ridge of two rows is.
TEST(RunWarnings, RatiosEqualInSinglePrecisionCannotIdentifyRAndT) {
    struct Case {
        const char* data;
        bool not_identifiable;
    };
    const Case cases[] = {
        {"1 1 3\n0.1 0.3 3 7\n0.3 0.9 5 5\n1.3 3.9 1 9\n", true},
        {"1 1 3\n0.7 2.1 3 7\n0.3 0.9 5 5\n0.123 0.369 1 9\n", true},
        {"1 1 2\n1.1 3.3 3 7\n2.2 6.6 5 5\n", true},
        {"1 1 2\n1 3 3 7\n1 3.00003 5 5\n", false},
        {"1 1 2\n1 3 3 7\n1 3.000003 5 5\n", false},
        {"1 1 3\n0.1 0.3 3 7\n0.3 0.9 5 5\n1.3 3.901 1 9\n", false},
    };
    for (const Case& c : cases) {
        const Kinds kinds = kinds_for(testing::data_set(c.data));
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), WarningKind::not_identifiable), c.not_identifiable ? 1 : 0)
            << c.data;
    }
}

// 2^33 trials a replicate under two nulls, 2^31 replicates: more draws than
// 64 bits count, counted as the most they can hold rather than wrapped.
TEST(RunWarnings, DrawsBeyondSixtyFourBitsAreCountedAsTheMost) {
    const DataSet data = testing::data_set(
        "1 1 4\n1 2 1073741823 1073741824\n2 1 1073741824 1073741823\n1 1 1073741823 1073741824\n"
        "3 1 1073741824 1073741823\n");
    const LikelihoodModel model(data);
    const ObservedFit observed = fit_observed(model);
    const std::vector<RunWarning> warnings =
        collect_warnings(observed, observed_statistics(observed), {0, 0, GeneratorKind::classic, 2}, 2147483647);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().kind, WarningKind::random_stream_wraps);
    EXPECT_EQ(warnings.back().count, std::numeric_limits<std::uint64_t>::max());
}

// The draws are one simulation a replicate under each hypothesis: 2^20
// trials and 1500 replicates wrap the classic period under three
// hypotheses, not under two.
TEST(RunWarnings, TheStreamWrapsByTheDrawsOfEveryHypothesis) {
    const DataSet data = testing::data_set("1 1 1\n1 2 524288 524288\n");
    const LikelihoodModel model(data);
    const ObservedFit observed = fit_observed(model);
    const auto wraps = [&](int hypotheses) {
        for (const RunWarning& warning : collect_warnings(observed, observed_statistics(observed),
                                                          {0, 0, GeneratorKind::classic, hypotheses}, 1500))
            if (warning.kind == WarningKind::random_stream_wraps) return warning.count;
        return std::uint64_t{0};
    };
    EXPECT_EQ(wraps(2), 0u);
    EXPECT_EQ(wraps(3), std::uint64_t{3} * 1048576 * 1500);
}

}  // namespace
}  // namespace raffle
