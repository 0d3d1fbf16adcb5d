// Fixed data sets for the benchmarks, shaped like typical raffle data:
// quantities from 0.5 to 6, 20 to 60 trials per row, first counts drawn
// under the fair raffle (1, 1). Everything comes from the program's own random
// source with a fixed seed, so every build times the same numbers.
#pragma once

#include <cstdint>

#include "data/raffle_data.h"
#include "simulate/count_simulation.h"
#include "simulate/random_source.h"

namespace raffle::bench {

struct BenchData {
    RaffleData data;
    CountArray n{};
    CountArray k{};
};

inline double uniform_draw(RandomSource& random) {
    return static_cast<double>(random_draw(random)) / RANDOM_DRAW_MAX;
}

// `rows` rows with the null (1, 1) in the header and one set of first counts.
inline BenchData make_bench_data(int rows, std::uint32_t seed = 12345) {
    RandomSource random;
    seed_random(random, seed);
    BenchData out;
    out.data.r0 = 1.0f;
    out.data.t0 = 1.0f;
    out.data.N = rows;
    for (int i = 0; i < rows; ++i) {
        const auto row = static_cast<std::size_t>(i);
        out.data.rows[row].x = static_cast<float>(0.5 + 5.5 * uniform_draw(random));
        out.data.rows[row].y = static_cast<float>(0.5 + 5.5 * uniform_draw(random));
        out.n[row] = 20 + random_draw(random) % 41;
    }
    simulate_counts(1.0f, 1.0f, out.n, out.k, out.data, random);
    return out;
}

}  // namespace raffle::bench
