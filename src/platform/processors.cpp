/*
 * Turns the kernel's cgroup and mount texts into CPU quotas, and reduces these, with the machine's
 * and the mask's counts, to one processor count. Nothing here opens a file: a caller passes the
 * group and mount lists to cpu_quota_directories, reads the quota files in the directories it
 * returns, gives their texts to the parser for that cgroup version, and hands a quota to
 * fewest_processors. Text that does not parse yields no value, so it drops out of the comparison
 * instead of becoming a limit.
 */
#include "platform/processors.h"

#include <limits>

namespace raffle {

namespace {

// A whole number of digits alone (no sign, no space), or none; at most 2^62,
// far above any quota or period.
std::optional<std::int64_t> positive_whole_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        // A minus sign or a letter ends the parse here, which is how v1's "-1" and v2's "max" come
        // out as no quota.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > (std::int64_t{1} << 62)) return std::nullopt;
    }
    // Zero is refused like malformed text, so a CpuQuota built from these numbers has both fields
    // positive.
    if (value == 0) return std::nullopt;
    return value;
}

// Needed before the digit check, which would refuse a text for the line end behind its number. The
// result still points into the caller's text.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The pieces of `text` between separators, empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        // With no separator left, `at` is npos and substr takes the whole rest. So an empty text
        // gives one empty piece, and "a,,b" gives three pieces.
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// Compares whole pieces, so "cpuset" or "cpuacct" does not pass for "cpu".
bool lists(std::string_view comma_list, std::string_view name) {
    for (const std::string_view piece : split(comma_list, ','))
        if (piece == name) return true;
    return false;
}

// A path of mountinfo, whose space, tab, line end and backslash are written
// as three octal digits after a backslash.
std::string unescaped(std::string_view text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
        // "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
        // behind it is copied as it stands.
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            path += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            path += text[i];
        }
    }
    return path;
}

struct CgroupMount {
    std::string root;         // the part of the hierarchy mounted
    std::string mount_point;  // where
    bool version_2 = false;
};

// The mounts of the cgroup v2 hierarchy and of the v1 hierarchy with the cpu
// controller. A line: ID PARENT MAJOR:MINOR ROOT MOUNT_POINT OPTIONS
// [OPTIONAL FIELDS...] - TYPE SOURCE SUPER_OPTIONS.
std::vector<CgroupMount> cpu_cgroup_mounts(std::string_view mounts) {
    std::vector<CgroupMount> found;
    for (const std::string_view line : split(mounts, '\n')) {
        std::vector<std::string_view> fields;
        for (const std::string_view field : split(line, ' '))
            if (!field.empty()) fields.push_back(field);
        // The number of optional fields varies, so the "-" has to be searched for, from the first
        // place after the six fixed fields. A line too short to have one is skipped below.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size()) continue;
        const std::string_view type = fields[dash + 1];
        const bool version_2 = type == "cgroup2";
        // A v1 mount names its controllers among the super options, the third field after the "-".
        const bool cpu_version_1 = type == "cgroup" && dash + 3 < fields.size() && lists(fields[dash + 3], "cpu");
        if (version_2 || cpu_version_1) found.push_back({unescaped(fields[3]), unescaped(fields[4]), version_2});
    }
    return found;
}

}  // namespace

const char* processor_limit_name(ProcessorLimit limit) {
    switch (limit) {
        case ProcessorLimit::machine: return "processors";
        case ProcessorLimit::affinity: return "affinity";
        case ProcessorLimit::cpu_quota: return "cpu_quota";
    }
    return "processors";
}

int quota_processors(CpuQuota quota) {
    // An unusable quota counts as one processor, not as unlimited; the absence of a quota is
    // expressed by an empty optional instead.
    if (quota.quota <= 0 || quota.period <= 0) return 1;
    // 150000 / 100000 gives 1 with a remainder, so 2 processors. Testing the remainder avoids
    // adding the period to the quota first, a sum that could overflow.
    const std::int64_t rounded_up = quota.quota / quota.period + (quota.quota % quota.period != 0 ? 1 : 0);
    if (rounded_up > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(rounded_up < 1 ? 1 : rounded_up);
}

ProcessorCount fewest_processors(int machine, int affinity, std::optional<CpuQuota> quota) {
    std::optional<ProcessorCount> fewest;
    const auto take = [&fewest](int count, ProcessorLimit limit) {
        // Only a strictly smaller count replaces the one held, so the order of the calls below
        // decides ties.
        if (count > 0 && (!fewest || count < fewest->count)) fewest = ProcessorCount{count, limit};
    };
    take(machine, ProcessorLimit::machine);
    take(affinity, ProcessorLimit::affinity);
    if (quota) take(quota_processors(*quota), ProcessorLimit::cpu_quota);
    return fewest.value_or(ProcessorCount{});
}

std::optional<CpuQuota> cgroup_v2_cpu_quota(std::string_view cpu_max) {
    const std::vector<std::string_view> fields = split(trimmed(cpu_max), ' ');
    // Since split keeps empty pieces, two spaces between the numbers would make three fields and
    // so no quota.
    if (fields.size() != 2) return std::nullopt;
    const std::optional<std::int64_t> quota = positive_whole_number(fields[0]);
    const std::optional<std::int64_t> period = positive_whole_number(fields[1]);
    if (!quota || !period) return std::nullopt;
    return CpuQuota{*quota, *period};
}

std::optional<CpuQuota> cgroup_v1_cpu_quota(std::string_view quota_text, std::string_view period_text) {
    const std::optional<std::int64_t> quota = positive_whole_number(trimmed(quota_text));
    const std::optional<std::int64_t> period = positive_whole_number(trimmed(period_text));
    if (!quota || !period) return std::nullopt;
    return CpuQuota{*quota, *period};
}

std::vector<QuotaDirectory> cpu_quota_directories(std::string_view groups, std::string_view mounts) {
    const std::vector<CgroupMount> cgroup_mounts = cpu_cgroup_mounts(mounts);
    std::vector<QuotaDirectory> directories;
    // Lines "ID:CONTROLLERS:PATH": v2's "0::PATH", v1's "N:cpu,cpuacct:PATH".
    for (const std::string_view line : split(groups, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool version_2 = line.substr(0, first) == "0" && controllers.empty();
        if (!version_2 && !lists(controllers, "cpu")) continue;
        const std::string_view group = line.substr(second + 1);
        if (group.empty() || group.front() != '/') continue;
        for (const CgroupMount& mount : cgroup_mounts) {
            if (mount.version_2 != version_2) continue;
            // The group's path below the part of the hierarchy mounted.
            std::string_view below = group;
            if (mount.root != "/") {
                // With root "/a", group "/a/b" leaves "/b", while "/ab" leaves "b" and is dropped
                // by the slash test: it merely shares the prefix.
                if (group.substr(0, mount.root.size()) != mount.root) continue;
                below.remove_prefix(mount.root.size());
                if (!below.empty() && below.front() != '/') continue;
            }
            while (!below.empty() && below.back() == '/') below.remove_suffix(1);
            // Climbs one level a turn: "/a/b" gives the mount point with "/a/b", then with "/a",
            // then alone. What remains starts with a slash until it is empty, so rfind finds one
            // each time and the loop ends.
            for (;;) {
                directories.push_back({mount.mount_point + std::string(below), version_2});
                if (below.empty()) break;
                below = below.substr(0, below.rfind('/'));
            }
        }
    }
    return directories;
}

}  // namespace raffle
