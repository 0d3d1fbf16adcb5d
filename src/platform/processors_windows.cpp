// The processors of a Windows process: the machine's count, or fewer where
// the process's affinity mask (GetProcessAffinityMask, of its processor
// group) holds fewer. No CPU rate limit of a job object is read.
#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/processors.h"

namespace raffle {

ProcessorCount available_processors() {
    const auto machine = static_cast<int>(std::thread::hardware_concurrency());
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    int affinity = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0)
        affinity = static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
    return fewest_processors(machine, affinity, std::nullopt);
}

}  // namespace raffle
