// The AVX-512 lane type of the count simulation: sixteen consecutive
// generator states in the 32-bit lanes of one register, so a row's trials are
// counted sixteen at a time (simulate/count_simulation_kernel.h). This file
// alone is compiled with -mavx512f; everything in it but its kernel has
// internal linkage.
#include <immintrin.h>

#include "simulate/count_simulation_kernel.h"

namespace raffle {

namespace {

#define RAFFLE_LANE [[gnu::always_inline]] inline

struct Avx512Lanes {
    using U = __m512i;
    static constexpr int WIDTH = 16;

    RAFFLE_LANE static __m512i states_after(std::uint32_t state) {
        alignas(64) std::uint32_t states[16];
        for (int k = 0; k < 16; ++k) {
            state = state * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
            states[k] = state;
        }
        return _mm512_load_si512(states);
    }
    RAFFLE_LANE static __m512i advance(__m512i states, int steps) {
        const auto k = static_cast<std::size_t>(steps);
        const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(simulation_kernel::JUMPS.multiplier[k]));
        const __m512i increment = _mm512_set1_epi32(static_cast<int>(simulation_kernel::JUMPS.increment[k]));
        return _mm512_add_epi32(_mm512_mullo_epi32(states, multiplier), increment);
    }
    RAFFLE_LANE static std::int32_t count_below(__m512i states, std::int32_t threshold, int lanes) {
        const __m512i draws = _mm512_and_si512(_mm512_srli_epi32(states, 16), _mm512_set1_epi32(0x7fff));
        const __mmask16 below = _mm512_cmplt_epi32_mask(draws, _mm512_set1_epi32(threshold));
        return __builtin_popcount(static_cast<unsigned>(below) & ((1u << lanes) - 1u));
    }
};

}  // namespace

CountSimulationKernel avx512_count_simulation() {
    return simulation_kernel::make_count_simulation<Avx512Lanes>("avx512");
}

}  // namespace raffle
