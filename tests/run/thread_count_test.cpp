// The threads a run asks for and the reason the JSON gives: the count given
// or the processors', what the other ranks are told, and the real program
// under taskset, whose mask of one processor gives one thread.
#include "run/thread_count.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "support/temporary_directory.h"

namespace raffle {
namespace {

TEST(ThreadCount, TheCountGivenOrTheProcessorsAndWhy) {
    const ThreadCount given = thread_count(3, {8, ProcessorLimit::affinity});
    EXPECT_EQ(given.threads, 3);
    EXPECT_FALSE(given.limit);
    const ThreadCount processors = thread_count(0, {8, ProcessorLimit::affinity});
    EXPECT_EQ(processors.threads, 8);
    EXPECT_EQ(processors.limit, ProcessorLimit::affinity);
    EXPECT_EQ(thread_count(0, {0, ProcessorLimit::machine}).threads, 1);

    // Under mpirun a count given goes to every rank; else each takes its own.
    EXPECT_EQ(threads_for_other_ranks(given), 3);
    EXPECT_EQ(threads_for_other_ranks(processors), 0);

    struct Case {
        ThreadCount asked;
        int ran;
        bool on_another_rank;
        std::string_view reason;
    };
    const Case cases[] = {
        {{4, std::nullopt}, 4, false, "asked_for"},
        {{15, ProcessorLimit::machine}, 15, false, "processors"},
        {{2, ProcessorLimit::affinity}, 2, false, "affinity"},
        {{3, ProcessorLimit::cpu_quota}, 3, false, "cpu_quota"},
        {{15, ProcessorLimit::machine}, 5, false, "blocks"},  // 5 replicates, 5 blocks
        {{4, std::nullopt}, 1, false, "blocks"},
        {{15, ProcessorLimit::machine}, 32, true, "other_rank"},
        {{15, ProcessorLimit::machine}, 2, true, "other_rank"},
        {{4, std::nullopt}, 4, true, "asked_for"},  // a count given holds on every rank
    };
    for (const Case& c : cases)
        EXPECT_EQ(threads_reason(c.asked, c.ran, c.on_another_rank), c.reason) << c.reason << " " << c.ran;
}

#if defined(__linux__)
// The first processor this process may run on.
int first_processor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (std::size_t processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &set)) return static_cast<int>(processor);
    return -1;
}

// The program pinned to one processor runs one thread and says why; with
// --threads it runs the count given on that one processor.
TEST(ThreadCount, TheProgramUnderTasksetRunsOneThreadForItsOneProcessor) {
    if (std::system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "taskset is missing";
    const int processor = first_processor();
    ASSERT_GE(processor, 0);
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / "raffledata.txt", "1 1 3\n20 20 14 16\n35 15 25 9\n10 30 6 22\n");
    const auto plan = [&](const std::string& options) {
        const std::string command = "cd '" + directory.path().string() + "' && taskset -c " +
                                    std::to_string(processor) + " '" + RAFFLETEST_EXECUTABLE +
                                    "' --seed 5 --replicates 400 --no-wait " + options +
                                    " --json report.json >/dev/null 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return nlohmann::json::parse(testing::read_bytes(directory.path() / "report.json"))["plan"];
    };
    const nlohmann::json pinned = plan("");
    EXPECT_EQ(pinned["threads"], 1);
    // A machine of one processor gives one for the machine's count itself.
    EXPECT_EQ(pinned["threads_reason"], std::thread::hardware_concurrency() == 1 ? "processors" : "affinity");
    const nlohmann::json given = plan("--threads 3");
    EXPECT_EQ(given["threads"], 3);
    EXPECT_EQ(given["threads_reason"], "asked_for");
}
#endif

}  // namespace
}  // namespace raffle
