// Heapsort of 100000 pseudo-random doubles, the size of one reference sample:
// the run sorts four of them (five with the free-r test) after the replicate
// loop, on the replicate phase's threads at once.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "replicate/heap_sort.h"

namespace raffle::bench {
namespace {

constexpr std::uint32_t SAMPLE_SIZE = 100000;

void BM_HeapSort(benchmark::State& state) {
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> value(0.0, 10.0);
    std::vector<double> unsorted(SAMPLE_SIZE);
    for (double& v : unsorted) v = value(engine);
    std::vector<double> values(SAMPLE_SIZE);
    for (auto _ : state) {
        state.PauseTiming();
        values = unsorted;
        state.ResumeTiming();
        heap_sort(SAMPLE_SIZE, values.data());
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_HeapSort)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raffle::bench
