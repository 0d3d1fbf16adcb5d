// The file a name stands for once every symbolic link on its way is followed,
// worked out from what reading each link tells; the reading itself (lstat,
// readlink) is the caller's (platform/files.h file_named), so that the path
// arithmetic is a function of its values alone.
//
// The name is resolved as the system resolves a path, one component at a
// time from its root:
//  - "." leaves the place as it is; ".." goes to the parent of what is
//    resolved so far, which is already free of links, so that it is the real
//    parent (the root is its own parent);
//  - a component that is a symbolic link is replaced by the link's target,
//    and the rest of the name follows the target: an absolute target starts
//    again from the root, a relative one from the link's own directory;
//  - following more than LINKS_IN_A_ROW links is taken as a loop, as Linux
//    takes it (its limit is 40), and refused.
// A link whose target is missing (dangling) still leads to its target: that
// is the file a write through the link creates. Once a component is missing,
// nothing below it can be a link: the rest is taken as written, and the
// directory the name lies in does not exist.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace raffle {

enum class LinkKind {
    missing,     // nothing stands at the name
    not_a_link,  // a file, a directory, a device: anything but a symbolic link
    link,        // a symbolic link to target
    unreadable,  // the name cannot be looked at (error)
};

struct LinkReading {
    LinkKind kind = LinkKind::missing;
    std::filesystem::path target{};  // link: its text, as it was made
    std::error_code error{};         // unreadable: why
};

// Reads what stands at an absolute name, without following a link there.
using LinkReader = std::function<LinkReading(const std::filesystem::path& name)>;

inline constexpr int LINKS_IN_A_ROW = 40;

struct LinkResolution {
    // Absolute, free of links, "." and ".."; where the resolution stopped on
    // an error: as far as it got, with the rest of the name as written.
    std::filesystem::path path;
    // A loop (std::errc::too_many_symbolic_link_levels) or what reading a
    // component told; none when the name was followed to its end.
    std::error_code error;
    bool exists = false;             // something stands at path
    bool directory_missing = false;  // a directory on the way to path does not exist
    int links_followed = 0;
};

// name must be absolute.
LinkResolution resolve_links(const std::filesystem::path& name, const LinkReader& read_link);

}  // namespace raffle
