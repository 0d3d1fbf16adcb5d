// Fits side by side per fit, Newton's (estimate/newton_fit.h) against the
// simplex's (estimate/side_by_side_fitter.h), on the widest kernel this
// processor runs and one thread: on 30 rows of 20 to 60 trials
// (bench_data.h) and on 1000 rows of 1000 trials, quantities 0.5 to 60.
// Each benchmark iteration fits a batch of 64 count sets from a pool of 4096
// drawn under the data's null, either all under (1, 1) ("fair": every
// Newton fit iterates) or alternately under (1, 0) and (1, 1) as a run draws
// them ("run": about half the fits under (1, 0) have t = 0 at once). The
// counters give the time per fit and the mean passes (Newton) or objective
// evaluations (simplex) per fit. Beside them, one Newton pass alone on each
// kernel: core cycles per row and lane (a lane is a fit).
//
//   taskset -c 2 build/release/bench/raffle_bench --benchmark_filter='Fit(Newton|Simplex)|NewtonPass'
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "core_clock.h"
#include "estimate/newton_fit.h"
#include "estimate/side_by_side_fitter.h"
#include "support/kernels_under_test.h"

namespace raffle::bench {
namespace {

constexpr std::size_t POOL_SIZE = 4096;
constexpr std::size_t BATCH = 64;

// 1000 rows of 1000 trials, quantities uniform on 0.5 .. 60, first counts
// drawn under (1, 1).
DataSet thousand_by_thousand() {
    RandomSource random;
    seed_random(random, 777u);
    DataSet data;
    data.r0 = 1.0f;
    data.t0 = 1.0f;
    data.declared_rows = 1000;
    for (int i = 0; i < 1000; ++i) {
        DataRow row;
        row.x = static_cast<float>(0.5 + 59.5 * uniform_draw(random));
        row.y = static_cast<float>(0.5 + 59.5 * uniform_draw(random));
        row.n = 1000;
        data.rows.push_back(row);
    }
    Counts counts(data.rows.size());
    simulate_counts(simulation_rows(data, 1.0f, 1.0f), random, counts);
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        data.rows[i].a = counts[i];
        data.rows[i].b = data.rows[i].n - counts[i];
    }
    return data;
}

struct Pool {
    DataSet data;
    std::unique_ptr<LikelihoodModel> model;
    std::vector<Counts> counts;
};

// rows 30 or 1000; run: alternately under (1, 0) and (1, 1), else all under (1, 1).
const Pool& pool_of(int rows, bool run) {
    static std::map<std::pair<int, bool>, Pool> pools;
    auto [it, inserted] = pools.try_emplace({rows, run});
    Pool& pool = it->second;
    if (!inserted) return pool;
    pool.data = rows == 1000 ? thousand_by_thousand() : make_bench_data(rows);
    pool.model = std::make_unique<LikelihoodModel>(pool.data);
    RandomSource random;
    seed_random(random, 2024);
    const SimulationRows zero_null = simulation_rows(pool.data, 1.0f, 0.0f);
    const SimulationRows fair = simulation_rows(pool.data, 1.0f, 1.0f);
    pool.counts.assign(POOL_SIZE, Counts(pool.data.rows.size()));
    for (std::size_t i = 0; i < pool.counts.size(); ++i)
        simulate_counts(run && i % 2 == 0 ? zero_null : fair, random, pool.counts[i]);
    return pool;
}

template <class Fitter>
void fits_side_by_side(benchmark::State& state, int rows, bool run) {
    const Pool& pool = pool_of(rows, run);
    Fitter fitter(*pool.model);
    std::size_t entry = 0;
    long fits = 0;
    long evaluations = 0;
    for (auto _ : state) {
        std::size_t handed_out = 0;
        fitter.fit_all(
            [&](std::span<std::int32_t> counts) -> long {
                if (handed_out == BATCH) return -1;
                const Counts& source = pool.counts[entry];
                std::copy(source.begin(), source.end(), counts.begin());
                entry = (entry + 1) % pool.counts.size();
                return static_cast<long>(handed_out++);
            },
            [&](long, const Estimates& estimates, const LogLikelihoodTerms&) {
                benchmark::DoNotOptimize(estimates);
                evaluations += estimates.evaluations;
                ++fits;
            });
    }
    state.counters["per_fit"] =
        benchmark::Counter(static_cast<double>(fits), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(fits);
}

void BM_FitNewton(benchmark::State& state) {
    fits_side_by_side<NewtonFitter>(state, static_cast<int>(state.range(0)), state.range(1) != 0);
}
void BM_FitSimplex(benchmark::State& state) {
    fits_side_by_side<SideBySideFitter>(state, static_cast<int>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_FitNewton)->ArgNames({"rows", "run"})->Args({30, 0})->Args({30, 1})->Args({1000, 0})->Args({1000, 1});
BENCHMARK(BM_FitSimplex)->ArgNames({"rows", "run"})->Args({30, 0})->Args({30, 1})->Args({1000, 0})->Args({1000, 1});

// One pass of `width` fits over the rows of the 30-row or the 1000-row pool,
// each lane with the counts of one pool entry, at points near the maximum.
void newton_pass(benchmark::State& state, const char* name) {
    const LaneKernels* kernel = testing::lane_kernels_named(name);
    if (kernel == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const Pool& pool = pool_of(static_cast<int>(state.range(0)), false);
    const LikelihoodModel& model = *pool.model;
    const auto width = static_cast<std::size_t>(kernel->width);
    const std::size_t rows = model.summed_rows().size();
    std::vector<double> centred(rows), successes(rows * width), saturated(rows * width);
    for (std::size_t i = 0; i < rows; ++i) centred[i] = model.log_ratio()[i] - 0.1;
    for (std::size_t lane = 0; lane < width; ++lane) {
        LogLikelihoodTerms terms;
        prepare_log_likelihood(model, pool.counts[lane], terms);
        for (std::size_t i = 0; i < rows; ++i) {
            successes[i * width + lane] = terms.successes[i];
            saturated[i * width + lane] = terms.saturated[i];
        }
    }
    const NewtonRows view{model.log_ratio().data(), centred.data(),   model.trials().data(),
                          successes.data(),         saturated.data(), static_cast<int>(rows)};
    std::vector<double> t(width, 1.0), log_r(width, 0.01);
    for (std::size_t lane = 0; lane < width; ++lane) t[lane] += 0.01 * static_cast<double>(lane);
    NewtonLaneSums sums{};
    long passes = 0;
    for (auto _ : state) {
        kernel->newton_sums(view, t.data(), log_r.data(), sums);
        benchmark::DoNotOptimize(sums);
        t[0] += 1e-9;
        ++passes;
    }
    const double row_lanes = static_cast<double>(passes) * static_cast<double>(rows * width);
    state.counters["cycles_per_row_lane"] =
        benchmark::Counter(row_lanes / core_clock_hz(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(newton_pass, scalar, "scalar")->ArgName("rows")->Arg(30)->Arg(1000);
BENCHMARK_CAPTURE(newton_pass, avx2, "avx2")->ArgName("rows")->Arg(30)->Arg(1000);
BENCHMARK_CAPTURE(newton_pass, avx512, "avx512")->ArgName("rows")->Arg(30)->Arg(1000);

}  // namespace
}  // namespace raffle::bench
