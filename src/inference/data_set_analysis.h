// The whole test on one data set, as a value: the reference samples drawn
// for the job (replicate/analysis_job.h), the observed fit, the tail tests,
// the observed statistics, the joint test and the warnings. The console
// program, its batches and the language bindings all make the job through
// analysis_job and run the test through here, so each gives the same numbers
// for the same data, seed, plan and source.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "data/data_set.h"
#include "estimate/log_likelihood.h"
#include "estimate/observed_fit.h"
#include "inference/joint_test.h"
#include "inference/observed_statistics.h"
#include "inference/power_analysis.h"
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"
#include "inference/tested_hypotheses.h"
#include "inference/trials_for_power.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"
#include "simulate/generator_choice.h"
#include "simulate/generator_kind.h"
#include "simulate/run_seed.h"

namespace raffle {

// The job of a run on the data set: its hypotheses for the options
// (inference/tested_hypotheses.h) and the plan with its random source, the
// one asked for or the default rule's (simulate/generator_choice.h) over
// every null the hypotheses draw under. The plan's own source is not read:
// it is set here, once.
AnalysisJob analysis_job(RunSeed seed, SamplingPlan plan, std::optional<GeneratorKind> asked_for,
                         const TestOptions& options, DataSet data);

// Whether the choice is one the user should be told of with a note.
bool generator_needs_note(const GeneratorChoice& generator);

struct DataSetAnalysis {
    ReplicateSummary replicates;
    ReferenceSamples samples;
    std::unique_ptr<ObservedFit> observed;  // refers to the model it was fitted over
    TailTests tests;
    ObservedStatistics statistics;
    JointTest joint;
    std::vector<RunWarning> warnings;
    std::vector<RunWarning> notes;   // for the JSON alone (collect_notes)
    std::uint64_t memory_bytes = 0;  // the most the run was planned to hold (replicate/memory_plan.h)
    // The tests' power at the alternatives the run asked for (inference/power_analysis.h), in their order.
    std::vector<AlternativePower> power;
    // The trials factor for a power, where the run asked for it (inference/trials_for_power.h).
    std::optional<TrialsForPower> trials_for_power;
};

// The test of the job, `model` the model over job.data; none when the
// samples cannot be held. A plan whose memory need passes its limit throws
// MemoryShortfall (replicate/memory_plan.h) before anything is allocated.
// The progress is called as replicates finish, from whichever thread
// finished them; an exception it throws ends the replicates and leaves this
// function. With `sharing`, other processes draw part of the replicates
// (replicate/reference_samples.h); the result is the same. A stop requested
// through `stop`, from any thread, ends the replicates within about a fit's
// time and throws ReplicatesStopped.
std::optional<DataSetAnalysis> analyse_data_set(const AnalysisJob& job, const LikelihoodModel& model,
                                                const ReplicateProgress& progress,
                                                const SampleSharing* sharing = nullptr,
                                                const std::stop_token& stop = {});

}  // namespace raffle
