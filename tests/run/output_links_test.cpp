// The raffletest executable with its outputs behind symbolic links: every
// output is followed, dangling links included, to the file it will be, so
// that two outputs that would be one file, or an output that would be the
// data file, are refused before anything is written, and a link that leads
// to a file still missing is written through and stays a link.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"
#include "run/run_sequence.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::run_raffletest;

// Every entry under a directory: a file with its bytes, a link with its
// target, a directory as "/". Links are never followed.
void add_tree(const fs::path& root, const fs::path& directory, std::map<std::string, std::string>& tree) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().lexically_relative(root).generic_string();
        const fs::file_status status = fs::symlink_status(entry.path());
        if (fs::is_symlink(status)) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            tree[name] = "/";
            add_tree(root, entry.path(), tree);
        } else {
            tree[name] = testing::read_bytes(entry.path());
        }
    }
}

std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    add_tree(root, root, tree);
    return tree;
}

// A run's directory: the fair raffle's data file, a copy of it as f1.txt for
// a batch, and the empty directories out and store.
struct LinkedRun {
    testing::TemporaryDirectory directory;
    explicit LinkedRun(const std::vector<std::pair<std::string, std::string>>& links) {
        const fs::path data = fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / "fair_raffle" / DATA_FILE_NAME;
        fs::copy_file(data, path() / DATA_FILE_NAME);
        fs::copy_file(data, path() / "f1.txt");
        fs::create_directory(path() / "out");
        fs::create_directory(path() / "store");
        for (const auto& [name, target] : links) fs::create_symlink(target, path() / name);
    }
    const fs::path& path() const { return directory.path(); }
};

TEST(OutputLinks, OutputsThatWouldBeOneFileOrTheDataFileAreRefusedAndNothingIsWritten) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        std::vector<std::string> arguments;
        std::string message;  // after "raffletest: "; {dir} is the run's directory
    };
    const std::string loop = std::generic_category().message(ELOOP);
    const std::vector<std::string> batch = {"--output-dir", "out", "--table", "t.csv", "f1.txt"};
    const Case cases[] = {
        {{{"checkdata.txt", "raffledata.txt"}},
         {},
         "cannot write the run's checkdata.txt: it is the run's raffledata.txt"},
        {{{"results.txt", "raffledata.txt"}}, {}, "cannot write the run's results.txt: it is the run's raffledata.txt"},
        {{{"results.txt", "hop"}, {"hop", "./store/../raffledata.txt"}},
         {},
         "cannot write the run's results.txt: it is the run's raffledata.txt"},
        {{{"checkdata.txt", "results.txt"}}, {}, "cannot write the run's results.txt: it is the run's checkdata.txt"},
        {{{"results.txt", "store/same.txt"}, {"checkdata.txt", "store/same.txt"}},
         {},
         "cannot write the run's results.txt: it is the run's checkdata.txt"},
        {{{"s.csv", "results.txt"}},
         {"--samples", "s.csv"},
         "cannot write 's.csv' (--samples): it is the run's results.txt"},
        {{{"r.json", "checkdata.txt"}},
         {"--json", "r.json"},
         "cannot write 'r.json' (--json): it is the run's checkdata.txt"},
        {{{"p.svg", "store/x"}, {"r.json", "store/x"}},
         {"--json", "r.json", "--plot", "p.svg"},
         "cannot write 'p.svg' (--plot): it is the file of --json"},
        {{{"t.csv", "out/f1.results.txt"}},
         batch,
         "cannot write 't.csv' (--table): it is the output of a data file, 'out/f1.results.txt'"},
        {{{"out/f1.check.txt", "../t.csv"}},
         batch,
         "cannot write 't.csv' (--table): it is the output of a data file, 'out/f1.check.txt'"},
        {{{"results.txt", "results.txt"}}, {}, "cannot write the run's results.txt: " + loop},
        {{{"p.svg", "q.svg"}, {"q.svg", "p.svg"}}, {"--plot", "p.svg"}, "cannot write 'p.svg' (--plot): " + loop},
        {{{"results.txt", "none/results.txt"}},
         {},
         "cannot write the run's results.txt: it links to '{dir}/none/results.txt', whose directory does not exist"},
        {{{"j.json", "store/none/j.json"}},
         {"--json", "j.json"},
         "cannot write 'j.json' (--json): it links to '{dir}/store/none/j.json', whose directory does not exist"},
        {{{"out/f1.results.txt", "../none/r.txt"}},
         batch,
         "cannot write '{dir}/out/f1.results.txt' (--output-dir): it links to '{dir}/none/r.txt', whose directory "
         "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const LinkedRun run(c.links);
        const std::map<std::string, std::string> before = tree_of(run.path());
        std::vector<std::string> arguments = {"--no-wait", "--replicates", "300"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result =
            run_raffletest({.directory = run.path(), .on_terminal = false, .arguments = arguments});

        std::string message = c.message;
        for (std::size_t at; (at = message.find("{dir}")) != std::string::npos;)
            message.replace(at, 5, fs::canonical(run.path()).string());
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.output, "raffletest: " + message + "\n");
        EXPECT_EQ(tree_of(run.path()), before);
    }
}

// Links to files not there yet, one a chain of two, one absolute: the run
// writes the files they lead to, the same bytes a run without links writes,
// and every link is still the link it was.
TEST(OutputLinks, DanglingLinksAreWrittenThroughAndStayLinks) {
    const std::vector<std::string> arguments = {"--no-wait", "--seed", "5", "--replicates", "300", "--json", "r.json"};
    const LinkedRun plain({});
    const RunResult plain_result =
        run_raffletest({.directory = plain.path(), .on_terminal = false, .arguments = arguments});
    ASSERT_EQ(plain_result.exit_status, 0) << plain_result.output;

    LinkedRun linked({{"results.txt", "store/results.txt"}, {"checkdata.txt", "hop"}, {"hop", "store/checkdata.txt"}});
    fs::create_symlink(linked.path() / "store" / "r.json", linked.path() / "r.json");
    const std::map<std::string, std::string> links = {
        {"results.txt", "-> store/results.txt"},
        {"checkdata.txt", "-> hop"},
        {"hop", "-> store/checkdata.txt"},
        {"r.json", "-> " + (linked.path() / "store" / "r.json").string()}};
    const RunResult result = run_raffletest({.directory = linked.path(), .on_terminal = false, .arguments = arguments});
    ASSERT_EQ(result.exit_status, 0) << result.output;

    const std::map<std::string, std::string> tree = tree_of(linked.path());
    for (const auto& [name, link] : links) EXPECT_EQ(tree.at(name), link) << name;
    EXPECT_EQ(tree.at("store/results.txt"), testing::read_bytes(plain.path() / RESULTS_FILE_NAME));
    EXPECT_EQ(tree.at("store/checkdata.txt"), testing::read_bytes(plain.path() / ECHO_FILE_NAME));
    nlohmann::json report = nlohmann::json::parse(tree.at("store/r.json"));
    nlohmann::json plain_report = nlohmann::json::parse(testing::read_bytes(plain.path() / "r.json"));
    report.erase("wall_time_seconds");
    plain_report.erase("wall_time_seconds");
    EXPECT_EQ(report, plain_report);
    EXPECT_EQ(tree.size(), 11u);  // the four links, the three files, raffledata.txt, f1.txt, out and store
}

}  // namespace
}  // namespace raffle

#endif  // _WIN32
