// The plain lane type of the count simulation: one generator state, so a
// row's trials are counted one at a time (simulate/count_simulation_kernel.h).
// Built on every platform, with no instruction set beyond the baseline.
#include "simulate/count_simulation_kernel.h"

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

}  // namespace

CountSimulationKernel scalar_count_simulation() {
    return simulation_kernel::make_count_simulation<ScalarLanes>("scalar");
}

}  // namespace raffle
