#include "replicate/memory_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "replicate/filed_fit.h"
#include "replicate/fit_memo.h"
#include "replicate/shared_fit_memo.h"
#include "simulate/binomial_draw.h"
#include "simulate/draw_memo.h"

namespace raffle {
namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

SamplingPlan plan_of(int replicates, int threads) {
    SamplingPlan plan;
    plan.replicates = replicates;
    plan.threads = threads;
    return plan;
}

// The program's hypotheses: (r0, 0) keeping t and (r0, t0) keeping r, t and
// the likelihood ratio in one stretch; with the free-r test (r~, 0) keeping
// t in a stretch of its own.
std::vector<Hypothesis> hypotheses_of(bool free_r_test = false) {
    std::vector<Hypothesis> hypotheses = {
        {"zero_t", given_null(1.0, 0.0), {0, 0}, {Statistic::t}},
        {"inputted", given_null(1.0, 1.0), {1, 0}, {Statistic::r, Statistic::t, Statistic::likelihood_ratio}}};
    if (free_r_test) hypotheses.push_back({"free_r_zero_t", best_r_at_zero_t(), {2, 1}, {Statistic::t}});
    return hypotheses;
}

const std::vector<Hypothesis> TWO = hypotheses_of();
const std::vector<Hypothesis> THREE = hypotheses_of(true);

AnalysisJob job_of(const SamplingPlan& plan, std::size_t rows) {
    AnalysisJob job{{}, plan, {}, TWO};
    job.data.rows.resize(rows);
    return job;
}

// The parts that grow with the replicates, written out: each sample 8 bytes
// a replicate, and one spare array of a sample for each sort running at once.
TEST(MemoryPlan, SamplesAndTheirSortsTakeEightBytesAReplicateEach) {
    struct Case {
        int threads;
        bool free_r_test;
        std::uint64_t samples;  // held
        std::uint64_t sorted_at_once;
    };
    for (const Case& c : {Case{1, false, 4, 1}, Case{2, false, 4, 2}, Case{15, false, 4, 4}, Case{15, true, 5, 5}}) {
        const MemoryNeed need = memory_needed(plan_of(10'000'000, c.threads), c.free_r_test ? THREE : TWO, 12, 1);
        EXPECT_EQ(need.samples, c.samples * 8 * 10'000'000) << c.threads;
        EXPECT_EQ(need.sorting, c.sorted_at_once * 8 * 10'000'000) << c.threads;
        EXPECT_EQ(need.copies, 0u);
        EXPECT_EQ(need.threads, 0u);
    }
    // Threads 0 are one per processor.
    EXPECT_EQ(memory_needed(plan_of(1000, 0), TWO, 12, 3).sorting, 3u * 8 * 1000);
}

// The largest count allowed needs nearly 128 GiB; a plan far beyond any int
// is not possible, and the arithmetic must not wrap on the way.
TEST(MemoryPlan, TheLargestCountIsAddedUpWithoutWrapping) {
    const MemoryNeed need = memory_needed(plan_of(2147483647, 4096), THREE, 1000, 1, 75);
    EXPECT_EQ(need.samples, 5ull * 8 * 2147483647);
    EXPECT_EQ(need.copies, 75ull * 2147483647);
    EXPECT_GT(need.total(), 2 * need.samples);
}

TEST(MemoryPlan, CopiesAndThreadsAddWhatTheyAreGiven) {
    SamplingPlan plan = plan_of(1000, 3);
    plan.memory_per_thread = 72 * MIB;
    const MemoryNeed need = memory_needed(plan, TWO, 5, 1, 75);
    EXPECT_EQ(need.copies, 75u * 1000);
    EXPECT_EQ(need.threads, 4 * 72 * MIB);  // one more than run, for an arena made twice its size
    // Threads beyond the replicates never start.
    plan.replicates = 2;
    EXPECT_EQ(memory_needed(plan, TWO, 5, 1).threads, 3 * 72 * MIB);
}

// The memos: each thread's at its limit, but never more than every fit of
// the phase filed (three times the bytes of a fit), and the shared one.
TEST(MemoryPlan, MemosAreBoundedByTheirLimitsAndByTheFits) {
    const std::uint64_t few = memory_needed(plan_of(10, 64), TWO, 5, 1).memos;
    EXPECT_LT(few, 1 * MIB);
    const std::uint64_t many = memory_needed(plan_of(10'000'000, 2), TWO, 5, 1).memos;
    EXPECT_EQ(many, 2 * 3 * FitMemo::DEFAULT_BYTE_LIMIT + SharedFitMemo::DEFAULT_BYTE_LIMIT);
    // The largest phase's fits bound them: a stretch of one more hypothesis
    // adds nothing, one more in the first stretch adds its fits.
    const std::uint64_t per_fit = filed_fit_bytes(5);
    const auto few_fits = [&](const std::vector<Hypothesis>& hypotheses) {
        return memory_needed(plan_of(10, 1), hypotheses, 5, 1).memos;
    };
    std::vector<Hypothesis> three_together = TWO;
    three_together.push_back({"third", given_null(1.0, 0.5), {2, 0}, {Statistic::t}});
    EXPECT_EQ(few_fits(THREE), few_fits(TWO));
    EXPECT_EQ(few_fits(three_together) - few_fits(TWO), 4 * 10 * per_fit);  // thread's memo 3, shared 1 a fit
    // The precise source keeps, under each hypothesis, each row's prepared
    // draw and memo, the memos' entries at most 16 MiB a hypothesis.
    SamplingPlan precise = plan_of(10'000'000, 2);
    precise.source.kind = GeneratorKind::precise;
    const auto draws_bytes = [&](std::size_t rows) {
        return memory_needed(precise, THREE, rows, 1).memos -
               memory_needed(plan_of(10'000'000, 2), THREE, rows, 1).memos;
    };
    const std::uint64_t per_row = sizeof(BinomialDraw) + sizeof(DrawMemo);
    EXPECT_EQ(draws_bytes(100), 3u * 100 * (DrawMemo::MAX_BYTES + per_row));
    EXPECT_EQ(draws_bytes(100'000), 3u * ((std::uint64_t{16} << 20) + 100'000 * per_row));
}

TEST(MemoryPlan, MostReplicatesWithinIsTheLargestCountThatFits) {
    const SamplingPlan plan = plan_of(2147483647, 4);
    for (const std::uint64_t available : {std::uint64_t{200} * MIB, std::uint64_t{5} << 30, std::uint64_t{24} << 30}) {
        const int most = most_replicates_within(plan, TWO, 30, 1, 0, available);
        ASSERT_GT(most, 0);
        EXPECT_LE(memory_needed(plan_of(most, 4), TWO, 30, 1).total(), available);
        EXPECT_GT(memory_needed(plan_of(most + 1, 4), TWO, 30, 1).total(), available);
    }
    // All of them, when they fit; none, when not even one does.
    EXPECT_EQ(most_replicates_within(plan_of(1000, 4), TWO, 30, 1, 0, std::uint64_t{1} << 40), 1000);
    EXPECT_EQ(most_replicates_within(plan_of(1000, 4), TWO, 30, 1, 0, MIB), 0);
}

TEST(MemoryPlan, CheckThrowsOnlyPastASetLimit) {
    SamplingPlan plan = plan_of(2147483647, 4);
    EXPECT_NO_THROW(check_memory(job_of(plan, 12), 1));  // no limit set
    plan.memory_limit = std::uint64_t{8} << 30;
    try {
        check_memory(job_of(plan, 12), 1);
        ADD_FAILURE() << "no shortfall";
    } catch (const MemoryShortfall& shortfall) {
        EXPECT_EQ(shortfall.replicates, 2147483647);
        EXPECT_EQ(shortfall.limit, std::uint64_t{8} << 30);
        EXPECT_EQ(shortfall.needed, memory_needed(plan, TWO, 12, 1).total());
        EXPECT_EQ(shortfall.most_replicates, most_replicates_within(plan, TWO, 12, 1, 0, plan.memory_limit));
    }
    plan.replicates = 100000;
    EXPECT_EQ(check_memory(job_of(plan, 12), 1), memory_needed(plan, TWO, 12, 1).total());
}

}  // namespace
}  // namespace raffle
