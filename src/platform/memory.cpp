/*
 * Words the kinds of memory limit for messages and picks, of three limits, the one that leaves the
 * process least room.
 */
#include "platform/memory.h"

#include <initializer_list>

namespace raffle {

const char* memory_limit_name(MemoryLimitKind kind) {
    switch (kind) {
        case MemoryLimitKind::physical: return "the machine's physical memory";
        case MemoryLimitKind::address_space: return "the address-space limit (ulimit -v)";
        case MemoryLimitKind::control_group: return "the memory limit of its control group";
    }
    return "the memory limit";
}

MemoryLimit smallest_memory_limit(MemoryLimit physical, MemoryLimit address_space, MemoryLimit control_group) {
    MemoryLimit smallest{};
    // What is left decides, not the size: 16 GiB with 10 held (6 left) is chosen over 8 GiB with 1
    // held (7 left).
    for (const MemoryLimit& limit : {physical, address_space, control_group})
        if (limit.bytes != 0 && (smallest.bytes == 0 || limit.available() < smallest.available())) smallest = limit;
    return smallest;
}

}  // namespace raffle
