#include "analysis/reference_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "estimate/fit.h"
#include "support/data_sets.h"
#include "support/literal_simulation.h"

namespace raffle {
namespace {

// The replicate phase as one plain loop: replicate after replicate, each
// drawing under the zero null and then the inputted null from one random
// source, each fitted, then the samples sorted.
ReferenceSamples sequential_samples(const LikelihoodModel& model, int replicates, RandomSource& random) {
    const DataSet& data = model.data();
    ReferenceSamples samples;
    Fitter fitter(model);
    Counts counts(data.rows.size());
    for (int m = 0; m < replicates; ++m) {
        testing::literal_simulate_counts(data, data.r0, 0.0f, random, counts);
        samples.zero_t_samples.push_back(fitter.fit(counts).t);
        testing::literal_simulate_counts(data, data.r0, data.t0, random, counts);
        const Estimates inputted = fitter.fit(counts);
        samples.inputted_r_samples.push_back(inputted.r);
        samples.inputted_t_samples.push_back(inputted.t);
        LogLikelihoodTerms terms;
        prepare_log_likelihood(model, counts, terms);
        samples.joint_statistic_samples.push_back(
            2.0 * (inputted.log_likelihood_ratio - log_likelihood_ratio(terms, data.r0, data.t0)));
    }
    std::sort(samples.inputted_r_samples.begin(), samples.inputted_r_samples.end());
    std::sort(samples.inputted_t_samples.begin(), samples.inputted_t_samples.end());
    std::sort(samples.zero_t_samples.begin(), samples.zero_t_samples.end());
    std::sort(samples.joint_statistic_samples.begin(), samples.joint_statistic_samples.end());
    return samples;
}

// Blocks side by side on several threads give what the plain loop gives:
// the same samples, the random source moved on as far, and progress that
// only ever reports an unbroken run of finished replicates.
TEST(BuildReferenceSamples, BlocksOnThreadsGiveThePlainLoopsSamples) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const LikelihoodModel model(data);
    RandomSource expected_random;
    seed_random(expected_random, 2024u);
    const ReferenceSamples expected = sequential_samples(model, 2050, expected_random);

    struct Plan {
        int block_size;
        int threads;
    };
    for (const Plan plan : {Plan{100, 1}, Plan{100, 3}, Plan{7, 2}, Plan{5000, 2}}) {
        RandomSource random;
        seed_random(random, 2024u);
        ReferenceSamples samples;
        std::vector<int> reports;
        const ReplicateSummary summary = build_reference_samples(
            model, {2050, plan.block_size, plan.threads}, random, samples,
            [&](int done) { reports.push_back(done); });
        EXPECT_EQ(samples.inputted_r_samples, expected.inputted_r_samples) << plan.block_size << " " << plan.threads;
        EXPECT_EQ(samples.inputted_t_samples, expected.inputted_t_samples);
        EXPECT_EQ(samples.zero_t_samples, expected.zero_t_samples);
        EXPECT_EQ(samples.joint_statistic_samples, expected.joint_statistic_samples);
        EXPECT_EQ(random.state, expected_random.state);
        EXPECT_EQ(summary.fits, 4100);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), 0);
        EXPECT_EQ(reports.back(), 2050);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        for (int done : reports) EXPECT_TRUE(done % plan.block_size == 0 || done == 2050) << done;
    }
}

// The third set, under (r~, 0): the first two sets and the joint statistics
// stay as they are without it, and its own samples are those of a plain loop
// that goes on drawing where the first two sets' draws end, on any threads.
TEST(BuildReferenceSamples, TheFreeRSetLeavesTheFirstTwoAsTheyAre) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const LikelihoodModel model(data);
    RandomSource expected_random;
    seed_random(expected_random, 77u);
    const ReferenceSamples expected = sequential_samples(model, 300, expected_random);
    EXPECT_EQ(free_r_at_zero(data), 13.0f / 15.0f);  // sum b / sum a
    std::vector<double> expected_free;
    Fitter fitter(model);
    Counts counts(data.rows.size());
    for (int m = 0; m < 300; ++m) {
        testing::literal_simulate_counts(data, free_r_at_zero(data), 0.0f, expected_random, counts);
        expected_free.push_back(fitter.fit(counts).t);
    }
    std::sort(expected_free.begin(), expected_free.end());

    for (const int threads : {1, 3}) {
        RandomSource random;
        seed_random(random, 77u);
        ReferenceSamples samples;
        SamplingPlan plan{300, 40, threads};
        plan.free_r_test = true;
        const ReplicateSummary summary = build_reference_samples(model, plan, random, samples, nullptr);
        EXPECT_EQ(samples.inputted_r_samples, expected.inputted_r_samples);
        EXPECT_EQ(samples.inputted_t_samples, expected.inputted_t_samples);
        EXPECT_EQ(samples.zero_t_samples, expected.zero_t_samples);
        EXPECT_EQ(samples.joint_statistic_samples, expected.joint_statistic_samples);
        EXPECT_EQ(samples.free_r_zero_t_samples, expected_free) << threads;
        EXPECT_EQ(random.state, expected_random.state);
        EXPECT_EQ(summary.fits, 900);
        EXPECT_EQ(summary.free_r_draws, 300u * 28u);
    }
}

TEST(BuildReferenceSamples, EntriesAreNeverNegative) {
    const DataSet data = testing::data_set("1 2 2\n1 3 0 9\n2 1 5 0\n");
    const LikelihoodModel model(data);
    RandomSource random;
    ReferenceSamples samples;
    build_reference_samples(model, {500, 50, 2}, random, samples, {});
    EXPECT_GE(samples.inputted_r_samples.front(), 0.0);
    EXPECT_GE(samples.inputted_t_samples.front(), 0.0);
    EXPECT_GE(samples.zero_t_samples.front(), 0.0);
}

}  // namespace
}  // namespace raffle
