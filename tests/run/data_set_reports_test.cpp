// The raffletest executable's reports of each data set in a run over data
// files: one data file gets the files a run on raffledata.txt writes, byte
// for byte; several data sets (files, or --by groups) get theirs by name,
// "{name}" in the option's name, each the single run's of its data set; a
// name that would not tell the data sets apart, or that would be another
// file, is refused before anything runs; missing directories are made; the
// table and the JSON Lines tell each group; a data set with nothing to test
// is refused and the batch goes on.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_bytes;
using testing::RunResult;
using testing::run_raffletest;
using testing::write_bytes;

const std::vector<std::string> QUICK = {"--seed", "7", "--replicates", "300"};

fs::path golden_data(const std::string& name) {
    return fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / name / DATA_FILE_NAME;
}

RunResult run_in(const fs::path& directory, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUICK.begin(), QUICK.end());
    return run_raffletest({.directory = directory, .on_terminal = false, .arguments = arguments});
}

// A run on raffledata.txt of the given text, with --plot, --samples, --json
// and --summary, in a directory of its own: its files and its console.
struct SingleRun {
    testing::TemporaryDirectory directory;
    RunResult result;
    explicit SingleRun(const std::string& data) {
        write_bytes(directory.path() / DATA_FILE_NAME, data);
        result = run_in(directory.path(),
                        {"--no-wait", "--plot", "p.svg", "--samples", "s.csv", "--json", "j.json", "--summary"});
        EXPECT_EQ(result.exit_status, 0) << result.output;
    }
    std::string file(const std::string& name) const { return read_bytes(directory.path() / name); }
    json document() const { return without_time(json::parse(file("j.json"))); }
    static json without_time(json document) {
        document.erase("wall_time_seconds");
        return document;
    }
    // The summary block from its heading on, its data line naming the data set
    // as the batch names it.
    std::string summary(const std::string& name) const { return summary_of(result.output, "raffledata.txt", name); }
    static std::string summary_of(const std::string& output, const std::string& named, const std::string& name) {
        const std::size_t at = output.find("Summary\n");
        if (at == std::string::npos) return "no summary in: " + output;
        std::string block = output.substr(at, output.find("Warnings:", at) - at);
        const std::string data_line = "Data: " + named + ",";
        if (const std::size_t line = block.find(data_line); line != std::string::npos)
            block.replace(line, data_line.size(), "Data: " + name + ",");
        return block;
    }
};

// The example's rows as text, x y a b each.
const std::vector<std::string> EXAMPLE_ROWS = {"20 20 14 16", "35 15 25 9",  "10 30 6 22", "50 25 31 14",
                                               "12 48 7 33",  "40 40 18 21", "60 20 34 8", "15 45 10 27"};

std::string native_text(const std::vector<std::string>& rows) {
    std::string text = "1 1 " + std::to_string(rows.size()) + "\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// A table of the rows with a column g before them: each row's group as given.
std::string grouped_table(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text = "g,x,y,a,b\n";
    for (const auto& [group, row] : rows) {
        std::string fields = row;
        for (char& c : fields)
            if (c == ' ') c = ',';
        text += group + "," + fields + "\n";
    }
    return text;
}

TEST(DataSetReports, OneDataFileGetsTheFilesOfARunOnRaffledata) {
    const SingleRun single(read_bytes(golden_data("fair_raffle")));
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "site1.txt");
    const RunResult result = run_in(
        directory.path(), {"--plot", "p.svg", "--samples", "s.csv", "--json", "j.json", "--summary", "site1.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    for (const char* name : {"p.svg", "s.csv"})
        EXPECT_EQ(read_bytes(directory.path() / name), single.file(name)) << name;
    // One document, not JSON Lines: the run's own, but for the time it took.
    EXPECT_EQ(SingleRun::without_time(json::parse(read_bytes(directory.path() / "j.json"))), single.document());
    EXPECT_TRUE(read_bytes(directory.path() / "j.json").starts_with("{\n  \"program\""));
    // The block follows the file's line, after a blank line.
    EXPECT_TRUE(result.output.starts_with("site1.txt: r=")) << result.output;
    EXPECT_NE(result.output.find("p(t=0)=0.0000\n\nSummary\n"), std::string::npos) << result.output;
    EXPECT_EQ(SingleRun::summary_of(result.output, "site1.txt", "site1.txt"), single.summary("site1.txt"));
}

// Files and groups, each data set's files by its name; each is the file of a
// run on a file of only its data. Directories named are made.
TEST(DataSetReports, SeveralDataSetsGetTheirFilesByName) {
    testing::TemporaryDirectory directory;
    fs::create_directory(directory.path() / "my data");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "my data" / "weighted.txt");
    const std::vector<std::string> patterns = {"--plot", "plots/{name}.svg", "--samples", "out/x/{name}-s.csv",
                                               "--summary"};
    std::vector<std::string> arguments = patterns;
    for (const char* file : {"fair.txt", "my data/weighted.txt"}) arguments.emplace_back(file);
    const RunResult files = run_in(directory.path(), arguments);
    ASSERT_EQ(files.exit_status, 0) << files.output;
    // Each block after its own line.
    const std::size_t weighted_line = files.output.find("my data/weighted.txt: r=");
    ASSERT_NE(weighted_line, std::string::npos) << files.output;
    EXPECT_LT(files.output.find("Data: fair.txt,"), weighted_line) << files.output;
    EXPECT_GT(files.output.find("Data: my data/weighted.txt,"), weighted_line) << files.output;
    for (const auto& [golden, name] :
         {std::pair<std::string, std::string>{"fair_raffle", "fair"}, {"weighted_raffle", "weighted"}}) {
        const SingleRun single(read_bytes(golden_data(golden)));
        EXPECT_EQ(read_bytes(directory.path() / "plots" / (name + ".svg")), single.file("p.svg")) << name;
        EXPECT_EQ(read_bytes(directory.path() / "out" / "x" / (name + "-s.csv")), single.file("s.csv")) << name;
    }

    // Groups: s02's first row comes first; a group value that a file name
    // cannot hold as it is.
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> first, second;
    for (std::size_t i = 0; i < EXAMPLE_ROWS.size(); ++i) {
        const bool in_second = i % 3 == 0;
        (in_second ? second : first).push_back(EXAMPLE_ROWS[i]);
        rows.emplace_back(in_second ? "s/02" : "s01", EXAMPLE_ROWS[i]);
    }
    write_bytes(directory.path() / "long.csv", grouped_table(rows));
    arguments = patterns;
    for (const char* more : {"--by", "g", "--output-dir", "groups", "long.csv"}) arguments.emplace_back(more);
    const RunResult groups = run_in(directory.path(), arguments);
    ASSERT_EQ(groups.exit_status, 0) << groups.output;
    for (const auto& [name, group_rows] :
         {std::pair<std::string, std::vector<std::string>>{"long-s01", first}, {"long-s_02", second}}) {
        const SingleRun single(native_text(group_rows));
        EXPECT_EQ(read_bytes(directory.path() / "plots" / (name + ".svg")), single.file("p.svg")) << name;
        EXPECT_EQ(read_bytes(directory.path() / "out" / "x" / (name + "-s.csv")), single.file("s.csv")) << name;
        EXPECT_EQ(read_bytes(directory.path() / "groups" / (name + ".results.txt")), single.file("results.txt"))
            << name;
        EXPECT_EQ(read_bytes(directory.path() / "groups" / (name + ".check.txt")), single.file("checkdata.txt"))
            << name;
    }
    // A file named twice shares its files: the same bytes written twice.
    const RunResult twice = run_in(directory.path(), {"--plot", "again/{name}.svg", "fair.txt", "./fair.txt"});
    EXPECT_EQ(twice.exit_status, 0) << twice.output;
    EXPECT_EQ(read_bytes(directory.path() / "again" / "fair.svg"), read_bytes(directory.path() / "plots" / "fair.svg"));

    const std::string group_summary = SingleRun::summary_of(groups.output, "long.csv[g=s/02]", "long.csv[g=s/02]");
    EXPECT_EQ(group_summary, SingleRun(native_text(second)).summary("long.csv[g=s/02]"));
}

// Every directory that a tree holds, and every file with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        tree[entry.path().lexically_relative(root).string()] = entry.is_symlink()
                                                                   ? "-> " + fs::read_symlink(entry.path()).string()
                                                               : entry.is_directory() ? "/"
                                                                                      : read_bytes(entry.path());
    return tree;
}

TEST(DataSetReports, NamesThatWouldNotTellTheDataSetsApartAreRefusedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // after "raffletest: "; {dir} is the run's directory
    };
    const Case cases[] = {
        {{"--plot", "p.svg", "a.txt", "b.txt"},
         "--plot 'p.svg' names one file for several data sets: put {name} in it where each one's name goes, as in "
         "'{name}.svg'"},
        {{"--samples", "out/s.csv", "--by", "g", "long.csv"},
         "--samples 'out/s.csv' names one file for several data sets: put {name} in it where each one's name goes, "
         "as in 'out/{name}.csv'"},
        {{"--plot", "new/{name}.svg", "--by", "g", "long.csv"},
         "cannot write 'new/long-a_b.svg' (--plot): the data sets 'long.csv[g=a/b]' and 'long.csv[g=a:b]' would "
         "share it"},
        {{"--output-dir", "new", "--by", "g", "long.csv"},
         "cannot write '{dir}/new/long-a_b.check.txt' (--output-dir): the data sets 'long.csv[g=a/b]' and "
         "'long.csv[g=a:b]' would share it"},
        {{"--samples", "new/{name}.csv", "x/a.txt", "y/a.txt"},
         "cannot write 'new/a.csv' (--samples): the data sets 'x/a.txt' and 'y/a.txt' would share it"},
        {{"--plot", "{name}.txt", "a.txt"}, "cannot write 'a.txt' (--plot): it is a data file named 'a.txt'"},
        {{"--plot", "new/{name}.x", "--samples", "new/{name}.x", "a.txt", "b.txt"},
         "cannot write 'new/a.x' (--plot): it is the file of --samples for 'a.txt'"},
        {{"--samples", "{name}.csv", "--table", "b.csv", "a.txt", "b.txt"},
         "cannot write 'b.csv' (--table): it is the file of --samples for 'b.txt'"},
        {{"--output-dir", ".", "a.txt", "a.check.txt"},
         "cannot write '{dir}/./a.check.txt' (--output-dir): it is a data file named 'a.check.txt'"},
        {{"--plot", "a.txt/new/{name}.svg", "b.txt"}, "cannot write 'a.txt/new/b.svg' (--plot): Not a directory"},
        {{"--plot", "dangling/{name}.svg", "a.txt"},
         "cannot write 'dangling/a.svg' (--plot): cannot make the directory '{dir}/dangling': File exists"},
        // Made, then taken away again: a later output cannot be written.
        {{"--plot", "new/deeper/{name}.svg", "--table", "/proc/version", "a.txt"},
         "cannot write '/proc/version' (--table): cannot create a file in its directory: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing::TemporaryDirectory directory;
        for (const char* name : {"a.txt", "b.txt"}) fs::copy_file(golden_data("fair_raffle"), directory.path() / name);
        for (const char* name : {"x", "y"}) {
            fs::create_directory(directory.path() / name);
            fs::copy_file(golden_data("fair_raffle"), directory.path() / name / "a.txt");
        }
        write_bytes(directory.path() / "long.csv", grouped_table({{"a/b", "20 20 14 16"}, {"a:b", "35 15 25 9"}}));
        fs::create_symlink("nowhere", directory.path() / "dangling");
        const std::map<std::string, std::string> before = tree_of(directory.path());
        const RunResult result = run_in(directory.path(), c.arguments);
        std::string message = c.message;
        for (std::size_t at; (at = message.find("{dir}")) != std::string::npos;)
            message.replace(at, 5, fs::canonical(directory.path()).string());
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.output, "raffletest: " + message + "\n");
        EXPECT_EQ(tree_of(directory.path()), before);
    }
}

// The guide's example: the table goes into the directory of --output-dir,
// made with its parents.
TEST(DataSetReports, TheOutputDirectoryIsMadeWithItsParents) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    const RunResult result =
        run_in(directory.path(), {"--output-dir", "a/b/c", "--table", "a/b/c/table.csv", "fair.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    for (const char* name : {"fair.check.txt", "fair.results.txt", "table.csv"})
        EXPECT_TRUE(fs::is_regular_file(directory.path() / "a" / "b" / "c" / name)) << name;
}

// The table as Python's csv module reads it: a map from column to field per row.
std::vector<std::map<std::string, std::string>> table_rows(const fs::path& table) {
    const fs::path read = table.parent_path() / "read.json";
    const std::string command =
        "python3 -c 'import csv, json, sys; "
        "json.dump(list(csv.DictReader(open(sys.argv[1], newline=\"\"))), "
        "open(sys.argv[2], \"w\"))' '" +
        table.string() + "' '" + read.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return json::parse(read_bytes(read)).get<std::vector<std::map<std::string, std::string>>>();
}

std::vector<json> json_lines(const fs::path& file) {
    std::istringstream stream(read_bytes(file));
    std::vector<json> documents;
    for (std::string line; std::getline(stream, line);) documents.push_back(json::parse(line));
    return documents;
}

// Each group's row and line tell it; its warnings are led by its name;
// degrees of freedom below 1 are an empty field and null; a group with no
// trials has nothing to test, and the batch goes on.
TEST(DataSetReports, TheTableAndTheJsonLinesTellEachGroup) {
    testing::TemporaryDirectory directory;
    write_bytes(directory.path() / "long.csv", grouped_table({{"three", EXAMPLE_ROWS[0]},
                                                              {"one", EXAMPLE_ROWS[1]},
                                                              {"three", EXAMPLE_ROWS[2]},
                                                              {"none", "10 20 0 0"},
                                                              {"three", EXAMPLE_ROWS[3]}}));
    const RunResult result =
        run_in(directory.path(), {"--by", "g", "--table", "t.csv", "--json", "j.jsonl", "long.csv"});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    // The lines are shown beside the table.
    EXPECT_TRUE(result.output.starts_with("long.csv[g=three]: r=")) << result.output;
    EXPECT_NE(result.output.find("\nlong.csv[g=one]: r="), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nlong.csv[g=one]: warning: r and t cannot both be estimated"), std::string::npos)
        << result.output;
    const std::string refusal = "long.csv[g=none]: nothing to test: its rows hold no trials (a + b is 0 in every row)";
    EXPECT_NE(result.output.find("\n" + refusal + "\n"), std::string::npos) << result.output;

    const std::vector<std::map<std::string, std::string>> rows = table_rows(directory.path() / "t.csv");
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<json> lines = json_lines(directory.path() / "j.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    const char* const groups[] = {"three", "one", "none"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("file"), "long.csv");
        EXPECT_EQ(rows[i].at("group"), groups[i]);
        EXPECT_EQ(lines[i]["file"], "long.csv");
        EXPECT_EQ(lines[i]["group"], groups[i]);
    }
    EXPECT_EQ(rows[0].at("degrees_of_freedom"), "1");
    EXPECT_EQ(lines[0]["goodness_of_fit"]["degrees_of_freedom"], 1);
    // One row with trials: 1 - 2 degrees of freedom.
    EXPECT_EQ(rows[1].at("degrees_of_freedom"), "");
    EXPECT_TRUE(lines[1]["goodness_of_fit"]["computed"].get<bool>());
    EXPECT_TRUE(lines[1]["goodness_of_fit"]["degrees_of_freedom"].is_null());
    EXPECT_EQ(rows[2].at("error"), refusal);
    EXPECT_EQ(lines[2], json({{"file", "long.csv"}, {"group", "none"}, {"error", refusal}}));
}

TEST(DataSetReports, ADataFileWithNothingToTestIsRefusedAndTheBatchGoesOn) {
    testing::TemporaryDirectory directory;
    write_bytes(directory.path() / "empty.txt", "1 1 0\n");
    write_bytes(directory.path() / "no trials.txt", "1 1 2\n1 2 0 0\n3 4 0 0\n");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    const RunResult result = run_in(directory.path(), {"--table", "-", "empty.txt", "no trials.txt", "fair.txt"});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_NE(result.output.find("empty.txt: nothing to test: the data set has no rows\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("no trials.txt: nothing to test: its rows hold no trials (a + b is 0 in every row)\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\nfair.txt,,7,300,classic,"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace raffle

#endif
