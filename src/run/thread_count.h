// The threads a run's replicates are asked to run on, and why: --threads
// (or a package's threads argument) where it is given, else one for each
// processor the process may use (platform/processors.h). Under mpirun each
// rank takes its own processors: the other ranks are told no count unless
// one was given.
#pragma once

#include <optional>
#include <string_view>

#include "platform/processors.h"

namespace raffle {

struct ThreadCount {
    int threads = 1;
    std::optional<ProcessorLimit> limit;  // none: the count was given
};

// `given` when it is positive, else the processors.
ThreadCount thread_count(int given, ProcessorCount processors);

// The threads the other ranks are told: the count where it was given, else
// 0, for each to take its own processors.
int threads_for_other_ranks(ThreadCount asked);

// The JSON report's plan.threads_reason for replicates that ran on
// `threads_ran` threads where `asked` were asked for:
//   "blocks"      fewer ran: the replicates made fewer blocks than that (or
//                 the system started fewer threads);
//   "other_rank"  under mpirun, drawn whole on another rank, which took its
//                 own processors;
//   "asked_for"   the count given;
//   "processors", "affinity", "cpu_quota"  the processors' limit.
std::string_view threads_reason(ThreadCount asked, int threads_ran, bool drawn_on_another_rank = false);

}  // namespace raffle
