// Data sets of many rows through the real executable, past the thousand rows
// that once bounded a data set: 5000 and 100000 rows as the raffledata.txt of
// a run without arguments, as a CSV file named on the command line and, for
// 5000, as a CSV on standard input. Each fits the rows as an independent
// Newton-Raphson fit of them does, its echo holds every row, and the tables'
// reports are the native file's to the bit. Two replicates keep the runs
// quick: the replicates' own work is the same as on fewer rows.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "support/newton_fit.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunResult;
using testing::run_raffletest;

std::string float_text(float value) {
    char buffer[32];
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

// The rows, each field as the shortest text that reads back as its value.
std::string rows_text(const DataSet& data, const std::string& delimiter) {
    std::string text;
    for (const DataRow& row : data.rows)
        text += float_text(row.x) + delimiter + float_text(row.y) + delimiter + std::to_string(row.a) + delimiter +
                std::to_string(row.b) + "\n";
    return text;
}

json report_without_time(const fs::path& file) {
    json document = json::parse(testing::read_bytes(file));
    document.erase("wall_time_seconds");
    return document;
}

TEST(LargeDataSets, NativeFilesAndTablesOfManyRowsAreTestedWhole) {
    for (const int rows : {5000, 100000}) {
        std::mt19937_64 engine(static_cast<std::uint64_t>(rows));
        const DataSet data = testing::draw_synthetic_data(engine, rows, 1.2, 0.8, 0.5, 6.0, 20, 60);
        const testing::NewtonFit reference = testing::newton_fit(data, observed_counts(data));
        ASSERT_TRUE(reference.converged);

        testing::TemporaryDirectory directory;
        testing::write_bytes(directory.path() / "raffledata.txt",
                             "1 1 " + std::to_string(rows) + "\n" + rows_text(data, " "));
        testing::write_bytes(directory.path() / "rows.csv", "x,y,a,b\n" + rows_text(data, ","));
        const std::vector<std::string> quick = {"--seed", "3", "--replicates", "2", "--threads", "2"};
        const auto run = [&](std::vector<std::string> arguments, const fs::path& standard_input = {}) {
            arguments.insert(arguments.begin(), quick.begin(), quick.end());
            const RunResult result = run_raffletest({.directory = directory.path(),
                                                     .on_terminal = false,
                                                     .arguments = arguments,
                                                     .standard_input = standard_input,
                                                     .timeout = std::chrono::seconds{600}});
            EXPECT_EQ(result.exit_status, 0) << rows << " rows: " << result.output.substr(0, 2000);
        };

        run({"--no-wait", "--json", "native.json"});
        const json native = report_without_time(directory.path() / "native.json");
        EXPECT_EQ(native["data"]["declared_rows"], rows);
        EXPECT_EQ(native["data"]["rows"], rows);
        const std::string echo = testing::read_bytes(directory.path() / "checkdata.txt");
        EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), rows + 1);

        const double r = native["observed"]["r"].get<double>();
        const double t = native["observed"]["t"].get<double>();
        EXPECT_LT(std::fabs(r - reference.r) / reference.r, 1e-4) << rows << " rows: r " << r;
        EXPECT_LT(std::fabs(t - reference.t) / reference.t, 1e-4) << rows << " rows: t " << t;

        run({"--json", "table.json", "rows.csv"});
        EXPECT_EQ(report_without_time(directory.path() / "table.json"), native) << rows << " rows";
        if (rows == 5000) {
            run({"--json", "input.json", "-"}, directory.path() / "rows.csv");
            EXPECT_EQ(report_without_time(directory.path() / "input.json"), native);
        }
    }
}

}  // namespace
}  // namespace raffle

#endif
