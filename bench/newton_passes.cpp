// The passes per Newton fit on a data set: the observed counts and
// `replicates` replicates under both nulls, drawn as the run draws them,
// fitted side by side (estimate/newton_fit.h). Prints how many fits had
// their estimates without a pass (t = 0, r or t at the edge), the mean,
// median, upper percentiles and largest passes of the others, the fits
// stopped by the limit, and the fits' time on one thread.
//
// Usage: raffle_newton_passes DIRECTORY [REPLICATES [SEED]]
// (DIRECTORY holds raffledata.txt; checkdata.txt is written there.)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "estimate/newton_fit.h"
#include "run/data_files.h"
#include "simulate/count_simulation.h"

using namespace raffle;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY [REPLICATES [SEED]]\n", argv[0]);
        return 2;
    }
    const int replicates = argc > 2 ? std::atoi(argv[2]) : 1000;
    const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1u);
    DataSet data;
    const LoadOutcome load = load_data_set(argv[1], data);
    if (!load.loaded) {
        std::fputs(load.message.c_str(), stderr);
        return 1;
    }
    const SimulationRows zero_null = simulation_rows(data, data.r0, 0.0f);
    const SimulationRows inputted_null = simulation_rows(data, data.r0, data.t0);
    RandomSource random;
    seed_random(random, seed);
    std::vector<Counts> sets{observed_counts(data)};
    for (int m = 0; m < 2 * replicates; ++m) {
        Counts counts(data.rows.size());
        simulate_counts(m % 2 == 0 ? zero_null : inputted_null, random, counts);
        sets.push_back(counts);
    }
    const LikelihoodModel model(data);
    NewtonFitter fitter(model);
    std::vector<long> passes;
    long without = 0, t_zero = 0, t_infinite = 0, stopped = 0;
    std::size_t handed_out = 0;
    const auto start = std::chrono::steady_clock::now();
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            if (handed_out == sets.size()) return -1;
            std::copy(sets[handed_out].begin(), sets[handed_out].end(), counts.begin());
            return static_cast<long>(handed_out++);
        },
        [&](long, const Estimates& fit, const LogLikelihoodTerms&) {
            if (fit.t == 0.0) ++t_zero;
            if (std::isinf(fit.t)) ++t_infinite;
            if (fit.stopped_by_limit) ++stopped;
            if (fit.evaluations == 0)
                ++without;
            else
                passes.push_back(fit.evaluations);
        });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(passes.begin(), passes.end());
    auto percentile = [&](double p) {
        return passes.empty() ? 0L
                              : passes[std::min(passes.size() - 1,
                                                static_cast<std::size_t>(p * static_cast<double>(passes.size())))];
    };
    double total = 0.0;
    for (const long count : passes) total += static_cast<double>(count);
    std::printf(
        "fits %zu  without a pass %ld (t = 0: %ld, t infinite: %ld)  iterated: mean %.2f  median %ld  p99 %ld  "
        "p99.9 %ld  max %ld  stopped by the limit (%d) %ld  %.3f s\n",
        sets.size(), without, t_zero, t_infinite, passes.empty() ? 0.0 : total / static_cast<double>(passes.size()),
        percentile(0.5), percentile(0.99), percentile(0.999), passes.empty() ? 0L : passes.back(), MAX_NEWTON_PASSES,
        stopped, seconds);
    return 0;
}
