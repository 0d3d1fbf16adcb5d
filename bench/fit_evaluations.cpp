// The distribution of objective evaluations per fit on a data set: the
// observed counts and `replicates` replicates under both nulls, drawn as the
// run draws them, fitted one after another. Prints the median, upper
// percentiles, the largest count and the number of fits stopped by the limit.
//
// Usage: raffle_fit_evaluations DIRECTORY [REPLICATES [SEED]]
// (DIRECTORY holds raffledata.txt; checkdata.txt is written there.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"
#include "estimate/fit.h"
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
    const LikelihoodModel model(data);
    Fitter fitter(model);
    Counts simulated(data.rows.size());

    const auto start = std::chrono::steady_clock::now();
    const Estimates observed = fitter.fit(observed_counts(data));
    std::vector<long> evaluations{observed.evaluations};
    long stopped = observed.stopped_by_limit ? 1 : 0;
    for (int m = 0; m < 2 * replicates; ++m) {
        simulate_counts(m % 2 == 0 ? zero_null : inputted_null, random, simulated);
        const Estimates fit = fitter.fit(simulated);
        evaluations.push_back(fit.evaluations);
        if (fit.stopped_by_limit) ++stopped;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::sort(evaluations.begin(), evaluations.end());
    auto percentile = [&](double p) {
        return evaluations[std::min(evaluations.size() - 1,
                                    static_cast<std::size_t>(p * static_cast<double>(evaluations.size())))];
    };
    double total = 0.0;
    for (const long count : evaluations) total += static_cast<double>(count);
    std::printf(
        "fits %zu  mean %.1f  median %ld  p99 %ld  p99.9 %ld  max %ld  stopped by the limit (%ld) %ld  %.2f s\n",
        evaluations.size(), total / static_cast<double>(evaluations.size()), percentile(0.5), percentile(0.99),
        percentile(0.999), evaluations.back(), MAX_SEARCH_EVALUATIONS, stopped, seconds);
    return 0;
}
