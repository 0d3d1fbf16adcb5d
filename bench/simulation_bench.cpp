// Drawing one set of first counts for 30 rows of 20-60 trials, in the
// per-trial division form (two powers per row, one division per trial) and in
// the threshold form the replicate loop uses (an integer compare per trial):
// the simulation's share of a replicate, next to its two fits.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "simulate/count_simulation.h"
#include "support/literal_simulation.h"

namespace raffle::bench {
namespace {

constexpr int SIMULATION_ROWS = 30;

void BM_LiteralSimulation(benchmark::State& state) {
    const DataSet data = make_bench_data(SIMULATION_ROWS);
    Counts counts(data.rows.size());
    RandomSource random;
    seed_random(random, 1);
    for (auto _ : state) {
        testing::literal_simulate_counts(data, data.r0, data.t0, random, counts);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(draws_per_simulation(data)));
}
BENCHMARK(BM_LiteralSimulation);

void BM_SimulateCounts(benchmark::State& state) {
    const DataSet data = make_bench_data(SIMULATION_ROWS);
    const SimulationRows thresholds = simulation_rows(data, data.r0, data.t0);
    Counts counts(data.rows.size());
    RandomSource random;
    seed_random(random, 1);
    for (auto _ : state) {
        simulate_counts(thresholds, random, counts);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(draws_per_simulation(data)));  // trials per second
}
BENCHMARK(BM_SimulateCounts);

}  // namespace
}  // namespace raffle::bench
