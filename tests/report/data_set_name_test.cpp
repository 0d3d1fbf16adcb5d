// A data set's names: as messages show it, and as its files are named, the
// same characters replaced on every platform; "{name}" filled in a name.
#include "report/data_set_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace raffle {
namespace {

TEST(DataSetName, FilesNamesHoldOnlyWhatEveryPlatformTakes) {
    struct Case {
        std::string file;
        std::optional<std::string> group;
        std::string name;
    };
    const Case cases[] = {
        {"site1.txt", std::nullopt, "site1"},
        {"data/2024/long.csv", "s01", "long-s01"},
        {"a.b.txt", std::nullopt, "a.b"},
        {"no extension", std::nullopt, "no extension"},
        {"-", std::nullopt, "stdin"},
        {"-", "s01", "stdin-s01"},
        {".hidden.txt", std::nullopt, "_hidden"},
        {"x.csv", "a/b\\c:d*e?f\"g<h>i|j", "x-a_b_c_d_e_f_g_h_i_j"},
        {"x.csv", "tab\there\x01\x1f\x7f", "x-tab_here___"},
        {"x.csv", ".5", "x-.5"},  // a dot that does not begin the name stays
        {"x.csv", "caf\xc3\xa9 \xff", "x-caf\xc3\xa9 \xff"},
#ifdef _WIN32
        // On Windows "a:" names a drive: the file is b.txt, and a backslash divides directories.
        {"a:b.txt", std::nullopt, "b"},
        {"data\\2024\\long.csv", "s01", "long-s01"},
#else
        {"a:b.txt", std::nullopt, "a_b"},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(data_set_file_name(c.file, c.group), c.name) << c.file;
}

TEST(DataSetName, MessagesShowTheFileAndTheGroupOnOneLine) {
    EXPECT_EQ(data_set_shown("site1.txt", std::nullopt, std::nullopt), "site1.txt");
    EXPECT_EQ(data_set_shown("long.csv", "subject", "s01"), "long.csv[subject=s01]");
    EXPECT_EQ(data_set_shown("-", std::nullopt, std::nullopt), "standard input");
    EXPECT_EQ(data_set_shown("-", "g", "a"), "standard input[g=a]");
    EXPECT_EQ(data_set_shown("long.csv", "g", "a\nb"), "'long.csv[g=a\\x0Ab]'");
    EXPECT_EQ(data_set_label("long.csv", "g", "a\nb"), "long.csv[g=a\nb]");
}

TEST(DataSetName, EveryPlaceholderTakesTheName) {
    EXPECT_TRUE(names_each_data_set("plots/{name}.svg"));
    EXPECT_FALSE(names_each_data_set("plots/{Name}.svg"));
    EXPECT_EQ(name_for_data_set("{name}/{name}.svg", "long-s01"), "long-s01/long-s01.svg");
    EXPECT_EQ(name_for_data_set("plot.svg", "a"), "plot.svg");
    // A name holding the placeholder is not filled again.
    EXPECT_EQ(name_for_data_set("{{name}}", "{name}"), "{{name}}");
}

}  // namespace
}  // namespace raffle
