#include "platform/link_resolution.h"

#include <vector>

namespace raffle {

namespace {

namespace fs = std::filesystem;

// The components still to resolve, the next one last, so that a link's
// target goes in front of the rest of the name. Empty components (of a
// doubled or trailing separator) say nothing and are left out.
void push_in_front(std::vector<fs::path>& pending, const fs::path& name) {
    std::vector<fs::path> parts;
    for (const fs::path& part : name.relative_path())
        if (!part.empty()) parts.push_back(part);
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// The place a link's absolute target starts from: its root, on the resolved
// name's drive where the target names none (Windows' "\dir").
fs::path root_of(const fs::path& target, const fs::path& resolved) {
    return target.has_root_name() ? target.root_path() : resolved.root_name() / target.root_directory();
}

}  // namespace

LinkResolution resolve_links(const fs::path& name, const LinkReader& read_link) {
    LinkResolution result;
    result.path = name.root_path();
    result.exists = true;
    std::vector<fs::path> pending;
    push_in_front(pending, name);
    // Set at the first missing component: the rest is arithmetic alone.
    bool below_missing = false;
    // Takes the rest of the name as written: on an error, or below a missing
    // component.
    const auto lexically = [&](const fs::path& part) {
        if (part == "..") {
            result.path = result.path.parent_path();
        } else if (part != ".") {
            result.path /= part;
        }
    };
    while (!pending.empty()) {
        const fs::path part = pending.back();
        pending.pop_back();
        if (below_missing) {
            lexically(part);
            continue;
        }
        if (part == "." || part == "..") {
            lexically(part);
            continue;
        }
        const fs::path candidate = result.path / part;
        const LinkReading reading = read_link(candidate);
        switch (reading.kind) {
            case LinkKind::not_a_link:
                result.path = candidate;
                result.exists = true;
                break;
            case LinkKind::missing:
                result.path = candidate;
                result.exists = false;
                below_missing = true;
                result.directory_missing = !pending.empty();
                break;
            case LinkKind::link:
                if (++result.links_followed > LINKS_IN_A_ROW) {
                    result.path = candidate;
                    result.error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
                } else {
                    if (reading.target.has_root_directory()) result.path = root_of(reading.target, result.path);
                    push_in_front(pending, reading.target);
                }
                break;
            case LinkKind::unreadable:
                result.path = candidate;
                result.error = reading.error;
                break;
        }
        if (result.error) {
            result.exists = false;
            while (!pending.empty()) {
                lexically(pending.back());
                pending.pop_back();
            }
        }
    }
    return result;
}

}  // namespace raffle
