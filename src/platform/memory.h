// How much more memory this process may take: the smallest of the machine's
// physical memory, an address-space limit set on the process (ulimit -v) and,
// on Linux, the memory limit of the process's control group (as a batch
// system or a container sets it), less what the process already holds of it.
#pragma once

#include <cstdint>

namespace raffle {

enum class MemoryLimitKind { physical, address_space, control_group };

struct MemoryLimit {
    std::uint64_t bytes = 0;  // the limit; 0: not known (nothing is refused then)
    MemoryLimitKind kind = MemoryLimitKind::physical;
    std::uint64_t held = 0;  // what the process holds of it now (resident, or address space)
    // Under an address-space limit: what each thread takes of it beyond its
    // work (its stack, and its share of the allocator's arenas); else 0.
    std::uint64_t per_thread = 0;

    std::uint64_t available() const { return bytes > held ? bytes - held : 0; }
};

MemoryLimit memory_limit();

// The limit's name in a sentence: "the machine's physical memory", "the
// address-space limit (ulimit -v)", "the memory limit of its control group".
const char* memory_limit_name(MemoryLimitKind kind);

// The smallest of the limits given, a limit of 0 bytes being none.
MemoryLimit smallest_memory_limit(MemoryLimit physical, MemoryLimit address_space, MemoryLimit control_group);

}  // namespace raffle
