// The processors of a POSIX process: on Linux the affinity mask
// (sched_getaffinity, with a set grown until it holds the kernel's mask) and
// the CPU quotas of the process's control groups (platform/processors.h);
// elsewhere the machine's count alone.
#if defined(__linux__)
#include <sched.h>
#endif

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/processors.h"

namespace raffle {

namespace {

#if defined(__linux__)

// The processors in the calling thread's mask, which the threads it starts
// inherit; 0 when it cannot be read.
int affinity_processors() {
    // A kernel built for more processors than the set holds refuses the call.
    for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(processors));
        if (set == nullptr) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(processors));
        const bool read = sched_getaffinity(0, size, set) == 0;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read) return count;
        if (errno != EINVAL) return 0;
    }
    return 0;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The smallest number of processors that a quota on the process's groups
// grants; none where no group has one.
std::optional<CpuQuota> tightest_cpu_quota() {
    std::optional<CpuQuota> tightest;
    for (const QuotaDirectory& directory :
         cpu_quota_directories(file_text("/proc/self/cgroup"), file_text("/proc/self/mountinfo"))) {
        const std::optional<CpuQuota> quota =
            directory.version_2 ? cgroup_v2_cpu_quota(file_text(directory.path + "/cpu.max"))
                                : cgroup_v1_cpu_quota(file_text(directory.path + "/cpu.cfs_quota_us"),
                                                      file_text(directory.path + "/cpu.cfs_period_us"));
        if (quota && (!tightest || quota_processors(*quota) < quota_processors(*tightest))) tightest = quota;
    }
    return tightest;
}

#endif

}  // namespace

ProcessorCount available_processors() {
    const auto machine = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    return fewest_processors(machine, affinity_processors(), tightest_cpu_quota());
#else
    return fewest_processors(machine, 0, std::nullopt);
#endif
}

}  // namespace raffle
