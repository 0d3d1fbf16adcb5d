/*
 * Keeps finished fits in an open-addressed hash table that one publisher at a time extends while
 * lookups read it without a lock. A slot holds an entry's number plus one, and that number leads
 * to a chunk and a place in it, where the counts, hash and estimates lie. Entries are only ever
 * added, so what a lookup has reached stays valid as long as the memo lives. The order of the
 * stores carries the safety: entry and chunk pointer first, then the slot, and the table pointer
 * once its slots are cleared.
 */
#include "replicate/shared_fit_memo.h"

#include <algorithm>
#include <bit>

#include "replicate/filed_fit.h"

namespace raffle {

namespace {

constexpr std::size_t CHUNK_FITS = 4096;

// The arrays are filled entry by entry; a place is read only after a slot names it.
struct Chunk {
    explicit Chunk(std::size_t width)
        : counts(new std::int32_t[CHUNK_FITS * width]),
          hashes(new std::uint64_t[CHUNK_FITS]),
          estimates(new Estimates[CHUNK_FITS]) {}
    std::unique_ptr<std::int32_t[]> counts;
    std::unique_ptr<std::uint64_t[]> hashes;
    std::unique_ptr<Estimates[]> estimates;
};

}  // namespace

struct SharedFitMemo::Table {
    Table(std::size_t counts_width, std::size_t most_entries)
        : width(counts_width),
          capacity(most_entries),
          slot_count(std::bit_ceil(std::max<std::size_t>(1024, 2 * most_entries))),
          slots(new std::atomic<std::uint32_t>[slot_count]),
          chunks(new std::atomic<const Chunk*>[(capacity + CHUNK_FITS - 1) / CHUNK_FITS]) {
        // Relaxed stores are enough here, since no lookup can reach the table until its pointer is
        // stored with release.
        for (std::size_t i = 0; i < slot_count; ++i) slots[i].store(0, std::memory_order_relaxed);
        for (std::size_t i = 0; i < (capacity + CHUNK_FITS - 1) / CHUNK_FITS; ++i)
            chunks[i].store(nullptr, std::memory_order_relaxed);
    }

    // The slot holding these counts, or the empty one that ends their probe.
    std::size_t slot_of(std::span<const std::int32_t> counts, std::uint64_t hash, std::uint32_t& entry_plus_one) const {
        // The slot count is a power of two, so the mask wraps the probe: a capacity of 5000 asks
        // for 10000 slots and gets 16384.
        const std::size_t mask = slot_count - 1;
        for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
            entry_plus_one = slots[slot].load(std::memory_order_acquire);
            if (entry_plus_one == 0) return slot;
            const std::size_t entry = entry_plus_one - 1;
            // Relaxed suffices: the acquire load of the slot already makes the earlier store of
            // this pointer visible.
            const Chunk* chunk = chunks[entry / CHUNK_FITS].load(std::memory_order_relaxed);
            const std::size_t at = entry % CHUNK_FITS;
            // Equal hashes alone do not make a match; the counts decide, so a collision only
            // lengthens the probe.
            if (chunk->hashes[at] == hash && std::equal(counts.begin(), counts.end(), chunk->counts.get() + at * width))
                return slot;
        }
    }

    const std::size_t width;
    const std::size_t capacity;  // at most half the slots, so that a probe always meets an empty one
    const std::size_t slot_count;
    std::unique_ptr<std::atomic<std::uint32_t>[]> slots;  // 0 empty, else entry + 1
    std::unique_ptr<std::atomic<const Chunk*>[]> chunks;
    // This vector may reallocate as it grows, so lookups go through the fixed array of pointers
    // above instead.
    std::vector<std::unique_ptr<Chunk>> owned_chunks;  // the writer's, under the lock
    std::size_t size = 0;                              // under the lock
};

SharedFitMemo::SharedFitMemo(std::size_t most_fits, std::size_t byte_limit)
    : most_fits_(most_fits), byte_limit_(byte_limit) {}

// Defined here, where Table is a complete type, as the unique_ptr needs to delete it.
SharedFitMemo::~SharedFitMemo() = default;

std::optional<Estimates> SharedFitMemo::find(std::span<const std::int32_t> counts, std::uint64_t hash) const {
    const Table* table = table_.load(std::memory_order_acquire);
    // The width must match before the probe, which compares as many counts as the caller gives.
    if (table == nullptr || counts.size() != table->width) return std::nullopt;
    std::uint32_t entry_plus_one = 0;
    table->slot_of(counts, hash, entry_plus_one);
    if (entry_plus_one == 0) return std::nullopt;
    const std::size_t entry = entry_plus_one - 1;
    return table->chunks[entry / CHUNK_FITS].load(std::memory_order_relaxed)->estimates[entry % CHUNK_FITS];
}

bool SharedFitMemo::try_publish(std::size_t width, std::span<const std::int32_t> counts,
                                std::span<const std::uint64_t> hashes, std::span<const Estimates> estimates) {
    if (hashes.empty()) return true;
    const std::unique_lock<std::mutex> lock(publishing_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    if (!owned_) {
        // The last bound keeps entry + 1 within 32 bits, with 0 left to mean an empty slot.
        const std::size_t capacity =
            std::min({most_fits_, byte_limit_ / filed_fit_bytes(width), std::size_t{0xffffffffu} - 1});
        // True although nothing is filed: trying this batch again would not help.
        if (capacity == 0 || width == 0) return true;
        owned_ = std::make_unique<Table>(width, capacity);
        table_.store(owned_.get(), std::memory_order_release);
    }
    Table& table = *owned_;
    if (width != table.width) return true;
    // Once the table is full the rest of the batch is dropped, and the call still returns true.
    for (std::size_t i = 0; i < hashes.size() && table.size < table.capacity; ++i) {
        const std::span<const std::int32_t> set = counts.subspan(i * width, width);
        std::uint32_t entry_plus_one = 0;
        const std::size_t slot = table.slot_of(set, hashes[i], entry_plus_one);
        // Also catches a set repeated within this batch, since each slot is stored before the next
        // set is looked up.
        if (entry_plus_one != 0) continue;
        const std::size_t entry = table.size;
        // Entries are numbered without gaps, so entry 4096 opens the second chunk at place 0, and
        // the last chunk owned is the one being filled.
        if (entry % CHUNK_FITS == 0) {
            table.owned_chunks.push_back(std::make_unique<Chunk>(width));
            table.chunks[entry / CHUNK_FITS].store(table.owned_chunks.back().get(), std::memory_order_relaxed);
        }
        Chunk& chunk = *table.owned_chunks.back();
        const std::size_t at = entry % CHUNK_FITS;
        std::copy(set.begin(), set.end(), chunk.counts.get() + at * width);
        chunk.hashes[at] = hashes[i];
        chunk.estimates[at] = estimates[i];
        // Release: a lookup that reads this slot sees the entry and its chunk.
        table.slots[slot].store(static_cast<std::uint32_t>(entry + 1), std::memory_order_release);
        ++table.size;
    }
    return true;
}

std::size_t SharedFitMemo::filed() const {
    // Waits for a publication under way, unlike try_publish.
    const std::lock_guard<std::mutex> lock(publishing_);
    return owned_ ? owned_->size : 0;
}

}  // namespace raffle
