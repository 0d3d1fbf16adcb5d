// One data set's run, decided once: its seed, its sampling plan with the
// random source chosen for it, its data and the hypotheses it draws under
// (replicate/hypothesis.h). It is made where the run is decided (the
// program's run on raffledata.txt, each data set of a batch as it is read, a
// language binding's call: inference/data_set_analysis.h analysis_job) and
// from then on only read: by the replicate engine, by the message that hands
// it to other processes (run/job_wire.h), by the analysis and the reports.
#pragma once

#include <cstdint>
#include <vector>

#include "data/data_set.h"
#include "estimate/count_set_fitter.h"
#include "replicate/hypothesis.h"
#include "replicate/replicate_count.h"
#include "simulate/generator_choice.h"
#include "simulate/run_seed.h"

namespace raffle {

// How the replicate phase runs: how many replicates, in blocks of how many
// (0: sized from the work, replicate/reference_samples.h), on how many
// threads (0: one per processor), from which random source, fitted how.
struct SamplingPlan {
    int replicates = REPLICATES;
    int block_size = 0;
    int threads = 0;
    // The random source chosen for the data set and why (simulate/generator_choice.h).
    GeneratorChoice source = {};
    FitMethod fits = FitMethod::side_by_side_simplex;
    // The classic sequence's draw at which the job's first stretch starts:
    // 0 for a run's own hypotheses; a job of further hypotheses drawn with
    // another count of replicates (the alternatives of the tests' power,
    // inference/power_analysis.h) starts after every draw of the run's.
    std::uint64_t classic_start = 0;
    // The bytes the run may take, 0 for no check; what its caller holds
    // beyond them for each replicate; and what each thread takes of the limit
    // beyond its work (replicate/memory_plan.h).
    std::uint64_t memory_limit = 0;
    std::uint64_t copied_bytes_per_replicate = 0;
    std::uint64_t memory_per_thread = 0;
};

struct AnalysisJob {
    RunSeed seed;
    SamplingPlan plan;
    DataSet data;
    std::vector<Hypothesis> hypotheses;
};

}  // namespace raffle
