#include "simulate/null_draws.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>
#include <vector>

#include "support/data_sets.h"
#include "support/literal_simulation.h"

namespace raffle {
namespace {

// The second of two nulls that take turns replicate by replicate.
NullStream second_of_two(const DataSet& data) {
    const std::uint64_t draws = draws_per_simulation(data);
    return {1, draws, 2 * draws};
}

// Two nulls that take turns, D = 28 draws each (first 0 and D, stride 2D):
// the classic draws of any replicate, in any order, are those of one source
// running on through the replicates, the first null before the second.
TEST(NullDraws, ClassicReplicatesContinueOneSequence) {
    const DataSet data = testing::data_set("1.5 0.7 3\n1 2 4 5\n3 1 8 4\n2 2.5 3 4\n");
    const NullDraws zero(data, data.r0, 0.0, GeneratorKind::classic, RunSeed{77u}, NullStream{0, 0, 56});
    const NullDraws inputted(data, data.r0, data.t0, GeneratorKind::classic, RunSeed{77u}, NullStream{1, 28, 56});
    RandomSource random;
    seed_random(random, 77u);
    Counts expected(3), counts(3);
    for (std::uint32_t m = 0; m < 50; ++m) {
        testing::literal_simulate_counts(data, data.r0, 0.0f, random, expected);
        zero.draw(m, counts);
        ASSERT_EQ(counts, expected) << m;
        testing::literal_simulate_counts(data, data.r0, data.t0, random, expected);
        inputted.draw(m, counts);
        ASSERT_EQ(counts, expected) << m;
    }
}

// The precise counts of a fixed data set and seed, to the bit: the same on
// every platform and build (each path of the draw is taken: constant rows,
// inversion, rejection, the failures side, 2^31 - 1 trials, a probability
// from the log form).
// A classic null of more trials than one piece draws, looked at for a stop
// between its pieces, takes the counts it takes whole; asked to stop, it
// says the counts are unfinished.
TEST(NullDraws, ClassicDrawsInPiecesAreTheWholeDraws) {
    const DataSet data = testing::data_set("1 1 2\n1 2 3 4\n2 1 2097160 2097160\n");
    ASSERT_GT(draws_per_simulation(data), static_cast<std::uint64_t>(STOP_CHECK_TRIALS));
    const NullDraws inputted(data, data.r0, data.t0, GeneratorKind::classic, RunSeed{5u}, second_of_two(data));
    Counts whole(2), in_pieces(2);
    for (const std::uint32_t m : {0u, 3u}) {
        inputted.draw(m, whole);
        EXPECT_TRUE(inputted.draw(m, in_pieces, std::stop_token{}));
        EXPECT_EQ(in_pieces, whole) << m;
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(inputted.draw(0, in_pieces, stop.get_token()));
}

// A stop requested while a draw of 2^31 - 1 trials runs (about 0.2 s on
// AVX-512, more on narrower kernels) ends it unfinished, within a row.
TEST(NullDraws, AStopEndsAClassicDrawWithinARow) {
    const DataSet data = testing::data_set("1 1 1\n1 2 1073741823 1073741824\n");
    const NullDraws null(data, data.r0, data.t0, GeneratorKind::classic, RunSeed{5u}, second_of_two(data));
    std::stop_source stop;
    const std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    Counts counts(1);
    EXPECT_FALSE(null.draw(0, counts, stop.get_token()));
}

TEST(PreciseCounts, SameOnEveryPlatform) {
    const DataSet data = testing::data_set(
        "1 1 9\n"
        "1 1 501 499\n"
        "0.001 1000 1 999999\n"
        "2 1 3 1\n"
        "1 3 20 40\n"
        "5 1 900 100\n"
        "1e30 3e30 7 5\n"
        "0 2 1 0\n"
        "2 1 1073741823 1073741824\n"
        "1 4 0 0\n");
    const NullDraws zero(data, data.r0, 0.0, GeneratorKind::precise, RunSeed{20240601u}, NullStream{0, 0, 0});
    const NullDraws inputted(data, data.r0, data.t0, GeneratorKind::precise, RunSeed{20240601u}, NullStream{1, 0, 0});
    Counts counts(data.rows.size());
    inputted.draw(0, counts);
    EXPECT_EQ(counts, (Counts{505, 0, 3, 11, 838, 5, 0, 1431660811, 0}));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over every count
    for (std::uint32_t m = 0; m < 500; ++m) {
        for (const NullDraws* null : {&zero, &inputted}) {
            null->draw(m, counts);
            for (const std::int32_t count : counts) {
                hash ^= static_cast<std::uint32_t>(count);
                hash *= 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(hash, 5193071672202201365ull);
}

}  // namespace
}  // namespace raffle
