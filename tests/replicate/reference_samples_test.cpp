#include "replicate/reference_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "estimate/fit.h"
#include "estimate/newton_fit.h"
#include "replicate/replicate_cost.h"
#include "simulate/null_draws.h"
#include "support/data_sets.h"
#include "support/literal_simulation.h"

namespace raffle {
namespace {

// The program's three hypotheses, written out here as the engine takes them:
// (r0, 0) and (r0, t0) sharing the first stretch, (r~, 0) in a stretch of
// its own when asked for.
std::vector<Hypothesis> hypotheses_of(const DataSet& data, bool free_r = false) {
    std::vector<Hypothesis> hypotheses = {
        {"zero_t", given_null(data.r0, 0.0), {0, 0}, {Statistic::t}},
        {"inputted", given_null(data.r0, data.t0), {1, 0}, {Statistic::r, Statistic::t, Statistic::likelihood_ratio}},
    };
    if (free_r) hypotheses.push_back({"free_r_zero_t", best_r_at_zero_t(), {2, 1}, {Statistic::t}});
    return hypotheses;
}

AnalysisJob job_of(const DataSet& data, int replicates, int block_size, int threads, std::uint32_t seed,
                   bool free_r = false, GeneratorKind generator = GeneratorKind::classic) {
    AnalysisJob job{RunSeed{seed}, SamplingPlan{replicates, block_size, threads}, data, hypotheses_of(data, free_r)};
    job.plan.source.kind = generator;
    return job;
}

// The samples of the program's hypotheses as plain vectors.
struct PlainSamples {
    std::vector<double> zero_t;
    std::vector<double> inputted_r;
    std::vector<double> inputted_t;
    std::vector<double> likelihood_ratio;
    std::vector<double> free_r_t = {};
};

PlainSamples plain(const ReferenceSamples& samples) {
    PlainSamples found{samples.of(0, Statistic::t), samples.of(1, Statistic::r), samples.of(1, Statistic::t),
                       samples.of(1, Statistic::likelihood_ratio)};
    for (const ReferenceSample& sample : samples.kept)
        if (sample.hypothesis == 2) found.free_r_t = sample.values;
    return found;
}

void expect_same(const PlainSamples& found, const PlainSamples& expected, const std::string& context) {
    EXPECT_EQ(found.zero_t, expected.zero_t) << context;
    EXPECT_EQ(found.inputted_r, expected.inputted_r) << context;
    EXPECT_EQ(found.inputted_t, expected.inputted_t) << context;
    EXPECT_EQ(found.likelihood_ratio, expected.likelihood_ratio) << context;
    EXPECT_EQ(found.free_r_t, expected.free_r_t) << context;
}

void sort_all(PlainSamples& samples) {
    for (std::vector<double>* sample :
         {&samples.zero_t, &samples.inputted_r, &samples.inputted_t, &samples.likelihood_ratio, &samples.free_r_t})
        std::sort(sample->begin(), sample->end());
}

double likelihood_ratio_at_null(const LikelihoodModel& model, const Estimates& estimates, const Counts& counts) {
    const DataSet& data = model.data();
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, counts, terms);
    return 2.0 * (estimates.log_likelihood_ratio - log_likelihood_ratio(terms, data.r0, data.t0));
}

// The replicate phase as one plain loop: replicate after replicate, each
// drawing under the zero null and then the inputted null from one random
// source, each fitted (by the simplex alone, or by AnyFitter), then the
// samples sorted; the fits the evaluation limit stopped are counted into
// `stopped_by_limit` where it is given. The source is left where the loop
// ends.
template <typename AnyFitter = Fitter>
PlainSamples sequential_samples(const LikelihoodModel& model, int replicates, RandomSource& random,
                                std::int64_t* stopped_by_limit = nullptr) {
    const DataSet& data = model.data();
    PlainSamples samples;
    AnyFitter fitter(model);
    Counts counts(data.rows.size());
    for (int m = 0; m < replicates; ++m) {
        testing::literal_simulate_counts(data, data.r0, 0.0f, random, counts);
        const Estimates zero = fitter.fit(counts);
        samples.zero_t.push_back(zero.t);
        testing::literal_simulate_counts(data, data.r0, data.t0, random, counts);
        const Estimates inputted = fitter.fit(counts);
        if (stopped_by_limit != nullptr)
            *stopped_by_limit += (zero.stopped_by_limit ? 1 : 0) + (inputted.stopped_by_limit ? 1 : 0);
        samples.inputted_r.push_back(inputted.r);
        samples.inputted_t.push_back(inputted.t);
        samples.likelihood_ratio.push_back(likelihood_ratio_at_null(model, inputted, counts));
    }
    sort_all(samples);
    return samples;
}

// The t estimates of `replicates` more simulations under (r, t) as the plain
// loop goes on drawing, sorted.
std::vector<double> sequential_t(const LikelihoodModel& model, int replicates, float r, float t, RandomSource& random) {
    std::vector<double> sample;
    Fitter fitter(model);
    Counts counts(model.data().rows.size());
    for (int m = 0; m < replicates; ++m) {
        testing::literal_simulate_counts(model.data(), r, t, random, counts);
        sample.push_back(fitter.fit(counts).t);
    }
    std::sort(sample.begin(), sample.end());
    return sample;
}

// Blocks side by side on several threads give what the plain loop gives:
// the same samples, and progress that
// only ever reports an unbroken run of finished replicates; the summary
// tells the blocks and the threads that ran, never more threads than blocks.
// (Block size 0: sized from the work, 21 replicates a block here.)
TEST(BuildReferenceSamples, BlocksOnThreadsGiveThePlainLoopsSamples) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    RandomSource expected_random;
    seed_random(expected_random, 2024u);
    const PlainSamples expected = sequential_samples(LikelihoodModel(data), 2050, expected_random);

    struct Plan {
        int block_size;
        int threads;
    };
    for (const Plan plan : {Plan{100, 1}, Plan{100, 3}, Plan{7, 2}, Plan{5000, 2}, Plan{0, 2}}) {
        const AnalysisJob job = job_of(data, 2050, plan.block_size, plan.threads, 2024u);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        std::vector<int> reports;
        const ReplicateSummary summary =
            build_reference_samples(job, model, samples, [&](int done) { reports.push_back(done); });
        expect_same(plain(samples), expected, std::to_string(plan.block_size) + " " + std::to_string(plan.threads));
        EXPECT_EQ(summary.fits, 4100);
        EXPECT_EQ(summary.hypotheses, 2);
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

// Newton's fits through the engine (plan.fits) give the plain loop fitted by
// NewtonFitter one set at a time: on one thread or three, in blocks of a few
// replicates or sized from the work, and on two rows of few trials, where
// the memo hands recurring count sets their earlier fits.
TEST(BuildReferenceSamples, NewtonFitsOnThreadsGiveThePlainLoopsSamples) {
    for (const char* text : {"1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n", "1 1 2\n1 2 4 6\n2 1 5 5\n"}) {
        const DataSet data = testing::data_set(text);
        RandomSource expected_random;
        seed_random(expected_random, 77u);
        std::int64_t expected_stopped = 0;
        const PlainSamples expected =
            sequential_samples<NewtonFitter>(LikelihoodModel(data), 1500, expected_random, &expected_stopped);
        const PlainSamples by_simplex = [&] {
            RandomSource random;
            seed_random(random, 77u);
            return sequential_samples(LikelihoodModel(data), 1500, random);
        }();
        EXPECT_NE(by_simplex.inputted_t, expected.inputted_t) << text;  // the fits are Newton's, not the simplex's
        for (const auto& [block_size, threads] : {std::pair{100, 1}, std::pair{7, 3}, std::pair{0, 2}}) {
            AnalysisJob job = job_of(data, 1500, block_size, threads, 77u);
            job.plan.fits = FitMethod::newton;
            const LikelihoodModel model(job.data);
            ReferenceSamples samples;
            const ReplicateSummary summary = build_reference_samples(job, model, samples, {});
            expect_same(plain(samples), expected,
                        std::string(text) + " " + std::to_string(block_size) + " " + std::to_string(threads));
            EXPECT_EQ(summary.fits_stopped_by_limit, expected_stopped);
        }
    }
}

// Two rows of ten trials draw few distinct count sets, so nearly every fit is
// taken from the worker's memo of earlier fits, and the search's limit stops
// many of the fits (the ratios nearly equal make a ridge): the samples and
// the count of fits the limit stopped are the plain loop's, on one thread or
// three. Each stopped fit, memo's or not, keeps each statistic its
// hypothesis keeps, a value of its sample, within its own range; the same
// ones on any threads, and the same again after the values that carry them
// between processes.
TEST(BuildReferenceSamples, RecurringCountSetsGiveThePlainLoopsSamplesAndLimits) {
    const DataSet data = testing::data_set("1 1 2\n10 20 5 5\n10 20.01 5 5\n");
    constexpr int REPLICATES = 600;
    RandomSource expected_random;
    seed_random(expected_random, 5u);
    std::int64_t stopped = 0;
    const PlainSamples expected = sequential_samples(LikelihoodModel(data), REPLICATES, expected_random, &stopped);
    ASSERT_GT(stopped, REPLICATES / 10);

    std::vector<StoppedStatistic> first_stopped;
    for (const int threads : {1, 3}) {
        const AnalysisJob job = job_of(data, REPLICATES, 50, threads, 5u);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        const ReplicateSummary summary = build_reference_samples(job, model, samples, {});
        expect_same(plain(samples), expected, std::to_string(threads));
        EXPECT_EQ(summary.fits_stopped_by_limit, stopped);

        std::int64_t per_statistic[2][STATISTIC_COUNT] = {};
        for (const StoppedStatistic& entry : summary.stopped) {
            ASSERT_LT(entry.hypothesis, 2u);
            ++per_statistic[entry.hypothesis][static_cast<std::size_t>(entry.statistic)];
            const std::vector<double>& sample = samples.of(entry.hypothesis, entry.statistic);
            EXPECT_TRUE(std::binary_search(sample.begin(), sample.end(), entry.value));
            EXPECT_LE(entry.low, entry.value);
            EXPECT_GE(entry.high, entry.value);
        }
        const auto r = static_cast<std::size_t>(Statistic::r);
        const auto t = static_cast<std::size_t>(Statistic::t);
        const auto ratio = static_cast<std::size_t>(Statistic::likelihood_ratio);
        EXPECT_EQ(per_statistic[0][t] + per_statistic[1][t], stopped);
        EXPECT_EQ(per_statistic[1][r], per_statistic[1][t]);
        EXPECT_EQ(per_statistic[1][ratio], per_statistic[1][t]);
        EXPECT_EQ(per_statistic[0][r] + per_statistic[0][ratio], 0);

        std::vector<StoppedStatistic> sorted = summary.stopped;
        const auto order = [](const StoppedStatistic& a, const StoppedStatistic& b) {
            return std::tie(a.hypothesis, a.statistic, a.value, a.low, a.high) <
                   std::tie(b.hypothesis, b.statistic, b.value, b.low, b.high);
        };
        std::sort(sorted.begin(), sorted.end(), order);
        if (threads == 1) {
            first_stopped = sorted;
        } else {
            EXPECT_EQ(sorted, first_stopped);
        }
        EXPECT_EQ(stopped_statistics_from(stopped_statistic_values(summary.stopped)), summary.stopped);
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
    const Case cases[] = {{100000, 2, 1000}, {200000, 8, 782},      {1000, 2, 10},    {1000, 16, 2},
                          {100000, 15, 209}, {1001, 2, 11},         {50, 2, 1},       {1, 4096, 1},
                          {0, 2, 1},         {LARGEST, 4096, 1000}, {200000, 4096, 2}};
    for (const Case c : cases)
        EXPECT_EQ(block_size_for(c.replicates, c.threads), c.block_size) << c.replicates << " on " << c.threads;

    const AnalysisJob job = job_of(testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n"), 1000, 0, 3, 1u);
    const LikelihoodModel model(job.data);
    ReferenceSamples samples;
    const ReplicateSummary summary = build_reference_samples(job, model, samples, {});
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
    EXPECT_EQ(block_size_for(100000, 2, replicate_seconds(ordinary, GeneratorKind::classic, 2)), 1000);
    // Four rows of 2^29 trials: one replicate draws 2^32 trials, about 0.3 s.
    const DataSet heavy = testing::data_set(
        "1 1 4\n1 2 268435456 268435456\n2 1 268435456 268435456\n"
        "3 3 268435456 268435456\n4 5 268435456 268435456\n");
    EXPECT_EQ(block_size_for(100000, 2, replicate_seconds(heavy, GeneratorKind::classic, 2)), 1);
    EXPECT_EQ(block_size_for(100000, 2, replicate_seconds(heavy, GeneratorKind::precise, 2)), 1000);
    // A replicate's time grows with the hypotheses a phase draws under.
    EXPECT_DOUBLE_EQ(replicate_seconds(ordinary, GeneratorKind::classic, 3),
                     1.5 * replicate_seconds(ordinary, GeneratorKind::classic, 2));
}

// A stop ends the build with ReplicatesStopped: one requested before it
// starts, and one requested from another thread while the workers are inside
// blocks of 500 replicates, each replicate drawing 2^32 classic trials (about 0.3 s,
// minutes a block): the workers do not finish their blocks.
TEST(BuildReferenceSamples, AStopEndsTheBuild) {
    const AnalysisJob light = job_of(testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n"), 1000, 0, 2, 1u);
    const LikelihoodModel light_model(light.data);
    std::stop_source stopped_first;
    stopped_first.request_stop();
    ReferenceSamples samples;
    EXPECT_THROW(build_reference_samples(light, light_model, samples, {}, nullptr, {}, stopped_first.get_token()),
                 ReplicatesStopped);

    const AnalysisJob heavy = job_of(testing::data_set("1 1 1\n1 2 1073741823 1073741824\n"), 1000, 500, 2, 1u);
    const LikelihoodModel heavy_model(heavy.data);
    std::stop_source stop;
    std::jthread stopper;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(build_reference_samples(
                     heavy, heavy_model, samples,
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
    for (const int threads : {1, 2, 8}) {
        const AnalysisJob job = job_of(testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n"), 200, 0, threads, 1u);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        std::atomic<int> runs{0};
        build_reference_samples(job, model, samples, {}, nullptr, [&] { ++runs; });
        EXPECT_EQ(runs.load(), 1) << threads;
        for (const ReferenceSample& sample : samples.kept)
            EXPECT_TRUE(std::is_sorted(sample.values.begin(), sample.values.end())) << threads;
    }
}

// With the precise source too, each replicate draws its own counts, whatever
// the blocks and threads: each hypothesis's own stream, its number from the
// list.
TEST(BuildReferenceSamples, PreciseSamplesDoNotDependOnBlocksOrThreads) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4000\n");
    const LikelihoodModel reference_model(data);
    const NullDraws zero(data, data.r0, 0.0, GeneratorKind::precise, RunSeed{2024u}, NullStream{0, 0, 0});
    const NullDraws inputted(data, data.r0, data.t0, GeneratorKind::precise, RunSeed{2024u}, NullStream{1, 0, 0});
    PlainSamples expected;
    Fitter fitter(reference_model);
    Counts counts(data.rows.size());
    for (std::uint32_t m = 0; m < 1030; ++m) {
        zero.draw(m, counts);
        expected.zero_t.push_back(fitter.fit(counts).t);
        inputted.draw(m, counts);
        const Estimates estimates = fitter.fit(counts);
        expected.inputted_r.push_back(estimates.r);
        expected.inputted_t.push_back(estimates.t);
        expected.likelihood_ratio.push_back(likelihood_ratio_at_null(reference_model, estimates, counts));
    }
    sort_all(expected);

    for (const auto& [block_size, threads] : {std::pair{100, 1}, std::pair{7, 3}, std::pair{5000, 2}}) {
        const AnalysisJob job = job_of(data, 1030, block_size, threads, 2024u, false, GeneratorKind::precise);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        build_reference_samples(job, model, samples, {});
        expect_same(plain(samples), expected, std::to_string(block_size) + " " + std::to_string(threads));
    }
}

// The third hypothesis, under (r~, 0) in a stretch of its own: the first two
// and the joint statistics stay as they are without it, and its own samples
// are those of a plain loop that goes on drawing where the first two's
// draws end, on any threads.
TEST(BuildReferenceSamples, TheFreeRHypothesisLeavesTheFirstTwoAsTheyAre) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const LikelihoodModel reference_model(data);
    RandomSource expected_random;
    seed_random(expected_random, 77u);
    PlainSamples expected = sequential_samples(reference_model, 300, expected_random);
    EXPECT_EQ(free_r_at_zero(data), 13.0f / 15.0f);  // sum b / sum a
    expected.free_r_t = sequential_t(reference_model, 300, free_r_at_zero(data), 0.0f, expected_random);

    for (const int threads : {1, 3}) {
        const AnalysisJob job = job_of(data, 300, 40, threads, 77u, true);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        const ReplicateSummary summary = build_reference_samples(job, model, samples, nullptr);
        expect_same(plain(samples), expected, std::to_string(threads));
        EXPECT_EQ(summary.fits, 900);
        EXPECT_EQ(summary.hypotheses, 3);
    }
}

// Adding a hypothesis is adding an entry: here a fourth, (r, t) = (1.25,
// 0.5) in a stretch of its own after the third, keeping every statistic
// (the likelihood ratio against the data's (r0, t0), as a test of power at
// that alternative would); and a list whose first stretch holds three
// hypotheses, which take turns replicate by replicate. Each is the plain
// loop's, drawing one stretch after another, and the others are as they
// were without it.
TEST(BuildReferenceSamples, AFurtherHypothesisIsOneMoreEntry) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const LikelihoodModel reference_model(data);
    const float alternative_r = 1.25f;
    const float alternative_t = 0.5f;
    const Hypothesis alternative{"alternative",
                                 given_null(alternative_r, alternative_t),
                                 {3, 2},
                                 {Statistic::r, Statistic::t, Statistic::likelihood_ratio}};
    constexpr int REPLICATES = 211;

    RandomSource expected_random;
    seed_random(expected_random, 31u);
    PlainSamples expected = sequential_samples(reference_model, REPLICATES, expected_random);
    expected.free_r_t = sequential_t(reference_model, REPLICATES, free_r_at_zero(data), 0.0f, expected_random);
    PlainSamples expected_alternative;
    {
        Fitter fitter(reference_model);
        Counts counts(data.rows.size());
        for (int m = 0; m < REPLICATES; ++m) {
            testing::literal_simulate_counts(data, alternative_r, alternative_t, expected_random, counts);
            const Estimates estimates = fitter.fit(counts);
            expected_alternative.inputted_r.push_back(estimates.r);
            expected_alternative.inputted_t.push_back(estimates.t);
            expected_alternative.likelihood_ratio.push_back(
                likelihood_ratio_at_null(reference_model, estimates, counts));
        }
        sort_all(expected_alternative);
    }

    AnalysisJob job = job_of(data, REPLICATES, 13, 3, 31u, true);
    job.hypotheses.push_back(alternative);
    const LikelihoodModel model(job.data);
    ReferenceSamples samples;
    const ReplicateSummary summary = build_reference_samples(job, model, samples, nullptr);
    expect_same(plain(samples), expected, "four hypotheses");
    EXPECT_EQ(samples.of(3, Statistic::r), expected_alternative.inputted_r);
    EXPECT_EQ(samples.of(3, Statistic::t), expected_alternative.inputted_t);
    EXPECT_EQ(samples.of(3, Statistic::likelihood_ratio), expected_alternative.likelihood_ratio);
    EXPECT_EQ(summary.fits, 4 * REPLICATES);
    EXPECT_EQ(samples.kept.size(), 8u);

    // Three in one stretch: zero, inputted and the alternative, each
    // replicate drawing under each in turn.
    RandomSource turns;
    seed_random(turns, 31u);
    std::vector<double> zero_t, inputted_t, alternative_t_sample;
    {
        Fitter fitter(reference_model);
        Counts counts(data.rows.size());
        for (int m = 0; m < REPLICATES; ++m) {
            testing::literal_simulate_counts(data, data.r0, 0.0f, turns, counts);
            zero_t.push_back(fitter.fit(counts).t);
            testing::literal_simulate_counts(data, data.r0, data.t0, turns, counts);
            inputted_t.push_back(fitter.fit(counts).t);
            testing::literal_simulate_counts(data, alternative_r, alternative_t, turns, counts);
            alternative_t_sample.push_back(fitter.fit(counts).t);
        }
        for (std::vector<double>* sample : {&zero_t, &inputted_t, &alternative_t_sample})
            std::sort(sample->begin(), sample->end());
    }
    AnalysisJob shared = job_of(data, REPLICATES, 13, 3, 31u);
    shared.hypotheses.push_back({"alternative", given_null(alternative_r, alternative_t), {3, 0}, {Statistic::t}});
    const LikelihoodModel shared_model(shared.data);
    ReferenceSamples shared_samples;
    const ReplicateSummary shared_summary = build_reference_samples(shared, shared_model, shared_samples, nullptr);
    EXPECT_EQ(shared_samples.of(0, Statistic::t), zero_t);
    EXPECT_EQ(shared_samples.of(1, Statistic::t), inputted_t);
    EXPECT_EQ(shared_samples.of(2, Statistic::t), alternative_t_sample);
    EXPECT_EQ(shared_summary.blocks, (REPLICATES + 12) / 13);
}

// A list the engine could not draw, or a model over other data, is refused
// before anything is drawn.
TEST(BuildReferenceSamples, AFaultyListIsRefused) {
    const DataSet data = testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n");
    const auto refused = [&](const std::vector<Hypothesis>& hypotheses) {
        AnalysisJob job = job_of(data, 10, 0, 1, 1u);
        job.hypotheses = hypotheses;
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        EXPECT_THROW(build_reference_samples(job, model, samples, {}), std::invalid_argument);
        EXPECT_TRUE(hypotheses_fault(hypotheses).has_value());
    };
    const Hypothesis zero{"zero_t", given_null(1.0, 0.0), {0, 0}, {Statistic::t}};
    refused({zero, {"other", given_null(1.0, 1.0), {0, 1}, {Statistic::t}}});   // a stream number twice
    refused({zero, {"zero_t", given_null(1.0, 1.0), {1, 1}, {Statistic::t}}});  // a name twice
    refused({{"late", given_null(1.0, 1.0), {1, 1}, {Statistic::t}}, zero});    // stretches out of order
    refused({zero, {"none", given_null(1.0, 1.0), {1, 1}, {}}});                // keeps nothing

    const AnalysisJob job = job_of(data, 10, 0, 1, 1u);
    const DataSet copy = job.data;
    const LikelihoodModel other_model(copy);
    ReferenceSamples samples;
    EXPECT_THROW(build_reference_samples(job, other_model, samples, {}), std::invalid_argument);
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
// first; the samples are the plain loop's, the third hypothesis's too.
TEST(BuildReferenceSamples, SharedReplicatesGiveThePlainLoopsSamples) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    constexpr int REPLICATES = 301;
    RandomSource expected_random;
    seed_random(expected_random, 5150u);
    const LikelihoodModel reference_model(data);
    PlainSamples expected = sequential_samples(reference_model, REPLICATES, expected_random);
    expected.free_r_t = sequential_t(reference_model, REPLICATES, free_r_at_zero(data), 0.0f, expected_random);

    for (const int parts : {2, 3}) {
        const AnalysisJob job = job_of(data, REPLICATES, 0, 2, 5150u, true);
        const LikelihoodModel model(job.data);
        std::int64_t others_stopped = 0;
        const SampleSharing sharing{
            replicate_share(REPLICATES, 0, parts),
            [&](ReferenceSamples& samples, ReplicateSummary& own_summary, const ReplicateProgress& progress) {
                progress(REPLICATES - 1);  // as the other processes' counts come
                for (int part = 1; part < parts; ++part) {
                    AnalysisJob other_job = job;
                    other_job.plan.block_size = 7;
                    other_job.plan.threads = part;
                    const LikelihoodModel other_model(other_job.data);
                    ReferenceSamples other;
                    const ReplicateSummary summary = draw_reference_samples(
                        other_job, other_model, replicate_share(REPLICATES, part, parts), other, nullptr);
                    others_stopped += summary.fits_stopped_by_limit;
                    ASSERT_EQ(other.kept.size(), samples.kept.size());
                    for (std::size_t i = 0; i < samples.kept.size(); ++i)
                        samples.kept[i].values.insert(samples.kept[i].values.end(), other.kept[i].values.begin(),
                                                      other.kept[i].values.end());
                }
                own_summary.fits_stopped_by_limit += others_stopped;
            },
            // The progress of all: here as if the others kept pace with this one.
            [&](int own_done) { return std::min(REPLICATES - 1, own_done * parts); }};
        ReferenceSamples samples;
        std::vector<int> reports;
        const ReplicateSummary summary = build_reference_samples(
            job, model, samples, [&](int done) { reports.push_back(done); }, &sharing);
        expect_same(plain(samples), expected, std::to_string(parts));
        EXPECT_EQ(summary.fits, 3 * REPLICATES);
        // Told through all_done, then the gathering, then the end.
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports.back(), REPLICATES);
        EXPECT_EQ(reports[reports.size() - 2], REPLICATES - 1);
        EXPECT_GT(reports[reports.size() - 3], 0) << parts;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
}

// Every replicate drawn by another process: this one draws none and takes
// the samples and the summary that the gathering gives.
TEST(BuildReferenceSamples, AnEmptyOwnRangeTakesTheGatheredSamplesAndSummary) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    constexpr int REPLICATES = 301;
    RandomSource expected_random;
    seed_random(expected_random, 5150u);
    const PlainSamples expected = sequential_samples(LikelihoodModel(data), REPLICATES, expected_random);
    const AnalysisJob job = job_of(data, REPLICATES, 0, 1, 5150u);
    const LikelihoodModel model(job.data);
    const SampleSharing sharing{
        ReplicateRange{0, 0}, [&](ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress&) {
            EXPECT_TRUE(samples.of(1, Statistic::r).empty());
            AnalysisJob other_job = job;
            other_job.plan.block_size = 7;
            other_job.plan.threads = 2;
            const LikelihoodModel other_model(other_job.data);
            const ReplicateSummary other =
                draw_reference_samples(other_job, other_model, {0, REPLICATES}, samples, nullptr);
            summary.fits_stopped_by_limit += other.fits_stopped_by_limit;
            summary.threads = other.threads;
            summary.blocks = other.blocks;
            summary.block_size = other.block_size;
        }};
    ReferenceSamples samples;
    std::vector<int> reports;
    const ReplicateSummary summary = build_reference_samples(
        job, model, samples, [&](int done) { reports.push_back(done); }, &sharing);
    expect_same(plain(samples), expected, "gathered");
    EXPECT_EQ(summary.fits, 2 * REPLICATES);
    EXPECT_EQ(summary.blocks, 43);  // 301 in blocks of 7
    EXPECT_EQ(summary.block_size, 7);
    EXPECT_EQ(reports, (std::vector<int>{0, REPLICATES}));
}

TEST(BuildReferenceSamples, EntriesAreNeverNegative) {
    const AnalysisJob job = job_of(testing::data_set("1 2 2\n1 3 0 9\n2 1 5 0\n"), 500, 50, 2, 1u);
    const LikelihoodModel model(job.data);
    ReferenceSamples samples;
    build_reference_samples(job, model, samples, {});
    EXPECT_GE(samples.of(1, Statistic::r).front(), 0.0);
    EXPECT_GE(samples.of(1, Statistic::t).front(), 0.0);
    EXPECT_GE(samples.of(0, Statistic::t).front(), 0.0);
}

// Up to the largest replicate count the command line takes, where
// replicates + block_size - 1 would pass the largest int.
TEST(BuildReferenceSamples, BlockCountsUpToTheLargestReplicateCount) {
    constexpr int LARGEST = std::numeric_limits<int>::max();
    struct Case {
        int replicates;
        int block_size;
    };
    const Case cases[] = {{0, 1000},
                          {1, 1000},
                          {1000, 1000},
                          {1001, 1000},
                          {LARGEST - 1000, 1000},
                          {LARGEST - 999, 1000},
                          {LARGEST, 1000},
                          {LARGEST, 1},
                          {LARGEST, LARGEST},
                          {LARGEST - 1, LARGEST},
                          {7, 0},
                          {7, -3}};
    for (const Case c : cases) {
        const std::int64_t size = std::max(1, c.block_size);
        const std::int64_t expected = (static_cast<std::int64_t>(c.replicates) + size - 1) / size;
        EXPECT_EQ(block_count(c.replicates, c.block_size), expected)
            << c.replicates << " in blocks of " << c.block_size;
    }
}

// An exception on a worker thread must not end the process: it reaches the
// caller. Which thread first reports progress is up to the scheduler, so the
// build is repeated until a worker other than the caller's thread has thrown.
TEST(BuildReferenceSamples, AnExceptionOnAWorkerThreadReachesTheCaller) {
    const AnalysisJob job = job_of(testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n"), 40, 1, 4, 1u);
    const LikelihoodModel model(job.data);
    const std::thread::id caller = std::this_thread::get_id();
    int thrown_by_workers = 0;
    for (int attempt = 0; attempt < 50 && thrown_by_workers < 3; ++attempt) {
        ReferenceSamples samples;
        bool thrown_by_worker = false;
        EXPECT_THROW(build_reference_samples(job, model, samples,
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

// With a phase after the first, the progress counts each phase's replicates
// by its share of the hypotheses: on one thread, 12 blocks of 5 of 60
// replicates under two hypotheses, then 12 under one, tell 10, 20, .., 40
// (two thirds of 60), then 41, 43, .., 60, never going back; and a progress
// call that throws during the later phase stops it too.
TEST(BuildReferenceSamples, ProgressCountsEveryPhase) {
    const AnalysisJob job = job_of(testing::data_set("1 1 2\n1 2 3 4\n2 1 4 3\n"), 60, 5, 1, 1u, true);
    const LikelihoodModel model(job.data);
    ReferenceSamples samples;
    std::vector<int> reports;
    build_reference_samples(job, model, samples, [&](int done) { reports.push_back(done); });
    std::vector<int> expected = {0};
    for (int block = 1; block <= 12; ++block) expected.push_back(2 * 5 * block / 3);
    for (int block = 1; block <= 12; ++block) expected.push_back((2 * 60 + 5 * block) / 3);
    EXPECT_EQ(reports, expected);

    EXPECT_THROW(build_reference_samples(job, model, samples,
                                         [&](int done) {
                                             if (done > 50) throw std::runtime_error("stopped");
                                         }),
                 std::runtime_error);
}

}  // namespace
}  // namespace raffle

namespace raffle {
namespace {

// The deviance and Pearson's X^2 of counts k at (r, t), written out from
// their formulas with the standard library's exp, log and log1p, in the
// logistic form that holds far out (t of hundreds, where the counts are
// separated): z = t ln(x / y) - ln r, ln p = -log1p(e^-z), ln (1 - p) = -log1p(e^z),
// D = 2 sum [k ln(k / n p) + (n - k) ln((n - k) / n (1 - p))],
// X^2 = sum (k - n p)^2 / (n p (1 - p)).
struct FitStatistics {
    double deviance = 0.0;
    double pearson = 0.0;
};
FitStatistics written_out(const DataSet& data, const Counts& k, double r, double t) {
    FitStatistics found;
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        const double n = data.rows[i].n;
        const double z = t * std::log(static_cast<double>(data.rows[i].x) / data.rows[i].y) - std::log(r);
        const double log_p = -std::log1p(std::exp(-z));
        const double log_q = -std::log1p(std::exp(z));
        const double successes = k[i];
        const double failures = n - successes;
        if (successes > 0) found.deviance += 2.0 * successes * (std::log(successes / n) - log_p);
        if (failures > 0) found.deviance += 2.0 * failures * (std::log(failures / n) - log_q);
        const double p = std::exp(log_p);
        const double q = std::exp(log_q);
        found.pearson += (successes - n * p) * (successes - n * p) / (n * p * q);
    }
    return found;
}

// The inputted hypothesis keeps each replicate's deviance and X^2 at its own
// fit: those of the plain loop's counts at the plain loop's estimates, from
// the formulas above, whichever blocks and threads drew them and whether the
// fit memo knew the counts (few rows of few trials repeat count sets).
TEST(BuildReferenceSamples, EachReplicatesDevianceAndPearsonAreThoseOfItsOwnFit) {
    for (const char* text :
         {"1.5 0.7 4\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n0.7 1.9 30 12\n", "1 1 3\n1 2 1 1\n3 1 2 0\n2 2.5 0 2\n"}) {
        const DataSet data = testing::data_set(text);
        const LikelihoodModel model(data);
        constexpr int REPLICATES = 301;
        RandomSource random;
        seed_random(random, 77u);
        std::vector<double> deviances, pearsons;
        Fitter fitter(model);
        Counts counts(data.rows.size());
        for (int m = 0; m < REPLICATES; ++m) {
            testing::literal_simulate_counts(data, data.r0, 0.0f, random, counts);
            fitter.fit(counts);
            testing::literal_simulate_counts(data, data.r0, data.t0, random, counts);
            const Estimates estimates = fitter.fit(counts);
            const FitStatistics statistics = written_out(data, counts, estimates.r, estimates.t);
            deviances.push_back(statistics.deviance);
            pearsons.push_back(statistics.pearson);
        }
        std::sort(deviances.begin(), deviances.end());
        std::sort(pearsons.begin(), pearsons.end());

        AnalysisJob job = job_of(data, REPLICATES, 17, 3, 77u);
        job.hypotheses[1].kept = {Statistic::r, Statistic::t, Statistic::likelihood_ratio, Statistic::deviance,
                                  Statistic::pearson};
        const LikelihoodModel job_model(job.data);
        ReferenceSamples samples;
        build_reference_samples(job, job_model, samples, nullptr);
        const std::vector<double>& deviance = samples.of(1, Statistic::deviance);
        const std::vector<double>& pearson = samples.of(1, Statistic::pearson);
        ASSERT_EQ(deviance.size(), deviances.size());
        ASSERT_EQ(pearson.size(), pearsons.size());
        for (std::size_t i = 0; i < deviances.size(); ++i) {
            EXPECT_NEAR(deviance[i], deviances[i], 1e-9 * (1.0 + deviances[i])) << text << i;
            EXPECT_NEAR(pearson[i], pearsons[i], 1e-9 * (1.0 + pearsons[i])) << text << i;
        }
        EXPECT_GT(deviance.back(), deviance.front());
    }
}

}  // namespace
}  // namespace raffle
