#include "replicate/fit_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "replicate/filed_fit.h"
#include "support/numbered_estimates.h"

namespace raffle {
namespace {

using testing::estimates_numbered;

void expect_same(const std::optional<Estimates>& found, const Estimates& filed) {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->r, filed.r);
    EXPECT_EQ(found->t, filed.t);
    EXPECT_EQ(found->evaluations, filed.evaluations);
    EXPECT_EQ(found->stopped_by_limit, filed.stopped_by_limit);
    EXPECT_EQ(found->log_likelihood_ratio, filed.log_likelihood_ratio);
}

// Only the same counts, in the same rows, find a fit; the first filing of a
// set stands; sets of another length are neither filed nor found.
TEST(FitMemo, FindsAFitForTheSameCountsOnly) {
    FitMemo memo;
    const std::vector<std::int32_t> counts{3, 4, 5};
    memo.file(counts, estimates_numbered(7));
    expect_same(memo.find(counts), estimates_numbered(7));
    for (const std::vector<std::int32_t>& other :
         {std::vector<std::int32_t>{3, 4, 6}, {5, 4, 3}, {0, 4, 5}, {3, 4, -5}})
        EXPECT_FALSE(memo.find(other).has_value()) << other[0] << " " << other[1] << " " << other[2];
    memo.file(counts, estimates_numbered(8));
    expect_same(memo.find(counts), estimates_numbered(7));
    memo.file(std::vector<std::int32_t>{3, 4}, estimates_numbered(9));
    EXPECT_FALSE(memo.find(std::vector<std::int32_t>{3, 4}).has_value());
    EXPECT_EQ(memo.filed(), 1u);
}

// Thousands of sets, past every growth of the table, each find its own fit.
TEST(FitMemo, KeepsEveryFitAsItGrows) {
    FitMemo memo;
    constexpr long SETS = 5000;
    for (long n = 0; n < SETS; ++n)
        memo.file(std::vector<std::int32_t>{static_cast<std::int32_t>(n % 70), static_cast<std::int32_t>(n / 70), 1},
                  estimates_numbered(n));
    EXPECT_EQ(memo.filed(), static_cast<std::size_t>(SETS));
    for (long n = 0; n < SETS; ++n)
        expect_same(memo.find(std::vector<std::int32_t>{static_cast<std::int32_t>(n % 70),
                                                        static_cast<std::int32_t>(n / 70), 1}),
                    estimates_numbered(n));
    EXPECT_TRUE(memo.looking());
}

// After its first PROBE_LOOKUPS lookups the memo goes on only if at least
// one in PROBE_HIT_SHARE found a fit; stopped, it finds and files nothing.
TEST(FitMemo, StopsLookingWhereTooFewLookupsFind) {
    const auto probe = [](long every) {
        FitMemo memo;
        const std::vector<std::int32_t> recurring{1, 1};
        memo.file(recurring, estimates_numbered(1));
        for (long n = 0; n < FitMemo::PROBE_LOOKUPS; ++n)
            memo.find(n % every == 0 ? recurring : std::vector<std::int32_t>{2, static_cast<std::int32_t>(n)});
        return memo.looking() && memo.find(recurring).has_value();
    };
    EXPECT_TRUE(probe(FitMemo::PROBE_HIT_SHARE));
    EXPECT_FALSE(probe(2 * FitMemo::PROBE_HIT_SHARE));

    FitMemo stopped;
    for (long n = 0; n < FitMemo::PROBE_LOOKUPS; ++n)
        stopped.find(std::vector<std::int32_t>{static_cast<std::int32_t>(n)});
    EXPECT_FALSE(stopped.looking());
    stopped.file(std::vector<std::int32_t>{1}, estimates_numbered(1));
    EXPECT_FALSE(stopped.find(std::vector<std::int32_t>{1}).has_value());
    EXPECT_EQ(stopped.filed(), 0u);
}

// Long count sets end the probe sooner: once PROBE_BYTES are filed, the
// lookups so far decide (here none found a fit).
TEST(FitMemo, StopsOnceItsProbeBytesAreFiledWithoutFinding) {
    FitMemo memo;
    const std::size_t rows = 1000;
    const std::size_t sets = FitMemo::PROBE_BYTES / filed_fit_bytes(rows) + 1;
    std::vector<std::int32_t> counts(rows, 0);
    for (std::size_t n = 0; n < sets; ++n) {
        counts[0] = static_cast<std::int32_t>(n);
        EXPECT_FALSE(memo.find(counts).has_value());
        EXPECT_TRUE(memo.looking()) << n;
        memo.file(counts, estimates_numbered(static_cast<long>(n)));
    }
    EXPECT_FALSE(memo.looking());
    EXPECT_EQ(memo.filed(), 0u);
}

// A memo files fits only while they fit in its bytes, and keeps those.
TEST(FitMemo, FilesNoMoreThanItsBytes) {
    FitMemo memo(3 * filed_fit_bytes(2));
    for (std::int32_t n = 0; n < 5; ++n) memo.file(std::vector<std::int32_t>{n, n}, estimates_numbered(n));
    EXPECT_EQ(memo.filed(), 3u);
    for (std::int32_t n = 0; n < 3; ++n) expect_same(memo.find(std::vector<std::int32_t>{n, n}), estimates_numbered(n));
    EXPECT_FALSE(memo.find(std::vector<std::int32_t>{4, 4}).has_value());
}

}  // namespace
}  // namespace raffle
