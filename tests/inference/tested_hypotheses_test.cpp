#include "inference/tested_hypotheses.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "inference/data_set_analysis.h"
#include "support/data_sets.h"

namespace raffle {
namespace {

// The program's list, as its table says: two hypotheses sharing the first
// stretch, the third in one of its own when asked for; and the tests made
// where their hypotheses are drawn.
TEST(TestedHypotheses, TheTableOfHypothesesAndTests) {
    const DataSet data = testing::data_set("1.5 0.7 2\n1 2 4 5\n3 1 8 4\n");
    const std::vector<Hypothesis> two = tested_hypotheses(data, {});
    const std::vector<Hypothesis> three = tested_hypotheses(data, {true});
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(two[0], three[0]);
    EXPECT_EQ(two[1], three[1]);
    const Hypothesis expected[] = {
        {"zero_t", given_null(1.5, 0.0), {0, 0}, {Statistic::t}},
        {"inputted",
         given_null(1.5, 0.7f),
         {1, 0},
         {Statistic::r, Statistic::t, Statistic::likelihood_ratio, Statistic::deviance, Statistic::pearson}},
        {"free_r_zero_t", best_r_at_zero_t(), {2, 1}, {Statistic::t}},
    };
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(three[i], expected[i]) << i;
    EXPECT_FALSE(hypotheses_fault(three).has_value());

    EXPECT_EQ(tail_test_names({}), (std::vector<std::string_view>{"r", "t", "t_zero"}));
    EXPECT_EQ(tail_test_names({true}), (std::vector<std::string_view>{"r", "t", "t_zero", "t_zero_free_r"}));
    for (const TailTestEntry& test : tail_tests_of(three)) {
        const Hypothesis& hypothesis = three[*hypothesis_index(three, test.hypothesis)];
        EXPECT_TRUE(hypothesis.kept.has(test.statistic)) << test.name;
    }
    EXPECT_TRUE(three[*hypothesis_index(three, JOINT_TEST_HYPOTHESIS)].kept.has(Statistic::likelihood_ratio));
}

// Each hypothesis with a test of t also keeps the replicates' classes
// exactly where the observed counts' maximum is at a boundary of t.
TEST(TestedHypotheses, TheClassesAreKeptWhereTheObservationIsAtABoundary) {
    struct Case {
        const char* data;
        bool kept;
    };
    const Case cases[] = {
        {"1 1 3\n1 2 2 5\n2 1 5 2\n3 1 6 1\n", false},  // interior
        {"1 1 2\n1 2 5 5\n2 1 5 5\n", true},            // at t = 0
        {"1 1 2\n1 2 0 5\n2 1 5 0\n", true},            // separated
        {"1 1 2\n1 2 0 5\n2 4 5 0\n", false},           // one ratio
    };
    for (const Case& c : cases) {
        for (const Hypothesis& hypothesis : tested_hypotheses(testing::data_set(c.data), {true}))
            EXPECT_EQ(hypothesis.kept.has(Statistic::fit_class), c.kept) << c.data << hypothesis.name;
    }
}

// The job's random source is chosen over every hypothesis it draws under:
// one row of 2^20 trials and 1500 replicates take 3.1e9 classic draws under
// two nulls, within the period of 2^32, and 4.7e9 under three, past it.
TEST(TestedHypotheses, TheSourceIsChosenOverEveryHypothesis) {
    const DataSet data = testing::data_set("1 1 1\n1 2 524288 524288\n");
    SamplingPlan plan;
    plan.replicates = 1500;
    EXPECT_EQ(analysis_job({}, plan, std::nullopt, {}, data).plan.source.reason, GeneratorReason::classic_sound);
    const AnalysisJob three = analysis_job({}, plan, std::nullopt, {true}, data);
    EXPECT_EQ(three.plan.source.reason, GeneratorReason::stream_wraps);
    EXPECT_EQ(three.plan.source.kind, GeneratorKind::precise);
    EXPECT_EQ(three.plan.source.draws, std::uint64_t{3} * 1048576 * 1500);
    EXPECT_EQ(three.hypotheses.size(), 3u);
    // Asked for, the source is that one whatever the draws.
    EXPECT_EQ(analysis_job({}, plan, GeneratorKind::classic, {true}, data).plan.source.kind, GeneratorKind::classic);
}

}  // namespace
}  // namespace raffle
