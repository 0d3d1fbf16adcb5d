// The memory limit on Windows: the physical memory and, when it is smaller,
// the process's virtual address space (GlobalMemoryStatusEx), less what the
// process holds of them now (its working set, K32GetProcessMemoryInfo, which
// kernel32 itself exports; and its address space in use).
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "platform/memory.h"

namespace raffle {

MemoryLimit memory_limit() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return {};
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const std::uint64_t resident =
        K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0 ? counters.WorkingSetSize : 0;
    const std::uint64_t address_space_held = status.ullTotalVirtual - status.ullAvailVirtual;
    return smallest_memory_limit({status.ullTotalPhys, MemoryLimitKind::physical, resident, 0},
                                 {status.ullTotalVirtual, MemoryLimitKind::address_space, address_space_held, 0}, {});
}

}  // namespace raffle
