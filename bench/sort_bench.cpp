// Sorting 100000 pseudo-random doubles, the size of one reference sample, by
// heapsort and by the run's sort_sample (a radix sort where the order of equal
// values cannot show): the run sorts four of them (five with the free-r test)
// after the replicate loop, on the replicate phase's threads at once. Also of 10^7, the sample of
// a run large enough to share among many processes, where rank 0 sorts alone
// (bench/mpi_scaling.sh).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "replicate/heap_sort.h"
#include "replicate/sample_sort.h"

namespace raffle::bench {
namespace {

template <void (*Sort)(std::uint32_t, double*)>
void BM_Sort(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> value(0.0, 10.0);
    std::vector<double> unsorted(size);
    for (double& v : unsorted) v = value(engine);
    std::vector<double> values(size);
    for (auto _ : state) {
        state.PauseTiming();
        values = unsorted;
        state.ResumeTiming();
        Sort(size, values.data());
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_Sort<heap_sort>)->Name("BM_HeapSort")->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort<sort_sample>)->Name("BM_SortSample")->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raffle::bench
