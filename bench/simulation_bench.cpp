// Drawing one set of first counts for 30 rows of 20-60 trials, in the
// per-trial division form (two powers per row, one division per trial) and in
// the threshold form the replicate loop uses (an integer compare per trial):
// the simulation's share of a replicate, next to its two fits.
//
// The classic and the precise source side by side, as a replicate draws
// under one null (NullDraws::draw, the jump to its place included): 30 rows
// of 20-60 trials, and 1000 rows of 10^6 trials each.
//
// The precise source's draw over the trials per row, 10 to 10^9 (30 rows,
// p near one half): its time should not grow with the trials, since each
// row's count takes a bounded number of uniforms whatever n is.
//
// The precise replicate of rows drawn by rejection, p between 0.45 and 0.55:
// 1000 rows of 1000 trials, as the fair 1000 x 1000 fixture, and 30 rows of
// 40 trials, a mean near 20, just above the inversion's range.
//
// A classic draw of many trials whole and in the pieces between which it
// looks at a stop request.
#include <benchmark/benchmark.h>

#include <stop_token>
#include <string>

#include "bench_data.h"
#include "simulate/count_simulation.h"
#include "simulate/null_draws.h"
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
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(draws_per_simulation(data)));  // trials per second
}
BENCHMARK(BM_SimulateCounts);

// 1000 rows of 10^6 trials, quantities 0.5-6 as in make_bench_data.
DataSet million_trial_rows() {
    DataSet data = make_bench_data(1000);
    for (DataRow& row : data.rows) {
        row.a = 500000;
        row.b = 500000;
        row.n = 1000000;
    }
    return data;
}

// Arguments: the data set (0: 30 rows of 20-60 trials, 1: 1000 rows of 10^6
// trials) and the source (0: classic, 1: precise).
void BM_ReplicateDraw(benchmark::State& state) {
    const DataSet data = state.range(0) == 0 ? make_bench_data(SIMULATION_ROWS) : million_trial_rows();
    const GeneratorKind generator = state.range(1) == 0 ? GeneratorKind::classic : GeneratorKind::precise;
    const NullDraws null = bench::inputted_null_draws(data, generator);
    Counts counts(data.rows.size());
    std::uint32_t replicate = 0;
    for (auto _ : state) {
        null.draw(replicate++, counts);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetLabel(std::string(generator_name(generator)) + (state.range(0) == 0 ? ", 30 rows" : ", 1000 rows of 1e6"));
}
BENCHMARK(BM_ReplicateDraw)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// Draws one replicate of the data's inputted null per iteration, with the
// precise source.
void draw_precise_replicates(benchmark::State& state, const DataSet& data) {
    const NullDraws null = bench::inputted_null_draws(data, GeneratorKind::precise);
    Counts counts(data.rows.size());
    std::uint32_t replicate = 0;
    for (auto _ : state) {
        null.draw(replicate++, counts);
        benchmark::DoNotOptimize(counts.data());
    }
}

// Argument: log10 of the trials in each of 30 rows.
void BM_PreciseDrawOverTrials(benchmark::State& state) {
    DataSet data = make_bench_data(SIMULATION_ROWS);
    std::int32_t trials = 1;
    for (std::int64_t power = 0; power < state.range(0); ++power) trials *= 10;
    for (DataRow& row : data.rows) {
        row.a = trials / 2;
        row.b = trials - trials / 2;
        row.n = trials;
    }
    draw_precise_replicates(state, data);
    state.SetItemsProcessed(state.iterations() * SIMULATION_ROWS);  // rows per second
    state.SetLabel(std::to_string(trials) + " trials a row");
}
BENCHMARK(BM_PreciseDrawOverTrials)->DenseRange(1, 9)->Unit(benchmark::kMicrosecond);

// Arguments: the rows and the trials of each.
void BM_PreciseRejectionReplicate(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    const auto trials = static_cast<std::int32_t>(state.range(1));
    DataSet data = make_bench_data(rows);
    RandomSource random;
    seed_random(random, 99);
    for (DataRow& row : data.rows) {
        row.x = static_cast<float>(1.0 + 0.2 * uniform_draw(random));
        row.y = static_cast<float>(1.0 + 0.2 * uniform_draw(random));
        row.a = trials / 2;
        row.b = trials - trials / 2;
        row.n = trials;
    }
    draw_precise_replicates(state, data);
    state.SetItemsProcessed(state.iterations() * rows);  // rows per second
    state.SetLabel(std::to_string(rows) + " rows of " + std::to_string(trials));
}
BENCHMARK(BM_PreciseRejectionReplicate)->Args({1000, 1000})->Args({30, 40})->Unit(benchmark::kMicrosecond);

// A classic draw of four rows of 2^24 trials whole (argument 0) and in pieces
// of STOP_CHECK_TRIALS with a look at a stop request before each (1): the
// cost of the looks.
void BM_ClassicDrawInPieces(benchmark::State& state) {
    DataSet data = make_bench_data(4);
    for (DataRow& row : data.rows) {
        row.a = 1 << 23;
        row.b = 1 << 23;
        row.n = 1 << 24;
    }
    const NullDraws null = bench::inputted_null_draws(data, GeneratorKind::classic);
    const std::stop_source stop;
    Counts counts(data.rows.size());
    std::uint32_t replicate = 0;
    for (auto _ : state) {
        if (state.range(0) == 0)
            null.draw(replicate++, counts);
        else
            benchmark::DoNotOptimize(null.draw(replicate++, counts, stop.get_token()));
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetLabel(state.range(0) == 0 ? "whole" : "in pieces");
}
BENCHMARK(BM_ClassicDrawInPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raffle::bench
