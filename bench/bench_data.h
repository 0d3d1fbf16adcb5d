// Fixed data sets for the benchmarks, shaped like typical raffle data:
// quantities from 0.5 to 6, 20 to 60 trials per row, first counts drawn
// under the fair raffle (1, 1). Everything comes from the program's own random
// source with a fixed seed, so every build times the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/data_set.h"
#include "inference/tested_hypotheses.h"
#include "replicate/hypothesis.h"
#include "replicate/replicate_count.h"
#include "simulate/count_simulation.h"
#include "simulate/null_draws.h"
#include "simulate/random_source.h"

namespace raffle::bench {

inline double uniform_draw(RandomSource& random) { return static_cast<double>(random_draw(random)) / RANDOM_DRAW_MAX; }

// `rows` rows with the null (1, 1) in the header and one set of first counts.
inline DataSet make_bench_data(int rows, std::uint32_t seed = 12345) {
    RandomSource random;
    seed_random(random, seed);
    DataSet data;
    data.r0 = 1.0f;
    data.t0 = 1.0f;
    data.declared_rows = rows;
    for (int i = 0; i < rows; ++i) {
        DataRow row;
        row.x = static_cast<float>(0.5 + 5.5 * uniform_draw(random));
        row.y = static_cast<float>(0.5 + 5.5 * uniform_draw(random));
        row.n = 20 + random_draw(random) % 41;
        data.rows.push_back(row);
    }
    Counts counts(data.rows.size());
    simulate_counts(simulation_rows(data, 1.0f, 1.0f), random, counts);
    for (std::size_t i = 0; i < data.rows.size(); ++i) {
        data.rows[i].a = counts[i];
        data.rows[i].b = data.rows[i].n - counts[i];
    }
    return data;
}

// The draws of the data's inputted null (r0, t0) as a run places them
// (inference/tested_hypotheses.h), with seed 1.
inline NullDraws inputted_null_draws(const DataSet& data, GeneratorKind generator) {
    const std::vector<Hypothesis> hypotheses = tested_hypotheses(data, {});
    const std::size_t inputted = *hypothesis_index(hypotheses, INPUTTED_HYPOTHESIS);
    return NullDraws(data, data.r0, data.t0, generator, RunSeed{1},
                     hypothesis_stream(hypotheses, inputted, draws_per_simulation(data), REPLICATES));
}

}  // namespace raffle::bench
