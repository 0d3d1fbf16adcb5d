#include "replicate/memory_plan.h"

#include <algorithm>

#include "replicate/filed_fit.h"
#include "replicate/fit_memo.h"
#include "replicate/shared_fit_memo.h"
#include "simulate/null_draws.h"

namespace raffle {

namespace {

constexpr std::uint64_t SAMPLE_BYTES_PER_REPLICATE = sizeof(double);

// A thread's fitter: its lane groups' arrays of successes, failures,
// saturated terms and shared ratios, and each lane's likelihood terms, all
// a few doubles a row and lane. 2 KB a row bounds them for the widest lanes.
constexpr std::uint64_t FITTER_BYTES_PER_ROW = 2048;
constexpr std::uint64_t FITTER_BYTES = std::uint64_t{64} << 10;

// The program's code, its libraries' data, the data set, the observed fit
// and the reports' texts other than the samples'.
constexpr std::uint64_t BASE_BYTES = std::uint64_t{16} << 20;

// The fit memos of a phase of `fits` fits (the largest phase's): each thread's memo at most at its byte limit, and all of them at
// most every fit filed once, in the memo and in its list of fits not yet
// published, with room for growth by doubling (three times the bytes of a
// fit); the shared memo at most its byte limit or every fit once.
std::uint64_t fit_memo_bytes(std::size_t rows, std::uint64_t threads, std::uint64_t fits) {
    constexpr std::uint64_t SLOT_TABLE_BYTES = 1024 * sizeof(std::uint32_t);
    const std::uint64_t per_fit = filed_fit_bytes(rows);
    const std::uint64_t threads_memos =
        std::min(threads * 3 * FitMemo::DEFAULT_BYTE_LIMIT, 3 * per_fit * fits + threads * SLOT_TABLE_BYTES);
    const std::uint64_t shared_memo = std::min<std::uint64_t>(SharedFitMemo::DEFAULT_BYTE_LIMIT, per_fit * fits);
    return threads_memos + shared_memo;
}

}  // namespace

MemoryNeed memory_needed(const SamplingPlan& plan, std::span<const Hypothesis> hypotheses, std::size_t rows,
                         int processors, std::uint64_t copied_per_replicate) {
    const auto replicates = static_cast<std::uint64_t>(std::max(0, plan.replicates));
    const int asked = plan.threads > 0 ? plan.threads : std::max(1, processors);
    // Threads beyond the replicates find no block to run.
    const std::uint64_t threads = std::max<std::uint64_t>(1, std::min(static_cast<std::uint64_t>(asked), replicates));
    const auto samples = static_cast<std::uint64_t>(kept_sample_count(hypotheses));

    MemoryNeed need;
    need.samples = samples * SAMPLE_BYTES_PER_REPLICATE * replicates;
    need.sorting = std::min(threads, samples) * SAMPLE_BYTES_PER_REPLICATE * replicates;
    need.memos = fit_memo_bytes(rows, threads, static_cast<std::uint64_t>(largest_stretch(hypotheses)) * replicates);
    if (plan.source.kind == GeneratorKind::precise)
        need.memos += static_cast<std::uint64_t>(hypotheses.size()) * precise_null_bytes(rows);
    need.fitters = threads * (FITTER_BYTES + FITTER_BYTES_PER_ROW * rows);
    need.copies = copied_per_replicate * replicates;
    need.threads = (threads + 1) * plan.memory_per_thread;
    need.base = BASE_BYTES;
    return need;
}

int most_replicates_within(const SamplingPlan& plan, std::span<const Hypothesis> hypotheses, std::size_t rows,
                           int processors, std::uint64_t copied_per_replicate, std::uint64_t available) {
    // The need grows with the replicates: the largest count within is found
    // by halving the interval between one that fits and one that does not.
    const auto need_of = [&](int replicates) {
        SamplingPlan trial = plan;
        trial.replicates = replicates;
        return memory_needed(trial, hypotheses, rows, processors, copied_per_replicate).total();
    };
    if (need_of(1) > available) return 0;
    std::int64_t fits = 1;
    std::int64_t too_many = std::int64_t{std::max(1, plan.replicates)} + 1;
    if (need_of(static_cast<int>(too_many - 1)) <= available) return static_cast<int>(too_many - 1);
    while (too_many - fits > 1) {
        const std::int64_t middle = fits + (too_many - fits) / 2;
        (need_of(static_cast<int>(middle)) <= available ? fits : too_many) = middle;
    }
    return static_cast<int>(fits);
}

std::uint64_t check_memory(const AnalysisJob& job, int processors) {
    const SamplingPlan& plan = job.plan;
    const std::size_t rows = job.data.rows.size();
    const std::uint64_t needed =
        memory_needed(plan, job.hypotheses, rows, processors, plan.copied_bytes_per_replicate).total();
    if (plan.memory_limit != 0 && needed > plan.memory_limit)
        throw MemoryShortfall(plan.replicates, needed, plan.memory_limit,
                              most_replicates_within(plan, job.hypotheses, rows, processors,
                                                     plan.copied_bytes_per_replicate, plan.memory_limit));
    return needed;
}

}  // namespace raffle
