#include "replicate/reference_samples.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "estimate/side_by_side_fitter.h"
#include "replicate/filed_fit.h"
#include "replicate/fit_memo.h"
#include "replicate/replicate_cost.h"
#include "replicate/sample_sort.h"
#include "replicate/shared_fit_memo.h"
#include "simulate/null_draws.h"

namespace raffle {

namespace {

// A block's fits are counted in a long, which has 32 bits on some platforms.
constexpr int MAX_BLOCK_SIZE = 1 << 20;

// What every worker of one build reads.
struct Job {
    const LikelihoodModel& model;
    NullDraws zero_null;
    NullDraws inputted_null;
    RandomSource start;
    std::uint64_t replicate_draws = 0;
    int first_replicate = 0;  // of the range drawn, which is sample entry 0
    int replicates = 0;       // in the range
    int block_size = 0;
    int blocks = 0;
    // The third set, under (r~, 0), when asked for: its draws follow every
    // draw of the first two sets, replicate after replicate.
    std::optional<NullDraws> free_r_null;
};

// Shared by the workers: the next block to take, which blocks are done, what
// has been reported, and the fits all have finished; and the phase's stop,
// requested by the caller's stop or by a worker's exception.
struct Schedule {
    std::stop_source stop;
    // Each worker takes one number past the last block before it stops, so
    // int could pass its largest value.
    std::atomic<std::int64_t> next_block{0};
    std::mutex progress;  // guards the rest, and the progress calls
    std::vector<bool> done;
    int done_prefix = 0;  // blocks 0 .. done_prefix - 1 are all done
    std::int64_t fits_stopped_by_limit = 0;
    std::exception_ptr failure;  // the first exception of any worker
    std::unique_ptr<SharedFitMemo> memo;  // where count sets recur (count_sets_recur)
};

// The counts of fit number `fit` of the phase's fits from replicate `first`
// on: of the first two sets, the zero null's for even fits and the inputted
// null's for odd ones, two a replicate; of the third set, one a replicate.
// False, the counts unfinished, when a stop was requested first.
bool draw_fit(const Job& job, int first, long fit, std::span<std::int32_t> counts, const std::stop_token& stop) {
    if (job.free_r_null) return job.free_r_null->draw(static_cast<std::uint32_t>(first + fit), counts, stop);
    return (fit % 2 == 1 ? job.inputted_null : job.zero_null)
        .draw(static_cast<std::uint32_t>(first + fit / 2), counts, stop);
}

// What a block did: the fits the evaluation limit stopped, and whether it
// finished or a stop cut it short (then its samples are unfinished).
struct BlockOutcome {
    long stopped_by_limit = 0;
    bool finished = true;
};

// A block's side of the memo: the counts of the fits it has handed out and
// not yet seen finish, kept while the memo looks, so that each finished fit
// is filed under them.
class BlockMemo {
public:
    explicit BlockMemo(FitMemo& memo) : memo_(memo) {}

    // The estimates the memo has for fit number `fit`'s counts; else the
    // counts are kept until the fit finishes.
    std::optional<Estimates> look_up(long fit, std::span<const std::int32_t> counts) {
        std::optional<Estimates> known = memo_.find(counts);
        if (known || !memo_.looking()) return known;
        auto slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.fit < 0; });
        if (slot == slots_.end()) slot = slots_.insert(slots_.end(), Slot{});
        slot->fit = fit;
        slot->counts.assign(counts.begin(), counts.end());
        return known;
    }
    void finished(long fit, const Estimates& estimates) {
        const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.fit == fit; });
        if (slot == slots_.end()) return;
        memo_.file(slot->counts, estimates);
        slot->fit = -1;
    }

private:
    struct Slot {
        long fit = -1;
        std::vector<std::int32_t> counts;  // kept from fit to fit
    };
    FitMemo& memo_;
    std::vector<Slot> slots_;  // as many as fits run at once
};

// Replicates first .. first + count - 1. Each replicate's counts are drawn
// under the zero null, then the inputted null, in replicate order, as the
// fitter's lanes ask for new count sets; the fits run side by side, and a
// count set the memo knows takes its earlier fit's estimates. The inputted
// null's counts are also evaluated at (r0, t0) for their likelihood-ratio
// statistic, from the terms their fit used. A stop hands out no further
// counts; the fits under way run to their end, so the memo files only whole
// fits.
BlockOutcome run_block(const Job& job, int first, int count, SideBySideFitter& fitter, FitMemo& memo,
                       ReferenceSamples& samples, const std::stop_token& stop) {
    const long fits = 2L * count;
    long handed_out = 0;
    long stopped_by_limit = 0;
    bool finished = true;
    LogLikelihoodTerms known_terms;
    BlockMemo block_memo(memo);
    const auto keep = [&](long fit, const Estimates& estimates, const LogLikelihoodTerms& terms) {
        const auto entry = static_cast<std::size_t>(first - job.first_replicate + fit / 2);
        if (fit % 2 == 0) {
            samples.zero_t_samples[entry] = estimates.t;
        } else {
            samples.inputted_r_samples[entry] = estimates.r;
            samples.inputted_t_samples[entry] = estimates.t;
            // ln L - ln L_sat at (r0, t0) of the same counts.
            const double null_ratio = log_likelihood_ratio(terms, job.model.data().r0, job.model.data().t0);
            samples.joint_statistic_samples[entry] = 2.0 * (estimates.log_likelihood_ratio - null_ratio);
        }
        if (estimates.stopped_by_limit) ++stopped_by_limit;
    };
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            while (handed_out < fits) {
                const long fit = handed_out;
                if (!draw_fit(job, first, fit, counts, stop)) {
                    finished = false;
                    handed_out = fits;
                    break;
                }
                ++handed_out;
                const std::optional<Estimates> known = block_memo.look_up(fit, counts);
                if (!known) return fit;
                if (fit % 2 == 1) prepare_log_likelihood(job.model, counts, known_terms);
                keep(fit, *known, known_terms);
            }
            return -1;
        },
        [&](long fit, const Estimates& estimates, const LogLikelihoodTerms& terms) {
            block_memo.finished(fit, estimates);
            keep(fit, estimates, terms);
        });
    return {stopped_by_limit, finished};
}

// The third set's replicates first .. first + count - 1: counts drawn under
// (r~, 0), fitted (or taken from the memo), the t estimates kept.
BlockOutcome run_free_r_block(const Job& job, int first, int count, SideBySideFitter& fitter, FitMemo& memo,
                              ReferenceSamples& samples, const std::stop_token& stop) {
    long handed_out = 0;
    long stopped_by_limit = 0;
    bool finished = true;
    BlockMemo block_memo(memo);
    const auto keep = [&](long fit, const Estimates& estimates) {
        samples.free_r_zero_t_samples[static_cast<std::size_t>(first - job.first_replicate + fit)] = estimates.t;
        if (estimates.stopped_by_limit) ++stopped_by_limit;
    };
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            while (handed_out < count) {
                const long fit = handed_out;
                if (!draw_fit(job, first, fit, counts, stop)) {
                    finished = false;
                    handed_out = count;
                    break;
                }
                ++handed_out;
                const std::optional<Estimates> known = block_memo.look_up(fit, counts);
                if (!known) return fit;
                keep(fit, *known);
            }
            return -1;
        },
        [&](long fit, const Estimates& estimates, const LogLikelihoodTerms&) {
            block_memo.finished(fit, estimates);
            keep(fit, estimates);
        });
    return {stopped_by_limit, finished};
}

// Takes blocks until none is left or a stop is requested.
void work(const Job& job, Schedule& schedule, ReferenceSamples& samples, const ReplicateProgress& progress) {
    const std::stop_token stop = schedule.stop.get_token();
    SideBySideFitter fitter(job.model);
    FitMemo memo(FitMemo::DEFAULT_BYTE_LIMIT, schedule.memo.get());
    for (;;) {
        if (stop.stop_requested()) return;
        const std::int64_t taken = schedule.next_block.fetch_add(1);
        if (taken >= job.blocks) return;
        const int block = static_cast<int>(taken);
        const int offset = block * job.block_size;
        const int first = job.first_replicate + offset;
        const int count = std::min(job.block_size, job.replicates - offset);
        const BlockOutcome outcome = job.free_r_null
                                         ? run_free_r_block(job, first, count, fitter, memo, samples, stop)
                                         : run_block(job, first, count, fitter, memo, samples, stop);
        if (!outcome.finished) return;
        memo.publish();

        const std::lock_guard<std::mutex> lock(schedule.progress);
        schedule.done[static_cast<std::size_t>(block)] = true;
        schedule.fits_stopped_by_limit += outcome.stopped_by_limit;
        const int previous_prefix = schedule.done_prefix;
        while (schedule.done_prefix < job.blocks && schedule.done[static_cast<std::size_t>(schedule.done_prefix)])
            ++schedule.done_prefix;
        if (schedule.done_prefix != previous_prefix && progress)
            progress(static_cast<int>(std::min<std::int64_t>(
                job.replicates, static_cast<std::int64_t>(schedule.done_prefix) * job.block_size)));
    }
}

// An exception would end the process if it left a thread: it is kept for the
// caller, and no worker takes a further block.
void work_or_stop(const Job& job, Schedule& schedule, ReferenceSamples& samples, const ReplicateProgress& progress) {
    try {
        work(job, schedule, samples, progress);
    } catch (...) {
        schedule.next_block = job.blocks;
        schedule.stop.request_stop();
        const std::lock_guard<std::mutex> lock(schedule.progress);
        if (!schedule.failure) schedule.failure = std::current_exception();
    }
}

// The threads a plan asks for: its own count, or one per processor.
int threads_asked_for(const SamplingPlan& plan) {
    return plan.threads > 0 ? plan.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct PhaseOutcome {
    std::int64_t fits_stopped_by_limit = 0;
    int threads = 0;  // that ran, the caller's own among them
};

// The phases' shared memos, done with. Freeing one returns its pages to the
// system, a serial step that every other thread would wait for at the end of
// the run; so the memos are freed beside the sort, which keeps at most five
// threads busy (doc/run_timeline.md).
using SpentMemos = std::vector<std::unique_ptr<SharedFitMemo>>;

// Runs `work` on the caller and on up to threads - 1 more threads, and
// returns how many ran it; where the system refuses a thread, the ones that
// run share what is left, so `work` must take its pieces from a shared count.
template <typename Work>
int run_on_threads(int threads, const Work& work) {
    int started = 1;
    {
        std::vector<std::jthread> helpers;
        for (; started < threads; ++started) {
            try {
                helpers.emplace_back([&work] { work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        work();
    }  // the helpers join here
    return started;
}

// The fits of the job's phase: two a replicate, or one for the third set's.
long phase_fits(const Job& job) { return (job.free_r_null ? 1L : 2L) * job.replicates; }

// Whether count sets recur often enough for the workers to share their fits
// (replicate/shared_fit_memo.h): where one in FitMemo::PROBE_HIT_SHARE of the
// count sets of the phase's first fits is drawn again among them. They are
// drawn here once more, serially, ahead of the workers, so the probe is
// bounded to cost little beside the phase: SHARING_PROBE_FITS count sets, or
// fewer where that would draw more than SHARING_PROBE_ROWS rows, and with
// the classic source, whose draws take time per trial (a row may hold up to
// 2^31 - 1), no more than SHARING_PROBE_TRIALS trials. Elsewhere each
// worker's memo probes alone, as it would without the shared one: a shared
// memo filled where count sets never recur finds nothing and only adds its
// memory (doc/fit_memos.md). The probe stops, and finds nothing, when a stop
// is requested.
constexpr long SHARING_PROBE_FITS = 2048;
constexpr long SHARING_PROBE_ROWS = 65536;
constexpr std::uint64_t SHARING_PROBE_TRIALS = std::uint64_t{1} << 25;

bool count_sets_recur(const Job& job, const std::stop_token& stop) {
    const DataSet& data = job.model.data();
    std::vector<std::int32_t> counts(data.rows.size());
    long fits = std::min({SHARING_PROBE_FITS, phase_fits(job),
                          SHARING_PROBE_ROWS / std::max<long>(1, static_cast<long>(counts.size()))});
    if (job.zero_null.generator() == GeneratorKind::classic)
        fits = std::min(fits, static_cast<long>(SHARING_PROBE_TRIALS /
                                                std::max<std::uint64_t>(1, draws_per_simulation(data))));
    std::vector<std::uint64_t> hashes;
    hashes.reserve(static_cast<std::size_t>(std::max(0L, fits)));
    for (long fit = 0; fit < fits; ++fit) {
        if (!draw_fit(job, job.first_replicate, fit, counts, stop)) return false;
        hashes.push_back(count_set_hash(counts));
    }
    std::sort(hashes.begin(), hashes.end());
    const auto distinct = std::unique(hashes.begin(), hashes.end()) - hashes.begin();
    const long repeats = fits - static_cast<long>(distinct);
    return repeats > 0 && repeats * FitMemo::PROBE_HIT_SHARE >= fits;
}

// Runs the job's blocks on up to `threads` threads; an exception on any of
// them is thrown again here once all have stopped.
PhaseOutcome run_phase(const Job& job, int threads, ReferenceSamples& samples, const ReplicateProgress& progress,
                       SpentMemos& spent, const std::stop_token& stop) {
    Schedule schedule;
    const std::stop_callback pass_on_stop(stop, [&schedule] { schedule.stop.request_stop(); });
    if (count_sets_recur(job, schedule.stop.get_token()))
        schedule.memo = std::make_unique<SharedFitMemo>(static_cast<std::size_t>(phase_fits(job)));
    schedule.done.assign(static_cast<std::size_t>(job.blocks), false);
    const int started = run_on_threads(threads, [&] { work_or_stop(job, schedule, samples, progress); });
    if (schedule.memo) spent.push_back(std::move(schedule.memo));
    if (schedule.failure) std::rethrow_exception(schedule.failure);
    return {schedule.fits_stopped_by_limit, started};
}

// Sorts each sample (sort_sample) on up to `threads` threads at once, each
// thread taking the next unsorted sample: each sample is sorted exactly as
// alone, so the order of equal values and NaNs is unchanged. The spent
// memos are freed first and `beside` run, beside the sorts.
void sort_samples(const std::vector<std::vector<double>*>& sorted, int threads, SpentMemos spent,
                  const std::function<void()>& beside) {
    std::atomic<std::size_t> next{0};
    const std::size_t others = spent.size() + (beside ? 1 : 0);
    const std::size_t tasks = others + sorted.size();
    const int sorters = static_cast<int>(
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, threads)), 1, std::max<std::size_t>(1, tasks)));
    run_on_threads(sorters, [&] {
        for (std::size_t i = next.fetch_add(1); i < tasks; i = next.fetch_add(1)) {
            if (i < spent.size()) {
                spent[i].reset();
                continue;
            }
            if (i < others) {
                beside();
                continue;
            }
            std::vector<double>& sample = *sorted[i - others];
            sort_sample(static_cast<std::uint32_t>(sample.size()), sample.data());
        }
    });
}

}  // namespace

float free_r_at_zero(const DataSet& data) {
    double successes = 0.0;
    double failures = 0.0;
    for (const DataRow& row : data.rows) {
        successes += row.a;
        failures += row.b;
    }
    return static_cast<float>(failures / successes);
}

std::uint64_t draws_per_replicate(const DataSet& data) { return 2 * draws_per_simulation(data); }

int block_size_for(int replicates, int threads, double replicate_seconds) {
    const std::int64_t blocks =
        std::max<std::int64_t>(PROGRESS_BLOCKS, static_cast<std::int64_t>(BLOCKS_PER_THREAD) * std::max(1, threads));
    const std::int64_t size = (std::max<std::int64_t>(0, replicates) + blocks - 1) / blocks;
    std::int64_t largest = LARGEST_BLOCK;
    if (replicate_seconds > 0.0)
        largest = static_cast<std::int64_t>(std::min<double>(LARGEST_BLOCK, BLOCK_SECONDS / replicate_seconds));
    return static_cast<int>(std::clamp<std::int64_t>(size, 1, std::max<std::int64_t>(1, largest)));
}

int block_count(int replicates, int block_size) {
    if (replicates <= 0) return 0;
    const int size = std::max(1, block_size);
    return replicates / size + (replicates % size != 0 ? 1 : 0);
}

ReplicateRange replicate_share(int replicates, int part, int parts) {
    const std::int64_t total = std::max(0, replicates);
    const std::int64_t count = std::max(1, parts);
    const std::int64_t index = std::clamp<std::int64_t>(part, 0, count - 1);
    const std::int64_t base = total / count;
    const std::int64_t longer = total % count;  // the first `longer` parts take one more
    const std::int64_t first = index * base + std::min(index, longer);
    return {static_cast<int>(first), static_cast<int>(base + (index < longer ? 1 : 0))};
}

namespace {

// draw_reference_samples, keeping the phases' spent memos.
// A stop requested on `stop` throws ReplicatesStopped once the phase's
// workers have stopped.
ReplicateSummary draw_samples(const LikelihoodModel& model, const SamplingPlan& plan, const RandomSource& random,
                              ReplicateRange range, ReferenceSamples& samples, const ReplicateProgress& progress,
                              SpentMemos& spent, const std::stop_token& stop) {
    const DataSet& data = model.data();
    const int replicates = std::max(0, plan.replicates);
    const int first = std::clamp(range.first, 0, replicates);
    const int drawn = std::clamp(range.count, 0, replicates - first);
    const int asked_threads = threads_asked_for(plan);
    const int block_size = std::clamp(plan.block_size > 0
                                          ? plan.block_size
                                          : block_size_for(drawn, asked_threads, replicate_seconds(data, plan.generator)),
                                      1, MAX_BLOCK_SIZE);
    Job job{model,
            NullDraws(data, data.r0, 0.0, plan.generator, random.state, zero_null_stream(data)),
            NullDraws(data, data.r0, data.t0, plan.generator, random.state, inputted_null_stream(data)),
            random,
            draws_per_replicate(data),
            first,
            drawn,
            block_size,
            block_count(drawn, block_size),
            std::nullopt};

    samples.inputted_r_samples.assign(static_cast<std::size_t>(drawn), 0.0);
    samples.inputted_t_samples.assign(static_cast<std::size_t>(drawn), 0.0);
    samples.zero_t_samples.assign(static_cast<std::size_t>(drawn), 0.0);
    samples.joint_statistic_samples.assign(static_cast<std::size_t>(drawn), 0.0);

    // Threads beyond the blocks would find nothing to do.
    const int threads = std::min(asked_threads, std::max(1, job.blocks));
    if (progress) progress(0);
    const PhaseOutcome first_sets = run_phase(job, threads, samples, progress, spent, stop);
    if (stop.stop_requested()) throw ReplicatesStopped{};
    ReplicateSummary summary{2 * static_cast<std::int64_t>(drawn), first_sets.fits_stopped_by_limit,
                             plan.generator};
    summary.threads = first_sets.threads;
    summary.blocks = job.blocks;
    summary.block_size = block_size;
    // The third set's stream starts after all the plan's replicates of the first two.
    const std::uint64_t first_sets_draws = static_cast<std::uint64_t>(replicates) * job.replicate_draws;

    samples.free_r_zero_t_samples.clear();
    if (plan.free_r_test) {
        const std::uint64_t simulation_draws = draws_per_simulation(data);
        job.free_r_null.emplace(data, free_r_at_zero(data), 0.0, plan.generator, job.start.state,
                                NullStream{2, first_sets_draws, simulation_draws});
        // Freed before the third set's memo is made, so that no run holds two.
        spent.clear();
        samples.free_r_zero_t_samples.assign(static_cast<std::size_t>(drawn), 0.0);
        summary.fits += drawn;
        const ReplicateProgress all_done = progress ? ReplicateProgress([&](int) { progress(drawn); }) : nullptr;
        summary.fits_stopped_by_limit +=
            run_phase(job, summary.threads, samples, all_done, spent, stop).fits_stopped_by_limit;
        if (stop.stop_requested()) throw ReplicatesStopped{};
        summary.free_r_draws = static_cast<std::uint64_t>(drawn) * simulation_draws;
    }
    return summary;
}

}  // namespace

ReplicateSummary draw_reference_samples(const LikelihoodModel& model, const SamplingPlan& plan,
                                        const RandomSource& random, ReplicateRange range, ReferenceSamples& samples,
                                        const ReplicateProgress& progress) {
    SpentMemos spent;
    return draw_samples(model, plan, random, range, samples, progress, spent, {});
}

ReplicateSummary build_reference_samples(const LikelihoodModel& model, const SamplingPlan& plan,
                                         const RandomSource& random, ReferenceSamples& samples,
                                         const ReplicateProgress& progress, const SampleSharing* sharing,
                                         const std::function<void()>& beside_sort, const std::stop_token& stop) {
    const int replicates = std::max(0, plan.replicates);
    const ReplicateRange own = sharing ? ReplicateRange{0, sharing->own.count} : ReplicateRange{0, replicates};
    ReplicateProgress own_progress = progress;
    if (sharing && sharing->all_done && progress)
        own_progress = [&](int done) { progress(sharing->all_done(done)); };
    SpentMemos spent;
    ReplicateSummary summary = draw_samples(model, plan, random, own, samples, own_progress, spent, stop);
    if (sharing) {
        sharing->gather(samples, summary, progress);
        summary.fits = (plan.free_r_test ? 3 : 2) * static_cast<std::int64_t>(replicates);
        if (plan.free_r_test)
            summary.free_r_draws = static_cast<std::uint64_t>(replicates) * draws_per_simulation(model.data());
        if (progress && own.count < replicates) progress(replicates);
    }

    std::vector<std::vector<double>*> sorted{&samples.inputted_r_samples, &samples.inputted_t_samples,
                                             &samples.zero_t_samples, &samples.joint_statistic_samples};
    if (plan.free_r_test) sorted.push_back(&samples.free_r_zero_t_samples);
    sort_samples(sorted, summary.threads, std::move(spent), beside_sort);
    return summary;
}

}  // namespace raffle
