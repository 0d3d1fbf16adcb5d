// One fit as the replicate loop makes it, on 5, 30, 400 and 1000 rows: fixed
// rows and totals, first counts drawn alternately under (1, 0) and (1, 1).
// The run's time is about 200000 times this, so the counters show how much of
// a fit is the number of objective evaluations (start vertices included):
// "evals" is the mean over the timed fits, "evals_median" and "evals_max" are
// over the whole pool of count sets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "bench_data.h"
#include "estimate/fit.h"

namespace raffle::bench {
namespace {

constexpr int POOL_SIZE = 4096;

struct FitPool {
    DataSet data;
    std::unique_ptr<LikelihoodModel> model;
    std::vector<Counts> counts;  // POOL_SIZE simulated first-count sets
    double median_evaluations = 0.0;
    double max_evaluations = 0.0;
};

const FitPool& fit_pool(int rows) {
    static std::map<int, FitPool> pools;
    auto [it, inserted] = pools.try_emplace(rows);
    FitPool& pool = it->second;
    if (!inserted) return pool;
    pool.data = make_bench_data(rows);
    pool.model = std::make_unique<LikelihoodModel>(pool.data);
    RandomSource random;
    seed_random(random, 2024);
    const SimulationRows zero_null = simulation_rows(pool.data, 1.0f, 0.0f);
    const SimulationRows fair = simulation_rows(pool.data, 1.0f, 1.0f);
    pool.counts.assign(POOL_SIZE, Counts(pool.data.rows.size()));
    for (std::size_t i = 0; i < pool.counts.size(); ++i)
        simulate_counts(i % 2 == 0 ? zero_null : fair, random, pool.counts[i]);
    Fitter fitter(*pool.model);
    std::vector<long> evaluations;
    for (const Counts& counts : pool.counts) evaluations.push_back(fitter.fit(counts).evaluations + SIMPLEX_VERTICES);
    std::sort(evaluations.begin(), evaluations.end());
    const std::size_t half = evaluations.size() / 2;
    pool.median_evaluations = static_cast<double>(evaluations[half - 1] + evaluations[half]) / 2.0;
    pool.max_evaluations = static_cast<double>(evaluations.back());
    return pool;
}

void BM_Fit(benchmark::State& state) {
    const FitPool& pool = fit_pool(static_cast<int>(state.range(0)));
    Fitter fitter(*pool.model);
    std::size_t entry = 0;
    long evaluations = 0;
    for (auto _ : state) {
        const Estimates estimates = fitter.fit(pool.counts[entry]);
        benchmark::DoNotOptimize(estimates);
        evaluations += estimates.evaluations + SIMPLEX_VERTICES;
        entry = (entry + 1) % pool.counts.size();
    }
    state.counters["evals"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
    state.counters["evals_median"] = pool.median_evaluations;
    state.counters["evals_max"] = pool.max_evaluations;
}
BENCHMARK(BM_Fit)->Arg(5)->Arg(30)->Arg(400)->Arg(1000);

}  // namespace
}  // namespace raffle::bench
