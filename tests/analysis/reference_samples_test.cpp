#include "analysis/reference_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/recording_console.h"

namespace raffle {
namespace {

// Replicates run side by side must give what they give one after another:
// the same samples, the same countdown, the random source moved on as far.
TEST(BuildReferenceSamples, TheNumberOfThreadsChangesNothing) {
    RaffleData data;
    data.r0 = 1.5f;
    data.t0 = 0.7f;
    data.N = 3;
    data.rows[0] = {1.0f, 2.0f};
    data.rows[1] = {3.0f, 1.0f};
    data.rows[2] = {2.0f, 2.5f};
    CountArray n{};
    n[0] = 9;
    n[1] = 12;
    n[2] = 7;

    auto one = std::make_unique<ReferenceSamples>();
    auto three = std::make_unique<ReferenceSamples>();
    CountArray scratch{};
    RandomSource random_one, random_three;
    seed_random(random_one, 2024u);
    seed_random(random_three, 2024u);
    testing::RecordingConsole console_one, console_three;
    build_reference_samples(data, n, scratch, random_one, *one, console_one, 1);
    build_reference_samples(data, n, scratch, random_three, *three, console_three, 3);

    EXPECT_EQ(one->inputted_r_samples, three->inputted_r_samples);
    EXPECT_EQ(one->inputted_t_samples, three->inputted_t_samples);
    EXPECT_EQ(one->zero_t_samples, three->zero_t_samples);
    EXPECT_EQ(console_one.text(), console_three.text());
    EXPECT_EQ(console_one.text().size(), 400u);
    EXPECT_EQ(random_one.state, random_three.state);

    // The source ends where drawing every trial one by one would leave it.
    RandomSource drawn;
    seed_random(drawn, 2024u);
    for (std::uint64_t i = 0; i < 100000ull * 2 * (9 + 12 + 7); ++i) random_draw(drawn);
    EXPECT_EQ(random_one.state, drawn.state);

    // Sorted, and never negative.
    EXPECT_TRUE(std::is_sorted(one->inputted_r_samples.begin(), one->inputted_r_samples.end()));
    EXPECT_GE(one->inputted_r_samples.front(), 0.0);
    EXPECT_GE(one->zero_t_samples.front(), 0.0);
}

}  // namespace
}  // namespace raffle
