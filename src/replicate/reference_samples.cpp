#include "replicate/reference_samples.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "estimate/count_set_fitter.h"
#include "replicate/filed_fit.h"
#include "replicate/fit_memo.h"
#include "replicate/replicate_cost.h"
#include "replicate/sample_sort.h"
#include "replicate/shared_fit_memo.h"
#include "simulate/count_simulation.h"
#include "simulate/null_draws.h"

namespace raffle {

namespace {

// A block's fits are counted in a long, which has 32 bits on some platforms.
constexpr int MAX_BLOCK_SIZE = 1 << 20;

// One hypothesis of a phase: its draws, and where each statistic it keeps
// goes (the sample's entry 0 is the range's first replicate).
struct PhaseHypothesis {
    std::uint32_t index = 0;  // in the job's list
    NullDraws draws;
    std::vector<std::pair<Statistic, std::vector<double>*>> kept;
    bool needs_terms = false;  // a statistic kept needs the counts' likelihood terms
};

// What every worker of one phase reads: the hypotheses of one stretch, drawn
// replicate by replicate, each replicate's in list order, so that fit number
// f of a block is replicate f / H of it under the phase's hypothesis f mod H.
struct Phase {
    const AnalysisJob& job;
    const LikelihoodModel& model;
    std::vector<PhaseHypothesis> hypotheses;
    int first_replicate = 0;  // of the range drawn, which is sample entry 0
    int replicates = 0;       // in the range
    int block_size = 0;
    int blocks = 0;
    // The progress as the caller is told it: replicates weighted by the
    // phase's hypotheses, after `done_before` of the earlier phases, out of
    // `all_hypotheses` a replicate.
    std::int64_t done_before = 0;
    std::int64_t all_hypotheses = 1;

    long fits_per_replicate() const { return static_cast<long>(hypotheses.size()); }
    int told(int replicates_done) const {
        return static_cast<int>((done_before + fits_per_replicate() * static_cast<std::int64_t>(replicates_done)) /
                                all_hypotheses);
    }
};

// Where fit number `fit` of a block lies: its replicate, from the block's
// first, and its hypothesis in the phase.
struct FitPlace {
    int replicate = 0;
    std::size_t hypothesis = 0;
};
FitPlace place_of(const Phase& phase, long fit) {
    const long per_replicate = phase.fits_per_replicate();
    return {static_cast<int>(fit / per_replicate), static_cast<std::size_t>(fit % per_replicate)};
}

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
    std::vector<StoppedStatistic> stopped;
    std::exception_ptr failure;           // the first exception of any worker
    std::unique_ptr<SharedFitMemo> memo;  // where count sets recur (count_sets_recur)
};

// The counts of fit number `fit` of the phase's fits from replicate `first`
// on. False, the counts unfinished, when a stop was requested first.
bool draw_fit(const Phase& phase, int first, long fit, std::span<std::int32_t> counts, const std::stop_token& stop) {
    const FitPlace place = place_of(phase, fit);
    return phase.hypotheses[place.hypothesis].draws.draw(static_cast<std::uint32_t>(first + place.replicate), counts,
                                                         stop);
}

// What a block did: the fits the evaluation limit stopped, and whether it
// finished or a stop cut it short (then its samples are unfinished).
struct BlockOutcome {
    long stopped_by_limit = 0;
    std::vector<StoppedStatistic> stopped;  // their statistics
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

// Replicates first .. first + count - 1 of the phase. Each replicate's counts
// are drawn under each of the phase's hypotheses in turn, in replicate
// order, as the fitter asks for new count sets; the fits run side by side,
// and a count set the memo knows takes its earlier fit's estimates. Each
// fit's statistics that its hypothesis keeps are taken from its estimates
// and the terms its fit used (for a count set the memo knew, terms prepared
// here). A stop hands out no further counts; the fits under way run to their
// end, so the memo files only whole fits.
BlockOutcome run_block(const Phase& phase, int first, int count, CountSetFitter& fitter, FitMemo& memo,
                       const std::stop_token& stop) {
    const long fits = phase.fits_per_replicate() * count;
    long handed_out = 0;
    bool finished = true;
    BlockOutcome outcome;
    LogLikelihoodTerms known_terms;
    BlockMemo block_memo(memo);
    // A stopped fit's statistics are kept again with where they may lie at
    // its maximum (a check of the counts' terms: stopped fits are few).
    const auto keep = [&](long fit, const Estimates& estimates, const LogLikelihoodTerms& terms) {
        const FitPlace place = place_of(phase, fit);
        const auto entry = static_cast<std::size_t>(first - phase.first_replicate + place.replicate);
        const PhaseHypothesis& hypothesis = phase.hypotheses[place.hypothesis];
        for (const auto& [statistic, sample] : hypothesis.kept)
            (*sample)[entry] = replicate_statistic(statistic, phase.model, estimates, terms);
        if (!estimates.stopped_by_limit) return;
        ++outcome.stopped_by_limit;
        const StoppedFitBounds bounds = stopped_fit_bounds(phase.model, terms, estimates);
        for (const auto& [statistic, sample] : hypothesis.kept) {
            const double value = (*sample)[entry];
            const StatisticRange range = stopped_statistic_range(statistic, value, bounds);
            outcome.stopped.push_back({hypothesis.index, statistic, value, range.low, range.high});
        }
    };
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            while (handed_out < fits) {
                const long fit = handed_out;
                if (!draw_fit(phase, first, fit, counts, stop)) {
                    finished = false;
                    handed_out = fits;
                    break;
                }
                ++handed_out;
                const std::optional<Estimates> known = block_memo.look_up(fit, counts);
                if (!known) return fit;
                if (phase.hypotheses[place_of(phase, fit).hypothesis].needs_terms || known->stopped_by_limit)
                    prepare_log_likelihood(phase.model, counts, known_terms);
                keep(fit, *known, known_terms);
            }
            return -1;
        },
        [&](long fit, const Estimates& estimates, const LogLikelihoodTerms& terms) {
            block_memo.finished(fit, estimates);
            keep(fit, estimates, terms);
        });
    outcome.finished = finished;
    return outcome;
}

// Takes blocks until none is left or a stop is requested.
void work(const Phase& phase, Schedule& schedule, const ReplicateProgress& progress) {
    const std::stop_token stop = schedule.stop.get_token();
    const std::unique_ptr<CountSetFitter> fitter = make_count_set_fitter(phase.job.plan.fits, phase.model);
    FitMemo memo(FitMemo::DEFAULT_BYTE_LIMIT, schedule.memo.get());
    for (;;) {
        if (stop.stop_requested()) return;
        const std::int64_t taken = schedule.next_block.fetch_add(1);
        if (taken >= phase.blocks) return;
        const int block = static_cast<int>(taken);
        const int offset = block * phase.block_size;
        const int first = phase.first_replicate + offset;
        const int count = std::min(phase.block_size, phase.replicates - offset);
        BlockOutcome outcome = run_block(phase, first, count, *fitter, memo, stop);
        if (!outcome.finished) return;
        memo.publish();

        const std::lock_guard<std::mutex> lock(schedule.progress);
        schedule.done[static_cast<std::size_t>(block)] = true;
        schedule.fits_stopped_by_limit += outcome.stopped_by_limit;
        schedule.stopped.insert(schedule.stopped.end(), outcome.stopped.begin(), outcome.stopped.end());
        const int previous_prefix = schedule.done_prefix;
        while (schedule.done_prefix < phase.blocks && schedule.done[static_cast<std::size_t>(schedule.done_prefix)])
            ++schedule.done_prefix;
        if (schedule.done_prefix != previous_prefix && progress)
            progress(phase.told(static_cast<int>(std::min<std::int64_t>(
                phase.replicates, static_cast<std::int64_t>(schedule.done_prefix) * phase.block_size))));
    }
}

// An exception would end the process if it left a thread: it is kept for the
// caller, and no worker takes a further block.
void work_or_stop(const Phase& phase, Schedule& schedule, const ReplicateProgress& progress) {
    try {
        work(phase, schedule, progress);
    } catch (...) {
        schedule.next_block = phase.blocks;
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
    std::vector<StoppedStatistic> stopped;
    int threads = 0;  // that ran, the caller's own among them
};

// The phases' shared memos, done with. Freeing one returns its pages to the
// system, a serial step that every other thread would wait for at the end of
// the run; so the last phase's memo is freed beside the sort, which keeps
// few threads busy (doc/run_timeline.md).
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

// The fits of the phase.
long phase_fits(const Phase& phase) { return phase.fits_per_replicate() * phase.replicates; }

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

bool count_sets_recur(const Phase& phase, const std::stop_token& stop) {
    const DataSet& data = phase.job.data;
    std::vector<std::int32_t> counts(data.rows.size());
    long fits = std::min({SHARING_PROBE_FITS, phase_fits(phase),
                          SHARING_PROBE_ROWS / std::max<long>(1, static_cast<long>(counts.size()))});
    if (phase.job.plan.source.kind == GeneratorKind::classic)
        fits = std::min(
            fits, static_cast<long>(SHARING_PROBE_TRIALS / std::max<std::uint64_t>(1, draws_per_simulation(data))));
    std::vector<std::uint64_t> hashes;
    hashes.reserve(static_cast<std::size_t>(std::max(0L, fits)));
    for (long fit = 0; fit < fits; ++fit) {
        if (!draw_fit(phase, phase.first_replicate, fit, counts, stop)) return false;
        hashes.push_back(count_set_hash(counts));
    }
    std::sort(hashes.begin(), hashes.end());
    const auto distinct = std::unique(hashes.begin(), hashes.end()) - hashes.begin();
    const long repeats = fits - static_cast<long>(distinct);
    return repeats > 0 && repeats * FitMemo::PROBE_HIT_SHARE >= fits;
}

// Runs the phase's blocks on up to `threads` threads; an exception on any of
// them is thrown again here once all have stopped.
PhaseOutcome run_phase(const Phase& phase, int threads, const ReplicateProgress& progress, SpentMemos& spent,
                       const std::stop_token& stop) {
    Schedule schedule;
    const std::stop_callback pass_on_stop(stop, [&schedule] { schedule.stop.request_stop(); });
    if (count_sets_recur(phase, schedule.stop.get_token()))
        schedule.memo = std::make_unique<SharedFitMemo>(static_cast<std::size_t>(phase_fits(phase)));
    schedule.done.assign(static_cast<std::size_t>(phase.blocks), false);
    const int started = run_on_threads(threads, [&] { work_or_stop(phase, schedule, progress); });
    if (schedule.memo) spent.push_back(std::move(schedule.memo));
    if (schedule.failure) std::rethrow_exception(schedule.failure);
    return {schedule.fits_stopped_by_limit, std::move(schedule.stopped), started};
}

// Sorts each sample (sort_sample) on up to `threads` threads at once, each
// thread taking the next unsorted sample: each sample is sorted exactly as
// alone, so the order of equal values and NaNs is unchanged. The spent
// memos are freed first and `beside` run, beside the sorts.
void sort_samples(ReferenceSamples& samples, int threads, SpentMemos spent, const std::function<void()>& beside) {
    std::atomic<std::size_t> next{0};
    const std::size_t others = spent.size() + (beside ? 1 : 0);
    const std::size_t tasks = others + samples.kept.size();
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
            std::vector<double>& sample = samples.kept[i - others].values;
            sort_sample(static_cast<std::uint32_t>(sample.size()), sample.data());
        }
    });
}

}  // namespace

const std::vector<double>& ReferenceSamples::of(std::size_t hypothesis, Statistic statistic) const {
    for (const ReferenceSample& sample : kept)
        if (sample.hypothesis == hypothesis && sample.statistic == statistic) return sample.values;
    throw std::out_of_range("no sample of that hypothesis's statistic is kept");
}

std::vector<double>& ReferenceSamples::of(std::size_t hypothesis, Statistic statistic) {
    return const_cast<std::vector<double>&>(std::as_const(*this).of(hypothesis, statistic));
}

std::vector<double> stopped_statistic_values(const std::vector<StoppedStatistic>& stopped) {
    std::vector<double> values;
    values.reserve(stopped.size() * STOPPED_STATISTIC_VALUES);
    for (const StoppedStatistic& entry : stopped)
        values.insert(values.end(), {static_cast<double>(entry.hypothesis), static_cast<double>(entry.statistic),
                                     entry.value, entry.low, entry.high});
    return values;
}

std::vector<StoppedStatistic> stopped_statistics_from(const std::vector<double>& values) {
    std::vector<StoppedStatistic> stopped;
    for (std::size_t i = 0; i + STOPPED_STATISTIC_VALUES <= values.size(); i += STOPPED_STATISTIC_VALUES)
        stopped.push_back({static_cast<std::uint32_t>(values[i]), static_cast<Statistic>(values[i + 1]), values[i + 2],
                           values[i + 3], values[i + 4]});
    return stopped;
}

ReferenceSamples samples_kept_by(std::span<const Hypothesis> hypotheses) {
    ReferenceSamples samples;
    for (std::size_t i = 0; i < hypotheses.size(); ++i)
        for (const Statistic statistic : hypotheses[i].kept.list()) samples.kept.push_back({i, statistic, {}});
    return samples;
}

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

// draw_reference_samples, keeping the phases' spent memos: one phase per
// stretch of the list, in order. A stop requested on `stop` throws
// ReplicatesStopped once the phase's workers have stopped.
ReplicateSummary draw_samples(const AnalysisJob& job, const LikelihoodModel& model, ReplicateRange range,
                              ReferenceSamples& samples, const ReplicateProgress& progress, SpentMemos& spent,
                              const std::stop_token& stop) {
    if (&model.data() != &job.data) throw std::invalid_argument("the model is not over the job's data");
    if (const std::optional<std::string> fault = hypotheses_fault(job.hypotheses)) throw std::invalid_argument(*fault);
    const DataSet& data = job.data;
    const SamplingPlan& plan = job.plan;
    const GeneratorKind generator = plan.source.kind;
    const int replicates = std::max(0, plan.replicates);
    const int first = std::clamp(range.first, 0, replicates);
    const int drawn = std::clamp(range.count, 0, replicates - first);
    const int asked_threads = threads_asked_for(plan);
    const std::uint64_t simulation_draws = draws_per_simulation(data);

    samples = samples_kept_by(job.hypotheses);
    for (ReferenceSample& sample : samples.kept) sample.values.assign(static_cast<std::size_t>(drawn), 0.0);
    ReplicateSummary summary;
    summary.generator = generator;
    summary.hypotheses = static_cast<int>(job.hypotheses.size());
    summary.fits = static_cast<std::int64_t>(job.hypotheses.size()) * drawn;

    if (progress) progress(0);
    std::int64_t done_before = 0;
    const std::vector<Stretch> stretches = stretches_of(job.hypotheses);
    for (std::size_t p = 0; p < stretches.size(); ++p) {
        const Stretch& stretch = stretches[p];
        // Freed before the next phase's memo is made, so that no run holds two.
        spent.clear();
        Phase phase{job, model, {}, first, drawn};
        for (std::size_t i = stretch.first; i < stretch.first + stretch.count; ++i) {
            const Hypothesis& hypothesis = job.hypotheses[i];
            const NullHypothesis null = null_point(hypothesis.null, data);
            PhaseHypothesis drawing{
                static_cast<std::uint32_t>(i),
                NullDraws(data, null.r, null.t, generator, job.seed,
                          hypothesis_stream(job.hypotheses, i, simulation_draws, plan.replicates, plan.classic_start)),
                {},
                false};
            for (const Statistic statistic : hypothesis.kept.list()) {
                drawing.kept.emplace_back(statistic, &samples.of(i, statistic));
                drawing.needs_terms |= statistic_needs_terms(statistic);
            }
            phase.hypotheses.push_back(std::move(drawing));
        }
        const int per_replicate = static_cast<int>(stretch.count);
        phase.block_size =
            std::clamp(plan.block_size > 0
                           ? plan.block_size
                           : block_size_for(drawn, asked_threads, replicate_seconds(data, generator, per_replicate)),
                       1, MAX_BLOCK_SIZE);
        phase.blocks = block_count(drawn, phase.block_size);
        phase.done_before = done_before;
        phase.all_hypotheses = std::max<std::int64_t>(1, summary.hypotheses);
        // Threads beyond the blocks would find nothing to do; a later phase
        // runs on no more than the first one started.
        const int threads = std::min(p == 0 ? asked_threads : summary.threads, std::max(1, phase.blocks));
        PhaseOutcome outcome = run_phase(phase, threads, progress, spent, stop);
        if (stop.stop_requested()) throw ReplicatesStopped{};
        summary.fits_stopped_by_limit += outcome.fits_stopped_by_limit;
        if (summary.stopped.empty()) {
            summary.stopped = std::move(outcome.stopped);
        } else {
            summary.stopped.insert(summary.stopped.end(), outcome.stopped.begin(), outcome.stopped.end());
        }
        if (p == 0) {
            summary.threads = outcome.threads;
            summary.blocks = phase.blocks;
            summary.block_size = phase.block_size;
        }
        done_before += static_cast<std::int64_t>(per_replicate) * drawn;
    }
    return summary;
}

}  // namespace

ReplicateSummary draw_reference_samples(const AnalysisJob& job, const LikelihoodModel& model, ReplicateRange range,
                                        ReferenceSamples& samples, const ReplicateProgress& progress) {
    SpentMemos spent;
    return draw_samples(job, model, range, samples, progress, spent, {});
}

ReplicateSummary build_reference_samples(const AnalysisJob& job, const LikelihoodModel& model,
                                         ReferenceSamples& samples, const ReplicateProgress& progress,
                                         const SampleSharing* sharing, const std::function<void()>& beside_sort,
                                         const std::stop_token& stop) {
    const int replicates = std::max(0, job.plan.replicates);
    const ReplicateRange own = sharing ? ReplicateRange{0, sharing->own.count} : ReplicateRange{0, replicates};
    ReplicateProgress own_progress = progress;
    if (sharing && sharing->all_done && progress) own_progress = [&](int done) { progress(sharing->all_done(done)); };
    SpentMemos spent;
    ReplicateSummary summary = draw_samples(job, model, own, samples, own_progress, spent, stop);
    if (sharing) {
        sharing->gather(samples, summary, progress);
        summary.fits = static_cast<std::int64_t>(job.hypotheses.size()) * replicates;
        if (progress && own.count < replicates) progress(replicates);
    }
    sort_samples(samples, summary.threads, std::move(spent), beside_sort);
    return summary;
}

}  // namespace raffle
