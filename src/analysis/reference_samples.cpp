#include "analysis/reference_samples.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/heap_sort.h"
#include "estimate/side_by_side_fitter.h"
#include "simulate/count_simulation.h"

namespace raffle {

namespace {

// What every worker of one build reads.
struct Job {
    const LikelihoodModel& model;
    SimulationRows zero_null;
    SimulationRows inputted_null;
    RandomSource start;
    std::uint64_t replicate_draws = 0;
    int replicates = 0;
    int block_size = 0;
    int blocks = 0;
    // The third set, under (r~, 0), when asked for: its draws follow every
    // draw of the first two sets, replicate after replicate.
    bool free_r_phase = false;
    SimulationRows free_r_null = {};
    std::uint64_t free_r_start = 0;
    std::uint64_t free_r_draws = 0;
};

// Shared by the workers: the next block to take, which blocks are done, and
// what has been reported.
struct Schedule {
    std::atomic<int> next_block{0};
    std::mutex progress;  // guards the rest, and the progress calls
    std::vector<bool> done;
    int done_prefix = 0;  // blocks 0 .. done_prefix - 1 are all done
    long fits_stopped_by_limit = 0;
};

// Replicates first .. first + count - 1, drawing from `random`, which stands
// at the first draw of replicate `first`. Each replicate's counts are drawn
// under the zero null, then the inputted null, in replicate order, as the
// fitter's lanes ask for new count sets; the fits run side by side. Returns
// the number of fits that the evaluation limit stopped.
long run_block(const Job& job, int first, int count, RandomSource& random, SideBySideFitter& fitter,
               ReferenceSamples& samples) {
    const long fits = 2L * count;
    long handed_out = 0;
    long stopped_by_limit = 0;
    // ln L - ln L_sat at (r0, t0) of each inputted null's counts, for its statistic.
    std::vector<double> null_ratios(static_cast<std::size_t>(count));
    LogLikelihoodTerms null_terms;
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            if (handed_out == fits) return -1;
            const bool inputted = handed_out % 2 == 1;
            simulate_counts(inputted ? job.inputted_null : job.zero_null, random, counts);
            if (inputted) {
                prepare_log_likelihood(job.model, counts, null_terms);
                null_ratios[static_cast<std::size_t>(handed_out / 2)] =
                    log_likelihood_ratio(null_terms, job.model.data().r0, job.model.data().t0);
            }
            return handed_out++;
        },
        [&](long fit, const Estimates& estimates) {
            const auto entry = static_cast<std::size_t>(first + fit / 2);
            if (fit % 2 == 0) {
                samples.zero_t_samples[entry] = estimates.t;
            } else {
                samples.inputted_r_samples[entry] = estimates.r;
                samples.inputted_t_samples[entry] = estimates.t;
                samples.joint_statistic_samples[entry] =
                    2.0 * (estimates.log_likelihood_ratio - null_ratios[static_cast<std::size_t>(fit / 2)]);
            }
            if (estimates.stopped_by_limit) ++stopped_by_limit;
        });
    return stopped_by_limit;
}

// The third set's replicates first .. first + count - 1: counts drawn under
// (r~, 0), fitted, the t estimates kept.
long run_free_r_block(const Job& job, int first, int count, RandomSource& random, SideBySideFitter& fitter,
                      ReferenceSamples& samples) {
    long handed_out = 0;
    long stopped_by_limit = 0;
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            if (handed_out == count) return -1;
            simulate_counts(job.free_r_null, random, counts);
            return handed_out++;
        },
        [&](long fit, const Estimates& estimates) {
            samples.free_r_zero_t_samples[static_cast<std::size_t>(first + fit)] = estimates.t;
            if (estimates.stopped_by_limit) ++stopped_by_limit;
        });
    return stopped_by_limit;
}

// Takes blocks until none is left.
void work(const Job& job, Schedule& schedule, ReferenceSamples& samples, const ReplicateProgress& progress) {
    SideBySideFitter fitter(job.model);
    for (;;) {
        const int block = schedule.next_block.fetch_add(1);
        if (block >= job.blocks) return;
        const int first = block * job.block_size;
        const int count = std::min(job.block_size, job.replicates - first);
        RandomSource random = job.start;
        if (job.free_r_phase) {
            advance_random(random, job.free_r_start + static_cast<std::uint64_t>(first) * job.free_r_draws);
        } else {
            advance_random(random, static_cast<std::uint64_t>(first) * job.replicate_draws);
        }
        const long stopped = job.free_r_phase ? run_free_r_block(job, first, count, random, fitter, samples)
                                              : run_block(job, first, count, random, fitter, samples);

        const std::lock_guard<std::mutex> lock(schedule.progress);
        schedule.done[static_cast<std::size_t>(block)] = true;
        schedule.fits_stopped_by_limit += stopped;
        const int previous_prefix = schedule.done_prefix;
        while (schedule.done_prefix < job.blocks && schedule.done[static_cast<std::size_t>(schedule.done_prefix)])
            ++schedule.done_prefix;
        if (schedule.done_prefix != previous_prefix && progress)
            progress(std::min(job.replicates, schedule.done_prefix * job.block_size));
    }
}

// Runs the job's blocks on the plan's threads.
long run_phase(const Job& job, const SamplingPlan& plan, ReferenceSamples& samples, const ReplicateProgress& progress) {
    Schedule schedule;
    schedule.done.assign(static_cast<std::size_t>(job.blocks), false);
    const int threads = std::min(threads_asked_for(plan), std::max(1, job.blocks));
    {
        std::vector<std::jthread> helpers;
        for (int w = 1; w < threads; ++w) {
            try {
                helpers.emplace_back([&] { work(job, schedule, samples, progress); });
            } catch (const std::system_error&) {
                break;  // fewer threads than asked for: the others share the work
            }
        }
        work(job, schedule, samples, progress);
    }  // the helpers join here
    return schedule.fits_stopped_by_limit;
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

int threads_asked_for(const SamplingPlan& plan) {
    return plan.threads > 0 ? plan.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::uint64_t draws_per_replicate(const DataSet& data) { return 2 * draws_per_simulation(data); }

ReplicateSummary build_reference_samples(const LikelihoodModel& model, const SamplingPlan& plan,
                                         RandomSource& random, ReferenceSamples& samples,
                                         const ReplicateProgress& progress) {
    const DataSet& data = model.data();
    const int block_size = std::max(1, plan.block_size);
    const int replicates = std::max(0, plan.replicates);
    Job job{model,
            simulation_rows(data, data.r0, 0.0f),
            simulation_rows(data, data.r0, data.t0),
            random,
            draws_per_replicate(data),
            replicates,
            block_size,
            (replicates + block_size - 1) / block_size};
    samples.inputted_r_samples.assign(static_cast<std::size_t>(replicates), 0.0);
    samples.inputted_t_samples.assign(static_cast<std::size_t>(replicates), 0.0);
    samples.zero_t_samples.assign(static_cast<std::size_t>(replicates), 0.0);
    samples.joint_statistic_samples.assign(static_cast<std::size_t>(replicates), 0.0);

    if (progress) progress(0);
    ReplicateSummary summary{2L * replicates, run_phase(job, plan, samples, progress)};
    job.free_r_start = static_cast<std::uint64_t>(replicates) * job.replicate_draws;

    samples.free_r_zero_t_samples.clear();
    if (plan.free_r_test) {
        job.free_r_phase = true;
        job.free_r_null = simulation_rows(data, free_r_at_zero(data), 0.0f);
        job.free_r_draws = draws_per_simulation(data);
        samples.free_r_zero_t_samples.assign(static_cast<std::size_t>(replicates), 0.0);
        summary.fits += replicates;
        summary.fits_stopped_by_limit += run_phase(job, plan, samples, nullptr);
        summary.free_r_draws = static_cast<std::uint64_t>(replicates) * job.free_r_draws;
        heap_sort(static_cast<std::uint32_t>(replicates), samples.free_r_zero_t_samples.data());
    }

    random = job.start;
    advance_random(random, job.free_r_start + summary.free_r_draws);

    heap_sort(static_cast<std::uint32_t>(replicates), samples.inputted_r_samples.data());
    heap_sort(static_cast<std::uint32_t>(replicates), samples.inputted_t_samples.data());
    heap_sort(static_cast<std::uint32_t>(replicates), samples.zero_t_samples.data());
    heap_sort(static_cast<std::uint32_t>(replicates), samples.joint_statistic_samples.data());
    return summary;
}

}  // namespace raffle
