// The fits one worker has finished, by their counts: a fit's estimates are a
// function of its counts alone (every lane, kernel and thread gives the same
// bits, estimate/side_by_side_fitter.h), so a count set drawn again can take
// the estimates of its first fit in place of a second search, and the samples
// are those the searches would give.
//
// On a few rows of few trials count sets recur often; on more rows they
// almost never do (doc/fit_memos.md counts them), and there the lookups only
// cost. So the memo first probes: once it has made PROBE_LOOKUPS lookups or
// filed PROBE_BYTES, it stops for good if fewer than one in PROBE_HIT_SHARE
// of its lookups found a fit (so few save about what the lookups cost, and
// the share grows as the memo fills). Going on, it files at most
// `byte_limit` bytes, then keeps what it has.
//
// Each worker has its own: shared behind a lock, every lookup would move a
// cache line between cores. Given a SharedFitMemo, it also looks there for
// the fits of the other workers, and publish() hands the fits it has filed
// since to it (a worker does so at the end of each block).
//
// The count sets filed must all have as many counts as the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "estimate/fit.h"

namespace raffle {

class SharedFitMemo;

class FitMemo {
public:
    static constexpr std::int64_t PROBE_LOOKUPS = 16384;
    static constexpr std::size_t PROBE_BYTES = std::size_t{512} << 10;
    static constexpr std::int64_t PROBE_HIT_SHARE = 256;
    static constexpr std::size_t DEFAULT_BYTE_LIMIT = std::size_t{4} << 20;

    explicit FitMemo(std::size_t byte_limit = DEFAULT_BYTE_LIMIT, SharedFitMemo* shared = nullptr)
        : byte_limit_(byte_limit), shared_(shared) {}

    // The estimates filed for these counts, here or in the shared memo, if
    // any; nothing once the memo has stopped looking.
    std::optional<Estimates> find(std::span<const std::int32_t> counts);

    // Files the estimates of a fit of these counts, while the memo looks and
    // has room (a second filing of the same counts is ignored); with a shared
    // memo, also keeps them for the next publish().
    void file(std::span<const std::int32_t> counts, const Estimates& estimates);

    // Hands the fits filed since the last call to the shared memo; while
    // another worker publishes there, keeps them, and tries again after each
    // RETRY_FILINGS more fits filed. Returns whether none is left to hand over.
    bool publish();
    static constexpr std::size_t RETRY_FILINGS = 64;

    bool looking() const { return looking_; }
    std::size_t filed() const { return estimates_.size(); }

private:
    // The slot of these counts, or the empty slot where they would go.
    std::size_t slot_of(std::span<const std::int32_t> counts, std::uint64_t hash) const;
    std::span<const std::int32_t> counts_of(std::size_t entry) const {
        return {counts_.data() + entry * width_, width_};
    }
    void grow();
    // Ends the probe: stops for good where too few lookups found a fit.
    void end_probe();

    std::size_t byte_limit_;
    bool looking_ = true;
    bool probing_ = true;
    std::int64_t lookups_ = 0;
    std::int64_t found_ = 0;
    std::size_t width_ = 0;             // counts per set
    std::vector<std::int32_t> counts_;  // the sets filed, one after another
    std::vector<std::uint64_t> hashes_;
    std::vector<Estimates> estimates_;
    std::vector<std::uint32_t> slots_;  // open addressing: 0 empty, else entry + 1
    SharedFitMemo* shared_;
    // Filed since the last publish(), for the shared memo.
    bool publication_kept_ = false;  // the last publish() found another publishing
    std::vector<std::int32_t> unpublished_counts_;
    std::vector<std::uint64_t> unpublished_hashes_;
    std::vector<Estimates> unpublished_estimates_;
};

}  // namespace raffle
