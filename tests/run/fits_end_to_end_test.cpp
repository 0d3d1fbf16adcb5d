// The fits as the real executable tells of them. The fits stopped by the
// evaluation limit: on rows of 10^8 trials, where many searches stop within
// rounding of their maximum, a note in the JSON and no warning; on three rows
// of a few trials, where replicates run off to infinity, a warning that gives
// the range of a p and its standard error, as the JSON has them. And rows of
// 10^6 trials under r0 = 1e-6, whose maximum at finite (r, t) the goodness of
// fit is judged at.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

using nlohmann::json;

struct ProgramRun {
    testing::TemporaryDirectory directory;
    testing::RunResult result;
    json report;

    ProgramRun(const std::string& data, int replicates) {
        testing::write_bytes(directory.path() / "raffledata.txt", data);
        result = testing::run_raffletest({.directory = directory.path(),
                                          .on_terminal = false,
                                          .arguments = {"--seed", "11", "--replicates", std::to_string(replicates),
                                                        "--threads", "2", "--no-wait", "--json", "report.json"}});
        std::ifstream in(directory.path() / "report.json");
        report = json::parse(in);
    }
};

const json* stopped_fits_in(const json& list) {
    for (const json& entry : list)
        if (entry["kind"] == "fits_stopped_by_limit") return &entry;
    return nullptr;
}

// Every stopped fit is settled within a Newton step of its maximum, far
// from any observed estimate: no p can move.
TEST(FitsEndToEnd, SearchesStoppedByRoundingOnHugeCountsAreANoteAlone) {
    const ProgramRun run(
        "1.0 1.0 10\n"
        "0.9883753657341003 1.775846242904663 35757669 64242331\n"
        "1.473041296005249 2.323862075805664 38786219 61213781\n"
        "1.0414254665374756 0.7822928428649902 57103413 42896587\n"
        "4.505568981170654 1.6537747383117676 73141118 26858882\n"
        "5.1956634521484375 4.3872480392456055 54211300 45788700\n"
        "2.1343367099761963 4.672156810760498 31367555 68632445\n"
        "4.493304252624512 4.4785614013671875 50089223 49910777\n"
        "4.290120601654053 5.355309009552002 44484356 55515644\n"
        "3.9126479625701904 2.028459310531616 65850009 34149991\n"
        "4.558305740356445 2.7138471603393555 62683499 37316501\n",
        200);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.output;
    EXPECT_EQ(stopped_fits_in(run.report["warnings"]), nullptr);
    EXPECT_EQ(run.result.output.find("fits stopped"), std::string::npos) << run.result.output;
    const json* note = stopped_fits_in(run.report["notes"]);
    ASSERT_NE(note, nullptr);
    EXPECT_GT((*note)["fits_stopped"].get<int>(), 20);
    EXPECT_FALSE((*note)["observed_fit_stopped"].get<bool>());
    EXPECT_TRUE((*note)["observed_fit_settled"].is_null());
    ASSERT_EQ((*note)["p_ranges"].size(), 4u);  // r, t, t_zero and the joint test
    for (const json& range : (*note)["p_ranges"]) {
        SCOPED_TRACE(range["test"].get<std::string>());
        EXPECT_EQ(range["could_leave"], 0);
        EXPECT_EQ(range["could_enter"], 0);
        EXPECT_EQ(range["p_low"], range["p"]);
        EXPECT_EQ(range["p_high"], range["p"]);
    }
}

// Replicates of three rows of 2 to 5 trials often separate and run off; a
// few more could enter the r test's tail than its standard error allows.
// The warning on standard error names that p, its range and its error, as
// the JSON's range has them, and each range follows from the test's count.
TEST(FitsEndToEnd, StoppedFitsThatCouldMoveAPWarnWithItsRange) {
    const ProgramRun run(
        "1.0 1.0 3\n"
        "2.647534132003784 4.982761859893799 0 3\n"
        "3.4039788246154785 5.113593578338623 0 2\n"
        "2.8563642501831055 1.2801294326782227 3 2\n",
        200);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.output;
    const json* warning = stopped_fits_in(run.report["warnings"]);
    ASSERT_NE(warning, nullptr) << run.report.dump(2);
    EXPECT_EQ(stopped_fits_in(run.report["notes"]), nullptr);
    const std::string message = (*warning)["message"];
    EXPECT_NE(run.result.output.find("warning: " + message + "\n"), std::string::npos) << run.result.output;
    int wider = 0;
    for (const json& range : (*warning)["p_ranges"]) {
        const std::string name = range["test"];
        SCOPED_TRACE(name);
        const json* test = nullptr;
        for (const json& t : run.report["tests"])
            if (t["name"] == name) test = &t;
        const json& counted = test ? *test : run.report["joint_test"];
        const int count = counted["count"];
        EXPECT_EQ(range["p"], counted["p"]);
        EXPECT_DOUBLE_EQ(range["p_low"].get<double>(), (count - range["could_leave"].get<int>()) / 200.0);
        EXPECT_DOUBLE_EQ(range["p_high"].get<double>(), (count + range["could_enter"].get<int>()) / 200.0);
        EXPECT_LE(range["could_leave"].get<int>() + range["could_enter"].get<int>(), range["stopped"].get<int>());
        const bool is_wider =
            range["p_high"].get<double>() - range["p_low"].get<double>() > range["standard_error"].get<double>();
        EXPECT_EQ(range["wider_than_error"].get<bool>(), is_wider);
        if (!is_wider) continue;
        ++wider;
        EXPECT_NE(message.find("p_" + name + " = "), std::string::npos) << message;
    }
    EXPECT_GE(wider, 1);
    EXPECT_NE(message.find("could be anywhere from"), std::string::npos) << message;
    EXPECT_NE(message.find("Monte Carlo standard error"), std::string::npos) << message;
}

TEST(FitsEndToEnd, RowsOfAMillionTrialsUnderATinyRHaveTheirGoodnessOfFit) {
    const ProgramRun run(
        "1e-06 1 10\n"
        "3.9380249977111816 2.1666784286499023 1000000 0\n"
        "5.434675693511963 2.0313408374786377 1000000 0\n"
        "4.766271114349365 1.901782751083374 1000000 0\n"
        "1.7386395931243896 2.9479196071624756 1000000 0\n"
        "2.1509146690368652 3.275015354156494 1000000 0\n"
        "5.304543972015381 3.5442354679107666 999999 1\n"
        "0.5289591550827026 5.9752516746521 999989 11\n"
        "5.016756534576416 4.859640598297119 999998 2\n"
        "4.88388204574585 3.9219858646392822 999999 1\n"
        "3.0736422538757324 5.939280986785889 999998 2\n",
        50);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.output;
    const json& goodness = run.report["goodness_of_fit"];
    ASSERT_TRUE(goodness["computed"].get<bool>()) << goodness.dump();
    EXPECT_EQ(goodness["degrees_of_freedom"], 8);
    EXPECT_TRUE(run.report["t_at_zero"]["free_fit"]["converged"].get<bool>());
    EXPECT_NEAR(goodness["t"].get<double>(), run.report["observed"]["t"].get<double>(), 1e-3);
}

}  // namespace
}  // namespace raffle

#endif
