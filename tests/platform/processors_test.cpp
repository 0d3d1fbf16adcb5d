// The processors the process may use: the smallest of the machine's count,
// the affinity mask and a CPU quota; the quota files and the groups' places
// read from fixture texts as Linux writes them; and the real mask of this
// process narrowed to one processor.
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace raffle {
namespace {

TEST(Processors, TheSmallestKnownCountAndItsLimit) {
    struct Case {
        int machine;
        int affinity;
        std::optional<CpuQuota> quota;
        int count;
        ProcessorLimit limit;
    };
    const Case cases[] = {
        {15, 15, std::nullopt, 15, ProcessorLimit::machine},  // a mask of every processor
        {15, 2, std::nullopt, 2, ProcessorLimit::affinity},   // taskset -c 0,1
        {15, 15, CpuQuota{200000, 100000}, 2, ProcessorLimit::cpu_quota},
        {15, 15, CpuQuota{150000, 100000}, 2, ProcessorLimit::cpu_quota},  // 1.5 processors: rounded up
        {15, 15, CpuQuota{50000, 100000}, 1, ProcessorLimit::cpu_quota},   // half a processor: one
        {15, 15, CpuQuota{1, 100000}, 1, ProcessorLimit::cpu_quota},
        {15, 4, CpuQuota{800000, 100000}, 4, ProcessorLimit::affinity},    // a quota above the mask
        {15, 2, CpuQuota{200000, 100000}, 2, ProcessorLimit::affinity},    // a tie: the mask
        {15, 15, CpuQuota{3000000, 100000}, 15, ProcessorLimit::machine},  // 30 processors' quota
        {0, 3, std::nullopt, 3, ProcessorLimit::affinity},                 // the machine's count unknown
        {8, 0, std::nullopt, 8, ProcessorLimit::machine},                  // the mask unknown
        {0, 0, std::nullopt, 1, ProcessorLimit::machine},                  // nothing known
        {0, 0, CpuQuota{250000, 100000}, 3, ProcessorLimit::cpu_quota},
    };
    for (const Case& c : cases) {
        const ProcessorCount found = fewest_processors(c.machine, c.affinity, c.quota);
        EXPECT_EQ(found.count, c.count) << c.machine << " " << c.affinity;
        EXPECT_EQ(found.limit, c.limit) << c.machine << " " << c.affinity;
    }
    EXPECT_EQ(quota_processors({std::int64_t{1} << 62, 1}), 2147483647);
    EXPECT_STREQ(processor_limit_name(ProcessorLimit::machine), "processors");
    EXPECT_STREQ(processor_limit_name(ProcessorLimit::affinity), "affinity");
    EXPECT_STREQ(processor_limit_name(ProcessorLimit::cpu_quota), "cpu_quota");
}

TEST(Processors, QuotaFilesAsTheKernelWritesThem) {
    const auto v2 = [](const char* text) { return cgroup_v2_cpu_quota(text); };
    ASSERT_TRUE(v2("200000 100000\n"));
    EXPECT_EQ(v2("200000 100000\n")->quota, 200000);
    EXPECT_EQ(v2("200000 100000\n")->period, 100000);
    EXPECT_EQ(v2("50000 1000000")->period, 1000000);
    for (const char* none : {"max 100000\n", "", "\n", "0 100000", "200000 0", "-1 100000", "200000", "1 2 3",
                             "2e5 100000", "200000 100000x"})
        EXPECT_FALSE(v2(none)) << none;

    const std::optional<CpuQuota> v1 = cgroup_v1_cpu_quota("250000\n", "100000\n");
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->quota, 250000);
    EXPECT_EQ(v1->period, 100000);
    EXPECT_FALSE(cgroup_v1_cpu_quota("-1\n", "100000\n"));  // no quota
    EXPECT_FALSE(cgroup_v1_cpu_quota("250000\n", ""));      // a period not read
    EXPECT_FALSE(cgroup_v1_cpu_quota("", "100000\n"));
}

std::vector<std::string> paths(const std::vector<QuotaDirectory>& directories, bool version_2) {
    std::vector<std::string> found;
    for (const QuotaDirectory& directory : directories) {
        EXPECT_EQ(directory.version_2, version_2) << directory.path;
        found.push_back(directory.path);
    }
    return found;
}

TEST(Processors, TheGroupsWhoseQuotaBindsTheProcess) {
    // cgroup v2 alone, as systemd sets it up: the group and each above it.
    const char* unified_mounts =
        "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
        "25 21 0:23 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
    EXPECT_EQ(paths(cpu_quota_directories("0::/user.slice/user-1000.slice/session-3.scope\n", unified_mounts), true),
              (std::vector<std::string>{"/sys/fs/cgroup/user.slice/user-1000.slice/session-3.scope",
                                        "/sys/fs/cgroup/user.slice/user-1000.slice", "/sys/fs/cgroup/user.slice",
                                        "/sys/fs/cgroup"}));
    // In a container's namespace the group is the root of what is mounted.
    EXPECT_EQ(paths(cpu_quota_directories("0::/\n", unified_mounts), true),
              (std::vector<std::string>{"/sys/fs/cgroup"}));

    // cgroup v1 with cpu and cpuacct together, the group of a container
    // mounted as the root of its view: the mount point itself.
    const char* docker_groups = "12:memory:/docker/4f1c\n4:cpu,cpuacct:/docker/4f1c\n1:name=systemd:/docker/4f1c\n";
    const char* docker_mounts =
        "612 611 0:61 /docker/4f1c /sys/fs/cgroup/cpu,cpuacct ro,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
        "613 611 0:62 /docker/4f1c /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,memory\n";
    EXPECT_EQ(paths(cpu_quota_directories(docker_groups, docker_mounts), false),
              (std::vector<std::string>{"/sys/fs/cgroup/cpu,cpuacct"}));
    // The same hierarchy mounted whole: the group below the mount point.
    const char* host_mounts = "33 25 0:29 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpuacct,cpu\n";
    EXPECT_EQ(paths(cpu_quota_directories(docker_groups, host_mounts), false),
              (std::vector<std::string>{"/sys/fs/cgroup/cpu,cpuacct/docker/4f1c", "/sys/fs/cgroup/cpu,cpuacct/docker",
                                        "/sys/fs/cgroup/cpu,cpuacct"}));

    // Both at once (v1's cpu controller, v2 mounted beside it); a mount point
    // with a space, which mountinfo writes as \040; and a mount of another
    // part of the hierarchy, which does not hold the group.
    const char* hybrid_groups = "9:name=systemd:/\n2:cpuacct:/\n1:cpu:/batch/job 7\n0::/batch\n";
    const char* hybrid_mounts =
        "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "38 36 0:34 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n"
        "39 36 0:33 /other /mnt/cpu\\040view rw,relatime - cgroup cgroup rw,cpu\n"
        "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    const std::vector<QuotaDirectory> hybrid = cpu_quota_directories(hybrid_groups, hybrid_mounts);
    ASSERT_EQ(hybrid.size(), 5u);
    EXPECT_EQ(
        paths({hybrid.begin(), hybrid.begin() + 3}, false),
        (std::vector<std::string>{"/sys/fs/cgroup/cpu/batch/job 7", "/sys/fs/cgroup/cpu/batch", "/sys/fs/cgroup/cpu"}));
    EXPECT_EQ(paths({hybrid.begin() + 3, hybrid.end()}, true),
              (std::vector<std::string>{"/sys/fs/cgroup/unified/batch", "/sys/fs/cgroup/unified"}));
    EXPECT_EQ(paths(cpu_quota_directories("1:cpu:/other/job\n", hybrid_mounts), false),
              (std::vector<std::string>{"/sys/fs/cgroup/cpu/other/job", "/sys/fs/cgroup/cpu/other",
                                        "/sys/fs/cgroup/cpu", "/mnt/cpu view/job", "/mnt/cpu view"}));

    // Nothing to read: no cgroup file system, or texts that are not these files.
    EXPECT_TRUE(cpu_quota_directories("0::/\n", "22 1 0:21 / /proc rw - proc proc rw\n").empty());
    EXPECT_TRUE(cpu_quota_directories("", unified_mounts).empty());
    EXPECT_TRUE(cpu_quota_directories("garbage\n0::relative\n", "- - -\nshort line\n").empty());
}

TEST(Processors, TheProcessHasAtLeastOneAndNoMoreThanTheMachine) {
    const ProcessorCount found = available_processors();
    EXPECT_GE(found.count, 1);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(found.count, static_cast<int>(std::thread::hardware_concurrency()));
    }
}

#if defined(__linux__)
// A thread whose mask holds one processor has one, and says it is the mask.
TEST(Processors, AMaskOfOneProcessorGivesOne) {
    cpu_set_t earlier;
    CPU_ZERO(&earlier);
    ASSERT_EQ(sched_getaffinity(0, sizeof earlier, &earlier), 0);
    std::size_t first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &earlier)) ++first;
    ASSERT_LT(first, std::size_t{CPU_SETSIZE});
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ProcessorCount found;
    // On a thread of its own, whose mask goes with it.
    std::thread([&] {
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        found = available_processors();
    }).join();
    EXPECT_EQ(found.count, 1);
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_EQ(found.limit, ProcessorLimit::affinity);
    }
}
#endif

}  // namespace
}  // namespace raffle
