// Following a name through its links, on a file system made of values: a
// set of names that stand (files and directories alike) and a map of links
// to their targets. Every expectation is the path a shell user would reach by
// hand, step by step, on such a tree.
#include "platform/link_resolution.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace raffle {
namespace {

namespace fs = std::filesystem;

struct Tree {
    std::set<std::string> present;
    std::map<std::string, std::string> links;
    std::set<std::string> unreadable;  // lstat says "Permission denied"

    LinkReading operator()(const fs::path& name) const {
        const std::string key = name.generic_string();
        if (unreadable.count(key) != 0)
            return {LinkKind::unreadable, {}, std::error_code(EACCES, std::generic_category())};
        if (const auto link = links.find(key); link != links.end()) return {LinkKind::link, link->second, {}};
        if (present.count(key) != 0) return {LinkKind::not_a_link, {}, {}};
        return {LinkKind::missing, {}, {}};
    }
};

// The run's directory /r holds the data file and two directories; /x lies
// elsewhere.
Tree example_tree() {
    Tree tree;
    tree.present = {"/r", "/r/raffledata.txt", "/r/store", "/r/deep", "/r/deep/er", "/x", "/x/y"};
    tree.links = {
        {"/r/relative", "raffledata.txt"},     // relative: from the link's own directory
        {"/r/absolute", "/x/y"},               //
        {"/r/first", "second"},                // a chain of two
        {"/r/second", "../x/y"},               //
        {"/r/here", "."},                      // a link to its own directory
        {"/r/into", "deep/er"},                // a directory that is a link
        {"/r/dangling", "store/results.txt"},  // its target is missing, its directory is there
        {"/r/nowhere", "none/results.txt"},    // its target's directory is missing too
        {"/r/chain", "dangling"},              // a chain ending at a dangling link
        {"/r/self", "self"},                   // loops
        {"/r/ping", "pong"},
        {"/r/pong", "/r/ping"},
        {"/r/slashes", "store//x/"},
    };
    tree.unreadable = {"/r/locked"};
    return tree;
}

TEST(ResolveLinks, FollowsEveryLinkOnTheWayAsTheSystemDoes) {
    struct Case {
        const char* name;
        const char* path;
        bool exists;
        bool directory_missing;
        int links;
    };
    const Case cases[] = {
        {"/r/raffledata.txt", "/r/raffledata.txt", true, false, 0},
        {"/r/./store/../raffledata.txt", "/r/raffledata.txt", true, false, 0},
        {"/r//store/", "/r/store", true, false, 0},
        {"/../r/raffledata.txt", "/r/raffledata.txt", true, false, 0},  // the root is its own parent
        {"/r/relative", "/r/raffledata.txt", true, false, 1},
        {"/r/absolute", "/x/y", true, false, 1},
        {"/r/first", "/x/y", true, false, 2},
        {"/r/here/here/raffledata.txt", "/r/raffledata.txt", true, false, 2},
        {"/r/into/../../raffledata.txt", "/r/raffledata.txt", true, false, 1},  // ".." of the target, not of the link
        {"/r/dangling", "/r/store/results.txt", false, false, 1},
        {"/r/chain", "/r/store/results.txt", false, false, 2},
        {"/r/results.txt", "/r/results.txt", false, false, 0},
        {"/r/nowhere", "/r/none/results.txt", false, true, 1},
        {"/r/none/../raffledata.txt", "/r/raffledata.txt", false, true, 0},  // the system stops at none
        {"/r/slashes", "/r/store/x", false, false, 1},
    };
    const Tree tree = example_tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkResolution resolved = resolve_links(c.name, tree);
        EXPECT_FALSE(resolved.error) << resolved.error.message();
        EXPECT_EQ(resolved.path.generic_string(), c.path);
        EXPECT_EQ(resolved.exists, c.exists);
        EXPECT_EQ(resolved.directory_missing, c.directory_missing);
        EXPECT_EQ(resolved.links_followed, c.links);
    }
}

// A loop, of one link or of two, is refused as the system refuses it; a
// component that cannot be looked at stops the resolution with its reason.
// Either way the path goes as far as it got, with the rest as written.
TEST(ResolveLinks, ALoopAndAnUnreadableComponentAreErrors) {
    const Tree tree = example_tree();
    for (const char* loop : {"/r/self", "/r/ping", "/r/ping/results.txt"}) {
        SCOPED_TRACE(loop);
        const LinkResolution resolved = resolve_links(loop, tree);
        EXPECT_EQ(resolved.error, std::errc::too_many_symbolic_link_levels);
        EXPECT_FALSE(resolved.exists);
    }
    const LinkResolution locked = resolve_links("/r/locked/../a", tree);
    EXPECT_EQ(locked.error, std::errc::permission_denied);
    EXPECT_EQ(locked.path.generic_string(), "/r/a");
}

// A chain of 40 links is followed, as Linux follows it; one more is a loop.
TEST(ResolveLinks, FortyLinksInARowAreFollowedAndOneMoreIsRefused) {
    Tree tree;
    tree.present = {"/d", "/d/end"};
    for (int link = 0; link <= LINKS_IN_A_ROW; ++link)
        tree.links["/d/" + std::to_string(link)] = link == LINKS_IN_A_ROW ? "end" : std::to_string(link + 1);
    const LinkResolution forty = resolve_links("/d/1", tree);
    EXPECT_FALSE(forty.error);
    EXPECT_EQ(forty.path.generic_string(), "/d/end");
    EXPECT_EQ(forty.links_followed, LINKS_IN_A_ROW);
    EXPECT_EQ(resolve_links("/d/0", tree).error, std::errc::too_many_symbolic_link_levels);
}

}  // namespace
}  // namespace raffle
