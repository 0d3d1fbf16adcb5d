// The reference distributions of the estimates: for each replicate, one set
// of first counts drawn under the zero null (r0, 0) and one under the
// inputted null (r0, t0), each fitted, the absolute estimates kept, and for
// the inputted null also the likelihood-ratio statistic against (r0, t0);
// then each sample is sorted ascending (the samples on several threads at
// once, each as alone, by sort_sample: the bits heapsort gives).
//
// Replicates run in blocks, side by side on several threads. Each
// replicate's counts come from its own place in the run's random numbers
// (simulate/null_draws.h): with the classic source, the draws it would get
// if the replicates ran one after another; with the precise source, its own
// streams. So the samples do not depend on the number of threads or on the
// block size.
//
// Asked for, a third set of replicates is drawn under (r~, 0), r~ the
// maximum-likelihood r when t = 0, and fitted, for the test of t = 0 with r
// left free. Its draws come after every draw of the first two sets (its own
// stretch of the classic sequence, its own streams of the precise source), so
// the first two sets get the draws they get without it.
//
// Since every replicate's draws are found from its index alone, the
// replicates can also be shared among processes: each draws a contiguous
// range of them (draw_reference_samples), and one gathers the others' ranges
// behind its own before the sort (SampleSharing). The samples are then those
// of one process alone, whatever the share.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <stop_token>
#include <vector>

#include "data/data_set.h"
#include "estimate/log_likelihood.h"
#include "replicate/replicate_count.h"
#include "simulate/generator_kind.h"
#include "simulate/random_source.h"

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

// How the replicate phase runs: how many replicates, in blocks of how many
// (0: sized from the work, as above), on how many threads (0: one per
// processor), from which random source.
struct SamplingPlan {
    int replicates = REPLICATES;
    int block_size = 0;
    int threads = 0;
    GeneratorKind generator = GeneratorKind::classic;
    bool free_r_test = false;  // a third set of replicates, under (r~, 0)
    // The bytes the run may take, 0 for no check; what its caller holds
    // beyond them for each replicate; and what each thread takes of the limit
    // beyond its work (replicate/memory_plan.h).
    std::uint64_t memory_limit = 0;
    std::uint64_t copied_bytes_per_replicate = 0;
    std::uint64_t memory_per_thread = 0;
};

struct ReferenceSamples {
    std::vector<double> inputted_r_samples;
    std::vector<double> inputted_t_samples;
    std::vector<double> zero_t_samples;
    // Under (r0, t0): each replicate's likelihood-ratio statistic
    // 2 (ln L(r_hat, t_hat) - ln L(r0, t0)), the fit's value against one more
    // evaluation at the null.
    std::vector<double> joint_statistic_samples = {};
    // When asked for: t estimates of replicates drawn under (r~, 0), r~ the
    // maximum-likelihood r at t = 0; empty otherwise.
    std::vector<double> free_r_zero_t_samples = {};
};

// What the replicate phase tells besides the samples, as it ran.
struct ReplicateSummary {
    std::int64_t fits = 0;                   // 2 per replicate
    std::int64_t fits_stopped_by_limit = 0;  // fits that ended at the evaluation limit
    GeneratorKind generator = GeneratorKind::classic;  // the source the counts came from
    std::uint64_t free_r_draws = 0;  // classic draws of the third set, when there is one
    int threads = 0;     // the threads that ran: no more than the blocks, nor than the system would start
    int blocks = 0;      // of the first two sets (the third, when asked for, has as many)
    int block_size = 0;  // replicates in each block but perhaps the last
};

// Told how many replicates are done, counting only the unbroken run of
// finished ones from the first: 0 before any, then after each block that
// extends that run, finally the plan's count. Calls come one at a time. The
// third set of a free-r test is told as the plan's count after each of its
// blocks, so that a caller can still stop it by throwing.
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
// sample is sized to range.count, its entry i being replicate range.first + i
// (the third set's too, when asked for). The progress counts replicates done
// from range.first, up to range.count. The summary's fits and draws are the
// range's.
ReplicateSummary draw_reference_samples(const LikelihoodModel& model, const SamplingPlan& plan,
                                        const RandomSource& random, ReplicateRange range, ReferenceSamples& samples,
                                        const ReplicateProgress& progress);

// Replicates shared with other processes: this one draws `own`, which starts
// at replicate 0 (and may be empty, when another process draws them all);
// then `gather` puts the other ranges behind it, in order, so that every
// sample holds all the plan's replicates, and adds the others' fits stopped
// by the evaluation limit to the summary of its own range (where one other
// process drew every replicate, it may give the summary that process's
// threads, blocks and block size); while it waits it may tell the progress
// of all (`progress` as given to build_reference_samples). When `all_done`
// is set, it turns this process's replicates done into those of all
// processes for the progress; it is called as the progress is.
struct SampleSharing {
    ReplicateRange own;
    std::function<void(ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress& progress)>
        gather;
    std::function<int(int own_done)> all_done = {};
};

// Fills and sorts the three samples (each sized to the plan's replicates).
// random stands at the run's seed; every replicate's draws are found from
// there. An exception on any thread (no memory for a fitter, a progress call
// that throws) stops every thread at its next look, as a stop request does
// (below), and is thrown again here.
// With `sharing`, this process draws its own range and gathers the rest (the
// summary's threads, blocks and block size are then those of its own range,
// unless the gathering gives others; the sort runs on the summary's threads).
// `beside_sort`, when given, runs once on one of the sort's threads, beside
// the sorts, which keep no more than five threads busy; it must not throw.
// A stop requested through `stop` (from any thread) ends every worker at its
// next look: between fits, and within a classic draw of many trials between
// its pieces (simulate/null_draws.h), so within about a fit's time or a
// piece's (doc/blocks.md); then ReplicatesStopped is thrown, before the sort.
ReplicateSummary build_reference_samples(const LikelihoodModel& model, const SamplingPlan& plan,
                                         const RandomSource& random, ReferenceSamples& samples,
                                         const ReplicateProgress& progress, const SampleSharing* sharing = nullptr,
                                         const std::function<void()>& beside_sort = {},
                                         const std::stop_token& stop = {});

// r~, the maximum-likelihood r at t = 0, where every row has p = 1 / (1 + r):
// sum b / sum a over all rows, in single precision as the nulls are held.
float free_r_at_zero(const DataSet& data);

// The draws one replicate takes: one per trial, under each of the two nulls.
std::uint64_t draws_per_replicate(const DataSet& data);

}  // namespace raffle
