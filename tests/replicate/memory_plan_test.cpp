#include "replicate/memory_plan.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "replicate/fit_memo.h"
#include "replicate/shared_fit_memo.h"
#include "simulate/draw_memo.h"

namespace raffle {
namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

SamplingPlan plan_of(int replicates, int threads, bool free_r_test = false) {
    SamplingPlan plan;
    plan.replicates = replicates;
    plan.threads = threads;
    plan.free_r_test = free_r_test;
    return plan;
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
        const MemoryNeed need = memory_needed(plan_of(10'000'000, c.threads, c.free_r_test), 12, 1);
        EXPECT_EQ(need.samples, c.samples * 8 * 10'000'000) << c.threads;
        EXPECT_EQ(need.sorting, c.sorted_at_once * 8 * 10'000'000) << c.threads;
        EXPECT_EQ(need.copies, 0u);
        EXPECT_EQ(need.threads, 0u);
    }
    // Threads 0 are one per processor.
    EXPECT_EQ(memory_needed(plan_of(1000, 0), 12, 3).sorting, 3u * 8 * 1000);
}

// The largest count allowed needs nearly 128 GiB; a plan far beyond any int
// is not possible, and the arithmetic must not wrap on the way.
TEST(MemoryPlan, TheLargestCountIsAddedUpWithoutWrapping) {
    const MemoryNeed need = memory_needed(plan_of(2147483647, 4096, true), 1000, 1, 75);
    EXPECT_EQ(need.samples, 5ull * 8 * 2147483647);
    EXPECT_EQ(need.copies, 75ull * 2147483647);
    EXPECT_GT(need.total(), 2 * need.samples);
}

TEST(MemoryPlan, CopiesAndThreadsAddWhatTheyAreGiven) {
    SamplingPlan plan = plan_of(1000, 3);
    plan.memory_per_thread = 72 * MIB;
    const MemoryNeed need = memory_needed(plan, 5, 1, 75);
    EXPECT_EQ(need.copies, 75u * 1000);
    EXPECT_EQ(need.threads, 4 * 72 * MIB);  // one more than run, for an arena made twice its size
    // Threads beyond the replicates never start.
    plan.replicates = 2;
    EXPECT_EQ(memory_needed(plan, 5, 1).threads, 3 * 72 * MIB);
}

// The memos: each thread's at its limit, but never more than every fit of
// the phase filed (three times the bytes of a fit), and the shared one.
TEST(MemoryPlan, MemosAreBoundedByTheirLimitsAndByTheFits) {
    const std::uint64_t few = memory_needed(plan_of(10, 64), 5, 1).memos;
    EXPECT_LT(few, 1 * MIB);
    const std::uint64_t many = memory_needed(plan_of(10'000'000, 2), 5, 1).memos;
    EXPECT_EQ(many, 2 * 3 * FitMemo::DEFAULT_BYTE_LIMIT + SharedFitMemo::DEFAULT_BYTE_LIMIT);
    // The precise source keeps a draw memo for each row under each null.
    SamplingPlan precise = plan_of(10'000'000, 2, true);
    precise.generator = GeneratorKind::precise;
    EXPECT_EQ(memory_needed(precise, 100, 1).memos - memory_needed(plan_of(10'000'000, 2, true), 100, 1).memos,
              3u * 100 * DrawMemo::MAX_BYTES);
}

TEST(MemoryPlan, MostReplicatesWithinIsTheLargestCountThatFits) {
    const SamplingPlan plan = plan_of(2147483647, 4);
    for (const std::uint64_t available : {std::uint64_t{200} * MIB, std::uint64_t{5} << 30, std::uint64_t{24} << 30}) {
        const int most = most_replicates_within(plan, 30, 1, 0, available);
        ASSERT_GT(most, 0);
        EXPECT_LE(memory_needed(plan_of(most, 4), 30, 1).total(), available);
        EXPECT_GT(memory_needed(plan_of(most + 1, 4), 30, 1).total(), available);
    }
    // All of them, when they fit; none, when not even one does.
    EXPECT_EQ(most_replicates_within(plan_of(1000, 4), 30, 1, 0, std::uint64_t{1} << 40), 1000);
    EXPECT_EQ(most_replicates_within(plan_of(1000, 4), 30, 1, 0, MIB), 0);
}

TEST(MemoryPlan, CheckThrowsOnlyPastASetLimit) {
    SamplingPlan plan = plan_of(2147483647, 4);
    EXPECT_NO_THROW(check_memory(plan, 12, 1));  // no limit set
    plan.memory_limit = std::uint64_t{8} << 30;
    try {
        check_memory(plan, 12, 1);
        ADD_FAILURE() << "no shortfall";
    } catch (const MemoryShortfall& shortfall) {
        EXPECT_EQ(shortfall.replicates, 2147483647);
        EXPECT_EQ(shortfall.limit, std::uint64_t{8} << 30);
        EXPECT_EQ(shortfall.needed, memory_needed(plan, 12, 1).total());
        EXPECT_EQ(shortfall.most_replicates, most_replicates_within(plan, 12, 1, 0, plan.memory_limit));
    }
    plan.replicates = 100000;
    EXPECT_EQ(check_memory(plan, 12, 1), memory_needed(plan, 12, 1).total());
}

}  // namespace
}  // namespace raffle
