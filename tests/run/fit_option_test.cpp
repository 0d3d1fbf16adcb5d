// --fit run end to end with the real executable: Newton's method gives the
// maximum itself (against the tests' own Newton fit) and p-values within
// their Monte Carlo error of the simplex's from the same draws, the same
// outputs on one thread as on four, and every output names the fit and
// writes an infinite estimate as a value its readers take.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "data/data_set.h"
#include "run/run_sequence.h"
#include "support/data_sets.h"
#include "support/newton_fit.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int REPLICATES_RUN = 20000;

// The data file's text of a data set, each quantity with the digits that
// read back as the same float.
std::string data_file_text(const DataSet& data) {
    std::ostringstream text;
    text << data.r0 << ' ' << data.t0 << ' ' << data.rows.size() << '\n';
    for (const DataRow& row : data.rows) {
        char line[96];
        std::snprintf(line, sizeof line, "%.9g %.9g %d %d\n", static_cast<double>(row.x), static_cast<double>(row.y),
                      row.a, row.b);
        text << line;
    }
    return text.str();
}

// 30 rows of 1 to 100 trials drawn under (1, 1), quantities from 5 to 40.
DataSet thirty_rows() {
    std::mt19937_64 engine(30);
    DataSet data = testing::draw_synthetic_data(engine, 30, 1.0, 1.0, 5.0, 40.0, 1, 100);
    // As the file will be read: the quantities as the text writes them.
    return testing::data_set(data_file_text(data));
}

DataSet example() {
    return testing::data_set(testing::read_bytes(fs::path(RAFFLE_SOURCE_DIR) / "examples" / DATA_FILE_NAME));
}

struct ProgramRun {
    testing::TemporaryDirectory directory;
    testing::RunResult result;

    ProgramRun(const std::string& data, std::vector<std::string> options) {
        testing::write_bytes(directory.path() / DATA_FILE_NAME, data);
        std::vector<std::string> arguments = {"--seed",      "2718",     "--replicates", std::to_string(REPLICATES_RUN),
                                              "--no-wait",   "--json",   "report.json",  "--samples",
                                              "samples.csv", "--summary"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        result = testing::run_raffletest({.directory = directory.path(), .on_terminal = false, .arguments = arguments});
    }
    std::string file(const char* name) const { return testing::read_bytes(directory.path() / name); }
    json report() const { return json::parse(file("report.json")); }
};

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(FitOption, NewtonFindsTheMaximumAndItsPValuesAreTheSimplexsWithinMonteCarloError) {
    const struct {
        const char* name;
        DataSet data;
    } cases[] = {{"the example", example()}, {"30 rows", thirty_rows()}};
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const std::string text = data_file_text(data);
        const ProgramRun simplex(text, {"--threads", "2"});
        const ProgramRun newton(text, {"--threads", "2", "--fit", "newton"});
        ASSERT_EQ(simplex.result.exit_status, 0) << simplex.result.output;
        ASSERT_EQ(newton.result.exit_status, 0) << newton.result.output;
        const json by_simplex = simplex.report();
        const json by_newton = newton.report();
        EXPECT_EQ(by_simplex["plan"]["fit"], "simplex");
        EXPECT_EQ(by_newton["plan"]["fit"], "newton");

        const testing::NewtonFit reference = testing::newton_fit(data, observed_counts(data));
        ASSERT_TRUE(reference.converged);
        const json& observed = by_newton["observed"];
        EXPECT_LT(relative(observed["r"].get<double>(), reference.r), 1e-9);
        EXPECT_LT(relative(observed["t"].get<double>(), reference.t), 1e-9);
        // Newton's passes in place of the simplex's evaluations, far fewer.
        ASSERT_TRUE(observed.contains("passes"));
        EXPECT_FALSE(observed.contains("evaluations"));
        EXPECT_LE(observed["passes"].get<int>(), 12);
        EXPECT_GE(by_simplex["observed"]["evaluations"].get<int>(), 50);
        // The simplex stops within its tolerance of the same maximum.
        EXPECT_LT(relative(by_simplex["observed"]["r"].get<double>(), reference.r), 1e-5);
        EXPECT_LT(relative(by_simplex["observed"]["t"].get<double>(), reference.t), 1e-5);
        EXPECT_GE(observed["log_likelihood"].get<double>(), by_simplex["observed"]["log_likelihood"].get<double>());

        // The same draws: only replicates within the simplex's tolerance of
        // the observed estimate can change sides.
        ASSERT_EQ(by_newton["tests"].size(), by_simplex["tests"].size());
        for (std::size_t i = 0; i < by_newton["tests"].size(); ++i) {
            const json& test = by_newton["tests"][i];
            const json& other = by_simplex["tests"][i];
            EXPECT_EQ(test["name"], other["name"]);
            EXPECT_LE(std::fabs(test["p"].get<double>() - other["p"].get<double>()),
                      2.0 * other["standard_error"].get<double>() + 1.0 / REPLICATES_RUN)
                << test["name"];
        }
        EXPECT_LE(std::fabs(by_newton["joint_test"]["p"].get<double>() - by_simplex["joint_test"]["p"].get<double>()),
                  2.0 * by_simplex["joint_test"]["standard_error"].get<double>() + 1.0 / REPLICATES_RUN);
        EXPECT_NE(newton.file("results.txt").find("t=1."), std::string::npos);
    }
}

// Each fit's bits do not depend on the lane, kernel or thread it ran on.
TEST(FitOption, ANewtonRunIsTheSameOnOneThreadAsOnFour) {
    const std::string text = data_file_text(thirty_rows());
    const ProgramRun one(text, {"--threads", "1", "--fit", "newton"});
    const ProgramRun four(text, {"--threads", "4", "--fit", "newton"});
    ASSERT_EQ(one.result.exit_status, 0) << one.result.output;
    ASSERT_EQ(four.result.exit_status, 0) << four.result.output;
    EXPECT_EQ(one.file("results.txt"), four.file("results.txt"));
    EXPECT_EQ(one.file("samples.csv"), four.file("samples.csv"));
    json one_report = one.report();
    json four_report = four.report();
    EXPECT_EQ(four_report["plan"]["threads"], 4);
    // What tells the runs' threads, their memory and time apart; the rest to the bit.
    for (json* report : {&one_report, &four_report}) {
        report->erase("wall_time_seconds");
        (*report)["plan"].erase("threads");
        (*report)["plan"].erase("blocks");
        (*report)["plan"].erase("memory_bytes");
    }
    EXPECT_EQ(one_report, four_report);
}

// Rows of one ratio fix only r (y/x)^t: Newton's method hands their fits to
// the simplex, so both report the same point, and the report counts the
// simplex's evaluations, not passes.
TEST(FitOption, OneRatioIsFittedByTheSimplexAndTheReportSaysSo) {
    const std::string one_ratio = "1 1 3\n1 2 5 5\n2 4 3 7\n0.5 1 4 9\n";
    const ProgramRun simplex(one_ratio, {});
    const ProgramRun newton(one_ratio, {"--fit", "newton"});
    ASSERT_EQ(newton.result.exit_status, 0) << newton.result.output;
    const json by_simplex = simplex.report();
    const json by_newton = newton.report();
    EXPECT_EQ(by_newton["plan"]["fit"], "newton");
    EXPECT_EQ(by_newton["observed"], by_simplex["observed"]);
    EXPECT_FALSE(by_newton["observed"].contains("passes"));
    EXPECT_EQ(newton.file("results.txt"), simplex.file("results.txt"));
}

// Counts separated by the ratio: Newton's t is +infinity, and each output
// writes it as its readers take an infinity; the table and the summary name
// the fit.
TEST(FitOption, AnInfiniteEstimateIsWrittenValidlyAndEveryOutputNamesTheFit) {
    const std::string separated = "1 1 4\n1 2 0 5\n1 1 2 2\n2 1 5 0\n3 1 6 0\n";
    const ProgramRun run(separated, {"--fit", "newton", "--plot", "plot.svg"});
    ASSERT_EQ(run.result.exit_status, 0) << run.result.output;
    const std::string results = run.file("results.txt");
    EXPECT_NE(results.find("\nt=     inf    p="), std::string::npos) << results;
    const json report = run.report();  // parses: no bare inf in it
    EXPECT_TRUE(report["observed"]["t"].is_null());
    EXPECT_EQ(report["observed"]["passes"], 0);
    EXPECT_EQ(report["observed"]["r"], 1.0);
    for (const json& test : report["tests"])
        if (test["parameter"] == "t") {
            EXPECT_TRUE(test["estimate"].is_null()) << test["name"];
        }
    EXPECT_NE(run.result.output.find("fits by Newton's method (--fit newton)"), std::string::npos) << run.result.output;
    EXPECT_NE(run.file("samples.csv").find("inf"), std::string::npos);

    // A batch's table and lines, Newton beside the default.
    testing::TemporaryDirectory batch;
    testing::write_bytes(batch.path() / "separated.txt", separated);
    for (const char* fit : {"newton", "simplex"}) {
        SCOPED_TRACE(fit);
        const testing::RunResult result =
            testing::run_raffletest({.directory = batch.path(),
                                     .on_terminal = false,
                                     .arguments = {"--seed", "5", "--replicates", "500", "--fit", fit, "--table",
                                                   "table.csv", "--json", "lines.jsonl", "separated.txt"}});
        ASSERT_EQ(result.exit_status, 0) << result.output;
        std::istringstream table(testing::read_bytes(batch.path() / "table.csv"));
        std::string header;
        std::string row;
        std::getline(table, header);
        std::getline(table, row);
        const auto field = [](const std::string& line, std::size_t index) {
            std::vector<std::string> fields(1);
            for (const char c : line) {
                if (c == ',') {
                    fields.emplace_back();
                } else {
                    fields.back().push_back(c);
                }
            }
            return index < fields.size() ? fields[index] : std::string("(none)");
        };
        const auto column = [&](const std::string& name) {
            for (std::size_t i = 0;; ++i) {
                const std::string at = field(header, i);
                if (at == name) return field(row, i);
                if (at == "(none)") return std::string("no column ") + name;
            }
        };
        EXPECT_EQ(column("fit"), fit);
        const json line = json::parse(testing::read_bytes(batch.path() / "lines.jsonl"));
        EXPECT_EQ(line["plan"]["fit"], fit);
        if (std::string(fit) == "newton") {
            EXPECT_EQ(column("t"), "Inf");
            EXPECT_TRUE(line["observed"]["t"].is_null());
        } else {
            // The simplex stops where the likelihood no longer rises enough.
            EXPECT_GT(std::stod(column("t")), 5.0);
            EXPECT_EQ(line["observed"]["t"].get<double>(), std::stod(column("t")));
        }
    }
}

}  // namespace
}  // namespace raffle

#endif
