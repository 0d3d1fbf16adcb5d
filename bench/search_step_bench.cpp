// The search's step alone (estimate/search_lanes_kernel.h), the fixed cost of
// every evaluation whatever the rows: each lane of a kernel runs a search on
// a smooth bowl whose minimum differs from lane to lane, every call of
// take_answers takes one answer in each lane, and a lane whose search ends
// starts again at once, as a run's lanes take the next count set. The bowl's
// values are formed outside the timed calls, a few operations a lane, so the
// figure is the step's: nanoseconds and core cycles per call and per lane.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "core_clock.h"
#include "estimate/search_lanes.h"
#include "estimate/simplex_search.h"
#include "support/kernels_under_test.h"

namespace raffle::bench {
namespace {

double bowl(double r, double t, double r_minimum, double t_minimum) {
    const double dr = r - r_minimum;
    const double dt = t - t_minimum;
    return 40.0 * (dr * dr + 2.0 * dt * dt + 0.5 * dr * dt);
}

void search_step(benchmark::State& state, const char* name) {
    const LaneKernels* kernel = testing::lane_kernels_named(name);
    if (kernel == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int width = kernel->width;
    const unsigned all = width == 32 ? ~0u : (1u << width) - 1u;
    SearchLanes lanes = {};
    std::array<double, MAX_SEARCH_LANES> r_minimum{}, t_minimum{}, answers{};
    long starts = 0;
    const auto start = [&](int lane) {
        const auto j = static_cast<std::size_t>(lane);
        r_minimum[j] = 1.0 + 0.37 * static_cast<double>(starts % 11);
        t_minimum[j] = 0.5 + 0.21 * static_cast<double>(starts % 7);
        ++starts;
        start_search_lane(lanes, lane, -50.0);
    };
    for (int lane = 0; lane < width; ++lane) start(lane);
    long calls = 0;
    for (auto _ : state) {
        for (int lane = 0; lane < width; ++lane) {
            const auto j = static_cast<std::size_t>(lane);
            answers[j] = bowl(lanes.question_r[j], lanes.question_t[j], r_minimum[j], t_minimum[j]);
        }
        unsigned finished = kernel->take_answers(lanes, answers.data(), all);
        for (int lane = 0; finished != 0; ++lane, finished >>= 1)
            if ((finished & 1u) != 0) start(lane);
        ++calls;
    }
    benchmark::DoNotOptimize(lanes);
    const double hz = core_clock_hz();
    state.counters["per_lane"] = benchmark::Counter(static_cast<double>(calls) * width,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cycles_per_call"] = benchmark::Counter(static_cast<double>(calls) / hz,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["evaluations_per_search"] =
        static_cast<double>(calls) * width / static_cast<double>(starts > 0 ? starts : 1);
}

BENCHMARK_CAPTURE(search_step, scalar, "scalar");
BENCHMARK_CAPTURE(search_step, avx2, "avx2");
BENCHMARK_CAPTURE(search_step, avx512, "avx512");

}  // namespace
}  // namespace raffle::bench
