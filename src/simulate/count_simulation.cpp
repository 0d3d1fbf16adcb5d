#include "simulate/count_simulation.h"

#include <cmath>

#include "simulate/count_simulation_kernel.h"

#if defined(RAFFLE_HAVE_AVX2_KERNEL) && !defined(RAFFLE_SCALAR_KERNEL_ONLY) && defined(__x86_64__) && \
    (defined(__GNUC__) || defined(__clang__))
#define RAFFLE_SIMULATION_VECTOR_KERNELS 1
#else
#define RAFFLE_SIMULATION_VECTOR_KERNELS 0
#endif

namespace raffle {

namespace {

// One draw at a time.
struct ScalarLanes {
    using U = std::uint32_t;
    static constexpr int WIDTH = 1;
    static std::uint32_t states_after(std::uint32_t state) { return state * RANDOM_MULTIPLIER + RANDOM_INCREMENT; }
    static std::uint32_t advance(std::uint32_t state, int steps) {
        const auto k = static_cast<std::size_t>(steps);
        return state * simulation_kernel::JUMPS.multiplier[k] + simulation_kernel::JUMPS.increment[k];
    }
    static std::int32_t count_below(std::uint32_t state, std::int32_t threshold, int) {
        return static_cast<std::int32_t>((state >> 16) & 0x7fffu) < threshold ? 1 : 0;
    }
};

CountSimulation chosen_simulation() {
    static const CountSimulation chosen = [] {
        CountSimulationKernel kernels[4];
        const int count = available_count_simulations(kernels, 4);
        return kernels[count - 1].simulate;  // the widest
    }();
    return chosen;
}

}  // namespace

double success_probability(double x, double y, double r, double t) {
    const double x_power = std::pow(x, t);
    return x_power / (x_power + r * std::pow(y, t));
}

SimulationRows simulation_rows(const DataSet& data, float r, float t) {
    SimulationRows rows;
    rows.totals.reserve(data.rows.size());
    rows.thresholds.reserve(data.rows.size());
    for (const DataRow& row : data.rows) {
        const double p = success_probability(row.x, row.y, r, t);
        // The successful draws form a prefix 0 .. low - 1: find its end.
        int low = 0;
        int high = RANDOM_DRAW_MAX + 1;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (trial_succeeds(middle, p))
                low = middle + 1;
            else
                high = middle;
        }
        rows.totals.push_back(row.n);
        rows.thresholds.push_back(low);
    }
    return rows;
}

std::uint64_t simulate_counts_scalar(const std::int32_t* totals, const std::int32_t* thresholds,
                                     std::size_t rows, std::uint32_t state, std::int32_t* counts) {
    return simulation_kernel::simulate<ScalarLanes>(totals, thresholds, rows, state, counts);
}

int available_count_simulations(CountSimulationKernel* kernels, int capacity) {
    int count = 0;
    if (count < capacity) kernels[count++] = {"scalar", &simulate_counts_scalar};
#if RAFFLE_SIMULATION_VECTOR_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") != 0 && count < capacity) kernels[count++] = {"avx2", &simulate_counts_avx2};
    if (__builtin_cpu_supports("avx512f") != 0 && count < capacity)
        kernels[count++] = {"avx512", &simulate_counts_avx512};
#endif
    return count;
}

void simulate_counts(const SimulationRows& rows, RandomSource& random, std::span<std::int32_t> counts) {
    const std::uint64_t taken =
        chosen_simulation()(rows.totals.data(), rows.thresholds.data(), rows.totals.size(), random.state, counts.data());
    advance_random(random, taken);
}

std::uint64_t draws_per_simulation(const DataSet& data) {
    std::uint64_t draws = 0;
    for (const DataRow& row : data.rows)
        if (row.n > 0) draws += static_cast<std::uint64_t>(row.n);
    return draws;
}

}  // namespace raffle
