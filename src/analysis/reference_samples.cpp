#include "analysis/reference_samples.h"

#include <cstdio>

#include "analysis/heap_sort.h"
#include "estimate/fit.h"
#include "simulate/count_simulation.h"

namespace raffle {

void build_reference_samples(const RaffleData& data, const CountArray& n, CountArray& simulated,
                             RandomSource& random, ReferenceSamples& samples, Console& console) {
    SuccessThresholds zero_null;
    SuccessThresholds inputted_null;
    compute_success_thresholds(data.r0, 0.0f, data, zero_null);
    compute_success_thresholds(data.r0, data.t0, data, inputted_null);

    for (int m = 0; m < REPLICATES; ++m) {
        const auto entry = static_cast<std::size_t>(m);
        if (m % PROGRESS_STEP == 0) {
            char countdown[16];
            std::snprintf(countdown, sizeof countdown, "%4d", 100 - m / PROGRESS_STEP);
            console.write(countdown);
        }
        simulate_counts_with_thresholds(zero_null, n, simulated, data, random);
        samples.zero_t_samples[entry] = fit_parameters(n, simulated, data).t;

        simulate_counts_with_thresholds(inputted_null, n, simulated, data, random);
        const Estimates inputted = fit_parameters(n, simulated, data);
        samples.inputted_r_samples[entry] = inputted.r;
        samples.inputted_t_samples[entry] = inputted.t;
    }

    heap_sort(REPLICATES, samples.inputted_r_samples.data());
    heap_sort(REPLICATES, samples.inputted_t_samples.data());
    heap_sort(REPLICATES, samples.zero_t_samples.data());
}

}  // namespace raffle
