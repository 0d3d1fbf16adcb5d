#include "replicate/shared_fit_memo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "replicate/filed_fit.h"
#include "replicate/fit_memo.h"
#include "support/numbered_estimates.h"

namespace raffle {
namespace {

using testing::estimates_numbered;

bool same(const std::optional<Estimates>& found, const Estimates& filed) {
    return found.has_value() && found->r == filed.r && found->t == filed.t && found->evaluations == filed.evaluations &&
           found->stopped_by_limit == filed.stopped_by_limit &&
           found->log_likelihood_ratio == filed.log_likelihood_ratio;
}

std::vector<std::int32_t> counts_numbered(long n) {
    return {static_cast<std::int32_t>(n % 97), static_cast<std::int32_t>(n / 97), 7};
}

// A worker finds another's fits once that one has published them, not
// before; its own memo does not take them; the first estimates filed for a
// set stand, in the shared memo as in a worker's.
TEST(SharedFitMemo, AWorkerFindsTheFitsAnotherHasPublished) {
    SharedFitMemo shared(1000);
    FitMemo first(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
    FitMemo second(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
    first.file(counts_numbered(1), estimates_numbered(1));
    first.file(counts_numbered(2), estimates_numbered(2));
    EXPECT_FALSE(second.find(counts_numbered(1)).has_value());
    first.publish();
    EXPECT_TRUE(same(second.find(counts_numbered(1)), estimates_numbered(1)));
    EXPECT_TRUE(same(second.find(counts_numbered(2)), estimates_numbered(2)));
    EXPECT_FALSE(second.find(counts_numbered(3)).has_value());
    EXPECT_EQ(second.filed(), 0u);

    second.file(counts_numbered(1), estimates_numbered(9));
    second.file(counts_numbered(3), estimates_numbered(3));
    second.publish();
    EXPECT_EQ(shared.filed(), 3u);
    EXPECT_TRUE(same(first.find(counts_numbered(1)), estimates_numbered(1)));
    EXPECT_TRUE(same(first.find(counts_numbered(3)), estimates_numbered(3)));
    first.publish();  // nothing new
    EXPECT_EQ(shared.filed(), 3u);
}

// The table's room: no more than the fits it was made for, nor than its
// bytes; sets of another width than the first batch's are not kept; a
// memo that has stopped looking publishes nothing.
TEST(SharedFitMemo, KeepsNoMoreThanItsRoom) {
    struct Case {
        std::size_t most_fits;
        std::size_t byte_limit;
        std::size_t kept;
    };
    for (const Case c : {Case{5, SharedFitMemo::DEFAULT_BYTE_LIMIT, 5}, Case{5000, 7 * filed_fit_bytes(3), 7},
                         Case{5000, SharedFitMemo::DEFAULT_BYTE_LIMIT, 5000}, Case{5000, 1, 0}}) {
        SharedFitMemo shared(c.most_fits, c.byte_limit);
        FitMemo worker(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
        for (long n = 0; n < 5000; ++n) worker.file(counts_numbered(n), estimates_numbered(n));
        worker.publish();
        EXPECT_EQ(shared.filed(), c.kept) << c.most_fits << " " << c.byte_limit;
        FitMemo reader(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
        for (long n = 0; n < 5000; ++n)
            ASSERT_EQ(reader.find(counts_numbered(n)).has_value(), static_cast<std::size_t>(n) < c.kept) << n;
    }

    SharedFitMemo shared(100);
    FitMemo worker(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
    worker.file(counts_numbered(1), estimates_numbered(1));
    worker.publish();
    FitMemo other_width(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
    other_width.file(std::vector<std::int32_t>{1, 2}, estimates_numbered(2));
    other_width.publish();
    EXPECT_EQ(shared.filed(), 1u);
    const std::vector<std::int32_t> two{1, 2};
    EXPECT_FALSE(shared.find(two, count_set_hash(two)).has_value());

    FitMemo stopped(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
    for (long n = 0; n < FitMemo::PROBE_LOOKUPS; ++n) stopped.find(counts_numbered(1000 + n));
    ASSERT_FALSE(stopped.looking());
    stopped.file(counts_numbered(5), estimates_numbered(5));
    stopped.publish();
    EXPECT_EQ(shared.filed(), 1u);
}

// Workers look while another publishes: what they find is always the fit
// filed for those counts, and once the publisher is done they find every one.
TEST(SharedFitMemo, LookupsBesidePublicationsFindWholeEntries) {
    constexpr long SETS = 20000;
    constexpr long BATCH = 500;
    SharedFitMemo shared(SETS);
    std::atomic<bool> published{false};
    std::atomic<long> wrong{0};
    {
        std::vector<std::jthread> readers;
        for (int reader = 0; reader < 3; ++reader) {
            readers.emplace_back([&, reader] {
                for (long round = 0; !published.load(); ++round) {
                    const long n = (round * 7919 + reader * 104729) % SETS;
                    const std::vector<std::int32_t> counts = counts_numbered(n);
                    const std::optional<Estimates> found = shared.find(counts, count_set_hash(counts));
                    if (found && !same(found, estimates_numbered(n))) ++wrong;
                }
            });
        }
        FitMemo publisher(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
        for (long n = 0; n < SETS; ++n) {
            publisher.file(counts_numbered(n), estimates_numbered(n));
            if ((n + 1) % BATCH == 0) publisher.publish();
        }
        published = true;
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared.filed(), static_cast<std::size_t>(SETS));
    for (long n = 0; n < SETS; ++n) {
        const std::vector<std::int32_t> counts = counts_numbered(n);
        ASSERT_TRUE(same(shared.find(counts, count_set_hash(counts)), estimates_numbered(n))) << n;
    }
}

// Two workers publish at once: one that finds the other publishing keeps
// its batch, and hands it over with a later one.
TEST(SharedFitMemo, APublicationBesideAnotherIsKeptForTheNext) {
    constexpr long SETS_EACH = 20000;
    constexpr long BATCH = 50;
    SharedFitMemo shared(2 * SETS_EACH);
    std::atomic<long> kept{0};
    {
        std::vector<std::jthread> workers;
        for (long worker = 0; worker < 2; ++worker) {
            workers.emplace_back([&, worker] {
                FitMemo memo(FitMemo::DEFAULT_BYTE_LIMIT, &shared);
                for (long i = 0; i < SETS_EACH; ++i) {
                    const long n = 2 * i + worker;
                    memo.file(counts_numbered(n), estimates_numbered(n));
                    if ((i + 1) % BATCH == 0 && !memo.publish()) ++kept;
                }
                while (!memo.publish()) std::this_thread::yield();
            });
        }
    }
    EXPECT_EQ(shared.filed(), static_cast<std::size_t>(2 * SETS_EACH)) << kept.load() << " batches kept";
    for (long n = 0; n < 2 * SETS_EACH; ++n) {
        const std::vector<std::int32_t> counts = counts_numbered(n);
        ASSERT_TRUE(same(shared.find(counts, count_set_hash(counts)), estimates_numbered(n))) << n;
    }
}

}  // namespace
}  // namespace raffle
