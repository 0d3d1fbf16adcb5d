// The words of a run refused for want of memory (replicate/memory_plan.h),
// and the sizes in them: bytes in MiB or GiB, one decimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "replicate/memory_plan.h"

namespace raffle {

// "512.0 MiB", "68.7 GiB"; below 1 MiB in KiB.
std::string memory_size_text(std::uint64_t bytes);

// The limit a shortfall was found against: its name in a sentence ("the
// machine's physical memory"), its bytes, and what the process held of it.
struct MemoryLimitShown {
    std::string_view name;
    std::uint64_t bytes = 0;
    std::uint64_t held = 0;
};

// One line, without its line end: how much the run would take, against the
// limit (and what the process holds of it, where that is 1% of it or more),
// and how many replicates fit.
std::string memory_shortfall_text(const MemoryShortfall& shortfall, const MemoryLimitShown& limit);

}  // namespace raffle
