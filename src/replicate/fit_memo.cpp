/*
 * Keeps finished fits in flat arrays, found through a table whose slots hold an entry's index plus
 * one. A lookup tries this table and then the shared memo; a filing adds to the table and queues
 * the fit for publish(). Either can end the probe, which may empty the memo and turn later calls
 * into no-ops.
 */
#include "replicate/fit_memo.h"

#include <algorithm>

#include "replicate/filed_fit.h"
#include "replicate/shared_fit_memo.h"

namespace raffle {

// Linear probing, which ends because file() keeps at least half the slots empty. It needs a
// non-empty table and counts of the filed width, since counts_of gives spans of that width.
std::size_t FitMemo::slot_of(std::span<const std::int32_t> counts, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0) return slot;
        const std::size_t entry = slots_[slot] - 1;
        if (hashes_[entry] == hash && std::equal(counts.begin(), counts.end(), counts_of(entry).begin())) return slot;
    }
}

// Entries keep their places and are put back by their stored hashes; they are distinct, so no
// counts are compared. Slots found before a call are stale after it.
void FitMemo::grow() {
    slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t entry = 0; entry < estimates_.size(); ++entry) {
        std::size_t slot = static_cast<std::size_t>(hashes_[entry]) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(entry + 1);
    }
}

void FitMemo::end_probe() {
    probing_ = false;
    // With 16384 lookups, 64 hits carry on (64 * 256 = 16384) and 63 stop the memo.
    if (found_ * PROBE_HIT_SHARE >= lookups_) return;
    // Too few count sets recur here for the memo to pay.
    looking_ = false;
    counts_ = {};
    hashes_ = {};
    estimates_ = {};
    slots_ = {};
    unpublished_counts_ = {};
    unpublished_hashes_ = {};
    unpublished_estimates_ = {};
}

std::optional<Estimates> FitMemo::find(std::span<const std::int32_t> counts) {
    if (!looking_) return std::nullopt;
    ++lookups_;
    std::optional<Estimates> known;
    const std::uint64_t hash = count_set_hash(counts);
    // An empty table would make the mask in slot_of wrap around to all ones.
    if (!slots_.empty() && counts.size() == width_) {
        const std::size_t slot = slot_of(counts, hash);
        if (slots_[slot] != 0) known = estimates_[slots_[slot] - 1];
    }
    if (!known && shared_ != nullptr) known = shared_->find(counts, hash);
    if (known) ++found_;
    if (probing_ && lookups_ >= PROBE_LOOKUPS) end_probe();
    return known;
}

void FitMemo::file(std::span<const std::int32_t> counts, const Estimates& estimates) {
    if (!looking_) return;
    if (estimates_.empty()) width_ = counts.size();
    if (counts.size() != width_) return;
    const std::uint64_t hash = count_set_hash(counts);
    if (shared_ != nullptr) {
        unpublished_counts_.insert(unpublished_counts_.end(), counts.begin(), counts.end());
        unpublished_hashes_.push_back(hash);
        unpublished_estimates_.push_back(estimates);
        if (publication_kept_ && unpublished_hashes_.size() % RETRY_FILINGS == 0) publish();
    }
    // A full memo has already queued the fit above, so the other workers still get it.
    if ((estimates_.size() + 1) * filed_fit_bytes(width_) > byte_limit_) return;
    // Growing must come before the slot is looked up. With 1024 slots, the 513th fit doubles the
    // table.
    if (2 * (estimates_.size() + 1) > slots_.size()) grow();
    const std::size_t slot = slot_of(counts, hash);
    if (slots_[slot] != 0) return;
    slots_[slot] = static_cast<std::uint32_t>(estimates_.size() + 1);
    counts_.insert(counts_.end(), counts.begin(), counts.end());
    hashes_.push_back(hash);
    estimates_.push_back(estimates);
    if (probing_ && estimates_.size() * filed_fit_bytes(width_) >= PROBE_BYTES) end_probe();
}

bool FitMemo::publish() {
    if (shared_ == nullptr || unpublished_hashes_.empty()) return true;
    // The queue is cleared only after a successful hand-over; until then the flag makes file()
    // retry.
    publication_kept_ = !shared_->try_publish(width_, unpublished_counts_, unpublished_hashes_, unpublished_estimates_);
    if (publication_kept_) return false;
    unpublished_counts_.clear();
    unpublished_hashes_.clear();
    unpublished_estimates_.clear();
    return true;
}

}  // namespace raffle
