// The raffletest executable on data files named as arguments: each file is
// tested with the same seed, so its numbers are those of its own run; a
// refused file is told and the batch goes on with status 1; nothing is
// written beside the files and no key is waited for. The table and the JSON
// Lines hold each finished file's row from the moment it finishes, also when
// the batch is killed; one that cannot be written is told once.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/data_parser.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunResult;
using testing::run_raffletest;

// The golden data sets each keep their data file under the one fixed name, in a directory of their
// own: golden_data("fair_raffle") is tests/golden/fair_raffle/ followed by DATA_FILE_NAME. That is
// why the tests copy a set to give it another name. RAFFLE_SOURCE_DIR has to come from the build
// as a string literal.
fs::path golden_data(const std::string& name) {
    return fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / name / DATA_FILE_NAME;
}

// Batch and single runs share these options, and their numbers can be compared only because seed
// and replicates agree on both sides. The table tests also spell out the values ("7" and
// ",7,300,"), so a change here has to be made there too.
const std::vector<std::string> QUICK = {"--seed", "7", "--replicates", "300"};

// The shared options come first because names may hold further options or a "--", after which
// nothing would be read as an option any more. The copy leaves QUICK as it is for the next caller.
std::vector<std::string> with_quick(std::vector<std::string> names) {
    std::vector<std::string> arguments = QUICK;
    arguments.insert(arguments.end(), names.begin(), names.end());
    return arguments;
}

// The single run's JSON of a data file, made where it is raffledata.txt.
json single_run(const fs::path& data) {
    testing::TemporaryDirectory directory;
    fs::copy_file(data, directory.path() / DATA_FILE_NAME);
    std::vector<std::string> arguments = QUICK;
    for (const char* more : {"--no-wait", "--json", "run.json"}) arguments.push_back(more);
    const RunResult result =
        run_raffletest({.directory = directory.path(), .on_terminal = false, .arguments = arguments});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    return json::parse(testing::read_bytes(directory.path() / "run.json"));
}

// The numbers of a result line "NAME: r=R t=T p(r)=P p(t)=P p(t=0)=P".
std::vector<double> line_numbers(const std::string& output, const std::string& name) {
    const std::size_t at = output.find(name + ": r=");
    if (at == std::string::npos) return {};
    std::istringstream line(output.substr(at + name.size() + 2, output.find('\n', at) - at - name.size() - 2));
    std::vector<double> numbers;
    for (std::string word; line >> word;)
        numbers.push_back(std::strtod(word.substr(word.rfind('=') + 1).c_str(), nullptr));
    return numbers;
}

// The numbers are expected in the line's order: r, t, then the p-values in the order of the
// report's "tests". The size check comes first because the indexes below depend on it; when it
// fails only this helper is left, and the calling test goes on.
void expect_line_matches(const std::vector<double>& numbers, const json& run, const std::string& name) {
    ASSERT_EQ(numbers.size(), 5u) << name;
    // The line shows fewer digits than the report, so r and t are compared with a relative
    // tolerance: for r = 2 the two may differ by 0.00002. For a reported 0 the tolerance is 0 too,
    // and the line must say exactly 0.
    EXPECT_NEAR(numbers[0], run["observed"]["r"].get<double>(), 1e-5 * std::abs(run["observed"]["r"].get<double>()));
    EXPECT_NEAR(numbers[1], run["observed"]["t"].get<double>(), 1e-5 * std::abs(run["observed"]["t"].get<double>()));
    // The p-values have an absolute tolerance of half a unit in the fourth decimal: 0.12344 shown
    // as 0.1234 is off by 0.00004 and passes, while 0.1235 is off by 0.00006 and fails.
    for (std::size_t test = 0; test < 3; ++test)
        EXPECT_NEAR(numbers[2 + test], run["tests"][test]["p"].get<double>(), 0.5e-4) << name << " test " << test;
}

TEST(BatchRun, EachFileGetsTheNumbersOfItsOwnRunAndARefusedOneDoesNotStopTheBatch) {
    testing::TemporaryDirectory directory;
    fs::create_directory(directory.path() / "my data");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "my data" / "fair one.txt");
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "weighted.txt");
    testing::write_bytes(directory.path() / "broken.txt", "1.0 1.0 3\n1 1 2 2\n");
    const std::set<std::string> before = directory.entries();

    // On a terminal, with no key typed: the run must end by itself.
    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .arguments = with_quick({"my data/fair one.txt", "broken.txt", "missing.txt", "weighted.txt",
                                                 "--", "my data/fair one.txt"}),
                        .timeout = std::chrono::seconds(60)});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_EQ(directory.entries(), before);

    const json fair = single_run(golden_data("fair_raffle"));
    const json weighted = single_run(golden_data("weighted_raffle"));
    expect_line_matches(line_numbers(result.output, "my data/fair one.txt"), fair, "fair");
    expect_line_matches(line_numbers(result.output, "weighted.txt"), weighted, "weighted");
    // Named twice, the same file gives the same line twice.
    const std::string fair_line =
        result.output.substr(result.output.find("my data/fair one.txt: r="),
                             result.output.find('\n', result.output.find("my data/fair one.txt: r=")) -
                                 result.output.find("my data/fair one.txt: r="));
    EXPECT_NE(result.output.find(fair_line, result.output.find(fair_line) + 1), std::string::npos) << result.output;

    EXPECT_NE(result.output.find("broken.txt: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the header declares 3 rows; the file ends after 1 row"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Cannot open missing.txt: No such file or directory"), std::string::npos)
        << result.output;
    // The given seed is not told again.
    EXPECT_EQ(result.output.find("repeat with"), std::string::npos) << result.output;

    // The progress line shows on the terminal and is blanked before a result line.
    EXPECT_NE(result.output.find("] file 4 of 5, "), std::string::npos) << result.output;
    const std::size_t weighted_line = result.output.find("weighted.txt: r=");
    ASSERT_NE(weighted_line, std::string::npos);
    EXPECT_TRUE(result.output[weighted_line - 1] == '\r' || result.output[weighted_line - 1] == '\n') << result.output;
}

// Where the program runs as root (as CI does), it reads every file whatever
// its mode: the program is started without the capabilities that let root
// pass over the modes, so that it meets the refusal a user would.
bool without_root_file_access() {
    // Both have to go, since either one alone lets root read a file whose mode forbids it.
    // Dropping from the bounding set takes effect when a program is executed, so this has to run
    // in the new process before raffletest replaces it. prctl returns 0 on success; the first
    // failure makes the whole function false.
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

TEST(BatchRun, AFileThatCannotBeReadIsToldAndTheBatchGoesOn) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "locked.txt");
    // Mode 0000 denies the owner too, so an ordinary user running this test is refused without
    // further preparation.
    fs::permissions(directory.path() / "locked.txt", fs::perms::none);
    // A directory has a name like any other file but no bytes to read, which makes it a second way
    // for a named file to fail. Only its "folder.txt: " prefix is checked, so the wording of the
    // reason is left open.
    fs::create_directory(directory.path() / "folder.txt");

    // The good file is named last, so it gets its numbers only if the batch goes on past both
    // refusals. The capabilities are dropped only for root; for other users the file's mode is
    // enough.
    const RunResult result = run_raffletest({.directory = directory.path(),
                                             .on_terminal = false,
                                             .arguments = with_quick({"locked.txt", "folder.txt", "fair.txt"}),
                                             .before_program = geteuid() == 0 ? without_root_file_access : nullptr});
    // Status 124 is taken here as the sign that the capabilities could not be dropped. Root would
    // then read locked.txt after all, so the test is skipped and not failed.
    if (result.exit_status == 124) GTEST_SKIP() << "root's file access cannot be dropped here";
    EXPECT_EQ(result.exit_status, 1) << result.output;
    // The newline belongs to the expected text: nothing may follow the reason on its line.
    EXPECT_NE(result.output.find("Cannot open locked.txt: Permission denied\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("folder.txt: "), std::string::npos) << result.output;
    expect_line_matches(line_numbers(result.output, "fair.txt"), single_run(golden_data("fair_raffle")), "fair");
}

// "-" reads standard input once, however often it is named; a run seeded by
// the clock tells its seed once, after every file; without a terminal there
// is no progress line.
TEST(BatchRun, StandardInputIsReadOnceAndTheClocksSeedIsToldOnce) {
    testing::TemporaryDirectory directory;
    // QUICK is not used, because without --seed the program has to choose the seed itself and tell
    // it.
    const RunResult result = run_raffletest({.directory = directory.path(),
                                             .on_terminal = false,
                                             .arguments = {"--replicates", "300", "-", "-"},
                                             .standard_input = golden_data("weighted_raffle")});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    // In result lines the name for "-" is "standard input".
    const std::vector<double> first = line_numbers(result.output, "standard input");
    ASSERT_EQ(first.size(), 5u) << result.output;
    // Searching from one past the first match gives the second result line, or npos when there is
    // only one.
    const std::size_t second = result.output.find("standard input: r=", result.output.find("standard input: r=") + 1);
    ASSERT_NE(second, std::string::npos) << result.output;
    // line_numbers reads the first match in its text, so the output is cut at the second line.
    // Exact equality is right here: both lines come from the same data and seed and must show the
    // same digits.
    EXPECT_EQ(line_numbers(result.output.substr(second), "standard input"), first);
    const std::size_t seed = result.output.find("seed ");
    ASSERT_NE(seed, std::string::npos) << result.output;
    // The position found is the first "seed " in the output, so its coming after the second result
    // line means no earlier mention either.
    EXPECT_GT(seed, second);
    // The first and the last match are at the same place only if the text does not occur twice.
    EXPECT_EQ(result.output.find("(repeat with --seed"), result.output.rfind("(repeat with --seed"));
    EXPECT_TRUE(directory.entries().empty());
    // No progress line where nobody watches.
    EXPECT_EQ(result.output.find("] file "), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << result.output;
}

// The table as Python's csv module reads it: its header, and its rows, each
// a map from column to field.
struct ReadTable {
    // The header is kept apart from the rows because a json object sorts its keys, which would
    // lose the order of the columns.
    std::vector<std::string> columns;
    // The fields are strings, numbers included, since that is what a CSV reader gives;
    // expect_same_number converts them.
    std::vector<json> rows;
};

ReadTable table_read_by_python(const fs::path& table) {
    const fs::path read = table.parent_path() / "read.json";
    const std::string command =
        "python3 -c 'import csv, json, sys; "
        "json.dump(list(csv.reader(open(sys.argv[1], newline=\"\"))), open(sys.argv[2], \"w\"))' '" +
        table.string() + "' '" + read.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const json lines = json::parse(testing::read_bytes(read));
    ReadTable found;
    if (lines.empty()) return found;
    found.columns = lines[0].get<std::vector<std::string>>();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), found.columns.size()) << "line " << i;
        json row = json::object();
        for (std::size_t column = 0; column < found.columns.size() && column < lines[i].size(); ++column)
            row[found.columns[column]] = lines[i][column];
        found.rows.push_back(row);
    }
    return found;
}

const std::vector<std::string> TABLE_COLUMNS = {"file",
                                                "group",
                                                "seed",
                                                "replicates",
                                                "generator",
                                                "r0",
                                                "t0",
                                                "rows",
                                                "r",
                                                "t",
                                                "r_lower",
                                                "r_upper",
                                                "t_lower",
                                                "t_upper",
                                                "r_tail",
                                                "r_count",
                                                "r_p",
                                                "t_tail",
                                                "t_count",
                                                "t_p",
                                                "t_zero_tail",
                                                "t_zero_count",
                                                "t_zero_p",
                                                "joint_statistic",
                                                "joint_count",
                                                "joint_p",
                                                "joint_chi_square_p",
                                                "deviance",
                                                "deviance_p",
                                                "pearson_chi_square",
                                                "pearson_p",
                                                "degrees_of_freedom",
                                                "dispersion",
                                                "warnings",
                                                "error",
                                                "fit",
                                                "deviance_monte_carlo_p",
                                                "pearson_monte_carlo_p"};

// A field of the table against the report's number: the same double, or
// empty where the report has none.
void expect_same_number(const json& row, const std::string& column, const json& value) {
    // Checked first because operator[] on a const json object must not be given a key that is
    // absent.
    ASSERT_TRUE(row.contains(column)) << column;
    if (value.is_null()) {
        EXPECT_EQ(row[column], "") << column;
        return;
    }
    // Exact equality asks the table for enough digits to give back the same double: 1/3 written as
    // 0.333 would fail.
    EXPECT_EQ(std::strtod(row[column].get<std::string>().c_str(), nullptr), value.get<double>())
        << column << ": " << row[column];
}

void expect_row_matches(const json& row, const json& run) {
    EXPECT_EQ(row["seed"], std::to_string(run["seed"].get<std::uint32_t>()));
    EXPECT_EQ(row["replicates"], std::to_string(run["plan"]["replicates"].get<int>()));
    EXPECT_EQ(row["generator"], run["generator"]["name"]);
    expect_same_number(row, "r0", run["data"]["r0"]);
    expect_same_number(row, "t0", run["data"]["t0"]);
    EXPECT_EQ(row["rows"], std::to_string(run["data"]["rows"].get<int>()));
    expect_same_number(row, "r", run["observed"]["r"]);
    expect_same_number(row, "t", run["observed"]["t"]);
    const json& intervals = run["profile_intervals"];
    expect_same_number(row, "r_lower", intervals["r"]["lower"]["value"]);
    expect_same_number(row, "r_upper", intervals["r"]["upper"]["value"]);
    expect_same_number(row, "t_lower", intervals["t"]["lower"]["value"]);
    expect_same_number(row, "t_upper", intervals["t"]["upper"]["value"]);
    for (const json& test : run["tests"]) {
        const std::string name = test["name"];
        EXPECT_EQ(row[name + "_tail"], test["tail"]);
        EXPECT_EQ(row[name + "_count"], std::to_string(test["count"].get<int>()));
        expect_same_number(row, name + "_p", test["p"]);
    }
    expect_same_number(row, "joint_statistic", run["joint_test"]["statistic"]);
    expect_same_number(row, "joint_p", run["joint_test"]["p"]);
    expect_same_number(row, "joint_chi_square_p", run["joint_test"]["chi_square_p"]);
    const json& fit = run["goodness_of_fit"];
    expect_same_number(row, "deviance", fit["deviance"]);
    expect_same_number(row, "pearson_p", fit["pearson_p"]);
    expect_same_number(row, "dispersion", fit["dispersion"]);
    expect_same_number(row, "deviance_monte_carlo_p", fit["deviance_monte_carlo_p"]);
    expect_same_number(row, "pearson_monte_carlo_p", fit["pearson_monte_carlo_p"]);
    std::string kinds;
    for (const json& warning : run["warnings"]) {
        if (!kinds.empty()) kinds += ';';
        kinds += warning["kind"].get<std::string>();
    }
    EXPECT_EQ(row["warnings"], kinds);
    EXPECT_EQ(row["error"], "");
}

// The table holds a row per file named, in order, its numbers those of the
// file's own JSON report; a refused file has its row with the error.
TEST(BatchRun, TheTableHasARowPerFileWithTheNumbersOfItsOwnRun) {
    testing::TemporaryDirectory directory;
    fs::create_directory(directory.path() / "my data");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "my data" / "fair, one.txt");
    fs::copy_file(golden_data("zero_exponent"), directory.path() / "zero.txt");
    testing::write_bytes(directory.path() / "broken.txt", "1.0 1.0 3\n1 1 2 2\n");

    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .on_terminal = false,
                        .arguments = with_quick({"--table", "table.csv", "my data/fair, one.txt", "broken.txt", "-",
                                                 "zero.txt", "my data/fair, one.txt"}),
                        .standard_input = golden_data("weighted_raffle")});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    // Each file's line is still shown beside the table, and the refusal told.
    EXPECT_TRUE(result.output.starts_with("my data/fair, one.txt: r=")) << result.output;
    EXPECT_NE(result.output.find("\nbroken.txt: the header declares 3 rows; the file ends after 1 row\n"),
              std::string::npos)
        << result.output;
    for (const char* name : {"standard input", "zero.txt"})
        EXPECT_EQ(line_numbers(result.output, name).size(), 5u) << name << "\n" << result.output;

    const ReadTable table = table_read_by_python(directory.path() / "table.csv");
    EXPECT_EQ(table.columns, TABLE_COLUMNS);
    const std::vector<json>& rows = table.rows;
    ASSERT_EQ(rows.size(), 5u);
    const char* const files[] = {"my data/fair, one.txt", "broken.txt", "-", "zero.txt", "my data/fair, one.txt"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["file"], files[i]);
        EXPECT_EQ(rows[i]["group"], "");
    }

    const json fair = single_run(golden_data("fair_raffle"));
    expect_row_matches(rows[0], fair);
    expect_row_matches(rows[2], single_run(golden_data("weighted_raffle")));
    expect_row_matches(rows[3], single_run(golden_data("zero_exponent")));
    expect_row_matches(rows[4], fair);

    EXPECT_EQ(rows[1]["seed"], "7");
    EXPECT_EQ(rows[1]["error"], "broken.txt: the header declares 3 rows; the file ends after 1 row");
    for (const char* column : {"generator", "r", "t_p", "warnings"}) EXPECT_EQ(rows[1][column], "") << column;
}

// "--table -" puts the table alone on standard output.
TEST(BatchRun, TheTableCanTakeStandardOutput) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    const RunResult result = run_raffletest(
        {.directory = directory.path(), .on_terminal = false, .arguments = with_quick({"--table", "-", "fair.txt"})});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(result.output.starts_with("file,group,seed,replicates,generator,")) << result.output;
    EXPECT_TRUE(result.output.find("\nfair.txt,,7,300,") != std::string::npos) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 2) << result.output;
}

// --json with data files: JSON Lines, each file's line its own run's
// document (but for the time it took) with its name first; a refused file's
// line has its error.
TEST(BatchRun, TheJsonHasALinePerFileWithItsOwnRunsDocument) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "weighted.txt");
    testing::write_bytes(directory.path() / "broken.txt", "1.0 1.0 3\n1 1 2 2\n");
    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .on_terminal = false,
                        .arguments = with_quick({"--json", "runs.jsonl", "broken.txt", "weighted.txt"})});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    std::istringstream lines(testing::read_bytes(directory.path() / "runs.jsonl"));
    std::vector<json> documents;
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);) {
        texts.push_back(line);
        documents.push_back(json::parse(line));
    }
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0], json({{"file", "broken.txt"},
                                  {"group", nullptr},
                                  {"error", "broken.txt: the header declares 3 rows; the file ends after 1 row"}}));
    EXPECT_TRUE(texts[1].starts_with("{\"file\":\"weighted.txt\",\"group\":null,")) << texts[1];
    json line = documents[1];
    json single = single_run(golden_data("weighted_raffle"));
    line.erase("file");
    line.erase("group");
    line.erase("wall_time_seconds");
    single.erase("wall_time_seconds");
    EXPECT_EQ(line, single);
}

// --output-dir: each file's echo and results, byte for byte those of its own
// run with the seed; a refused file gets none.
TEST(BatchRun, TheOutputDirectoryGetsEachFilesEchoAndResults) {
    testing::TemporaryDirectory directory;
    fs::create_directory(directory.path() / "out");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair one.txt");
    testing::write_bytes(directory.path() / "broken.txt", "1.0 1.0 3\n1 1 2 2\n");
    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .on_terminal = false,
                        .arguments = with_quick({"--output-dir", "out", "fair one.txt", "broken.txt", "-"}),
                        .standard_input = golden_data("weighted_raffle")});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(directory.path() / "out")) written.insert(entry.path().filename());
    EXPECT_EQ(written, (std::set<std::string>{"fair one.check.txt", "fair one.results.txt", "stdin.check.txt",
                                              "stdin.results.txt"}));

    for (const auto& [golden, stem] :
         {std::pair<std::string, std::string>{"fair_raffle", "fair one"}, {"weighted_raffle", "stdin"}}) {
        testing::TemporaryDirectory single;
        fs::copy_file(golden_data(golden), single.path() / DATA_FILE_NAME);
        std::vector<std::string> arguments = QUICK;
        arguments.push_back("--no-wait");
        ASSERT_EQ(
            run_raffletest({.directory = single.path(), .on_terminal = false, .arguments = arguments}).exit_status, 0);
        EXPECT_EQ(testing::read_bytes(directory.path() / "out" / (stem + ".check.txt")),
                  testing::read_bytes(single.path() / "checkdata.txt"))
            << stem;
        EXPECT_EQ(testing::read_bytes(directory.path() / "out" / (stem + ".results.txt")),
                  testing::read_bytes(single.path() / "results.txt"))
            << stem;
    }
}

// A data file whose name is not UTF-8, and a refusal that quotes such a
// directory's name: the JSON Lines carry them with U+FFFD in place of each
// byte that does not belong, the table keeps their bytes, and every file is
// tested.
TEST(BatchRun, NamesThatAreNotUtf8AreWrittenWithReplacementCharacters) {
    testing::TemporaryDirectory directory;
    for (const char* name : {"good1.txt", "b\xff.txt", "good2.txt"})
        fs::copy_file(golden_data("fair_raffle"), directory.path() / name);
    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .on_terminal = false,
                        .arguments = with_quick({"--json", "lines.jsonl", "--table", "table.csv", "good1.txt",
                                                 "b\xff.txt", "d\xfe/missing.txt", "good2.txt"})});
    EXPECT_EQ(result.exit_status, 1) << result.output;

    std::istringstream lines(testing::read_bytes(directory.path() / "lines.jsonl"));
    std::vector<json> documents;
    for (std::string line; std::getline(lines, line);) documents.push_back(json::parse(line));
    ASSERT_EQ(documents.size(), 4u);
    EXPECT_EQ(documents[0]["file"], "good1.txt");
    EXPECT_EQ(documents[1]["file"], "b\xEF\xBF\xBD.txt");
    EXPECT_EQ(documents[2], json({{"file", "d\xEF\xBF\xBD/missing.txt"},
                                  {"group", nullptr},
                                  {"error", "Cannot open d\xEF\xBF\xBD/missing.txt: No such file or directory"}}));
    EXPECT_EQ(documents[3]["file"], "good2.txt");
    EXPECT_EQ(documents[1]["tests"], documents[3]["tests"]);

    const std::string table = testing::read_bytes(directory.path() / "table.csv");
    EXPECT_NE(table.find("\nb\xff.txt,,7,300,classic,"), std::string::npos) << table;
    EXPECT_NE(table.find("\nd\xfe/missing.txt,,7,300,"), std::string::npos) << table;
    EXPECT_NE(table.find("\ngood2.txt,,7,300,classic,"), std::string::npos) << table;
}

// Runs a batch and kills it with SIGKILL once `ready` holds of its
// directory (polled), or after `at_most`.
RunResult killed_batch(const fs::path& directory, const std::vector<std::string>& arguments,
                       const std::function<bool()>& ready, std::chrono::milliseconds at_most) {
    return run_raffletest(
        {.directory = directory, .on_terminal = false, .arguments = arguments, .alongside = [&](int process_id) {
             const auto until = std::chrono::steady_clock::now() + at_most;
             while (!ready() && std::chrono::steady_clock::now() < until)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             kill(process_id, SIGKILL);
         }});
}

std::size_t lines_in(const fs::path& file) {
    const std::string text = testing::read_bytes(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A batch killed while its last file runs keeps, in the table and the JSON
// Lines, exactly the rows of the files it finished, each line whole, also on
// standard output (--table -); killed before its first file finishes, it
// leaves the earlier table and lines as they were.
TEST(BatchRun, AKilledBatchKeepsTheRowsOfTheFilesItFinished) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "weighted.txt");
    fs::copy_file(fs::path(RAFFLE_SOURCE_DIR) / "tests" / "fixtures" / "fair_1000_by_1000" / DATA_FILE_NAME,
                  directory.path() / "slow.txt");
    const auto batch = [](const std::string& table, std::vector<std::string> files) {
        std::vector<std::string> arguments = {"--seed", "7",       "--replicates", "3000",   "--threads",
                                              "1",      "--table", table,          "--json", "runs.jsonl"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return arguments;
    };
    const fs::path table = directory.path() / "table.csv";
    const fs::path runs = directory.path() / "runs.jsonl";
    constexpr const char* EARLIER_TABLE = "the table of an earlier batch\n";
    constexpr const char* EARLIER_LINES = "{\"earlier\": true}\n";
    testing::write_bytes(table, EARLIER_TABLE);
    testing::write_bytes(runs, EARLIER_LINES);

    const RunResult early = killed_batch(
        directory.path(), batch("table.csv", {"slow.txt", "fair.txt"}), [] { return false; },
        std::chrono::milliseconds(300));
    EXPECT_EQ(early.end_signal, SIGKILL) << early.output;
    EXPECT_EQ(testing::read_bytes(table), EARLIER_TABLE);
    EXPECT_EQ(testing::read_bytes(runs), EARLIER_LINES);

    const std::vector<std::string> finished = {"fair.txt", "weighted.txt"};
    const RunResult killed = killed_batch(
        directory.path(), batch("table.csv", {"fair.txt", "weighted.txt", "slow.txt"}),
        [&] { return lines_in(table) >= 3 && lines_in(runs) >= 2; }, std::chrono::seconds(60));
    EXPECT_EQ(killed.end_signal, SIGKILL) << killed.output;
    const std::string kept_table = testing::read_bytes(table);
    const std::string kept_lines = testing::read_bytes(runs);
    // Each file's row goes to standard output before its JSON line is written.
    fs::remove(runs);
    const RunResult killed_on_output = killed_batch(
        directory.path(), batch("-", {"fair.txt", "weighted.txt", "slow.txt"}), [&] { return lines_in(runs) >= 2; },
        std::chrono::seconds(60));
    EXPECT_EQ(killed_on_output.end_signal, SIGKILL) << killed_on_output.output;

    const RunResult complete = run_raffletest(
        {.directory = directory.path(), .on_terminal = false, .arguments = batch("table.csv", finished)});
    ASSERT_EQ(complete.exit_status, 0) << complete.output;
    const std::string complete_table = testing::read_bytes(table);
    EXPECT_EQ(kept_table, complete_table);
    EXPECT_EQ(killed_on_output.output, complete_table);
    std::istringstream lines(kept_lines);
    std::vector<std::string> files;
    for (std::string line; std::getline(lines, line);) files.push_back(json::parse(line)["file"]);
    EXPECT_EQ(files, finished) << kept_lines;
    EXPECT_TRUE(kept_lines.ends_with("\n"));
}

// A table or JSON Lines file on a full disk is told once, on standard error,
// and the batch goes on: every file is tested and gets its line on standard
// output, and the status is 1.
TEST(BatchRun, AnOutputOnAFullDiskIsToldOnceAndEveryFileGetsItsLine) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "weighted.txt");
    for (const char* option : {"--table", "--json"}) {
        const RunResult result =
            run_raffletest({.directory = directory.path(),
                            .on_terminal = false,
                            .arguments = with_quick({option, "/dev/full", "fair.txt", "weighted.txt", "fair.txt"})});
        EXPECT_EQ(result.exit_status, 1) << option << result.output;
        const std::string told = "Cannot write /dev/full: No space left on device\n";
        const std::size_t at = result.output.find(told);
        EXPECT_NE(at, std::string::npos) << option << result.output;
        EXPECT_EQ(result.output.rfind(told), at) << option << result.output;
        EXPECT_EQ(line_numbers(result.output, "weighted.txt").size(), 5u) << option << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 4) << option << result.output;
    }
}

// The file size limit of the program run by ARowCutShortIsTakenOffAgain.
rlim_t file_size_limit = RLIM_INFINITY;

// A row that the disk takes only in part (here: the process's file size
// limit, reached in the middle of the second row) is taken off again: the
// table ends with the last whole row, the failure is told once, and the
// files from then on get their lines.
TEST(BatchRun, ARowCutShortIsTakenOffAgain) {
    testing::TemporaryDirectory directory;
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "weighted.txt");
    const std::vector<std::string> arguments =
        with_quick({"--table", "table.csv", "fair.txt", "weighted.txt", "fair.txt"});
    ASSERT_EQ(run_raffletest({.directory = directory.path(), .on_terminal = false, .arguments = arguments}).exit_status,
              0);
    const std::string whole = testing::read_bytes(directory.path() / "table.csv");
    const std::size_t first_row_end = whole.find('\n', whole.find('\n') + 1) + 1;
    const std::size_t second_row_end = whole.find('\n', first_row_end) + 1;
    file_size_limit = (first_row_end + second_row_end) / 2;
    fs::remove(directory.path() / "table.csv");

    const RunResult result = run_raffletest(
        {.directory = directory.path(), .on_terminal = false, .arguments = arguments, .before_program = [] {
             const rlimit limit{file_size_limit, file_size_limit};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_EQ(testing::read_bytes(directory.path() / "table.csv"), whole.substr(0, first_row_end));
    const std::string told = "table.csv: File too large\n";
    EXPECT_NE(result.output.find(told), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(told), result.output.rfind(told)) << result.output;
    EXPECT_EQ(line_numbers(result.output, "weighted.txt").size(), 5u) << result.output;
}

// A table whose directory is removed during the batch is told once, when the
// next row cannot be added; every file gets its line, as beside any table.
TEST(BatchRun, ATableWhoseDirectoryGoesDuringTheBatchIsToldOnce) {
    testing::TemporaryDirectory directory;
    fs::create_directory(directory.path() / "out");
    fs::copy_file(golden_data("fair_raffle"), directory.path() / "fair.txt");
    fs::copy_file(golden_data("weighted_raffle"), directory.path() / "weighted.txt");
    fs::copy_file(fs::path(RAFFLE_SOURCE_DIR) / "tests" / "fixtures" / "fair_1000_by_1000" / DATA_FILE_NAME,
                  directory.path() / "slow.txt");
    const fs::path table = directory.path() / "out" / "table.csv";
    bool removed = false;
    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .on_terminal = false,
                        .arguments = {"--seed", "7", "--replicates", "3000", "--threads", "1", "--table",
                                      "out/table.csv", "fair.txt", "slow.txt", "weighted.txt"},
                        .alongside = [&](int) {
                            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                            while (lines_in(table) < 2 && std::chrono::steady_clock::now() < until)
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            removed = fs::remove_all(directory.path() / "out") > 0;
                        }});
    ASSERT_TRUE(removed);
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_EQ(result.output.find("Cannot write "), result.output.rfind("Cannot write ")) << result.output;
    EXPECT_NE(result.output.find("out/table.csv: No such file or directory\n"), std::string::npos) << result.output;
    EXPECT_EQ(line_numbers(result.output, "fair.txt").size(), 5u) << result.output;
    EXPECT_EQ(line_numbers(result.output, "slow.txt").size(), 5u) << result.output;
    EXPECT_EQ(line_numbers(result.output, "weighted.txt").size(), 5u) << result.output;
}

}  // namespace
}  // namespace raffle

#endif
