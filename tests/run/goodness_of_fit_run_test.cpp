// The goodness of fit as the raffletest executable reports it: its Monte
// Carlo p's in the JSON and the summary, its chi-square p's given or null
// with the reason by the expected counts, and the overdispersion warning
// where both statistics show it and only there.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int REPLICATES = 2000;

struct ProgramRun {
    json report;
    std::string summary;
};

ProgramRun run_on(const std::string& data) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, data);
    const testing::RunResult result =
        testing::run_raffletest({.directory = directory.path(),
                                 .on_terminal = false,
                                 .arguments = {"--seed", "832", "--replicates", std::to_string(REPLICATES), "--no-wait",
                                               "--json", "run.json", "--summary"}});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    return {json::parse(testing::read_bytes(directory.path() / "run.json")), result.output};
}

const json* warning_of(const json& report, const std::string& kind) {
    for (const json& warning : report["warnings"])
        if (warning["kind"] == kind) return &warning;
    return nullptr;
}

// Rows of 50 trials that vary far more than binomial counts; and counts
// drawn from the model under (0.05, 1) whose Pearson's X^2 alone is large
// (40.4, p = 2.7e-6 by the chi-square reference, on which the dispersion
// warning once fired), its deviance unremarkable (11.2 on 8 degrees of
// freedom).
const char* const OVERDISPERSED =
    "1 1 8\n1 1 45 5\n1 1 5 45\n2 1 40 10\n2 1 20 30\n1 2 30 20\n1 2 3 47\n3 1 48 2\n1 3 25 25\n";
const char* const PEARSON_ALONE =
    "0.05 1 10\n3.5515146255493164 3.6668999195098877 30 2\n1.358030915260315 4.994024753570557 12 8\n"
    "3.36149525642395 0.9455574750900269 15 0\n4.981478691101074 4.094618320465088 8 1\n"
    "5.968357086181641 1.0377789735794067 7 1\n4.114811897277832 0.8395607471466064 27 0\n"
    "3.419481039047241 1.6640746593475342 38 1\n4.532185077667236 3.3030078411102295 32 0\n"
    "3.576596736907959 1.8312054872512817 28 0\n4.270153999328613 2.7710399627685547 16 0\n";

TEST(GoodnessOfFitRun, TheReportsGiveTheMonteCarloPsAndTheChiSquarePsWhereTheyHold) {
    struct Case {
        const char* name;
        const char* data;
        bool chi_square;  // the expected counts support the chi-square p's
        bool overdispersed;
    };
    const Case cases[] = {
        {"overdispersed", OVERDISPERSED, true, true},
        {"Pearson's X^2 alone large", PEARSON_ALONE, false, false},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_on(c.data);
        const json& fit = run.report["goodness_of_fit"];
        ASSERT_TRUE(fit["computed"].get<bool>()) << c.name;
        EXPECT_EQ(fit["monte_carlo_replicates"], REPLICATES) << c.name;
        for (const std::string statistic : {"deviance", "pearson"}) {
            const int count = fit[statistic + "_monte_carlo_count"].get<int>();
            EXPECT_EQ(fit[statistic + "_monte_carlo_p"].get<double>(), (count + 1.0) / (REPLICATES + 1.0))
                << c.name << " " << statistic;
        }
        EXPECT_EQ(fit["chi_square_reason"].is_null(), c.chi_square) << c.name;
        EXPECT_EQ(fit["deviance_p"].is_number(), c.chi_square) << c.name;
        EXPECT_EQ(fit["pearson_p"].is_number(), c.chi_square) << c.name;
        // In both, Pearson's X^2 is beyond the limit with a small p.
        EXPECT_GT(fit["dispersion"].get<double>(), 1.5) << c.name;
        EXPECT_LT(fit["pearson_monte_carlo_p"].get<double>(), 0.01) << c.name;

        const json* warning = warning_of(run.report, "overdispersed");
        ASSERT_EQ(warning != nullptr, c.overdispersed) << c.name << "\n" << run.report["warnings"].dump(1);
        if (warning != nullptr) {
            EXPECT_EQ((*warning)["deviance_monte_carlo_p"], fit["deviance_monte_carlo_p"]);
            EXPECT_EQ((*warning)["pearson_monte_carlo_p"], fit["pearson_monte_carlo_p"]);
            EXPECT_EQ((*warning)["deviance"], fit["deviance"]);
            EXPECT_NE(run.summary.find("Monte Carlo p"), std::string::npos);
        } else {
            EXPECT_GT(fit["deviance_monte_carlo_p"].get<double>(), 0.05) << c.name;
        }
        // The summary's table has the Monte Carlo p's column, and says why a
        // chi-square p is missing.
        EXPECT_NE(run.summary.find("Value  chi-square p  Monte Carlo p"), std::string::npos) << run.summary;
        EXPECT_EQ(run.summary.find("No chi-square p (\"-\"), as ") != std::string::npos, !c.chi_square) << run.summary;
    }
}

// Rows of 4 and 5 trials, p near 1/2: the joint test's chi-square p is null with the
// reason, its Monte Carlo p there as always.
TEST(GoodnessOfFitRun, TheJointTestsChiSquarePFollowsTheSameRule) {
    const ProgramRun sparse = run_on("1 1 3\n1 1.2 2 3\n1.3 1 3 2\n1 1 2 2\n");
    const json& joint = sparse.report["joint_test"];
    EXPECT_TRUE(joint["chi_square_p"].is_null());
    EXPECT_EQ(joint["chi_square_reason"], "fewer than 80% of the expected counts are 5 or more");
    EXPECT_TRUE(joint["p"].is_number());
    // (The summary wraps its prose: read as one line.)
    std::string one_line = sparse.summary;
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    EXPECT_NE(one_line.find("no chi-square(2) p, as fewer than 80% of the expected counts are 5 or more"),
              std::string::npos)
        << sparse.summary;
    const ProgramRun overdispersed = run_on(OVERDISPERSED);
    EXPECT_TRUE(overdispersed.report["joint_test"]["chi_square_p"].is_number());
    EXPECT_TRUE(overdispersed.report["joint_test"]["chi_square_reason"].is_null());
}

}  // namespace
}  // namespace raffle

#endif
