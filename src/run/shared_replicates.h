// The replicates of a run shared among its ranks (platform/ranks.h). Rank 0
// hands each data set's job (replicate/analysis_job.h) to the other
// ranks, draws the first share of the replicates itself and gathers the
// other shares behind it (replicate/reference_samples.h SampleSharing); the
// other ranks serve jobs until rank 0 says the run is over. Where MPI takes
// calls from any thread, each rank tells rank 0 its replicates done as its
// blocks finish, so that rank 0's progress counts every rank's.
//
// A batch of data sets can instead be shared whole: rank 0 hands every data
// set to the ranks in one message, each with the rank that draws all its
// replicates; each other rank draws its own in order and sends their samples
// to rank 0, which takes them as it comes to each data set. Since each
// replicate's draws follow from its index alone, the samples are those of
// one process whoever draws them. Alone, rank 0 shares nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"

namespace raffle {

// On rank 0: hands the job to the other ranks (run/job_wire.h), to run on
// `threads_elsewhere` threads each (0: each its own processors), and returns
// how to gather their shares; none when the run has one rank.
std::optional<SampleSharing> share_replicates(const AnalysisJob& job, int threads_elsewhere);

// A data set that one rank draws whole.
struct WholeDataSet {
    int rank = 0;
    const AnalysisJob* job = nullptr;
    int threads = 0;  // the threads that rank is told (0: its own processors)
};

// On rank 0: hands the data sets to the other ranks, each of which then
// draws its own in the order given and sends their samples to rank 0 (no
// message when the run has one rank). Rank 0 must then take the samples of
// every data set of another rank, in that order, through samples_from_rank.
void share_data_sets(const std::vector<WholeDataSet>& data_sets);

// On rank 0: the sharing of the job of a data set that `rank` draws whole
// (given to share_data_sets): none of its replicates drawn here, all
// gathered from `rank` with that rank's threads, blocks and block size.
SampleSharing samples_from_rank(int rank, const AnalysisJob& job);

// On rank 0, at the end of the run: the other ranks stop serving.
void end_shared_replicates();

// On the other ranks: serves rank 0's jobs until it ends the run; returns
// the process's exit status.
int serve_replicates();

}  // namespace raffle
