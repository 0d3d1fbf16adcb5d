// How many processors this process may run its threads on: the machine's
// processors (std::thread::hardware_concurrency), fewer where the process's
// affinity mask lets it run on fewer (taskset, a batch system's or mpirun's
// binding), and fewer still where its control group's CPU quota grants it
// the time of fewer (a container's --cpus, systemd's CPUQuota): quota /
// period processors, rounded up, at least one. The smallest of those known
// is the count, with the limit that gave it; a figure that cannot be read
// counts as none.
//
// On Linux the mask is sched_getaffinity's; the quota is cgroup v2's cpu.max
// ("QUOTA PERIOD", or "max PERIOD" for none), or cgroup v1's
// cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 for none), of the
// process's group (/proc/self/cgroup) and of each group above it, whose
// quota binds its members too, found where /proc/self/mountinfo says the
// hierarchy is mounted. On Windows the mask is GetProcessAffinityMask's, and
// no quota is read. Elsewhere the machine's count alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raffle {

enum class ProcessorLimit { machine, affinity, cpu_quota };

struct ProcessorCount {
    int count = 1;  // at least 1
    ProcessorLimit limit = ProcessorLimit::machine;
};

ProcessorCount available_processors();

// The limit's name in the JSON report: "processors", "affinity", "cpu_quota".
const char* processor_limit_name(ProcessorLimit limit);

// A control group's CPU bandwidth: `quota` microseconds of processor time in
// each `period`, both positive.
struct CpuQuota {
    std::int64_t quota = 0;
    std::int64_t period = 0;
};

// The processors a quota grants: quota / period rounded up, at least 1 (and
// at most the largest int).
int quota_processors(CpuQuota quota);

// The smallest count known, a count of 0 (or no quota) being unknown; ties
// go to the machine, then the mask. One processor when none is known.
ProcessorCount fewest_processors(int machine, int affinity, std::optional<CpuQuota> quota);

// The quota of a cgroup v2 cpu.max text; none for "max" or a text that is not
// two positive whole numbers.
std::optional<CpuQuota> cgroup_v2_cpu_quota(std::string_view cpu_max);

// The quota of cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts; none
// for a quota of -1 or a text that is not a positive whole number.
std::optional<CpuQuota> cgroup_v1_cpu_quota(std::string_view quota, std::string_view period);

// The directories whose quota binds the process: for each hierarchy with the
// cpu controller that /proc/self/cgroup (`groups`) puts the process in, and
// each mount of it that /proc/self/mountinfo (`mounts`) lists, the process's
// group and every group above it up to the mount point, the process's
// first.
struct QuotaDirectory {
    std::string path;
    bool version_2 = false;  // cpu.max; else cpu.cfs_quota_us and cpu.cfs_period_us
};
std::vector<QuotaDirectory> cpu_quota_directories(std::string_view groups, std::string_view mounts);

}  // namespace raffle
