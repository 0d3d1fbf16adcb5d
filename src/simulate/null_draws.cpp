/*
 * Does the work that all replicates of one null share once, in the constructor, and leaves the
 * draws only what differs between replicates. Both draw functions are const: a classic draw jumps
 * a local copy of the first state, and a precise draw builds its uniforms from the replicate and
 * row numbers. The stoppable draw hands over to the plain one unless a classic null is large
 * enough to need pieces.
 */
#include "simulate/null_draws.h"

#include <algorithm>
#include <array>

#include "simulate/random_source.h"

namespace raffle {

// An upper bound: the entries are capped at the budget, while the row and memo objects themselves
// come on top of it.
std::uint64_t precise_null_bytes(std::size_t rows) {
    const std::uint64_t entries =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(rows) * DrawMemo::MAX_BYTES, DRAW_MEMO_BUDGET);
    return entries + static_cast<std::uint64_t>(rows) * (sizeof(BinomialDraw) + sizeof(DrawMemo));
}

NullDraws::NullDraws(const DataSet& data, double r, double t, GeneratorKind generator, RunSeed seed, NullStream stream)
    : generator_(generator), seed_(seed), stream_(stream) {
    if (generator == GeneratorKind::classic) {
        classic_rows_ = simulation_rows(data, r, t);
        classic_trials_ = draws_per_simulation(data);
        seed_random(classic_first_, seed.value);
        advance_random(classic_first_, stream_.classic_first_draw);
        // One stride's map is kept, so reaching any replicate takes at most 32 squarings.
        classic_stride_ = random_jump(stream_.classic_stride);
        return;
    }
    precise_rows_.reserve(data.rows.size());
    precise_memos_.reserve(data.rows.size());
    std::size_t kept = 0;
    for (const DataRow& row : data.rows) {
        precise_rows_.push_back(prepare_binomial_draw(row.n, success_log_odds(row.x, row.y, r, t)));
        // Tested with the largest size a memo may have, before building it. Once it fails, kept
        // stays put, so every later row gets an empty memo too, which keeps both vectors on the
        // same index.
        if (kept + DrawMemo::MAX_BYTES > DRAW_MEMO_BUDGET) {
            precise_memos_.emplace_back();
            continue;
        }
        precise_memos_.emplace_back(precise_rows_.back());
        kept += precise_memos_.back().bytes();
    }
}

bool NullDraws::draw(std::uint32_t replicate, std::span<std::int32_t> counts, const std::stop_token& stop) const {
    if (generator_ != GeneratorKind::classic || classic_trials_ <= static_cast<std::uint64_t>(STOP_CHECK_TRIALS)) {
        if (stop.stop_requested()) return false;
        draw(replicate, counts);
        return true;
    }
    // The same starting state as in the plain draw.
    RandomSource random = classic_first_;
    apply_jump(random, repeated_jump(classic_stride_, replicate));
    return simulate_counts_in_pieces(classic_rows_, random, counts, stop);
}

void NullDraws::draw(std::uint32_t replicate, std::span<std::int32_t> counts) const {
    if (generator_ == GeneratorKind::classic) {
        // The jump from the stream's first draw, replicate strides on: the
        // state the replicates before it would leave.
        RandomSource random = classic_first_;
        apply_jump(random, repeated_jump(classic_stride_, replicate));
        simulate_counts(classic_rows_, random, counts);
        return;
    }
    // The rows' first blocks are made a batch at a time, side by side: the
    // draws' branches, which mispredict often, then no longer hold up the next
    // rows' generators.
    constexpr std::size_t BATCH = 8;
    std::array<PhiloxUniforms, BATCH> batch;
    for (std::size_t start = 0; start < precise_rows_.size(); start += BATCH) {
        // The last batch may be short: 10 rows make batches of 8 and 2.
        const std::size_t size = std::min(BATCH, precise_rows_.size() - start);
        for (std::size_t j = 0; j < size; ++j)
            batch[j] = PhiloxUniforms::first_block_made(
                {seed_.value, PRECISE_KEY_TAG}, static_cast<std::uint32_t>(start + j), replicate, stream_.number);
        for (std::size_t j = 0; j < size; ++j)
            counts[start + j] = binomial_draw(precise_rows_[start + j], precise_memos_[start + j], batch[j]);
    }
}

}  // namespace raffle
