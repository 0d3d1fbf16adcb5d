// The memory limit on Windows: the physical memory and, when it is smaller,
// the process's virtual address space (GlobalMemoryStatusEx), less what the
// process holds of them now.
#include <windows.h>

#include "platform/memory.h"

namespace raffle {

MemoryLimit memory_limit() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return {};
    const std::uint64_t address_space_held = status.ullTotalVirtual - status.ullAvailVirtual;
    return smallest_memory_limit({status.ullTotalPhys, MemoryLimitKind::physical, 0, 0},
                                 {status.ullTotalVirtual, MemoryLimitKind::address_space, address_space_held, 0}, {});
}

}  // namespace raffle
