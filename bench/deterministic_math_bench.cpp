// The binomial deviance sum of the likelihood, per kernel: of one fit (the
// scalar path, AVX2, AVX-512, and for comparison the same loop written with
// the C library's exp and log1p), and of as many fits side by side as a
// kernel has lanes, as the replicate phase forms them. Rows of the
// likelihood's usual shape; 5, 12 (the example data set), 30, 400 and 1000
// rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "estimate/deterministic_math.h"
#include "estimate/lane_kernels.h"
#include "support/kernels_under_test.h"

namespace {

struct Rows {
    std::vector<double> log_ratio, trials, successes, failures, saturated;
    raffle::DevianceRows view() const {
        return {log_ratio.data(), trials.data(),    successes.data(),
                failures.data(),  saturated.data(), static_cast<int>(log_ratio.size())};
    }
};

Rows make_rows(int count) {
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> log_ratio(-3.0, 3.0), trials(1.0, 1000.0), unit(0.0, 1.0);
    Rows rows;
    for (int i = 0; i < count; ++i) {
        const double n = std::floor(trials(engine));
        const double k = std::floor(n * unit(engine));
        rows.log_ratio.push_back(log_ratio(engine));
        rows.trials.push_back(n);
        rows.successes.push_back(k);
        rows.failures.push_back(n - k);
        rows.saturated.push_back(0.5 * n);
    }
    return rows;
}

double c_library_sum(const raffle::DevianceRows& rows, double t, double log_r) {
    double sum = 0.0;
    for (int i = 0; i < rows.count; ++i) {
        const double z = t * rows.log_ratio[i] - log_r;
        const double log_part = std::log1p(std::exp(-std::fabs(z)));
        sum += rows.successes[i] * (std::fmax(-z, 0.0) + log_part) + rows.failures[i] * (std::fmax(z, 0.0) + log_part) -
               rows.saturated[i];
    }
    return sum;
}

void run(benchmark::State& state, raffle::BinomialDevianceSum path) {
    if (path == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const Rows rows = make_rows(count);
    const raffle::DevianceRows view = rows.view();
    double t = 1.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path(view, t, 0.3));
        t += 1e-9;  // a new point each time, as in a fit
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DevianceSumCLibrary(benchmark::State& state) { run(state, &c_library_sum); }
raffle::BinomialDevianceSum sum_of(const char* name) {
    const raffle::LaneKernels* kernels = raffle::testing::lane_kernels_named(name);
    return kernels != nullptr ? kernels->deviance_sum : nullptr;
}

void BM_DevianceSumPlain(benchmark::State& state) { run(state, sum_of("scalar")); }
void BM_DevianceSumAvx2(benchmark::State& state) { run(state, sum_of("avx2")); }
void BM_DevianceSumAvx512(benchmark::State& state) { run(state, sum_of("avx512")); }
void BM_DevianceSumDispatched(benchmark::State& state) { run(state, &raffle::binomial_deviance_sum); }

}  // namespace

BENCHMARK(BM_DevianceSumCLibrary)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumPlain)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumAvx2)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumAvx512)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumDispatched)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);

namespace {

// The deviance sums of as many fits as the kernel has lanes, side by side, as
// the replicate phase forms them: items are row evaluations (rows x lanes).
void run_side_by_side(benchmark::State& state, const char* name) {
    const raffle::LaneKernels* kernel = raffle::testing::lane_kernels_named(name);
    if (kernel == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int rows_count = static_cast<int>(state.range(0));
    const auto width = static_cast<std::size_t>(kernel->width);
    const Rows rows = make_rows(rows_count);
    std::vector<double> successes, failures, saturated;
    for (int i = 0; i < rows_count; ++i) {
        for (std::size_t lane = 0; lane < width; ++lane) {
            successes.push_back(rows.successes[static_cast<std::size_t>(i)]);
            failures.push_back(rows.failures[static_cast<std::size_t>(i)]);
            saturated.push_back(rows.saturated[static_cast<std::size_t>(i)]);
        }
    }
    const raffle::SideBySideRows view{rows.log_ratio.data(), rows.trials.data(), successes.data(),
                                      failures.data(),       saturated.data(),   rows_count};
    std::vector<double> t(width, 1.25), log_r(width, 0.3), sums(width);
    for (std::size_t lane = 0; lane < width; ++lane) t[lane] += 0.01 * static_cast<double>(lane);
    for (auto _ : state) {
        kernel->deviance_sums(view, t.data(), log_r.data(), sums.data());
        benchmark::DoNotOptimize(sums.data());
        t[0] += 1e-9;
    }
    state.SetItemsProcessed(state.iterations() * rows_count * static_cast<std::int64_t>(width));
}

void BM_SideBySideScalar(benchmark::State& state) { run_side_by_side(state, "scalar"); }
void BM_SideBySideAvx2(benchmark::State& state) { run_side_by_side(state, "avx2"); }
void BM_SideBySideAvx512(benchmark::State& state) { run_side_by_side(state, "avx512"); }

}  // namespace

BENCHMARK(BM_SideBySideScalar)->Arg(5)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_SideBySideAvx2)->Arg(5)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_SideBySideAvx512)->Arg(5)->Arg(30)->Arg(400)->Arg(1000);
