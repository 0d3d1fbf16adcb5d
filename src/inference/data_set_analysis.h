// The whole test on one data set, as a value: the random source chosen for
// it, the reference samples drawn from a source seeded with the given seed,
// the observed fit, the three tail tests, the observed statistics, the joint
// test and the warnings. The console program, its batches and the language
// bindings all run the test through here, so each gives the same numbers for
// the same data, seed, plan and source.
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
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"
#include "replicate/reference_samples.h"
#include "simulate/generator_choice.h"
#include "simulate/generator_kind.h"

namespace raffle {

struct DataSetAnalysis {
    GeneratorChoice generator;
    ReplicateSummary replicates;
    ReferenceSamples samples;
    std::unique_ptr<ObservedFit> observed;  // refers to the model it was fitted over
    TailTests tests;
    ObservedStatistics statistics;
    JointTest joint;
    std::vector<RunWarning> warnings;
    std::uint64_t memory_bytes = 0;  // the most the run was planned to hold (replicate/memory_plan.h)
};

// The random source for the data set: the one asked for, or the default
// rule's (simulate/generator_choice.h) over every null the plan draws under.
GeneratorChoice choose_analysis_generator(const DataSet& data, const SamplingPlan& plan,
                                          std::optional<GeneratorKind> asked_for);

// Whether the choice is one the user should be told of with a note.
bool generator_needs_note(const GeneratorChoice& generator);

// The test; none when the samples cannot be held. A plan whose memory need
// passes its limit throws MemoryShortfall (replicate/memory_plan.h) before
// anything is allocated. plan.generator is replaced
// by the chosen source. The progress is called as replicates finish, from
// whichever thread finished them; an exception it throws ends the replicates
// and leaves this function. With `sharing`, other processes draw part of the
// replicates (replicate/reference_samples.h); the result is the same. A stop
// requested through `stop`, from any thread, ends the replicates within about
// a fit's time and throws ReplicatesStopped.
std::optional<DataSetAnalysis> analyse_data_set(std::uint32_t seed, const SamplingPlan& plan,
                                                const LikelihoodModel& model, const GeneratorChoice& generator,
                                                const ReplicateProgress& progress,
                                                const SampleSharing* sharing = nullptr,
                                                const std::stop_token& stop = {});

}  // namespace raffle
