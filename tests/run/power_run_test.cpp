// The power of the tests through the real executable: asking for it leaves
// every output of the run as it was and adds its lines and its JSON member;
// a batch's table gains its columns at the end.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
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

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramRun {
    RunResult result;
    std::string results;
    json document;
};

ProgramRun run_in(const fs::path& directory, std::vector<std::string> arguments) {
    fs::copy_file(fs::path(RAFFLE_SOURCE_DIR) / "examples" / DATA_FILE_NAME, directory / DATA_FILE_NAME,
                  fs::copy_options::overwrite_existing);
    std::vector<std::string> all = {"--no-wait", "--seed", "9", "--replicates", "2000", "--json", "run.json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProgramRun run;
    run.result = run_raffletest({.directory = directory, .on_terminal = false, .arguments = all});
    run.results = file_text(directory / "results.txt");
    run.document = json::parse(file_text(directory / "run.json"));
    return run;
}

TEST(PowerRun, AddsItsLinesAndJsonAndLeavesTheRunAsItWas) {
    testing::TemporaryDirectory plain_directory;
    testing::TemporaryDirectory power_directory;
    const ProgramRun plain = run_in(plain_directory.path(), {});
    const ProgramRun power = run_in(
        power_directory.path(), {"--power", "1,1", "--power=1,1.3", "--power-replicates", "1500", "--alpha", "0.1"});
    ASSERT_EQ(plain.result.exit_status, 0) << plain.result.output;
    ASSERT_EQ(power.result.exit_status, 0) << power.result.output;
    EXPECT_EQ(plain.results, power.results);
    // The console: the run's text, then the power's lines.
    ASSERT_EQ(power.result.output.rfind(plain.result.output, 0), 0u) << power.result.output;
    const std::string added = power.result.output.substr(plain.result.output.size());
    EXPECT_EQ(added.rfind("\n\nPower at alpha 0.1, 1500 data sets under each alternative:\n", 0), 0u) << added;
    EXPECT_NE(added.find("  1           1.3         t      "), std::string::npos) << added;

    json without = power.document;
    without.erase("power");
    json expected = plain.document;
    without["wall_time_seconds"] = expected["wall_time_seconds"] = 0;
    // The run keeps its tests of t's classes for the power's judging (16
    // bytes a replicate each, sample and sort), which the plan counts.
    EXPECT_EQ(without["plan"]["memory_bytes"].get<std::uint64_t>(),
              expected["plan"]["memory_bytes"].get<std::uint64_t>() + 2 * 16 * 2000);
    without["plan"].erase("memory_bytes");
    expected["plan"].erase("memory_bytes");
    EXPECT_EQ(without, expected);
    EXPECT_FALSE(plain.document.contains("power"));

    const json& list = power.document["power"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["r"], 1.0);
    EXPECT_EQ(list[1]["t"], 1.3);
    for (const json& alternative : list) {
        EXPECT_EQ(alternative["alpha"], 0.1);
        EXPECT_EQ(alternative["replicates"], 1500);
        std::vector<std::string> names;
        for (const json& test : alternative["tests"]) {
            names.push_back(test["name"]);
            const double share = test["rejections"].get<double>() / 1500.0;
            EXPECT_DOUBLE_EQ(test["power"].get<double>(), share);
            EXPECT_NEAR(test["standard_error"].get<double>(), std::sqrt(share * (1.0 - share) / 1500.0), 1e-12);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"r", "t", "t_zero", "joint"}));
    }
    // At the null the t test's size is near 2 alpha; at t1 = 1.3 its power is well above it.
    EXPECT_NEAR(list[0]["tests"][1]["power"].get<double>(), 0.2, 0.045);
    EXPECT_GT(list[1]["tests"][1]["power"].get<double>(), 0.4);
}

// With --summary the power's lines end the summary, once, after its
// warnings, in place of following the results.
TEST(PowerRun, TheSummaryEndsWithThePowersLines) {
    testing::TemporaryDirectory plain_directory;
    testing::TemporaryDirectory power_directory;
    const ProgramRun plain = run_in(plain_directory.path(), {"--summary"});
    const ProgramRun power =
        run_in(power_directory.path(), {"--summary", "--power", "1,1.3", "--power-replicates", "200"});
    ASSERT_EQ(power.result.exit_status, 0) << power.result.output;
    ASSERT_EQ(power.result.output.rfind(plain.result.output, 0), 0u) << power.result.output;
    const std::string added = power.result.output.substr(plain.result.output.size());
    EXPECT_EQ(added.rfind("\nPower at alpha 0.05, 200 data sets under each alternative:\n", 0), 0u) << added;
    EXPECT_EQ(added.back(), '\n');
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1 + 2 + 4);
}

// A curve: its points in the JSON's power_curve, beside the alternatives in
// power; every row in the CSV; the picture written.
TEST(PowerRun, ACurveGoesToTheJsonTheTableAndThePicture) {
    testing::TemporaryDirectory directory;
    const ProgramRun run =
        run_in(directory.path(), {"--power", "2,1", "--power-curve", "T=0.5:1.5:3", "--power-replicates", "300",
                                  "--power-csv", "power.csv", "--power-plot", "curve.svg"});
    ASSERT_EQ(run.result.exit_status, 0) << run.result.output;
    ASSERT_EQ(run.document["power"].size(), 1u);
    EXPECT_EQ(run.document["power"][0]["r"], 2.0);
    const json& curve = run.document["power_curve"];
    EXPECT_EQ(curve["parameter"], "t");
    EXPECT_EQ(curve["null"], 1.0);
    ASSERT_EQ(curve["points"].size(), 3u);
    std::vector<double> t1;
    for (const json& point : curve["points"]) {
        EXPECT_EQ(point["r"], 1.0);
        t1.push_back(point["t"]);
    }
    EXPECT_EQ(t1, (std::vector<double>{0.5, 1.0, 1.5}));
    std::istringstream table(file_text(directory.path() / "power.csv"));
    int rows = -1;  // the header
    for (std::string row; std::getline(table, row);) ++rows;
    EXPECT_EQ(rows, 4 * 4);
    EXPECT_EQ(file_text(directory.path() / "curve.svg").rfind("<?xml", 0), 0u);
}

// The trials factor, checked by the program's own --power on the scaled
// designs written out as data files: at the factor found the power reaches
// the target, one factor below it does not.
TEST(PowerRun, TheTrialsFactorReachesTheTargetAndOneLessDoesNot) {
    testing::TemporaryDirectory directory;
    const std::vector<std::string> common = {"--power", "1,1.3", "--power-replicates", "600"};
    std::vector<std::string> asked = common;
    asked.insert(asked.end(), {"--trials-for-power", "0.9"});
    const ProgramRun run = run_in(directory.path(), asked);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.output;
    const json& found = run.document["trials_for_power"];
    ASSERT_TRUE(found["reached"].get<bool>()) << found;
    const int factor = found["factor"];
    ASSERT_GT(factor, 1);
    EXPECT_NE(run.result.output.find("every row's trials times " + std::to_string(factor) + ": power "),
              std::string::npos);
    // The example's rows, scaled, as a data file of the program's form.
    std::ifstream example(fs::path(RAFFLE_SOURCE_DIR) / "examples" / DATA_FILE_NAME);
    double r0 = 0, t0 = 0;
    int rows = 0;
    example >> r0 >> t0 >> rows;
    std::vector<std::array<double, 4>> data(static_cast<std::size_t>(rows));
    for (auto& row : data) example >> row[0] >> row[1] >> row[2] >> row[3];
    const auto power_at = [&](int k) {
        testing::TemporaryDirectory scaled;
        std::ofstream file(scaled.path() / "scaled.txt");
        file << r0 << " " << t0 << " " << rows << "\n";
        for (std::size_t i = 0; i < data.size(); ++i) {
            file << data[i][0] << " " << data[i][1] << " " << data[i][2] * k << " " << data[i][3] * k << "\n";
            EXPECT_EQ(found["trials"][i].get<double>(), (data[i][2] + data[i][3]) * factor);
        }
        file.close();
        std::vector<std::string> arguments = {"--seed", "9", "--replicates", "2000", "--json", "one.json"};
        arguments.insert(arguments.end(), common.begin(), common.end());
        arguments.push_back("scaled.txt");
        const RunResult result =
            run_raffletest({.directory = scaled.path(), .on_terminal = false, .arguments = arguments});
        EXPECT_EQ(result.exit_status, 0) << result.output;
        return json::parse(file_text(scaled.path() / "one.json"))["power"][0]["tests"][1]["power"].get<double>();
    };
    EXPECT_GE(power_at(factor), 0.9);
    EXPECT_EQ(power_at(factor), found["power"].get<double>());
    EXPECT_LT(power_at(factor - 1), 0.9);
}

// A batch's table: the power columns after the others, each data set's own.
TEST(PowerRun, ABatchTableEndsWithThePowerColumns) {
    testing::TemporaryDirectory directory;
    for (const char* name : {"a.txt", "b.txt"})
        fs::copy_file(fs::path(RAFFLE_SOURCE_DIR) / "examples" / DATA_FILE_NAME, directory.path() / name);
    const RunResult result =
        run_raffletest({.directory = directory.path(),
                        .on_terminal = false,
                        .arguments = {"--seed", "3", "--replicates", "500", "--power", "1,0.5", "--power-replicates",
                                      "400", "--table", "t.csv", "a.txt", "b.txt"}});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    std::istringstream table(file_text(directory.path() / "t.csv"));
    std::string header;
    std::getline(table, header);
    const std::string power_columns =
        ",error,fit,deviance_monte_carlo_p,pearson_monte_carlo_p,power_1_r1,power_1_t1,power_1_r,power_1_r_se,power_1_"
        "t,power_1_t_se,power_1_t_zero,"
        "power_1_t_zero_se,power_1_joint,power_1_joint_se";
    ASSERT_GE(header.size(), power_columns.size());
    EXPECT_EQ(header.substr(header.size() - power_columns.size()), power_columns);
    std::string row;
    int rows = 0;
    while (std::getline(table, row)) {
        ++rows;
        EXPECT_NE(row.find(",1.0,0.5,"), std::string::npos) << row;
    }
    EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace raffle

#endif
