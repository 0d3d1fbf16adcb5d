#include "replicate/hypothesis.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/data_sets.h"

namespace raffle {
namespace {

const Hypothesis ZERO{"zero_t", given_null(1.5, 0.0), {0, 0}, {Statistic::t}};
const Hypothesis INPUTTED{
    "inputted", given_null(1.5, 0.7), {1, 0}, {Statistic::r, Statistic::t, Statistic::likelihood_ratio}};
const Hypothesis FREE_R{"free_r_zero_t", best_r_at_zero_t(), {2, 1}, {Statistic::t}};
const Hypothesis ALTERNATIVE{"alternative", given_null(1.25, 0.5), {3, 2}, {Statistic::r, Statistic::t}};

// Where each hypothesis draws in the classic sequence, written out for D =
// 28 draws a simulation and R = 10 replicates: a stretch's hypotheses take
// turns (first k D, stride H D), and each stretch starts after all the draws
// of those before it (H D R each); the precise stream is the entry's own.
TEST(Hypotheses, EachStretchStartsAfterTheDrawsBeforeIt) {
    const std::vector<Hypothesis> list = {ZERO, INPUTTED, FREE_R, ALTERNATIVE};
    struct Expected {
        std::uint32_t number;
        std::uint64_t first;
        std::uint64_t stride;
    };
    const Expected expected[] = {{0, 0, 56}, {1, 28, 56}, {2, 560, 28}, {3, 840, 28}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const NullStream stream = hypothesis_stream(list, i, 28, 10);
        EXPECT_EQ(stream.number, expected[i].number) << i;
        EXPECT_EQ(stream.classic_first_draw, expected[i].first) << i;
        EXPECT_EQ(stream.classic_stride, expected[i].stride) << i;
    }
    // Three in one stretch take turns among three.
    Hypothesis third = ALTERNATIVE;
    third.stream.stretch = 0;
    const std::vector<Hypothesis> together = {ZERO, INPUTTED, third};
    for (std::size_t i = 0; i < together.size(); ++i) {
        EXPECT_EQ(hypothesis_stream(together, i, 28, 10).classic_first_draw, 28 * i) << i;
        EXPECT_EQ(hypothesis_stream(together, i, 28, 10).classic_stride, 84u) << i;
    }

    const std::vector<Stretch> stretches = stretches_of(list);
    ASSERT_EQ(stretches.size(), 3u);
    EXPECT_EQ(stretches[0].first, 0u);
    EXPECT_EQ(stretches[0].count, 2u);
    EXPECT_EQ(stretches[2].first, 3u);
    EXPECT_EQ(largest_stretch(list), 2u);
    EXPECT_EQ(largest_stretch(together), 3u);
    EXPECT_EQ(kept_sample_count(list), 7u);
    EXPECT_FALSE(hypotheses_fault(list).has_value());
}

// A given null is drawn as given; "r at its best at t = 0" is sum b / sum a
// of the data, in single precision.
TEST(Hypotheses, NullsForTheDataSet) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    EXPECT_EQ(null_point(INPUTTED.null, data).r, 1.5);
    EXPECT_EQ(null_point(INPUTTED.null, data).t, 0.7);
    EXPECT_EQ(null_point(FREE_R.null, data).r, static_cast<double>(13.0f / 15.0f));
    EXPECT_EQ(null_point(FREE_R.null, data).t, 0.0);
    EXPECT_EQ(hypothesis_nulls(std::vector<Hypothesis>{ZERO, FREE_R}, data).size(), 2u);
    EXPECT_EQ(hypothesis_index(std::vector<Hypothesis>{ZERO, FREE_R}, "free_r_zero_t"), 1u);
    EXPECT_FALSE(hypothesis_index(std::vector<Hypothesis>{ZERO}, "inputted").has_value());
    EXPECT_EQ(INPUTTED.kept.list(), (std::vector<Statistic>{Statistic::r, Statistic::t, Statistic::likelihood_ratio}));
}

}  // namespace
}  // namespace raffle
