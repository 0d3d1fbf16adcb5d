// The deviance kernels in core cycles per row evaluation (one row of one
// fit, which is one lane of a vector kernel for one row): of one fit, and of
// as many fits side by side as a kernel has lanes, as the replicate phase
// forms them, and of two such groups at once, as it forms them on every data
// set, also on rows that share their ratios. 30 and 1000 rows, with
// z = t ln(x/y) - ln r spread evenly over
// |z| <= 50, 100, 200, 700 and 2000: past about |z| = 87 the logarithm's
// powers of s = w / (2 + w), w = e^-|z|, come near the subnormal range, where
// a processor may take many cycles an operation, and past about 708 w itself
// is subnormal (data with quantities far apart reach it). The core clock is
// measured from dependent integer additions (core_clock.h); the figure is
// cycles_per_row_lane.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core_clock.h"
#include "estimate/deterministic_math.h"
#include "estimate/deterministic_math_constants.h"
#include "estimate/lane_kernels.h"
#include "support/kernels_under_test.h"

namespace raffle::bench {
namespace {

struct ZRows {
    std::vector<double> log_ratio, trials, successes, failures, saturated;
};

// `count` rows with ln(x/y) uniform on [-largest_z, largest_z], so that
// z = ln(x/y) at t = 1, ln r = 0, and counts of the usual shape.
ZRows make_z_rows(int count, double largest_z) {
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> log_ratio(-largest_z, largest_z), trials(1.0, 1000.0), unit(0.0, 1.0);
    ZRows rows;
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

void report_cycles(benchmark::State& state, double row_evaluations) {
    const double hz = core_clock_hz();
    if (hz <= 0.0) return;
    state.counters["cycles_per_row_lane"] =
        benchmark::Counter(row_evaluations / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: rows, largest |z|.
void one_fit(benchmark::State& state, const char* name) {
    const LaneKernels* kernels = testing::lane_kernels_named(name);
    const BinomialDevianceSum sum = kernels != nullptr ? kernels->deviance_sum : nullptr;
    if (sum == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const ZRows rows = make_z_rows(count, static_cast<double>(state.range(1)));
    const DevianceRows view{rows.log_ratio.data(), rows.trials.data(),    rows.successes.data(),
                            rows.failures.data(),  rows.saturated.data(), count};
    double t = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sum(view, t, 0.0));
        t -= 1e-12;  // a new point each time, as in a fit
    }
    report_cycles(state, static_cast<double>(state.iterations()) * count);
}

// The rows of `width` fits side by side, each fit with the same counts.
struct SideBySideZRows {
    ZRows rows;
    std::vector<double> successes, failures, saturated;
    SideBySideRows view() const {
        return {rows.log_ratio.data(), rows.trials.data(), successes.data(),
                failures.data(),       saturated.data(),   static_cast<int>(rows.log_ratio.size())};
    }
};

SideBySideZRows make_side_by_side_rows(int count, double largest_z, std::size_t width) {
    SideBySideZRows made{make_z_rows(count, largest_z), {}, {}, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        for (std::size_t lane = 0; lane < width; ++lane) {
            made.successes.push_back(made.rows.successes[i]);
            made.failures.push_back(made.rows.failures[i]);
            made.saturated.push_back(made.rows.saturated[i]);
        }
    }
    return made;
}

// One group of fits side by side (`paired` false), or two groups at once.
void side_by_side_groups(benchmark::State& state, const char* name, bool paired) {
    const LaneKernels* kernel = testing::lane_kernels_named(name);
    if (kernel == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const auto width = static_cast<std::size_t>(kernel->width);
    const SideBySideZRows rows = make_side_by_side_rows(count, static_cast<double>(state.range(1)), width);
    const SideBySideRows view = rows.view();
    // The second group's counts in memory of their own, as in a run.
    const SideBySideZRows other_rows = make_side_by_side_rows(count, static_cast<double>(state.range(1)), width);
    const SideBySideRows other_view = other_rows.view();
    std::vector<double> t(width), other_t(width), log_r(width, 0.0), sums(width), other_sums(width);
    for (std::size_t lane = 0; lane < width; ++lane) {
        t[lane] = 1.0 - 0.001 * static_cast<double>(lane);
        other_t[lane] = 0.9 - 0.001 * static_cast<double>(lane);
    }
    for (auto _ : state) {
        if (paired) {
            kernel->deviance_sums_paired(view, t.data(), log_r.data(), other_view, other_t.data(), log_r.data(),
                                         sums.data(), other_sums.data());
            benchmark::DoNotOptimize(other_sums.data());
        } else {
            kernel->deviance_sums(view, t.data(), log_r.data(), sums.data());
        }
        benchmark::DoNotOptimize(sums.data());
        t[0] -= 1e-12;
    }
    report_cycles(state,
                  static_cast<double>(state.iterations()) * count * static_cast<double>(width) * (paired ? 2 : 1));
}

// Two groups at once on rows whose ratios repeat, as the example data's
// (12 rows, 8 ratios): rows i and i + distinct share their ratio, and the
// sums form each distinct ratio's z parts once (SharedRatios).
// Arguments: rows, distinct ratios.
void shared_ratios_paired(benchmark::State& state, const char* name) {
    const LaneKernels* kernel = testing::lane_kernels_named(name);
    if (kernel == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const int distinct = static_cast<int>(state.range(1));
    const auto width = static_cast<std::size_t>(kernel->width);
    SideBySideZRows groups[2] = {make_side_by_side_rows(count, 50.0, width),
                                 make_side_by_side_rows(count, 50.0, width)};
    const ZRows ratios = make_z_rows(distinct, 50.0);
    std::vector<int> ratio_of_row;
    for (int i = 0; i < count; ++i) ratio_of_row.push_back(i % distinct);
    std::vector<double> parts[2];
    SharedRatios shared[2];
    SideBySideRows views[2];
    for (int g = 0; g < 2; ++g) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
            groups[g].rows.log_ratio[i] = ratios.log_ratio[i % static_cast<std::size_t>(distinct)];
        parts[g].assign(3 * static_cast<std::size_t>(distinct) * width, 0.0);
        shared[g] = {ratio_of_row.data(), ratios.log_ratio.data(), distinct, parts[g].data()};
        views[g] = groups[g].view();
        views[g].shared = &shared[g];
    }
    std::vector<double> t(width), other_t(width), log_r(width, 0.0), sums(width), other_sums(width);
    for (std::size_t lane = 0; lane < width; ++lane) {
        t[lane] = 1.0 - 0.001 * static_cast<double>(lane);
        other_t[lane] = 0.9 - 0.001 * static_cast<double>(lane);
    }
    for (auto _ : state) {
        kernel->deviance_sums_paired(views[0], t.data(), log_r.data(), views[1], other_t.data(), log_r.data(),
                                     sums.data(), other_sums.data());
        benchmark::DoNotOptimize(sums.data());
        benchmark::DoNotOptimize(other_sums.data());
        t[0] -= 1e-12;
    }
    report_cycles(state, static_cast<double>(state.iterations()) * count * static_cast<double>(width) * 2);
}

void side_by_side(benchmark::State& state, const char* name) { side_by_side_groups(state, name, false); }
void side_by_side_paired(benchmark::State& state, const char* name) { side_by_side_groups(state, name, true); }

void z_ranges(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"rows", "z"});
    for (const int rows : {30, 1000})
        for (const int largest_z : {50, 100, 200, 700, 2000}) benchmark->Args({rows, largest_z});
    // The short sums of small data sets.
    for (const int rows : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 20}) benchmark->Args({rows, 50});
}

}  // namespace

BENCHMARK_CAPTURE(one_fit, scalar, "scalar")->Apply(z_ranges);
BENCHMARK_CAPTURE(one_fit, avx2, "avx2")->Apply(z_ranges);
BENCHMARK_CAPTURE(one_fit, avx512, "avx512")->Apply(z_ranges);
BENCHMARK_CAPTURE(side_by_side, scalar, "scalar")->Apply(z_ranges);
BENCHMARK_CAPTURE(side_by_side, avx2, "avx2")->Apply(z_ranges);
BENCHMARK_CAPTURE(side_by_side, avx512, "avx512")->Apply(z_ranges);
BENCHMARK_CAPTURE(side_by_side_paired, scalar, "scalar")->Apply(z_ranges);
BENCHMARK_CAPTURE(side_by_side_paired, avx2, "avx2")->Apply(z_ranges);
BENCHMARK_CAPTURE(side_by_side_paired, avx512, "avx512")->Apply(z_ranges);
BENCHMARK_CAPTURE(shared_ratios_paired, scalar, "scalar")->ArgNames({"rows", "ratios"})->Args({12, 8})->Args({30, 6});
BENCHMARK_CAPTURE(shared_ratios_paired, avx2, "avx2")->ArgNames({"rows", "ratios"})->Args({12, 8})->Args({30, 6});
BENCHMARK_CAPTURE(shared_ratios_paired, avx512, "avx512")->ArgNames({"rows", "ratios"})->Args({12, 8})->Args({30, 6});

}  // namespace raffle::bench
