// The memory limit on POSIX systems: the physical pages (sysconf), the soft
// address-space limit (getrlimit RLIMIT_AS), and on Linux the memory limit
// of the process's control group: cgroup v2's memory.max, or cgroup v1's
// memory.limit_in_bytes, of the group /proc/self/cgroup names, under the
// usual mount point /sys/fs/cgroup. A limit that cannot be read counts as
// none. What the process holds comes from /proc/self/statm (its address
// space and its resident pages), where there is one.
//
// Each thread takes address space beyond its work: its stack (RLIMIT_STACK,
// the default stack size of a new thread on Linux) and, with glibc, an arena
// of the allocator of 64 MiB (twice the largest mmap threshold, on 64-bit
// systems), of which little is touched: so an address-space limit counts far
// more for each thread than the memory it uses (doc/memory.md measures
// both).
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace raffle {

namespace {

constexpr std::uint64_t ALLOCATOR_ARENA_BYTES = std::uint64_t{64} << 20;
constexpr std::uint64_t DEFAULT_STACK_BYTES = std::uint64_t{8} << 20;

// A limit of the control group, read from its file; 0 when there is none
// ("max", or v1's "no limit" of nearly 2^63) or it cannot be read.
std::uint64_t control_group_file_limit(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.empty() || text == "max") return 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        if (value > (UINT64_MAX - 9) / 10) return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value >= (std::uint64_t{1} << 62) ? 0 : value;
}

// Whether a comma-separated list of cgroup v1 controllers holds "memory".
bool names_memory_controller(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

std::uint64_t control_group_limit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::uint64_t smallest = 0;
    const auto take = [&smallest](std::uint64_t limit) {
        if (limit != 0 && (smallest == 0 || limit < smallest)) smallest = limit;
    };
    // Lines "ID:CONTROLLERS:PATH": v2's "0::PATH", v1's memory controller "N:memory:PATH".
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty())
            take(control_group_file_limit("/sys/fs/cgroup" + path + "/memory.max"));
        else if (names_memory_controller(controllers))
            take(control_group_file_limit("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
    }
    return smallest;
}

// The process's address space and resident memory now, in bytes; 0 where
// they cannot be read.
struct Held {
    std::uint64_t address_space = 0;
    std::uint64_t resident = 0;
};

Held held_now() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size_pages = 0;
    std::uint64_t resident_pages = 0;
    if (!(statm >> size_pages >> resident_pages)) return {};
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
    return {size_pages * page, resident_pages * page};
}

std::uint64_t thread_stack_bytes() {
    struct rlimit stack {};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return DEFAULT_STACK_BYTES;
    return static_cast<std::uint64_t>(stack.rlim_cur);
}

}  // namespace

MemoryLimit memory_limit() {
    const Held held = held_now();
    MemoryLimit physical{0, MemoryLimitKind::physical, held.resident};
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0)
        physical.bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);

    MemoryLimit address_space{0, MemoryLimitKind::address_space, held.address_space,
                              thread_stack_bytes() + ALLOCATOR_ARENA_BYTES};
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        address_space.bytes = static_cast<std::uint64_t>(limit.rlim_cur);

    const MemoryLimit group{control_group_limit(), MemoryLimitKind::control_group, held.resident};
    return smallest_memory_limit(physical, address_space, group);
}

}  // namespace raffle
