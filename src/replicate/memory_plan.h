// The most memory a test on one data set holds, worked out from its plan
// before anything is allocated, so that a plan the machine cannot hold is
// refused at once instead of growing until the system runs out.
//
// The bound is the sum of what the run holds, each part at its largest:
//   samples   8 bytes a replicate for each reference sample (one for each
//             statistic each hypothesis keeps), held from the draws to the end;
//   sorting   the radix sort's spare array, 8 bytes a replicate, one for
//             each sample sorted at the same time (as many as the threads,
//             at most one a sample);
//   memos     each thread's fit memo at its byte limit (twice, as its arrays
//             grow by doubling), the shared fit memo at its limit, for the
//             largest phase (the most hypotheses one stretch draws), and with
//             the precise source each row's draw memo under each hypothesis;
//   fitters   each thread's side-by-side fitter and its lanes' terms, a
//             bound per row;
//   copies    what the caller makes of the samples, per replicate (the
//             samples' CSV text, a language binding's arrays);
//   threads   what each thread takes beyond its work, where the limit counts
//             it (an address-space limit: its stack and allocator arena), for
//             one thread more than run, as an arena is made at twice its size
//             for a moment;
//   base      the program itself and its small structures.
// The parts are not all held at once (the memos are freed beside the sort),
// so the sum is above the peak; doc/memory.md compares it with measured
// peaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <span>

#include "replicate/analysis_job.h"
#include "replicate/hypothesis.h"

namespace raffle {

struct MemoryNeed {
    std::uint64_t samples = 0;
    std::uint64_t sorting = 0;
    std::uint64_t memos = 0;
    std::uint64_t fitters = 0;
    std::uint64_t copies = 0;
    std::uint64_t threads = 0;
    std::uint64_t base = 0;

    std::uint64_t total() const { return samples + sorting + memos + fitters + copies + threads + base; }
};

// The bound for the plan drawing under the hypotheses on `rows` rows
// (plan.threads 0: one per processor, `processors` of them);
// copied_per_replicate is the caller's bytes per replicate beyond the run's
// own.
MemoryNeed memory_needed(const SamplingPlan& plan, std::span<const Hypothesis> hypotheses, std::size_t rows,
                         int processors, std::uint64_t copied_per_replicate = 0);

// The most replicates whose need, with everything else in the plan as it
// is, stays within `available` bytes; 0 when not even one does.
int most_replicates_within(const SamplingPlan& plan, std::span<const Hypothesis> hypotheses, std::size_t rows,
                           int processors, std::uint64_t copied_per_replicate, std::uint64_t available);

// A plan whose need passes its memory limit, found before anything is
// allocated.
struct MemoryShortfall : std::runtime_error {
    MemoryShortfall(int asked_replicates, std::uint64_t needed_bytes, std::uint64_t limit_bytes,
                    int most_replicates_within)
        : std::runtime_error("not enough memory for the replicates"),
          replicates(asked_replicates),
          needed(needed_bytes),
          limit(limit_bytes),
          most_replicates(most_replicates_within) {}
    int replicates;
    std::uint64_t needed;
    std::uint64_t limit;
    int most_replicates;  // within the limit, the rest of the plan as it is
};

// Throws MemoryShortfall when the job's plan sets a memory limit and its
// need passes it; else returns the need's total.
std::uint64_t check_memory(const AnalysisJob& job, int processors);

}  // namespace raffle
