// The raffletest executable on data files named as arguments: each file is
// tested with the same seed, so its numbers are those of its own run; a
// refused file is told and the batch goes on with status 1; nothing is
// written beside the files and no key is waited for.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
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
using testing::RunResult;
using testing::run_raffletest;

fs::path golden_data(const std::string& name) {
    return fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / name / DATA_FILE_NAME;
}

const std::vector<std::string> QUICK = {"--seed", "7", "--replicates", "300"};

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
    const RunResult result = run_raffletest({.directory = directory.path(), .on_terminal = false, .arguments = arguments});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    return json::parse(testing::read_bytes(directory.path() / "run.json"));
}

// The numbers of a result line "NAME: r=R t=T p(r)=P p(t)=P p(t=0)=P".
std::vector<double> line_numbers(const std::string& output, const std::string& name) {
    const std::size_t at = output.find(name + ": r=");
    if (at == std::string::npos) return {};
    std::istringstream line(output.substr(at + name.size() + 2, output.find('\n', at) - at - name.size() - 2));
    std::vector<double> numbers;
    for (std::string word; line >> word;) numbers.push_back(std::strtod(word.substr(word.rfind('=') + 1).c_str(), nullptr));
    return numbers;
}

void expect_line_matches(const std::vector<double>& numbers, const json& run, const std::string& name) {
    ASSERT_EQ(numbers.size(), 5u) << name;
    EXPECT_NEAR(numbers[0], run["observed"]["r"].get<double>(), 1e-5 * std::abs(run["observed"]["r"].get<double>()));
    EXPECT_NEAR(numbers[1], run["observed"]["t"].get<double>(), 1e-5 * std::abs(run["observed"]["t"].get<double>()));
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
    const RunResult result = run_raffletest(
        {.directory = directory.path(),
         .arguments = with_quick({"my data/fair one.txt", "broken.txt", "missing.txt", "weighted.txt", "--",
                                  "my data/fair one.txt"}),
         .timeout = std::chrono::seconds(60)});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_EQ(directory.entries(), before);

    const json fair = single_run(golden_data("fair_raffle"));
    const json weighted = single_run(golden_data("weighted_raffle"));
    expect_line_matches(line_numbers(result.output, "my data/fair one.txt"), fair, "fair");
    expect_line_matches(line_numbers(result.output, "weighted.txt"), weighted, "weighted");
    // Named twice, the same file gives the same line twice.
    const std::string fair_line = result.output.substr(result.output.find("my data/fair one.txt: r="),
                                                       result.output.find('\n', result.output.find("my data/fair one.txt: r=")) -
                                                           result.output.find("my data/fair one.txt: r="));
    EXPECT_NE(result.output.find(fair_line, result.output.find(fair_line) + 1), std::string::npos) << result.output;

    EXPECT_NE(result.output.find("broken.txt: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the header declares 3 rows; the file ends after 1 row"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Cannot open missing.txt: No such file or directory"), std::string::npos)
        << result.output;
    // The given seed is not told again.
    EXPECT_EQ(result.output.find("repeat with"), std::string::npos) << result.output;
}

// "-" reads standard input once, however often it is named; a run seeded by
// the clock tells its seed once, after every file.
TEST(BatchRun, StandardInputIsReadOnceAndTheClocksSeedIsToldOnce) {
    testing::TemporaryDirectory directory;
    const RunResult result = run_raffletest({.directory = directory.path(),
                                             .on_terminal = false,
                                             .arguments = {"--replicates", "300", "-", "-"},
                                             .standard_input = golden_data("weighted_raffle")});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    const std::vector<double> first = line_numbers(result.output, "standard input");
    ASSERT_EQ(first.size(), 5u) << result.output;
    const std::size_t second = result.output.find("standard input: r=", result.output.find("standard input: r=") + 1);
    ASSERT_NE(second, std::string::npos) << result.output;
    EXPECT_EQ(line_numbers(result.output.substr(second), "standard input"), first);
    const std::size_t seed = result.output.find("seed ");
    ASSERT_NE(seed, std::string::npos) << result.output;
    EXPECT_GT(seed, second);
    EXPECT_EQ(result.output.find("(repeat with --seed"), result.output.rfind("(repeat with --seed"));
    EXPECT_TRUE(directory.entries().empty());
}

}  // namespace
}  // namespace raffle

#endif
