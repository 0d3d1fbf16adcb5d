// How the fit memos (replicate/fit_memo.h, replicate/shared_fit_memo.h) file
// a finished fit: under a 64-bit hash of its count set, and taking
// filed_fit_bytes of memory against a memo's byte limit (and in the memory
// plan, replicate/memory_plan.h). A worker's memo hashes a count set once and
// hands the hash to the shared memo with it, so both must file under the
// same hash.
//
// The hash is FNV-1a over the counts' 32-bit values, with its high bits
// folded into the low ones, which pick a count set's slot in a table whose
// size is a power of two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "estimate/fit.h"

namespace raffle {

inline std::uint64_t count_set_hash(std::span<const std::int32_t> counts) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::int32_t count : counts) {
        hash ^= static_cast<std::uint32_t>(count);
        hash *= 1099511628211ull;
    }
    return hash ^ (hash >> 29);
}

// The bytes a fit of `counts` counts takes, counted against a memo's limit:
// its counts, hash and estimates, and two slots of the table (each memo keeps
// its table at most half full).
constexpr std::size_t filed_fit_bytes(std::size_t counts) {
    return counts * sizeof(std::int32_t) + sizeof(std::uint64_t) + sizeof(Estimates) + 2 * sizeof(std::uint32_t);
}

}  // namespace raffle
