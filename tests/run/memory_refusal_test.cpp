// The real executable with more replicates than memory: refused before the
// run starts, with the need, the limit and the count that fits, status 1;
// in a batch, each file refused and the batch going on. And the need the
// JSON plan reports bounds the peak a run really holds.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/data_parser.h"
#include "run/run_sequence.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::run_raffletest;

fs::path example_data() { return fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / "fair_raffle" / DATA_FILE_NAME; }

struct DataDirectory {
    testing::TemporaryDirectory directory;
    DataDirectory() { fs::copy_file(example_data(), directory.path() / DATA_FILE_NAME); }
    const fs::path& path() const { return directory.path(); }
};

[[maybe_unused]] bool limit_address_space_to_one_gib() {
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The largest count asks for about 128 GiB; a count that needs 6 GiB passes
// an address-space limit of 1 GiB. Either way the run is refused before it
// starts (no start message: nothing was allocated), with the limit named.
TEST(MemoryRefusal, ReplicatesBeyondTheLimitAreRefusedBeforeTheRun) {
    struct Case {
        const char* replicates;
        bool (*before_program)();
        const char* limit;
    };
    std::vector<Case> cases = {{"2147483647", nullptr, "the machine's physical memory is "}};
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space: no limit can be set under it.
    cases.push_back({"100000000", limit_address_space_to_one_gib, "the address-space limit (ulimit -v) is 1.0 GiB"});
#endif
    for (const Case& c : cases) {
        DataDirectory run;
        const RunResult result =
            run_raffletest({.directory = run.path(),
                            .on_terminal = false,
                            .arguments = {"--no-wait", "--threads", "4", "--replicates", c.replicates},
                            .before_program = c.before_program});
        EXPECT_EQ(result.end_signal, 0) << c.replicates;
        EXPECT_EQ(result.exit_status, 1) << c.replicates;
        const std::string start =
            std::string("Not enough memory for ") + c.replicates + " replicates: the run would take up to ";
        EXPECT_TRUE(result.output.starts_with(start)) << result.output;
        EXPECT_NE(result.output.find(c.limit), std::string::npos) << result.output;
        EXPECT_TRUE(result.output.ends_with(" replicates fit\n")) << result.output;
        EXPECT_EQ(result.output.find(START_MESSAGE), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(run.path() / RESULTS_FILE_NAME));
    }
}

// In a batch each file is refused as it is read, with its name, and the
// batch goes on to the next; its row in the table tells why.
TEST(MemoryRefusal, ABatchRefusesEachFileAndGoesOn) {
    testing::TemporaryDirectory run;
    fs::copy_file(example_data(), run.path() / "one.txt");
    fs::copy_file(example_data(), run.path() / "two.txt");
    const RunResult result =
        run_raffletest({.directory = run.path(),
                        .on_terminal = false,
                        .arguments = {"--replicates", "2147483647", "--table", "table.csv", "one.txt", "two.txt"}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.output.find("one.txt: Not enough memory for 2147483647 replicates"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("two.txt: Not enough memory for 2147483647 replicates"), std::string::npos)
        << result.output;
    const std::string table = testing::read_bytes(run.path() / "table.csv");
    EXPECT_NE(table.find("one.txt"), std::string::npos) << table;
    EXPECT_NE(table.find("Not enough memory"), std::string::npos) << table;
}

// The plan's bound against the largest resident size the run reached (the
// kernel's count for the process that ran it): above it, and not far above
// where the samples are most of the run.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Runs the executable in `directory` with the arguments, output to
// /dev/null; its exit status and largest resident size in bytes.
std::pair<int, std::uint64_t> run_measured(const fs::path& directory, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), RAFFLETEST_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(directory.c_str()) != 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<std::uint64_t>(usage.ru_maxrss) * 1024};
}

TEST(MemoryRefusal, ThePlannedNeedBoundsTheMeasuredPeak) {
    const std::vector<std::vector<std::string>> cases = {
        {"--replicates", "1000000", "--threads", "1"},
        {"--replicates", "1000000", "--threads", "4", "--free-r-test"},
        {"--replicates", "400000", "--threads", "3", "--generator", "precise", "--samples", "samples.csv"},
    };
    for (std::vector<std::string> options : cases) {
        DataDirectory run;
        options.insert(options.end(), {"--seed", "5", "--no-wait", "--json", "report.json"});
        const auto [status, peak] = run_measured(run.path(), options);
        ASSERT_EQ(status, 0) << options[1];
        const nlohmann::json report = nlohmann::json::parse(testing::read_bytes(run.path() / "report.json"));
        const auto planned = report["plan"]["memory_bytes"].get<std::uint64_t>();
        EXPECT_GE(planned, peak) << options[1] << " " << options[3];
        EXPECT_LE(planned, 2 * peak + (std::uint64_t{256} << 20)) << options[1] << " " << options[3];
    }
}
#endif

}  // namespace
}  // namespace raffle

#endif
