// One fit_parameters call on 5 and 30 rows, as the replicate loop makes them:
// fixed rows and totals, first counts drawn alternately under (1, 0) and (1, 1).
// The run's time is about 200000 times this, so the counters show how much of
// a fit is the number of objective evaluations (start vertices included):
// "evals" is the mean over the timed fits, "evals_median" and "evals_max" are
// over the whole pool of count sets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include "bench_data.h"
#include "estimate/fit.h"

namespace raffle::bench {
namespace {

constexpr int POOL_SIZE = 4096;

struct FitPool {
    BenchData rows;
    std::vector<CountArray> counts;  // POOL_SIZE simulated first-count sets
    double median_evaluations = 0.0;
    double max_evaluations = 0.0;
};

long fit_evaluations(const FitPool& pool, std::size_t entry) {
    Simplex search;
    fit_parameters(pool.rows.n, pool.counts[entry], pool.rows.data, &search);
    return search.evaluations + SIMPLEX_VERTICES;
}

const FitPool& fit_pool(int rows) {
    static std::map<int, FitPool> pools;
    auto [it, inserted] = pools.try_emplace(rows);
    FitPool& pool = it->second;
    if (!inserted) return pool;
    pool.rows = make_bench_data(rows);
    RandomSource random;
    seed_random(random, 2024);
    pool.counts.resize(POOL_SIZE);
    for (std::size_t i = 0; i < pool.counts.size(); ++i) {
        const float t = i % 2 == 0 ? 0.0f : 1.0f;
        simulate_counts(1.0f, t, pool.rows.n, pool.counts[i], pool.rows.data, random);
    }
    std::vector<long> evaluations;
    for (std::size_t i = 0; i < pool.counts.size(); ++i) evaluations.push_back(fit_evaluations(pool, i));
    std::sort(evaluations.begin(), evaluations.end());
    const std::size_t half = evaluations.size() / 2;
    pool.median_evaluations = static_cast<double>(evaluations[half - 1] + evaluations[half]) / 2.0;
    pool.max_evaluations = static_cast<double>(evaluations.back());
    return pool;
}

void BM_FitParameters(benchmark::State& state) {
    const FitPool& pool = fit_pool(static_cast<int>(state.range(0)));
    std::size_t entry = 0;
    long evaluations = 0;
    for (auto _ : state) {
        Simplex search;
        const Estimates estimates =
            fit_parameters(pool.rows.n, pool.counts[entry], pool.rows.data, &search);
        benchmark::DoNotOptimize(estimates);
        evaluations += search.evaluations + SIMPLEX_VERTICES;
        entry = (entry + 1) % pool.counts.size();
    }
    state.counters["evals"] = benchmark::Counter(static_cast<double>(evaluations),
                                                 benchmark::Counter::kAvgIterations);
    state.counters["evals_median"] = pool.median_evaluations;
    state.counters["evals_max"] = pool.max_evaluations;
}
BENCHMARK(BM_FitParameters)->Arg(5)->Arg(30);

}  // namespace
}  // namespace raffle::bench
