// The run as one JSON document: what was run (program version, seed, plan,
// data set), what was found (the observed fit, each tail test with its
// Monte Carlo error and reference quantiles, profile-likelihood intervals),
// how long it took and what it warned about. Every field is described in the
// user guide (doc/guide.md), section "--json FILE". A number without meaning (a p without
// degrees of freedom, degrees of freedom below 1) is null. Text that is not
// UTF-8 (a data file's name) is written with U+FFFD in place of each byte
// that does not belong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "estimate/count_set_fitter.h"
#include "estimate/profile_likelihood.h"
#include "inference/data_set_analysis.h"
#include "inference/joint_test.h"
#include "inference/observed_statistics.h"
#include "inference/power_analysis.h"
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"
#include "replicate/analysis_job.h"
#include "replicate/reference_samples.h"
#include "simulate/generator_choice.h"

namespace raffle {

struct RunReport {
    std::string_view version;
    std::uint32_t seed = 0;
    int replicates = 0;
    int threads = 0;                                 // the threads the replicates ran on
    std::string_view threads_reason = "processors";  // and why so many (run/thread_count.h)
    int blocks = 0;                                  // and the blocks they ran in
    std::uint64_t memory_bytes = 0;                  // the most the run was planned to hold
    double wall_seconds = 0.0;
    const DataSet& data;
    const TailTests& tests;
    const ReferenceSamples& samples;
    const ObservedStatistics& statistics;
    const JointTest& joint;
    const std::vector<RunWarning>& warnings;
    GeneratorChoice generator{};
    FitMethod fit = FitMethod::side_by_side_simplex;  // how each count set was fitted, as asked for
    // The method whose fit the estimates are: `fit`, or the simplex where
    // newton hands it the fits (estimate/count_set_fitter.h CountSetFit).
    FitMethod observed_fit = FitMethod::side_by_side_simplex;
    const std::vector<RunWarning>* notes = nullptr;  // the JSON's notes (inference/run_warnings.h), none when null
    // The tests' power at the run's alternatives: a member "power" where there are any.
    std::span<const AlternativePower> power = {};
    // The trials factor for a power: a member "trials_for_power" where given.
    const TrialsForPower* trials_for_power = nullptr;
};

// The report of one data set's job and its analysis
// (inference/data_set_analysis.h), which it refers to.
RunReport analysis_report(std::string_view version, const AnalysisJob& job, const DataSetAnalysis& analysis,
                          double wall_seconds);

// The document, indented by two spaces, with a line end after it.
std::string json_report_text(const RunReport& report);

// For JSON Lines, one data set among several: the same document on one
// line, with "file", the data file as named, and "group", the value of its
// group under --by (else null), as its first members.
std::string json_report_line(const RunReport& report, std::string_view file, const std::optional<std::string>& group);

// A refused data set's line: {"file": ..., "group": ..., "error": ...}.
std::string json_refusal_line(std::string_view file, const std::optional<std::string>& group, std::string_view error);

}  // namespace raffle
