// The reference distributions of the estimates: for each replicate and each
// hypothesis of the job's list (replicate/hypothesis.h), one set of first
// counts drawn under the hypothesis's null, fitted, and the statistics the
// hypothesis keeps taken from the fit; then each sample is sorted ascending
// (the samples on several threads at once, each as alone, by sort_sample:
// the bits heapsort gives).
//
// The hypotheses of one stretch are drawn in one phase: replicate by
// replicate, each replicate's count sets under them in list order, their fits
// side by side in blocks over threads; the stretches' phases run one after
// another. Each replicate's counts come from its own place in the run's
// random numbers (simulate/null_draws.h, placed by the list): with the
// classic source, the draws it would get if the replicates ran one after
// another; with the precise source, its own streams. So the samples do not
// depend on the number of threads, on the block size or on the phases.
//
// The fits come from a fitter of the job's plan (estimate/count_set_fitter.h):
// the phases hand it count sets and take its estimates, whatever the method.
//
// Since every replicate's draws are found from its index alone, the
// replicates can also be shared among processes: each draws a contiguous
// range of them (draw_reference_samples), and one gathers the others' ranges
// behind its own before the sort (SampleSharing). The samples are then those
// of one process alone, whatever the share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "data/data_set.h"
#include "estimate/log_likelihood.h"
#include "replicate/analysis_job.h"
#include "replicate/hypothesis.h"
#include "simulate/generator_kind.h"

namespace raffle {

// Blocks sized from the work: at least PROGRESS_BLOCKS of them, so that the
// countdown moves by each per cent, and at least BLOCKS_PER_THREAD for each
// thread, so that every thread has work and they finish close together; but
// no block larger than LARGEST_BLOCK (then the progress is told at least
// every LARGEST_BLOCK replicates), none longer than BLOCK_SECONDS on one core
// by the replicate's estimated time (replicate/replicate_cost.h), so that
// the progress is told that often also on heavy data (rows of many trials
// with the classic source, 1000 rows), and none smaller than one replicate.
inline constexpr int PROGRESS_BLOCKS = 100;
// Thirty-two a thread end the threads closer together than sixteen, so that
// fewer wait idle while the last blocks run; more would cost more, since each
// block costs its fitter the time its lanes take to run down
// (doc/run_timeline.md measures both).
inline constexpr int BLOCKS_PER_THREAD = 32;
inline constexpr int LARGEST_BLOCK = 1000;
inline constexpr double BLOCK_SECONDS = 0.2;

// One statistic that one hypothesis keeps, replicate by replicate (entry i
// replicate i of the range drawn); sorted ascending once the phase is built.
struct ReferenceSample {
    std::size_t hypothesis = 0;  // in the job's list
    Statistic statistic = Statistic::t;
    std::vector<double> values;
};

struct ReferenceSamples {
    // In the list's order, each hypothesis's statistics in Statistic's
    // order: the order in which they are sorted, sent and gathered.
    std::vector<ReferenceSample> kept;

    // The sample of the hypothesis's statistic; std::out_of_range when it
    // does not keep it.
    const std::vector<double>& of(std::size_t hypothesis, Statistic statistic) const;
    std::vector<double>& of(std::size_t hypothesis, Statistic statistic);
};

// The samples the list keeps, each empty.
ReferenceSamples samples_kept_by(std::span<const Hypothesis> hypotheses);

// One statistic of a replicate fit that the evaluation limit stopped: its
// value as kept, and the range it may take at the fit's maximum
// (estimate/stopped_fit.h, replicate/hypothesis.h), -infinity to +infinity
// where nothing is known of it. Stopped fits are few, and each keeps one of
// these a statistic its hypothesis keeps, so that the tests can tell how far
// their p could move (inference/stopped_fit_ranges.h).
struct StoppedStatistic {
    std::uint32_t hypothesis = 0;  // in the job's list
    Statistic statistic = Statistic::t;
    double value = 0.0;
    double low = 0.0;
    double high = 0.0;

    friend bool operator==(const StoppedStatistic&, const StoppedStatistic&) = default;
};

// The values of each, in order, five doubles apiece (every field exact in a
// double), for processes to send; and back.
inline constexpr std::size_t STOPPED_STATISTIC_VALUES = 5;
std::vector<double> stopped_statistic_values(const std::vector<StoppedStatistic>& stopped);
std::vector<StoppedStatistic> stopped_statistics_from(const std::vector<double>& values);

// What the replicate phase tells besides the samples, as it ran.
struct ReplicateSummary {
    std::int64_t fits = 0;                             // one a replicate under each hypothesis
    std::int64_t fits_stopped_by_limit = 0;            // fits that ended at the evaluation limit
    GeneratorKind generator = GeneratorKind::classic;  // the source the counts came from
    int hypotheses = 0;                                // drawn under, each once a replicate
    // The first stretch's phase (a later one runs on no more threads):
    int threads = 0;  // the threads that ran: no more than the blocks, nor than the system would start
    int blocks = 0;
    int block_size = 0;  // replicates in each block but perhaps the last
    std::vector<StoppedStatistic> stopped =
        {};  // the statistics of the fits stopped by the limit, in no particular order
};

// Told how many replicates are done, counting only the unbroken run of
// finished ones from the first in the phase under way: 0 before any, then
// after each block that extends that run, finally the plan's count. With
// several phases, each phase's replicates count in proportion to its
// hypotheses: a phase of H of the list's N hypotheses moves the count by
// H / N of the plan's replicates. Calls come one at a time.
using ReplicateProgress = std::function<void(int replicates_done)>;

// The blocks of a plan: replicates in blocks of block_size (at least 1), the
// last one shorter when they do not divide; 0 for no replicates. Worked out
// without a sum that could pass the largest int.
int block_count(int replicates, int block_size);

// The block size of a plan that leaves it to the work (see PROGRESS_BLOCKS),
// for replicates of the given estimated seconds each (0: not bounded by time).
int block_size_for(int replicates, int threads, double replicate_seconds = 0.0);

// Thrown by build_reference_samples when a stop was requested.
struct ReplicatesStopped : std::exception {
    const char* what() const noexcept override { return "the replicates were stopped"; }
};

// Replicates first .. first + count - 1 of a plan.
struct ReplicateRange {
    int first = 0;
    int count = 0;
};

// The share of `part` (0 .. parts - 1) when `replicates` are split into
// `parts` contiguous ranges in order, as even as they come (the first ones
// one longer when they do not divide).
ReplicateRange replicate_share(int replicates, int part, int parts);

// Fills the samples with the replicates of `range` alone, unsorted: each
// sample the list keeps is sized to range.count, its entry i being replicate
// range.first + i. The progress counts replicates done from range.first, up
// to range.count. The summary's fits are the range's. `model` is the model
// over job.data (std::invalid_argument otherwise, and for a list that
// hypotheses_fault finds fault with).
ReplicateSummary draw_reference_samples(const AnalysisJob& job, const LikelihoodModel& model, ReplicateRange range,
                                        ReferenceSamples& samples, const ReplicateProgress& progress);

// Replicates shared with other processes: this one draws `own`, which starts
// at replicate 0 (and may be empty, when another process draws them all);
// then `gather` puts the other ranges behind it, in order, so that every
// sample holds all the plan's replicates, and adds the others' fits stopped
// by the evaluation limit (and their statistics) to the summary of its own range (where one other
// process drew every replicate, it may give the summary that process's
// threads, blocks and block size); while it waits it may tell the progress
// of all (`progress` as given to build_reference_samples). When `all_done`
// is set, it turns this process's replicates done into those of all
// processes for the progress; it is called as the progress is.
struct SampleSharing {
    ReplicateRange own;
    std::function<void(ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress& progress)> gather;
    std::function<int(int own_done)> all_done = {};
};

// Fills and sorts the samples the job's list keeps (each sized to the plan's
// replicates). Every replicate's draws are found from the job's seed and the
// replicate's place alone. `model` is the model over job.data. An exception
// on any thread (no memory for a fitter, a progress call that throws) stops
// every thread at its next look, as a stop request does (below), and is
// thrown again here.
// With `sharing`, this process draws its own range and gathers the rest (the
// summary's threads, blocks and block size are then those of its own range,
// unless the gathering gives others; the sort runs on the summary's threads).
// `beside_sort`, when given, runs once on one of the sort's threads, beside
// the sorts, which keep no more threads busy than there are samples; it must
// not throw.
// A stop requested through `stop` (from any thread) ends every worker at its
// next look: between fits, and within a classic draw of many trials between
// its pieces (simulate/null_draws.h), so within about a fit's time or a
// piece's (doc/blocks.md); then ReplicatesStopped is thrown, before the sort.
ReplicateSummary build_reference_samples(const AnalysisJob& job, const LikelihoodModel& model,
                                         ReferenceSamples& samples, const ReplicateProgress& progress,
                                         const SampleSharing* sharing = nullptr,
                                         const std::function<void()>& beside_sort = {},
                                         const std::stop_token& stop = {});

}  // namespace raffle
