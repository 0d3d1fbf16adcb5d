// The program's run, once, in its fixed order of phases:
//   1. load the data set and write its echo (a missing or refused data file,
//      an echo that cannot be written, or a results file that could not be
//      written at the end, ends the run with status 1);
//   2. make the data set's job (inference/data_set_analysis.h analysis_job):
//      the caller's seed, the plan, the hypotheses the options ask for and
//      the random source chosen for them (simulate/generator_choice.h); a
//      plan the machine cannot hold is refused here;
//   3. print the start message, with a note on standard error when the rule
//      turns to the precise source;
//   4. build the reference distributions (replicates, then the sort);
//   5. fit the observed counts, report the tail probabilities, write results;
//      then list the run's warnings on standard error, and a seed taken from
//      the clock with how to repeat the run;
//   6. write the files the options ask for (JSON report, samples, plot);
//   7. wait for one key, whose code becomes the exit status (1 instead when
//      the results file, a requested file or the console could not be
//      written); without the wait the status is 0.
// The run owns every array it uses; nothing is global.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/delimited_reader.h"
#include "inference/data_set_analysis.h"
#include "inference/power_analysis.h"
#include "inference/tested_hypotheses.h"
#include "platform/processors.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"
#include "run/console.h"
#include "simulate/generator_choice.h"
#include "simulate/generator_kind.h"
#include "simulate/run_seed.h"

namespace raffle {

inline constexpr const char* START_MESSAGE =
    "Generating expectations for r and t under fair raffle... (this may take several minutes)\n";

inline constexpr const char* RESULTS_FILE_NAME = "results.txt";

// Everything a run is told. Requested files are named as given: a relative
// name is taken in the run's directory.
struct RunRequest {
    RunSeed seed;
    bool seed_from_clock = false;  // then the run tells its seed, so that it can be repeated
    std::filesystem::path directory;
    SamplingPlan plan;  // its random source is chosen for each data set's job (run_job)
    // Why plan.threads is what it is: none where it was given, else the
    // processors' limit (run/thread_count.h).
    std::optional<ProcessorLimit> threads_limit;
    std::optional<GeneratorKind> generator;  // none: the default rule (simulate/generator_choice.h)
    TestOptions tests;                       // --free-r-test
    PowerRequest power;                      // --power, --power-replicates, --alpha, --power-curve
    // With data files, each data set's, "{name}" in them taking its name.
    std::optional<std::filesystem::path> power_csv;
    std::optional<std::filesystem::path> power_plot;
    std::optional<double> trials_for_power;  // the target power, with one alternative
    std::string power_test = "t";            // the test it is for
    bool wait_for_key = true;
    std::optional<std::filesystem::path> json;
    bool json_to_standard_output = false;  // --json -
    // With data files, each data set's, "{name}" in them taking its name
    // (run/batch_run.h data_set_files).
    std::optional<std::filesystem::path> samples;
    std::optional<std::filesystem::path> plot;
    bool summary = false;  // --summary
    // Data files named on the command line, as given ("-": standard input);
    // none: the run's own raffledata.txt (run/batch_run.h runs the others).
    std::vector<std::string> data_files;
    std::optional<std::filesystem::path> table;  // with data files: their table
    bool table_to_standard_output = false;       // --table -
    // With data files: where each one's echo and results are written
    // (run/batch_run.h batch_output_names).
    std::optional<std::filesystem::path> output_directory;
    // With data files: how they are read (data/delimited_reader.h).
    DataReading reading;
};

int run_program(const RunRequest& request, Console& console);

// The job of a run on the data set with the request's seed, plan and tests
// (inference/data_set_analysis.h analysis_job): its random source the given
// one or the default rule's, its plan with this process's memory limit
// (platform/memory.h) and the bytes per replicate its requested files' texts
// hold. Each data set's run is decided here, once.
AnalysisJob run_job(const RunRequest& request, DataSet data);

// The test of the job (inference/data_set_analysis.h); none when the samples
// cannot be held. Its replicates are shared among the run's ranks
// (run/shared_replicates.h); with `drawing_rank`, that rank draws them all,
// one handed the data set by share_data_sets (0: this one).
// The other ranks sharing the replicates are told `threads_elsewhere`
// threads (run/thread_count.h threads_for_other_ranks).
std::optional<DataSetAnalysis> analyse_among_ranks(const AnalysisJob& job, int threads_elsewhere,
                                                   const LikelihoodModel& model, const ReplicateProgress& progress,
                                                   std::optional<int> drawing_rank = std::nullopt);

// The tests' power at the request's alternatives for the job's run and its
// analysis (inference/power_analysis.h): the alternatives' data sets drawn
// by their own job (power_job), shared among the run's ranks as the run's
// replicates are, or drawn here alone with `drawing_rank` (a data set
// another rank draws whole); none without alternatives. Throws
// std::bad_alloc when their samples cannot be held.
std::vector<AlternativePower> power_among_ranks(const AnalysisJob& job, const DataSetAnalysis& analysis,
                                                const PowerRequest& power, int threads_elsewhere,
                                                std::optional<int> drawing_rank = std::nullopt);

// The trials factor for the request's target power at its one alternative
// (inference/trials_for_power.h): each factor's design run whole, its
// replicates and its power's shared among the ranks as the run's are; at
// factor 1 the run's own analysis. Throws std::bad_alloc when a step's
// samples cannot be held.
TrialsForPower trials_among_ranks(const RunRequest& request, const AnalysisJob& job, const DataSetAnalysis& analysis,
                                  int threads_elsewhere);

// Why the samples could not be held, without a line end.
std::string samples_failure_text(int replicates);

// Why the job would not fit in memory (replicate/memory_plan.h), without a
// line end; none when it fits. Found before anything is allocated.
std::optional<std::string> memory_refusal(const AnalysisJob& job);

// The files a run on one data set writes besides its results, each named as
// given (a relative name is taken in the run's directory).
struct DataSetFiles {
    std::optional<std::filesystem::path> samples;
    std::optional<std::filesystem::path> plot;
    std::optional<std::filesystem::path> json;  // the JSON document
    bool json_to_standard_output = false;       // the JSON document on standard output
    std::optional<std::filesystem::path> power_csv;
    std::optional<std::filesystem::path> power_plot;
};

// A file that could not be written: its name as given and why.
using OutputFailure = std::function<void(const std::filesystem::path& name, const std::string& reason)>;

// Writes the files of the data set's analysis, in the order samples, plot,
// power CSV, power plot, JSON (its time from `started` to now); each one that cannot be written is
// told through `failed`, and the others are still written. False when one
// was not written.
bool write_data_set_files(const RunRequest& request, const DataSetFiles& files, const AnalysisJob& job,
                          const DataSetAnalysis& analysis, std::chrono::steady_clock::time_point started,
                          Console& console, const OutputFailure& failed);

// The line that tells the seed of a run seeded by the clock, with its line end.
std::string seed_line(RunSeed seed);

// The run as the program makes it without options.
int run_program(RunSeed seed, const std::filesystem::path& directory, Console& console, const SamplingPlan& plan = {});

}  // namespace raffle
