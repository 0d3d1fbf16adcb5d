// One objective evaluation, in the logarithmic form the fits use and in the
// direct product form kept as a reference, for 5, 30, 400 and 1000 rows: the
// innermost operation of the run, so its cost per row sets the run time.
// (At 400 rows the direct product underflows to zero; it is timed anyway,
// since the powers cost the same.)
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "estimate/log_likelihood.h"
#include "support/direct_likelihood.h"

namespace raffle::bench {
namespace {

// A point near the fair raffle, where the searches spend most evaluations.
constexpr double EVAL_R = 1.07;
constexpr double EVAL_T = 0.93;

void BM_LogLikelihoodRatio(benchmark::State& state) {
    const DataSet data = make_bench_data(static_cast<int>(state.range(0)));
    const LikelihoodModel model(data);
    LogLikelihoodTerms terms;
    prepare_log_likelihood(model, observed_counts(data), terms);
    double r = EVAL_R;
    double t = EVAL_T;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(log_likelihood_ratio(terms, r, t));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));  // rows per second
}
BENCHMARK(BM_LogLikelihoodRatio)->Arg(5)->Arg(30)->Arg(400)->Arg(1000);

void BM_NegLikelihood(benchmark::State& state) {
    const DataSet data = make_bench_data(static_cast<int>(state.range(0)));
    const Counts k = observed_counts(data);
    double r = EVAL_R;
    double t = EVAL_T;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(neg_likelihood(r, t, data, k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NegLikelihood)->Arg(5)->Arg(30)->Arg(400);

}  // namespace
}  // namespace raffle::bench
