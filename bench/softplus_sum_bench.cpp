// The weighted softplus sum of the likelihood, per path: the plain scalar
// path, the AVX2 kernel, and, for comparison, the same loop written with the
// C library's exp and log1p (the form the likelihood had before). Rows of the
// likelihood's usual shape; 5, 12 (the example data set), 30 and 400 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "estimate/softplus_sum.h"
#include "estimate/softplus_sum_internal.h"

namespace {

struct Rows {
    std::vector<double> log_ratio;
    std::vector<double> trials;
};

Rows make_rows(int count) {
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> log_ratio(-3.0, 3.0), trials(1.0, 1000.0);
    Rows rows;
    for (int i = 0; i < count; ++i) {
        rows.log_ratio.push_back(log_ratio(engine));
        rows.trials.push_back(std::floor(trials(engine)));
    }
    return rows;
}

double c_library_sum(const double* log_ratio, const double* trials, int rows, double t, double log_r) {
    double sum = 0.0;
    for (int i = 0; i < rows; ++i) {
        const double z = t * log_ratio[i] - log_r;
        sum += trials[i] * (z > 0.0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)));
    }
    return sum;
}

void run(benchmark::State& state, raffle::WeightedSoftplusSum path) {
    if (path == nullptr) {
        state.SkipWithError("the AVX2 kernel is not available here");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const Rows rows = make_rows(count);
    double t = 1.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path(rows.log_ratio.data(), rows.trials.data(), count, t, 0.3));
        t += 1e-9;  // a new point each time, as in a fit
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SoftplusSumCLibrary(benchmark::State& state) { run(state, &c_library_sum); }
void BM_SoftplusSumPlain(benchmark::State& state) { run(state, &raffle::weighted_softplus_sum_plain); }
void BM_SoftplusSumAvx2(benchmark::State& state) { run(state, raffle::weighted_softplus_sum_avx2_kernel()); }
void BM_SoftplusSumDispatched(benchmark::State& state) { run(state, &raffle::weighted_softplus_sum); }

}  // namespace

BENCHMARK(BM_SoftplusSumCLibrary)->Arg(5)->Arg(12)->Arg(30)->Arg(400);
BENCHMARK(BM_SoftplusSumPlain)->Arg(5)->Arg(12)->Arg(30)->Arg(400);
BENCHMARK(BM_SoftplusSumAvx2)->Arg(5)->Arg(12)->Arg(30)->Arg(400);
BENCHMARK(BM_SoftplusSumDispatched)->Arg(5)->Arg(12)->Arg(30)->Arg(400);
