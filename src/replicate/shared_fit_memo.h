// The fits that all the workers of a phase have finished, by their counts. A
// worker's own memo (replicate/fit_memo.h) finds only the fits of its own
// thread, and on many threads that is a small part of the count sets that
// recur: on few rows of few trials this one spares most of the searches the
// workers' memos leave, and a fifth to two fifths of a 15-thread run's time
// (doc/fit_memos.md measures it).
//
// Workers publish their new fits in batches, one at the end of each block,
// under a lock; lookups take none. A worker that finds another publishing
// keeps its batch and tries again later (FitMemo::publish) instead of
// waiting: the workers end their first blocks together, and the first
// publication also sets out the table, so that waiting workers would queue
// behind it while the others run on. An entry is written before its slot, the slot
// stored with release and read with acquire, so a lookup that finds a
// slot sees the whole entry; one that runs beside a publication may miss it,
// and the fit is then searched again, which gives the same estimates (a fit
// is a function of its counts alone). The entries live in chunks that never
// move, taken as they fill; the slots are set once, when the first batch
// comes, for at most `most_fits` entries and `byte_limit` bytes, and a full
// table takes no more. Only count sets of the first batch's width are kept.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "estimate/fit.h"

namespace raffle {

class SharedFitMemo {
public:
    static constexpr std::size_t DEFAULT_BYTE_LIMIT = std::size_t{64} << 20;

    explicit SharedFitMemo(std::size_t most_fits, std::size_t byte_limit = DEFAULT_BYTE_LIMIT);
    ~SharedFitMemo();
    SharedFitMemo(const SharedFitMemo&) = delete;
    SharedFitMemo& operator=(const SharedFitMemo&) = delete;

    // The estimates published for these counts (hash: count_set_hash), if any.
    std::optional<Estimates> find(std::span<const std::int32_t> counts, std::uint64_t hash) const;

    // Files fits of `width` counts each: fit i's counts at counts[i * width],
    // its hash and estimates at hashes[i] and estimates[i]. A set already
    // filed keeps its first estimates. Returns false, filing nothing, while
    // another call publishes.
    bool try_publish(std::size_t width, std::span<const std::int32_t> counts, std::span<const std::uint64_t> hashes,
                     std::span<const Estimates> estimates);

    std::size_t filed() const;

private:
    struct Table;
    std::size_t most_fits_;
    std::size_t byte_limit_;
    mutable std::mutex publishing_;
    std::unique_ptr<Table> owned_;  // set under the lock, then published in table_
    std::atomic<const Table*> table_{nullptr};
};

}  // namespace raffle
