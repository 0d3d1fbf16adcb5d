// The raffletest executable run with options, as a user or a script runs it:
// refused command lines write nothing, a given seed reproduces a run started
// at that second, repeated runs give the same JSON apart from the time, the
// JSON can take standard output alone, -C moves the run, and on a terminal
// the line after the results is ended once the key is read.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"
#include "run/run_sequence.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunResult;
using testing::run_raffletest;

fs::path golden_case(const std::string& name) { return fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / name; }

// A directory holding a copy of a golden case's data file.
struct DataDirectory {
    testing::TemporaryDirectory directory;
    explicit DataDirectory(const std::string& golden = "fair_raffle") {
        fs::copy_file(golden_case(golden) / DATA_FILE_NAME, directory.path() / DATA_FILE_NAME);
    }
    const fs::path& path() const { return directory.path(); }
};

std::string as_on_terminal(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

TEST(ProgramOptions, RefusedCommandLinesWriteNothingAndEndWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--replicates"}, "option '--replicates' needs a value"},
        {{"--replicates", "0"}, "invalid value '0' for --replicates"},
        {{"--replicates", "-1"}, "invalid value '-1' for --replicates"},
        {{"--seed", "4294967296"}, "invalid value '4294967296' for --seed"},
        {{"--fit", "gradient"}, "invalid value 'gradient' for --fit: expected simplex or newton"},
        {{"--power", "-1,1"}, "invalid value '-1,1' for --power: r1 and t1 must be finite numbers of 0 or more"},
        {{"--power", "1,1", "--alpha", "1.5"}, "invalid value '1.5' for --alpha"},
        {{"--power-plot", "curve.svg"}, "--power-plot draws the curve of --power-curve, which is not given"},
        {{"--trials-for-power", "0.8"}, "--trials-for-power needs one alternative, given with --power R1,T1"},
        {{"--trials-for-power", "0.8", "--power", "1,1", "--power", "1,2"},
         "--trials-for-power needs one alternative, given with --power R1,T1"},
        {{"--trials-for-power", "1", "--power", "1,1"}, "invalid value '1' for --trials-for-power"},
        {{"--trials-for-power", "0", "--power", "1,1"}, "invalid value '0' for --trials-for-power"},
        {{"--power-test", "joint2"}, "invalid value 'joint2' for --power-test: expected r, t, t_zero or joint"},
        {{"-C", "no-such-directory"}, "cannot run in 'no-such-directory' (-C)"},
        {{"--json", "no-such-directory/report.json"}, "cannot write 'no-such-directory/report.json' (--json)"},
        {{"--plot", "raffledata.txt"}, "cannot write 'raffledata.txt' (--plot)"},
        {{"--json", "/proc/version"}, "cannot write '/proc/version' (--json): cannot create a file in its directory"},
        {{"--no-wait", "--plot", "p.svg", "a.txt", "b.txt"},
         "--plot 'p.svg' names one file for several data sets: put {name} in it where each one's name goes, as in "
         "'{name}.svg'"},
        {{"--table", "t.csv"}, "--table is for a run on data files named"},
        {{"--table", "a.txt", "b.txt", "./a.txt"}, "cannot write 'a.txt' (--table): it is a data file named"},
        {{"--output-dir", "."}, "--output-dir is for a run on data files named"},
        {{"--json", "-", "--table", "-", "a.txt"}, "--json and --table cannot both take standard output"},
        {{"--output-dir", "raffledata.txt", "a.txt"},
         "cannot write in 'raffledata.txt' (--output-dir): Not a directory"},
        {{"--output-dir", ".", "x/a.txt", "y/a.txt"}, "cannot write"},
        {{"--output-dir", ".", "--table", "a.results.txt", "a.txt"},
         "cannot write 'a.results.txt' (--table): it is the output of a data file"},
    };
    for (const Case& c : cases) {
        DataDirectory run;
        const RunResult result =
            run_raffletest({.directory = run.path(), .on_terminal = false, .arguments = c.arguments});
        EXPECT_EQ(result.exit_status, 2) << c.message;
        EXPECT_EQ(result.output.rfind(std::string("raffletest: ") + c.message, 0), 0u) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        EXPECT_EQ(run.directory.entries(), std::set<std::string>{DATA_FILE_NAME}) << c.message;
    }
}

// Devices are written to, never replaced: a character device made for the
// run (as root; otherwise a link to /dev/null), /dev/null itself for two
// options, and /dev/stdout, which here is the pipe the output is read from.
TEST(ProgramOptions, DevicesAreWrittenToAndNeverReplaced) {
    DataDirectory run;
    const fs::path device = run.path() / "dn";
    const bool made_device = geteuid() == 0 && mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!made_device) fs::create_symlink("/dev/null", device);
    const RunResult result =
        run_raffletest({.directory = run.path(),
                        .on_terminal = false,
                        .arguments = {"--no-wait", "--seed", "5", "--replicates", "300", "--samples", "dn", "--plot",
                                      "/dev/null", "--json", "/dev/null", "--json", "/dev/stdout"}});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(fs::is_symlink(device), !made_device);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    const std::string results = testing::read_bytes(run.path() / RESULTS_FILE_NAME);
    const std::size_t document = result.output.find(results) + results.size();
    ASSERT_LT(document, result.output.size()) << result.output;
    EXPECT_EQ(json::parse(result.output.substr(document))["seed"], 5);
    EXPECT_EQ(run.directory.entries(),
              (std::set<std::string>{DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_FILE_NAME, "dn"}));
}

TEST(ProgramOptions, HelpAndVersionPrintAndEnd) {
    testing::TemporaryDirectory directory;
    const RunResult help =
        run_raffletest({.directory = directory.path(), .on_terminal = false, .arguments = {"--help"}});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.output.rfind("Usage: raffletest [OPTION]... [DATAFILE]...\n", 0), 0u) << help.output;
    const RunResult version =
        run_raffletest({.directory = directory.path(), .on_terminal = false, .arguments = {"--version"}});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.output, std::string("raffletest ") + RAFFLE_VERSION + "\n");
    EXPECT_TRUE(directory.entries().empty());
}

// The golden runs were made with run_program(seed, ...), as a run started at
// that second makes them: the option gives the same bytes.
TEST(ProgramOptions, SeedReproducesARunStartedAtThatSecond) {
    DataDirectory run("weighted_raffle");
    const std::string seed = testing::read_bytes(golden_case("weighted_raffle") / "seed.txt");
    const RunResult result = run_raffletest({.directory = run.path(),
                                             .on_terminal = false,
                                             .arguments = {"--seed", seed.substr(0, seed.find_first_of("\r\n"))}});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, testing::read_bytes(golden_case("weighted_raffle") / "console.txt"));
    EXPECT_EQ(testing::read_bytes(run.path() / RESULTS_FILE_NAME),
              testing::read_bytes(golden_case("weighted_raffle") / "results.txt"));
}

// On a terminal, with no key typed: the run must end by itself.
TEST(ProgramOptions, RepeatedRunsGiveTheSameReportApartFromTheTime) {
    const std::vector<std::string> arguments = {"--seed",      "99",        "--replicates", "3000",        "--threads",
                                                "2",           "--no-wait", "--json",       "report.json", "--samples",
                                                "samples.csv", "--plot",    "plot.svg"};
    json reports[2];
    std::string files[2][3];
    for (int i = 0; i < 2; ++i) {
        DataDirectory run;
        const RunResult result = run_raffletest({.directory = run.path(), .arguments = arguments});
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.exit_status, 0) << result.output;
        reports[i] = json::parse(testing::read_bytes(run.path() / "report.json"));
        EXPECT_GE(reports[i]["wall_time_seconds"].get<double>(), 0.0);
        reports[i].erase("wall_time_seconds");
        files[i][0] = testing::read_bytes(run.path() / "samples.csv");
        files[i][1] = testing::read_bytes(run.path() / "plot.svg");
        files[i][2] = testing::read_bytes(run.path() / RESULTS_FILE_NAME);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(reports[0]["seed"], 99);
    EXPECT_EQ(reports[0]["program"]["version"], RAFFLE_VERSION);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(files[0][k], files[1][k]) << k;
}

// With --json -, standard output carries the document alone; the console's
// text goes to standard error.
TEST(ProgramOptions, JsonOnStandardOutputAlone) {
    DataDirectory run;
    const std::string command = "cd '" + run.path().string() + "' && '" + RAFFLETEST_EXECUTABLE +
                                "' --seed 3 --replicates 500 --no-wait --json - >out.json 2>err.txt </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const json report = json::parse(testing::read_bytes(run.path() / "out.json"));
    EXPECT_EQ(report["plan"]["replicates"], 500);
    const std::string console = testing::read_bytes(run.path() / "err.txt");
    EXPECT_EQ(console.rfind(START_MESSAGE, 0), 0u) << console;
    EXPECT_EQ(console.substr(console.find("\n\nResults")),
              "\n\n" + testing::read_bytes(run.path() / RESULTS_FILE_NAME));
}

TEST(ProgramOptions, DirectoryOptionRunsThereAsIfStartedThere) {
    DataDirectory run;
    fs::create_directory(run.path() / "elsewhere");
    const RunResult result = run_raffletest({.directory = run.path() / "elsewhere",
                                             .on_terminal = false,
                                             .arguments = {"-C", "..", "--replicates", "200", "--json", "r.json"}});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(run.directory.entries(),
              (std::set<std::string>{DATA_FILE_NAME, ECHO_FILE_NAME, RESULTS_FILE_NAME, "r.json", "elsewhere"}));
    EXPECT_TRUE(fs::is_empty(run.path() / "elsewhere"));
}

// After the key, a line end puts the shell's prompt on a line of its own; a
// warning on the terminal has already ended the line; a pipe never gets it
// after the key, but a warning in the pipe the results went into starts a
// line of its own as well.
TEST(ProgramOptions, TheLastLineIsEndedOnATerminalOnly) {
    DataDirectory run;
    const std::vector<std::string> arguments = {"--seed", "1", "--replicates", "300"};
    const RunResult on_terminal =
        run_raffletest({.directory = run.path(), .keys = "q", .keys_after_output = "t=", .arguments = arguments});
    ASSERT_EQ(on_terminal.exit_status, 113) << on_terminal.output;
    const std::string results = testing::read_bytes(run.path() / RESULTS_FILE_NAME);
    EXPECT_TRUE(on_terminal.output.ends_with(as_on_terminal(results + "\n"))) << on_terminal.output;

    const RunResult in_pipe = run_raffletest({.directory = run.path(), .on_terminal = false, .arguments = arguments});
    ASSERT_EQ(in_pipe.exit_status, 0);
    EXPECT_TRUE(in_pipe.output.ends_with(results)) << in_pipe.output;

    testing::TemporaryDirectory warned;
    testing::write_bytes(warned.path() / DATA_FILE_NAME, "1 1 0\n");
    const RunResult warning_last = run_raffletest(
        {.directory = warned.path(), .keys = "q", .keys_after_output = "warning: ", .arguments = arguments});
    ASSERT_EQ(warning_last.exit_status, 113) << warning_last.output;
    const std::string warned_results = testing::read_bytes(warned.path() / RESULTS_FILE_NAME);
    EXPECT_NE(warning_last.output.find(as_on_terminal(warned_results + "\n") + "warning: "), std::string::npos)
        << warning_last.output;
    EXPECT_TRUE(warning_last.output.ends_with("none of them says anything about the data\r\n")) << warning_last.output;
    const RunResult warned_in_pipe =
        run_raffletest({.directory = warned.path(), .on_terminal = false, .arguments = arguments});
    EXPECT_NE(warned_in_pipe.output.find(warned_results + "\nwarning: "), std::string::npos) << warned_in_pipe.output;
}

// A run seeded by the clock tells its seed after the results, and that seed
// repeats it; a run given its seed says nothing more.
TEST(ProgramOptions, ARunSeededByTheClockTellsItsSeed) {
    DataDirectory run;
    const RunResult clock_seeded =
        run_raffletest({.directory = run.path(), .on_terminal = false, .arguments = {"--replicates", "300"}});
    ASSERT_EQ(clock_seeded.exit_status, 0) << clock_seeded.output;
    const std::string results = testing::read_bytes(run.path() / RESULTS_FILE_NAME);
    // On a line of its own in the pipe that holds the results as well.
    const std::string told = clock_seeded.output.substr(clock_seeded.output.find(results + "\n") + results.size() + 1);
    ASSERT_EQ(told.rfind("seed ", 0), 0u) << clock_seeded.output;
    const std::string seed = told.substr(5, told.find(' ', 5) - 5);
    EXPECT_EQ(told, "seed " + seed + " (repeat with --seed " + seed + ")\n");

    const RunResult repeated = run_raffletest(
        {.directory = run.path(), .on_terminal = false, .arguments = {"--replicates", "300", "--seed", seed}});
    ASSERT_EQ(repeated.exit_status, 0) << repeated.output;
    EXPECT_EQ(testing::read_bytes(run.path() / RESULTS_FILE_NAME), results);
    EXPECT_TRUE(repeated.output.ends_with(results)) << repeated.output;
}

}  // namespace
}  // namespace raffle

#endif  // _WIN32
