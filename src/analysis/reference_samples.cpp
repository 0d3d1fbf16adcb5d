#include "analysis/reference_samples.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/heap_sort.h"
#include "estimate/fit.h"
#include "simulate/count_simulation.h"

namespace raffle {

namespace {

constexpr int BLOCKS = REPLICATES / PROGRESS_STEP;

// Shared by the workers of one build: the next block to take, which blocks
// are done, and the countdown printed so far.
struct BlockSchedule {
    std::atomic<int> next_block{0};
    std::mutex progress;  // guards done, reported and the console
    bool done[BLOCKS] = {};
    int reported = 0;  // blocks whose completion the countdown has shown
    long fits_stopped_by_limit = 0;
};

void print_countdown_value(Console& console, int value) {
    char countdown[16];
    std::snprintf(countdown, sizeof countdown, "%4d", value);
    console.write(countdown);
}

// Replicates first .. first + PROGRESS_STEP - 1, drawing from `random`, which
// stands at the first draw of replicate `first`. Returns the number of fits
// that the evaluation limit stopped.
long run_block(int first, const RaffleData& data, const CountArray& n,
               const SuccessThresholds& zero_null, const SuccessThresholds& inputted_null,
               RandomSource& random, CountArray& simulated, ReferenceSamples& samples) {
    long stopped_by_limit = 0;
    for (int m = first; m < first + PROGRESS_STEP; ++m) {
        const auto entry = static_cast<std::size_t>(m);
        simulate_counts_with_thresholds(zero_null, n, simulated, data, random);
        const Estimates zero = fit_parameters(n, simulated, data);
        samples.zero_t_samples[entry] = zero.t;

        simulate_counts_with_thresholds(inputted_null, n, simulated, data, random);
        const Estimates inputted = fit_parameters(n, simulated, data);
        samples.inputted_r_samples[entry] = inputted.r;
        samples.inputted_t_samples[entry] = inputted.t;
        stopped_by_limit += (zero.stopped_by_limit ? 1 : 0) + (inputted.stopped_by_limit ? 1 : 0);
    }
    return stopped_by_limit;
}

}  // namespace

std::uint64_t draws_per_replicate(const RaffleData& data, const CountArray& n) {
    std::uint64_t draws = 0;
    for (int i = 0; i < data.N; ++i) {
        const std::int32_t trials = n[static_cast<std::size_t>(i)];
        if (trials > 0) draws += static_cast<std::uint64_t>(trials);
    }
    return 2 * draws;
}

ReplicateSummary build_reference_samples(const RaffleData& data, const CountArray& n,
                                         CountArray& simulated, RandomSource& random,
                                         ReferenceSamples& samples, Console& console, int workers) {
    SuccessThresholds zero_null;
    SuccessThresholds inputted_null;
    compute_success_thresholds(data.r0, 0.0f, data, zero_null);
    compute_success_thresholds(data.r0, data.t0, data, inputted_null);

    const RandomSource start = random;
    const std::uint64_t replicate_draws = draws_per_replicate(data, n);
    BlockSchedule schedule;

    print_countdown_value(console, 100);

    // Each worker takes blocks of replicates in turn; the random source of a
    // block is the run's source moved on by the draws of all replicates
    // before it, so every replicate gets exactly the draws it would get in
    // order. The countdown shows 100 - b once blocks 0 .. b - 1 are all done.
    auto work = [&](CountArray& counts) {
        for (;;) {
            const int block = schedule.next_block.fetch_add(1);
            if (block >= BLOCKS) return;
            const int first = block * PROGRESS_STEP;
            RandomSource block_random = start;
            advance_random(block_random, static_cast<std::uint64_t>(first) * replicate_draws);
            const long stopped =
                run_block(first, data, n, zero_null, inputted_null, block_random, counts, samples);

            const std::lock_guard<std::mutex> lock(schedule.progress);
            schedule.done[block] = true;
            schedule.fits_stopped_by_limit += stopped;
            while (schedule.reported < BLOCKS - 1 && schedule.done[schedule.reported]) {
                ++schedule.reported;
                print_countdown_value(console, 100 - schedule.reported);
            }
        }
    };

    if (workers <= 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    std::vector<std::unique_ptr<CountArray>> helper_counts;
    for (int w = 1; w < workers; ++w) {
        helper_counts.push_back(std::make_unique<CountArray>());
        try {
            helpers.emplace_back(work, std::ref(*helper_counts.back()));
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the others share the work
        }
    }
    work(simulated);
    for (std::thread& helper : helpers) helper.join();

    random = start;
    advance_random(random, static_cast<std::uint64_t>(REPLICATES) * replicate_draws);

    heap_sort(REPLICATES, samples.inputted_r_samples.data());
    heap_sort(REPLICATES, samples.inputted_t_samples.data());
    heap_sort(REPLICATES, samples.zero_t_samples.data());
    return {2L * REPLICATES, schedule.fits_stopped_by_limit};
}

}  // namespace raffle
