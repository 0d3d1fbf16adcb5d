// The binomial deviance sum of the likelihood, per path: the plain scalar
// path, the AVX2 kernel, and, for comparison, the same loop written with the
// C library's exp and log1p. Rows of the likelihood's usual shape; 5, 12 (the
// example data set), 30 and 400 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "estimate/deterministic_math.h"
#include "estimate/deterministic_math_constants.h"

namespace {

struct Rows {
    std::vector<double> log_ratio, trials, successes, failures, saturated;
    raffle::DevianceRows view() const {
        return {log_ratio.data(), trials.data(), successes.data(), failures.data(), saturated.data(),
                static_cast<int>(log_ratio.size())};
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
        sum += rows.successes[i] * (std::fmax(-z, 0.0) + log_part) +
               rows.failures[i] * (std::fmax(z, 0.0) + log_part) - rows.saturated[i];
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
void BM_DevianceSumPlain(benchmark::State& state) { run(state, &raffle::binomial_deviance_sum_scalar); }
void BM_DevianceSumAvx2(benchmark::State& state) { run(state, raffle::binomial_deviance_sum_avx2_kernel()); }
void BM_DevianceSumAvx512(benchmark::State& state) { run(state, raffle::binomial_deviance_sum_avx512_kernel()); }
void BM_DevianceSumDispatched(benchmark::State& state) { run(state, &raffle::binomial_deviance_sum); }

}  // namespace

BENCHMARK(BM_DevianceSumCLibrary)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumPlain)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumAvx2)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumAvx512)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
BENCHMARK(BM_DevianceSumDispatched)->Arg(5)->Arg(12)->Arg(30)->Arg(400)->Arg(1000);
