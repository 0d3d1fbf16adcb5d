/*
 * Words the sizes and the one-line message for a run that would take more memory than its limit.
 */
#include "report/memory_text.h"

#include "text/number_text.h"

namespace raffle {

std::string memory_size_text(std::uint64_t bytes) {
    constexpr double KIB = 1024.0;
    const double value = static_cast<double>(bytes);
    // The comparison is strict, so 1536 bytes read 1.5 KiB and exactly 1048576 read 1.0 MiB.
    if (value < KIB * KIB) return fixed_text(value / KIB, 1, 0) + " KiB";
    if (value < KIB * KIB * KIB) return fixed_text(value / (KIB * KIB), 1, 0) + " MiB";
    return fixed_text(value / (KIB * KIB * KIB), 1, 0) + " GiB";
}

std::string memory_shortfall_text(const MemoryShortfall& shortfall, const MemoryLimitShown& limit) {
    std::string text = "Not enough memory for " + std::to_string(shortfall.replicates) +
                       " replicates: the run would take up to " + memory_size_text(shortfall.needed) + ", and " +
                       std::string(limit.name) + " is " + memory_size_text(limit.bytes);
    // Integer division rounds the threshold down: a limit of 1050 bytes gives 10. Dividing the
    // limit, rather than multiplying what is held by 100, cannot overflow.
    if (limit.held >= limit.bytes / 100) text += ", of which this process holds " + memory_size_text(limit.held);
    if (shortfall.most_replicates > 0)
        text += "; at most " + std::to_string(shortfall.most_replicates) + " replicates fit";
    else
        text += "; not one replicate fits, and fewer threads would take less";
    return text;
}

}  // namespace raffle
