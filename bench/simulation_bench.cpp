// Drawing one set of first counts for 30 rows of 20-60 trials, in the
// per-trial division form (two powers per row, one division per trial) and in
// the threshold form the replicate loop uses (an integer compare per trial):
// the simulation's share of a replicate, next to its two fits.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "simulate/count_simulation.h"

namespace raffle::bench {
namespace {

constexpr int SIMULATION_ROWS = 30;

std::int64_t total_trials(const BenchData& set) {
    std::int64_t trials = 0;
    for (int i = 0; i < set.data.N; ++i) trials += set.n[static_cast<std::size_t>(i)];
    return trials;
}

void BM_SimulateCounts(benchmark::State& state) {
    const BenchData set = make_bench_data(SIMULATION_ROWS);
    CountArray simulated{};
    RandomSource random;
    seed_random(random, 1);
    for (auto _ : state) {
        simulate_counts(set.data.r0, set.data.t0, set.n, simulated, set.data, random);
        benchmark::DoNotOptimize(simulated);
    }
    state.SetItemsProcessed(state.iterations() * total_trials(set));  // trials per second
}
BENCHMARK(BM_SimulateCounts);

void BM_SimulateCountsWithThresholds(benchmark::State& state) {
    const BenchData set = make_bench_data(SIMULATION_ROWS);
    SuccessThresholds thresholds;
    compute_success_thresholds(set.data.r0, set.data.t0, set.data, thresholds);
    CountArray simulated{};
    RandomSource random;
    seed_random(random, 1);
    for (auto _ : state) {
        simulate_counts_with_thresholds(thresholds, set.n, simulated, set.data, random);
        benchmark::DoNotOptimize(simulated);
    }
    state.SetItemsProcessed(state.iterations() * total_trials(set));
}
BENCHMARK(BM_SimulateCountsWithThresholds);

}  // namespace
}  // namespace raffle::bench
