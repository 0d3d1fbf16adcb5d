// The AVX2 lane type of the count simulation: eight consecutive generator
// states in the 32-bit lanes of one register, so a row's trials are counted
// eight at a time (simulate/count_simulation_kernel.h). This file alone is
// compiled with -mavx2; everything in it but its kernel has internal
// linkage.
#include <immintrin.h>

#include "simulate/count_simulation_kernel.h"

namespace raffle {

namespace {

#define RAFFLE_LANE [[gnu::always_inline]] inline

struct Avx2Lanes {
    using U = __m256i;
    static constexpr int WIDTH = 8;

    RAFFLE_LANE static __m256i states_after(std::uint32_t state) {
        alignas(32) std::uint32_t states[8];
        for (int k = 0; k < 8; ++k) {
            state = state * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
            states[k] = state;
        }
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(states));
    }
    RAFFLE_LANE static __m256i advance(__m256i states, int steps) {
        const auto k = static_cast<std::size_t>(steps);
        const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(simulation_kernel::JUMPS.multiplier[k]));
        const __m256i increment = _mm256_set1_epi32(static_cast<int>(simulation_kernel::JUMPS.increment[k]));
        return _mm256_add_epi32(_mm256_mullo_epi32(states, multiplier), increment);
    }
    RAFFLE_LANE static std::int32_t count_below(__m256i states, std::int32_t threshold, int lanes) {
        const __m256i draws = _mm256_and_si256(_mm256_srli_epi32(states, 16), _mm256_set1_epi32(0x7fff));
        const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(threshold), draws);
        const auto bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(below)));
        return __builtin_popcount(bits & ((1u << lanes) - 1u));
    }
};

}  // namespace

CountSimulationKernel avx2_count_simulation() { return simulation_kernel::make_count_simulation<Avx2Lanes>("avx2"); }

}  // namespace raffle
