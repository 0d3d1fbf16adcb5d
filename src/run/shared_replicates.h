// The replicates of a run shared among its ranks (platform/ranks.h). Rank 0
// hands each data set's job (seed, plan, chosen source, data) to the other
// ranks, draws the first share of the replicates itself and gathers the
// other shares behind it (replicate/reference_samples.h SampleSharing); the
// other ranks serve jobs until rank 0 says the run is over. Where MPI takes
// calls from any thread, each rank tells rank 0 its replicates done as its
// blocks finish, so that rank 0's progress counts every rank's. Alone, rank 0
// shares nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "data/data_set.h"
#include "replicate/reference_samples.h"

namespace raffle {

// On rank 0: hands the job to the other ranks and returns how to gather
// their shares; none when the run has one rank. plan.generator is the
// chosen source.
std::optional<SampleSharing> share_replicates(std::uint32_t seed, const SamplingPlan& plan, const DataSet& data);

// On rank 0, at the end of the run: the other ranks stop serving.
void end_shared_replicates();

// On the other ranks: serves rank 0's jobs until it ends the run; returns
// the process's exit status.
int serve_replicates();

}  // namespace raffle
