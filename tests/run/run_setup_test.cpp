// From settings to a run's request, on real directories: defaults, and every
// check made before a run starts.
#include "run/run_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;

// The empty settings leave the seed to the third argument and the thread count to the processor
// count in the fourth, so 1234 and 6 must both reach the request unchanged.
TEST(PrepareRun, DefaultsTakeTheClocksSeedEveryProcessorAndTheWorkingDirectory) {
    testing::TemporaryDirectory directory;
    const RunSetup setup = prepare_run({}, directory.path(), 1234u, {6, ProcessorLimit::affinity});
    // The request is an optional that the lines below dereference, so this stops the test on a
    // refusal and shows its message instead.
    ASSERT_TRUE(setup.request) << setup.message;
    EXPECT_EQ(setup.request->seed, RunSeed{1234u});
    EXPECT_TRUE(setup.request->seed_from_clock);
    EXPECT_EQ(setup.request->directory, directory.path());
    EXPECT_EQ(setup.request->plan.replicates, 100000);
    EXPECT_EQ(setup.request->plan.threads, 6);
    EXPECT_EQ(setup.request->threads_limit, ProcessorLimit::affinity);
    EXPECT_TRUE(setup.request->wait_for_key);
    EXPECT_FALSE(setup.request->json || setup.request->json_to_standard_output || setup.request->samples ||
                 setup.request->plot);
}

TEST(PrepareRun, SettingsAndFileNamesCarryOver) {
    testing::TemporaryDirectory directory;
    // The samples name below is relative, and its directory exists only inside "run". The request
    // is therefore accepted only if such names are checked against the run's directory, not the
    // working one.
    fs::create_directories(directory.path() / "run" / "out");
    RunSettings settings;
    // Zero is a seed like any other. A check for a nonzero value instead of a present one would
    // let the clock's 1234 replace it.
    settings.seed = 0u;
    settings.replicates = 7;
    settings.threads = 3;
    settings.wait_for_key = false;
    settings.directory = "run";
    // A lone "-" selects standard output: the flag is set and the json path stays empty, so no
    // file of that name is made.
    settings.json = "-";
    settings.samples = "out/samples.csv";
    settings.plot = (directory.path() / "plot.svg").string();
    const RunSetup setup = prepare_run(settings, directory.path(), 1234u, {6, ProcessorLimit::machine});
    ASSERT_TRUE(setup.request) << setup.message;
    EXPECT_EQ(setup.request->seed, RunSeed{0u});
    EXPECT_FALSE(setup.request->seed_from_clock);
    EXPECT_EQ(setup.request->plan.replicates, 7);
    EXPECT_EQ(setup.request->plan.threads, 3);
    // The count given wins over the 6 processors, so no processor limit explains it and none is
    // kept.
    EXPECT_FALSE(setup.request->threads_limit);
    EXPECT_FALSE(setup.request->wait_for_key);
    EXPECT_EQ(setup.request->directory, directory.path() / "run");
    EXPECT_TRUE(setup.request->json_to_standard_output);
    EXPECT_FALSE(setup.request->json);
    // A relative name stays as it was typed, while the absolute plot path below is kept whole.
    EXPECT_EQ(setup.request->samples, fs::path("out/samples.csv"));
    EXPECT_EQ(setup.request->plot, directory.path() / "plot.svg");
}

TEST(PrepareRun, RefusesWhatCannotWorkBeforeTheRunStarts) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each case can hold its
        // one change to otherwise default settings.
        void (*set)(RunSettings&);
        const char* message;
    };
    // Neither the data file nor the results file exists in these directories, so a clash such as
    // "sub/../results.txt" must be found from the paths alone.
    const Case cases[] = {
        {"missing directory", [](RunSettings& s) { s.directory = "missing"; },
         "cannot run in 'missing' (-C): No such file or directory"},
        {"directory that is a file", [](RunSettings& s) { s.directory = "file"; },
         "cannot run in 'file' (-C): Not a directory"},
        {"json in a missing directory", [](RunSettings& s) { s.json = "missing/report.json"; },
         "cannot write 'missing/report.json' (--json): its directory does not exist"},
        {"json under a file", [](RunSettings& s) { s.json = "file/report.json"; },
         "cannot write 'file/report.json' (--json): its directory is not a directory"},
        {"plot that is a directory", [](RunSettings& s) { s.plot = "sub"; },
         "cannot write 'sub' (--plot): it is a directory"},
        {"samples over the data file", [](RunSettings& s) { s.samples = "./raffledata.txt"; },
         "cannot write './raffledata.txt' (--samples): it is the run's raffledata.txt"},
        {"json over the results", [](RunSettings& s) { s.json = "sub/../results.txt"; },
         "cannot write 'sub/../results.txt' (--json): it is the run's results.txt"},
        {"two options, one file",
         [](RunSettings& s) {
             // Each name would be accepted alone; the refusal falls on --plot and names --json as
             // the holder of the file.
             s.json = "same";
             s.plot = "same";
         },
         "cannot write 'same' (--plot): it is the file of --json"},
        {"a name with a line end and an escape", [](RunSettings& s) { s.json = "missing/a\nb\x1b[2J"; },
         "cannot write 'missing/a\\x0Ab\\x1B[2J' (--json): its directory does not exist"},
    };
    for (const Case& c : cases) {
        testing::TemporaryDirectory directory;
        fs::create_directory(directory.path() / "sub");
        testing::write_bytes(directory.path() / "file", "x");
        RunSettings settings;
        c.set(settings);
        const RunSetup setup = prepare_run(settings, directory.path(), 1u, {1, ProcessorLimit::machine});
        EXPECT_FALSE(setup.request) << c.name;
        EXPECT_EQ(setup.message, std::string("raffletest: ") + c.message + "\n") << c.name;
        // A refusal must leave nothing behind, not even an empty file from trying whether a name
        // can be written.
        EXPECT_EQ(directory.entries(), (std::set<std::string>{"sub", "file"})) << c.name;
    }
}

}  // namespace
}  // namespace raffle
