// The search's step alone (estimate/search_lanes_kernel.h), the fixed cost of
// every evaluation whatever the rows: each lane of a kernel runs a search on
// a smooth bowl whose minimum differs from lane to lane, every call of
// take_answers takes one answer in each lane, and a lane whose search ends
// starts again at once, as a run's lanes take the next count set; also two
// such groups taking turns, as a run's two groups do. The bowl's
// values are formed outside the timed calls, a few operations a lane, so the
// figure is the step's: nanoseconds and core cycles per call and per lane.
// Each lane's answer is written by a scalar store and the step reads the
// lanes' answers as one vector, where a run's come from one vector store:
// this benchmark showed no gain from ending searches only in the calls where
// a lane ends, which whole runs did show (doc/kernel_cycles.md), so a change
// to the step is judged by whole runs too.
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

// One group of lanes, or two taking turns as a run's two groups do, each
// call's answers independent of the other group's.
void search_steps(benchmark::State& state, const char* name, int groups) {
    const LaneKernels* kernel = testing::lane_kernels_named(name);
    if (kernel == nullptr) {
        state.SkipWithError("this kernel is not available here");
        return;
    }
    const int width = kernel->width;
    const unsigned all = width == 32 ? ~0u : (1u << width) - 1u;
    struct Group {
        SearchLanes lanes = {};
        std::array<double, MAX_SEARCH_LANES> r_minimum{}, t_minimum{}, answers{};
    };
    std::array<Group, 2> group_of{};
    long starts = 0;
    const auto start = [&](Group& group, int lane) {
        const auto j = static_cast<std::size_t>(lane);
        group.r_minimum[j] = 1.0 + 0.37 * static_cast<double>(starts % 11);
        group.t_minimum[j] = 0.5 + 0.21 * static_cast<double>(starts % 7);
        ++starts;
        start_search_lane(group.lanes, lane, -50.0);
    };
    for (int g = 0; g < groups; ++g)
        for (int lane = 0; lane < width; ++lane) start(group_of[static_cast<std::size_t>(g)], lane);
    long calls = 0;
    for (auto _ : state) {
        for (int g = 0; g < groups; ++g) {
            Group& group = group_of[static_cast<std::size_t>(g)];
            for (int lane = 0; lane < width; ++lane) {
                const auto j = static_cast<std::size_t>(lane);
                group.answers[j] =
                    bowl(group.lanes.question_r[j], group.lanes.question_t[j], group.r_minimum[j], group.t_minimum[j]);
            }
        }
        for (int g = 0; g < groups; ++g) {
            Group& group = group_of[static_cast<std::size_t>(g)];
            unsigned finished = kernel->take_answers(group.lanes, group.answers.data(), all);
            for (int lane = 0; finished != 0; ++lane, finished >>= 1)
                if ((finished & 1u) != 0) start(group, lane);
            ++calls;
        }
    }
    benchmark::DoNotOptimize(group_of);
    const double hz = core_clock_hz();
    state.counters["per_lane"] = benchmark::Counter(static_cast<double>(calls) * width,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cycles_per_call"] =
        benchmark::Counter(static_cast<double>(calls) / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["evaluations_per_search"] =
        static_cast<double>(calls) * width / static_cast<double>(starts > 0 ? starts : 1);
}

void search_step(benchmark::State& state, const char* name) { search_steps(state, name, 1); }
void search_step_two_groups(benchmark::State& state, const char* name) { search_steps(state, name, 2); }

BENCHMARK_CAPTURE(search_step, scalar, "scalar");
BENCHMARK_CAPTURE(search_step, avx2, "avx2");
BENCHMARK_CAPTURE(search_step, avx512, "avx512");
BENCHMARK_CAPTURE(search_step_two_groups, scalar, "scalar");
BENCHMARK_CAPTURE(search_step_two_groups, avx2, "avx2");
BENCHMARK_CAPTURE(search_step_two_groups, avx512, "avx512");

}  // namespace
}  // namespace raffle::bench
