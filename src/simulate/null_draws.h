// The counts that one null hypothesis (r, t) draws in every replicate of a
// run, from the run's random source. Replicate m's counts depend on the seed,
// the null and m alone, so replicates can be drawn in any order, on any
// thread, in blocks of any size, or by other processes.
//
// classic: the run's one sequence of 15-bit draws from the seed. Replicate m
// of a null starts at draw first + m * stride of the sequence, reached with
// the exact jump of advance_random, and takes one draw per trial
// (count_simulation.h). The caller says where each null's draws lie (the
// run's list of hypotheses places them: replicate/hypothesis.h).
//
// precise: row i of replicate m of the null numbered j reads the Philox
// stream with key (seed, PRECISE_KEY_TAG) and counter words
// (block, i, m, j), and its count is an exact binomial draw
// (binomial_draw.h) with the probability of the likelihood's log form, at
// (|r|, |t|). Streams of different rows, replicates and nulls never overlap;
// each holds 2^33 uniforms, of which a draw takes about two. Each row keeps a
// memo of what its draws compute again and again (draw_memo.h), at most
// 16 MB a null; the counts are the same without them.
//
// A draw can be asked to look at a stop request as it goes: the classic
// source's draws take time in proportion to the trials, without a bound a
// stop could wait for (a row may hold up to 2^31 - 1), so a null of more than
// STOP_CHECK_TRIALS trials is drawn in pieces of that many, with a look before
// each; a precise draw takes a bounded time per row, whatever its trials, and
// is drawn whole (doc/blocks.md gives both times).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "data/data_set.h"
#include "simulate/binomial_draw.h"
#include "simulate/count_simulation.h"
#include "simulate/draw_memo.h"
#include "simulate/generator_kind.h"
#include "simulate/run_seed.h"

namespace raffle {

// The memory all of a null's draw memos may take.
inline constexpr std::size_t DRAW_MEMO_BUDGET = std::size_t{16} << 20;

// The most a null's precise draws hold for a data set of `rows` rows: each
// row's prepared draw and memo, and the memos' entries within the budget.
std::uint64_t precise_null_bytes(std::size_t rows);

inline constexpr std::uint32_t PRECISE_KEY_TAG = 0x52414646u;

// Where a null's counts lie in the run's random numbers.
struct NullStream {
    std::uint32_t number = 0;              // precise: the null's stream, one per null of a run
    std::uint64_t classic_first_draw = 0;  // classic: the first draw of replicate 0
    std::uint64_t classic_stride = 0;      // classic: draws from one replicate's first to the next's
};

class NullDraws {
public:
    NullDraws(const DataSet& data, double r, double t, GeneratorKind generator, RunSeed seed, NullStream stream);

    // The first counts of replicate m, one per row of the data set.
    void draw(std::uint32_t replicate, std::span<std::int32_t> counts) const;
    // The same, unless a stop is requested first: then false, the counts
    // unfinished.
    bool draw(std::uint32_t replicate, std::span<std::int32_t> counts, const std::stop_token& stop) const;

    GeneratorKind generator() const { return generator_; }

private:
    GeneratorKind generator_;
    RunSeed seed_;
    NullStream stream_;
    SimulationRows classic_rows_;
    std::uint64_t classic_trials_ = 0;  // of one draw
    RandomSource classic_first_;        // the state before the stream's first draw
    RandomJump classic_stride_;         // from one replicate's first draw to the next's
    std::vector<BinomialDraw> precise_rows_;
    std::vector<DrawMemo> precise_memos_;  // one a row, shared by every thread's draws
};

}  // namespace raffle
