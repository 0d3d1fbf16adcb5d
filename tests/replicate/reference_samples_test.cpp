#include "replicate/reference_samples.h"

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "estimate/fit.h"
#include "replicate/replicate_cost.h"
#include "simulate/null_draws.h"
#include "support/data_sets.h"
#include "support/literal_simulation.h"

namespace raffle {
namespace {

// The replicate phase as one plain loop: replicate after replicate, each
// drawing under the zero null and then the inputted null from one random
// source, each fitted, then the samples sorted; the fits the evaluation limit
// stopped are counted into `stopped_by_limit` where it is given.
ReferenceSamples sequential_samples(const LikelihoodModel& model, int replicates, RandomSource& random,
                                    std::int64_t* stopped_by_limit = nullptr) {
    const DataSet& data = model.data();
    ReferenceSamples samples;
    Fitter fitter(model);
    Counts counts(data.rows.size());
    for (int m = 0; m < replicates; ++m) {
        testing::literal_simulate_counts(data, data.r0, 0.0f, random, counts);
        const Estimates zero = fitter.fit(counts);
        samples.zero_t_samples.push_back(zero.t);
        testing::literal_simulate_counts(data, data.r0, data.t0, random, counts);
        const Estimates inputted = fitter.fit(counts);
        if (stopped_by_limit != nullptr)
            *stopped_by_limit += (zero.stopped_by_limit ? 1 : 0) + (inputted.stopped_by_limit ? 1 : 0);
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
// the same samples, and progress that
// only ever reports an unbroken run of finished replicates; the summary
// tells the blocks and the threads that ran, never more threads than blocks.
// (Block size 0: sized from the work, 21 replicates a block here.)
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
    for (const Plan plan : {Plan{100, 1}, Plan{100, 3}, Plan{7, 2}, Plan{5000, 2}, Plan{0, 2}}) {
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
        EXPECT_EQ(summary.fits, 4100);
        const int block_size = plan.block_size > 0 ? plan.block_size : 21;
        EXPECT_EQ(summary.block_size, block_size);
        EXPECT_EQ(summary.blocks, (2050 + block_size - 1) / block_size);
        EXPECT_EQ(summary.threads, std::min(plan.threads, summary.blocks));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), 0);
        EXPECT_EQ(reports.back(), 2050);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        for (int done : reports) EXPECT_TRUE(done % block_size == 0 || done == 2050) << done;
    }
}

// Two rows of ten trials draw few distinct count sets, so nearly every fit is
// taken from the worker's memo of earlier fits, and the search's limit stops
// many of the fits (the ratios nearly equal make a ridge): the samples and
// the count of fits the limit stopped are the plain loop's, on one thread or
// three.
TEST(BuildReferenceSamples, RecurringCountSetsGiveThePlainLoopsSamplesAndLimits) {
    const DataSet data = testing::data_set("1 1 2\n10 20 5 5\n10 20.01 5 5\n");
    const LikelihoodModel model(data);
    constexpr int REPLICATES = 600;
    RandomSource expected_random;
    seed_random(expected_random, 5u);
    std::int64_t stopped = 0;
    const ReferenceSamples expected = sequential_samples(model, REPLICATES, expected_random, &stopped);
    ASSERT_GT(stopped, REPLICATES / 10);

    for (const int threads : {1, 3}) {
        RandomSource random;
        seed_random(random, 5u);
        ReferenceSamples samples;
        const ReplicateSummary summary = build_reference_samples(model, {REPLICATES, 50, threads}, random, samples, {});
        EXPECT_EQ(samples.inputted_r_samples, expected.inputted_r_samples) << threads;
        EXPECT_EQ(samples.inputted_t_samples, expected.inputted_t_samples);
        EXPECT_EQ(samples.zero_t_samples, expected.zero_t_samples);
        EXPECT_EQ(samples.joint_statistic_samples, expected.joint_statistic_samples);
        EXPECT_EQ(summary.fits_stopped_by_limit, stopped);
    }
}

// A plan that leaves the block size to the work: a block for each per cent
// of the replicates, or 32 for each thread where that is more, of 1 to
// 1000 replicates; so a short run is spread over every thread.
TEST(BuildReferenceSamples, BlockSizeFromTheWorkAndTheThreads) {
    constexpr int LARGEST = std::numeric_limits<int>::max();
    struct Case {
        int replicates;
        int threads;
        int block_size;
    };
    const Case cases[] = {{100000, 2, 1000}, {200000, 8, 782},       {1000, 2, 10}, {1000, 16, 2},
                          {100000, 15, 209}, {1001, 2, 11},          {50, 2, 1},    {1, 4096, 1},
                          {0, 2, 1},         {LARGEST, 4096, 1000}, {200000, 4096, 2}};
    for (const Case c : cases)
        EXPECT_EQ(block_size_for(c.replicates, c.threads), c.block_size) << c.replicates << " on " << c.threads;

    const DataSet data = testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n");
    const LikelihoodModel model(data);
    RandomSource random;
    ReferenceSamples samples;
    const ReplicateSummary summary = build_reference_samples(model, {1000, 0, 3}, random, samples, {});
    EXPECT_EQ(summary.block_size, 10);
    EXPECT_EQ(summary.blocks, 100);
    EXPECT_EQ(summary.threads, 3);
}

// Blocks of heavy replicates are cut to BLOCK_SECONDS by the replicate's
// estimated time; ordinary data keep the blocks they had (and so the JSON's
// plan.blocks), among them the 30 rows of 20 to 60 trials the benchmarks run.
TEST(BuildReferenceSamples, BlockSizeBoundedByTheReplicatesTime) {
    struct Case {
        int replicates;
        int threads;
        double replicate_seconds;
        int block_size;
    };
    const Case cases[] = {{100000, 2, 0.0, 1000},  {100000, 2, 1e-9, 1000}, {100000, 2, 9e-4, 222},
                          {100000, 15, 9e-4, 209}, {100000, 15, 3e-3, 66},  {200000, 8, 4.5e-4, 444},
                          {1000, 2, 1e-3, 10},     {100000, 2, 7.0, 1}};
    for (const Case c : cases)
        EXPECT_EQ(block_size_for(c.replicates, c.threads, c.replicate_seconds), c.block_size)
            << c.replicates << " on " << c.threads << " at " << c.replicate_seconds << " s";

    std::string thirty_rows = "1 1 30\n";
    for (int i = 0; i < 30; ++i) thirty_rows += std::to_string(1 + i % 5) + " 2 " + std::to_string(10 + i) + " 30\n";
    const DataSet ordinary = testing::data_set(thirty_rows);
    EXPECT_EQ(block_size_for(100000, 2, replicate_seconds(ordinary, GeneratorKind::classic)), 1000);
    // Four rows of 2^29 trials: one replicate draws 2^32 trials, about 0.3 s.
    const DataSet heavy = testing::data_set("1 1 4\n1 2 268435456 268435456\n2 1 268435456 268435456\n"
                                            "3 3 268435456 268435456\n4 5 268435456 268435456\n");
    EXPECT_EQ(block_size_for(100000, 2, replicate_seconds(heavy, GeneratorKind::classic)), 1);
    EXPECT_EQ(block_size_for(100000, 2, replicate_seconds(heavy, GeneratorKind::precise)), 1000);
}

// A stop ends the build with ReplicatesStopped: one requested before it
// starts, and one requested from another thread while the workers are inside
// blocks of 500 replicates, each replicate drawing 2^32 classic trials (about 0.3 s,
// minutes a block): the workers do not finish their blocks.
TEST(BuildReferenceSamples, AStopEndsTheBuild) {
    const DataSet light = testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n");
    const LikelihoodModel light_model(light);
    std::stop_source stopped_first;
    stopped_first.request_stop();
    RandomSource random;
    ReferenceSamples samples;
    EXPECT_THROW(build_reference_samples(light_model, {1000, 0, 2}, random, samples, {}, nullptr, {},
                                         stopped_first.get_token()),
                 ReplicatesStopped);

    const DataSet heavy = testing::data_set("1 1 1\n1 2 1073741823 1073741824\n");
    const LikelihoodModel heavy_model(heavy);
    std::stop_source stop;
    std::jthread stopper;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(build_reference_samples(heavy_model, {1000, 500, 2, GeneratorKind::classic}, random, samples,
                                         [&](int done) {
                                             if (done == 0)
                                                 stopper = std::jthread([&] {
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                                     stop.request_stop();
                                                 });
                                         },
                                         nullptr, {}, stop.get_token()),
                 ReplicatesStopped);
    // Far above a replicate's time, far below a block's.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// The work given to run beside the sort runs once, whatever the threads, and
// the samples are sorted all the same.
TEST(BuildReferenceSamples, WorkBesideTheSortRunsOnce) {
    const DataSet data = testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n");
    const LikelihoodModel model(data);
    for (const int threads : {1, 2, 8}) {
        RandomSource random;
        ReferenceSamples samples;
        std::atomic<int> runs{0};
        build_reference_samples(model, {200, 0, threads}, random, samples, {}, nullptr, [&] { ++runs; });
        EXPECT_EQ(runs.load(), 1) << threads;
        EXPECT_TRUE(std::is_sorted(samples.zero_t_samples.begin(), samples.zero_t_samples.end())) << threads;
    }
}

// With the precise source too, each replicate draws its own counts, whatever
// the blocks and threads.
TEST(BuildReferenceSamples, PreciseSamplesDoNotDependOnBlocksOrThreads) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4000\n");
    const LikelihoodModel model(data);
    const NullDraws zero(data, data.r0, 0.0, GeneratorKind::precise, 2024u, zero_null_stream(data));
    const NullDraws inputted(data, data.r0, data.t0, GeneratorKind::precise, 2024u, inputted_null_stream(data));
    ReferenceSamples expected;
    Fitter fitter(model);
    Counts counts(data.rows.size());
    for (std::uint32_t m = 0; m < 1030; ++m) {
        zero.draw(m, counts);
        expected.zero_t_samples.push_back(fitter.fit(counts).t);
        inputted.draw(m, counts);
        const Estimates estimates = fitter.fit(counts);
        expected.inputted_r_samples.push_back(estimates.r);
        expected.inputted_t_samples.push_back(estimates.t);
    }
    std::sort(expected.inputted_r_samples.begin(), expected.inputted_r_samples.end());
    std::sort(expected.inputted_t_samples.begin(), expected.inputted_t_samples.end());
    std::sort(expected.zero_t_samples.begin(), expected.zero_t_samples.end());

    for (const auto& [block_size, threads] : {std::pair{100, 1}, std::pair{7, 3}, std::pair{5000, 2}}) {
        RandomSource random;
        seed_random(random, 2024u);
        ReferenceSamples samples;
        build_reference_samples(model, {1030, block_size, threads, GeneratorKind::precise}, random, samples, {});
        EXPECT_EQ(samples.inputted_r_samples, expected.inputted_r_samples) << block_size << " " << threads;
        EXPECT_EQ(samples.inputted_t_samples, expected.inputted_t_samples);
        EXPECT_EQ(samples.zero_t_samples, expected.zero_t_samples);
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
        EXPECT_EQ(summary.fits, 900);
        EXPECT_EQ(summary.free_r_draws, 300u * 28u);
    }
}

// The shares of a split cover the replicates in order, without gap or
// overlap, and differ in length by one at most.
TEST(ReplicateShare, SharesCoverTheReplicatesInOrder) {
    struct Case {
        int replicates;
        int parts;
    };
    for (const Case split : {Case{3001, 1}, Case{3001, 2}, Case{3001, 3}, Case{2, 3}, Case{0, 4}, Case{12, 4},
                             Case{std::numeric_limits<int>::max(), 7}}) {
        int next = 0;
        for (int part = 0; part < split.parts; ++part) {
            const ReplicateRange share = replicate_share(split.replicates, part, split.parts);
            EXPECT_EQ(share.first, next) << split.replicates << " / " << split.parts << ", part " << part;
            const int even = split.replicates / split.parts;
            EXPECT_TRUE(share.count == even || share.count == even + 1) << share.count;
            next = share.first + share.count;  // never past the largest int: the shares sum to replicates
        }
        EXPECT_EQ(next, split.replicates) << split.parts;
    }
}

// Replicates shared among processes, played here in one: each other share
// drawn on its own, with its own blocks and threads, and gathered behind the
// first; the samples are the plain loop's, the third set's too.
TEST(BuildReferenceSamples, SharedReplicatesGiveThePlainLoopsSamples) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const LikelihoodModel model(data);
    constexpr int REPLICATES = 301;
    RandomSource expected_random;
    seed_random(expected_random, 5150u);
    const ReferenceSamples expected = sequential_samples(model, REPLICATES, expected_random);
    ReferenceSamples free_r_alone;
    {
        RandomSource random;
        seed_random(random, 5150u);
        SamplingPlan plan{REPLICATES, 0, 1};
        plan.free_r_test = true;
        build_reference_samples(model, plan, random, free_r_alone, nullptr);
    }

    for (const int parts : {2, 3}) {
        RandomSource random;
        seed_random(random, 5150u);
        SamplingPlan plan{REPLICATES, 0, 2};
        plan.free_r_test = true;
        std::int64_t others_stopped = 0;
        const SampleSharing sharing{
            replicate_share(REPLICATES, 0, parts),
            [&](ReferenceSamples& samples, ReplicateSummary& own_summary, const ReplicateProgress& progress) {
                progress(REPLICATES - 1);  // as the other processes' counts come
                for (int part = 1; part < parts; ++part) {
                    ReferenceSamples other;
                    const ReplicateSummary summary =
                        draw_reference_samples(model, SamplingPlan{REPLICATES, 7, part, plan.generator, true}, random,
                                               replicate_share(REPLICATES, part, parts), other, nullptr);
                    others_stopped += summary.fits_stopped_by_limit;
                    for (auto [into, from] : {std::pair{&samples.inputted_r_samples, &other.inputted_r_samples},
                                              {&samples.inputted_t_samples, &other.inputted_t_samples},
                                              {&samples.zero_t_samples, &other.zero_t_samples},
                                              {&samples.joint_statistic_samples, &other.joint_statistic_samples},
                                              {&samples.free_r_zero_t_samples, &other.free_r_zero_t_samples}})
                        into->insert(into->end(), from->begin(), from->end());
                }
                own_summary.fits_stopped_by_limit += others_stopped;
            },
            // The progress of all: here as if the others kept pace with this one.
            [&](int own_done) { return std::min(REPLICATES - 1, own_done * parts); }};
        ReferenceSamples samples;
        std::vector<int> reports;
        const ReplicateSummary summary =
            build_reference_samples(model, plan, random, samples, [&](int done) { reports.push_back(done); }, &sharing);
        EXPECT_EQ(samples.inputted_r_samples, expected.inputted_r_samples) << parts;
        EXPECT_EQ(samples.inputted_t_samples, expected.inputted_t_samples) << parts;
        EXPECT_EQ(samples.zero_t_samples, expected.zero_t_samples) << parts;
        EXPECT_EQ(samples.joint_statistic_samples, expected.joint_statistic_samples) << parts;
        EXPECT_EQ(samples.free_r_zero_t_samples, free_r_alone.free_r_zero_t_samples) << parts;
        EXPECT_EQ(summary.fits, 3 * REPLICATES);
        EXPECT_EQ(summary.free_r_draws, static_cast<std::uint64_t>(REPLICATES) * 28u);
        // Told through all_done, then the gathering, then the end.
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports.back(), REPLICATES);
        EXPECT_EQ(reports[reports.size() - 2], REPLICATES - 1);
        EXPECT_GT(reports[reports.size() - 3], sharing.own.count) << parts;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
}

// Every replicate drawn by another process: this one draws none and takes
// the samples and the summary that the gathering gives.
TEST(BuildReferenceSamples, AnEmptyOwnRangeTakesTheGatheredSamplesAndSummary) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const LikelihoodModel model(data);
    constexpr int REPLICATES = 301;
    RandomSource expected_random;
    seed_random(expected_random, 5150u);
    const ReferenceSamples expected = sequential_samples(model, REPLICATES, expected_random);
    RandomSource random;
    seed_random(random, 5150u);
    const SampleSharing sharing{
        ReplicateRange{0, 0}, [&](ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress&) {
            EXPECT_TRUE(samples.inputted_r_samples.empty());
            const ReplicateSummary other = draw_reference_samples(model, SamplingPlan{REPLICATES, 7, 2}, random,
                                                                  {0, REPLICATES}, samples, nullptr);
            summary.fits_stopped_by_limit += other.fits_stopped_by_limit;
            summary.threads = other.threads;
            summary.blocks = other.blocks;
            summary.block_size = other.block_size;
        }};
    ReferenceSamples samples;
    std::vector<int> reports;
    const ReplicateSummary summary = build_reference_samples(
        model, {REPLICATES, 0, 1}, random, samples, [&](int done) { reports.push_back(done); }, &sharing);
    EXPECT_EQ(samples.inputted_r_samples, expected.inputted_r_samples);
    EXPECT_EQ(samples.inputted_t_samples, expected.inputted_t_samples);
    EXPECT_EQ(samples.zero_t_samples, expected.zero_t_samples);
    EXPECT_EQ(samples.joint_statistic_samples, expected.joint_statistic_samples);
    EXPECT_EQ(summary.fits, 2 * REPLICATES);
    EXPECT_EQ(summary.blocks, 43);  // 301 in blocks of 7
    EXPECT_EQ(summary.block_size, 7);
    EXPECT_EQ(reports, (std::vector<int>{0, REPLICATES}));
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

// Up to the largest replicate count the command line takes, where
// replicates + block_size - 1 would pass the largest int.
TEST(BuildReferenceSamples, BlockCountsUpToTheLargestReplicateCount) {
    constexpr int LARGEST = std::numeric_limits<int>::max();
    struct Case {
        int replicates;
        int block_size;
    };
    const Case cases[] = {{0, 1000},       {1, 1000},          {1000, 1000},       {1001, 1000},
                          {LARGEST - 1000, 1000}, {LARGEST - 999, 1000}, {LARGEST, 1000}, {LARGEST, 1},
                          {LARGEST, LARGEST},     {LARGEST - 1, LARGEST}, {7, 0},        {7, -3}};
    for (const Case c : cases) {
        const std::int64_t size = std::max(1, c.block_size);
        const std::int64_t expected = (static_cast<std::int64_t>(c.replicates) + size - 1) / size;
        EXPECT_EQ(block_count(c.replicates, c.block_size), expected) << c.replicates << " in blocks of " << c.block_size;
    }
}

// An exception on a worker thread must not end the process: it reaches the
// caller. Which thread first reports progress is up to the scheduler, so the
// build is repeated until a worker other than the caller's thread has thrown.
TEST(BuildReferenceSamples, AnExceptionOnAWorkerThreadReachesTheCaller) {
    const DataSet data = testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n");
    const LikelihoodModel model(data);
    const std::thread::id caller = std::this_thread::get_id();
    int thrown_by_workers = 0;
    for (int attempt = 0; attempt < 50 && thrown_by_workers < 3; ++attempt) {
        RandomSource random;
        ReferenceSamples samples;
        bool thrown_by_worker = false;
        EXPECT_THROW(build_reference_samples(model, {40, 1, 4}, random, samples,
                                             [&](int done) {
                                                 if (done == 0) return;
                                                 thrown_by_worker = std::this_thread::get_id() != caller;
                                                 throw std::runtime_error("progress failed");
                                             }),
                     std::runtime_error);
        if (thrown_by_worker) ++thrown_by_workers;
    }
    EXPECT_GT(thrown_by_workers, 0);
}

// The third set of a free-r test is told as the first sets' end, never going
// back, and a progress call that throws during it stops it too.
TEST(BuildReferenceSamples, TheFreeRSetTellsProgressAndCanBeStopped) {
    const DataSet data = testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n");
    const LikelihoodModel model(data);
    // One thread, for the count of calls: on two, blocks that finish out of
    // order extend the finished run together, with one call.
    SamplingPlan plan{60, 5, 1};
    plan.free_r_test = true;
    RandomSource random;
    ReferenceSamples samples;
    std::vector<int> reports;
    build_reference_samples(model, plan, random, samples, [&](int done) { reports.push_back(done); });
    ASSERT_GT(reports.size(), 12u + 12u) << "too few calls for two phases of 12 blocks";
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 60), 1 + 12);

    int calls_at_the_end = 0;
    EXPECT_THROW(build_reference_samples(model, plan, random, samples,
                                         [&](int done) {
                                             if (done == 60 && ++calls_at_the_end == 3)
                                                 throw std::runtime_error("stopped");
                                         }),
                 std::runtime_error);
}

}  // namespace
}  // namespace raffle
