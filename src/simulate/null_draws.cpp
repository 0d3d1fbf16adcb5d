/*
 * The constructor prepares all that replicates share, so draw can stay const and only has to find
 * a replicate's place in the random numbers and fill in its counts.
 */
#include "simulate/null_draws.h"

#include "simulate/random_source.h"

namespace raffle {

NullStream zero_null_stream(const DataSet& data) {
    const std::uint64_t draws = draws_per_simulation(data);
    return {0, 0, 2 * draws};
}

NullStream inputted_null_stream(const DataSet& data) {
    const std::uint64_t draws = draws_per_simulation(data);
    return {1, draws, 2 * draws};
}

NullDraws::NullDraws(const DataSet& data, double r, double t, GeneratorKind generator, std::uint32_t seed,
                     NullStream stream)
    : generator_(generator), seed_(seed), stream_(stream) {
    if (generator == GeneratorKind::classic) {
        classic_rows_ = simulation_rows(data, r, t);
        seed_random(classic_first_, seed);
        // Must follow the seeding, which overwrites the state.
        advance_random(classic_first_, stream_.classic_first_draw);
        classic_stride_ = random_jump(stream_.classic_stride);
        return;
    }
    precise_rows_.reserve(data.rows.size());
    for (const DataRow& row : data.rows)
        precise_rows_.push_back(prepare_binomial_draw(row.n, success_log_odds(row.x, row.y, r, t)));
}

void NullDraws::draw(std::uint32_t replicate, std::span<std::int32_t> counts) const {
    if (generator_ == GeneratorKind::classic) {
        // The jump from the stream's first draw, replicate strides on: the
        // state the replicates before it would leave.
        RandomSource random = classic_first_;
        // Works on a copy, so the stored start never moves. If one simulation takes 10 draws, the
        // inputted null's replicate 3 starts at draw 10 + 3 * 20 = 70.
        apply_jump(random, repeated_jump(classic_stride_, replicate));
        simulate_counts(classic_rows_, random, counts);
        return;
    }
    for (std::size_t i = 0; i < precise_rows_.size(); ++i) {
        // A fresh stream for each row keeps its count independent of how many uniforms earlier
        // rows used.
        PhiloxUniforms uniforms({seed_, PRECISE_KEY_TAG}, static_cast<std::uint32_t>(i), replicate, stream_.number);
        counts[i] = binomial_draw(precise_rows_[i], uniforms);
    }
}

}  // namespace raffle
