// The files the options ask for, written by whole runs in process: the JSON
// report against what the console shows (p-values, warnings), the samples
// and the plot beside it, and a requested file that cannot be written at the
// end. Small replicate counts keep the runs quick.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "run/data_files.h"
#include "run/run_sequence.h"
#include "support/recording_console.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct InProcessRun {
    // Owned by the run object, so the files a run wrote can still be read for as long as that
    // object lives.
    testing::TemporaryDirectory directory;
    // 113 is what the console's key wait gives back, and a run that waits ends with it as its
    // status. These runs do not wait, so the tests expect 0.
    testing::RecordingConsole console{113};
    int status = -1;

    InProcessRun(const std::string& data, int replicates, bool json_on_standard_output = true, bool summary = false,
                 bool free_r_test = false) {
        testing::write_bytes(directory.path() / DATA_FILE_NAME, data);
        RunRequest request;
        request.seed = RunSeed{20240607u};
        request.directory = directory.path();
        request.plan = {replicates, 50, 2};
        request.wait_for_key = false;
        request.json_to_standard_output = json_on_standard_output;
        request.summary = summary;
        request.tests.free_r_test = free_r_test;
        if (!json_on_standard_output) {
            request.json = "report.json";
            request.samples = "samples.csv";
            request.plot = "plot.svg";
        }
        status = run_program(request, console);
    }
    json report() const { return json::parse(console.document()); }
};

// "p=  0.1234" after each result line, in the order printed.
std::vector<std::string> printed_p_values(const std::string& text) {
    std::vector<std::string> values;
    // The eight characters after "p=" are the whole %8.4f field, leading blanks included. The
    // summary writes "p = " with a blank before the sign, so its lines are not picked up here.
    for (std::size_t at = text.find("p="); at != std::string::npos; at = text.find("p=", at + 1))
        values.push_back(text.substr(at + 2, 8));
    return values;
}

// Gives the same width as the printed field, so strings can be compared directly: 0.0925 becomes "
// 0.0925". A p-value from 0 to 1 has two leading blanks, which the summary test cuts off with
// substr(2).
std::string fixed_four(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%8.4f", value);
    return text;
}

std::string printf_text(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The words of a test's row in the summary's table of tests, after its name.
std::vector<std::string> summary_test_row(const std::string& summary, const std::string& name) {
    const std::size_t table = summary.find("\nTest ");
    const std::size_t at = table == std::string::npos ? table : summary.find("\n" + name + "  ", table);
    if (at == std::string::npos) return {};
    const std::size_t start = at + 1 + name.size();
    std::istringstream line(summary.substr(start, summary.find('\n', start) - start));
    std::vector<std::string> words;
    for (std::string word; line >> word;) words.push_back(word);
    return words;
}

// What that row shows of a test of the JSON report: tail, count, p (to 4
// significant digits, or below 1/(B + 1) for a count of 0, whose bound the
// summary's own tests check), the standard error to 2 ("-" at a count of 0
// or B) and (count + 1) / (B + 1).
std::vector<std::string> expected_row_end(const json& test) {
    const int count = test["count"].get<int>();
    const int replicates = test["replicates"].get<int>();
    std::vector<std::string> words = {test["tail"].get<std::string>(), std::to_string(count)};
    words.push_back(count == 0 ? "<" : printf_text("%#.4g", test["p"].get<double>()));
    words.push_back(count == 0 || count == replicates ? "-"
                                                      : printf_text("%#.2g", test["standard_error"].get<double>()));
    words.push_back(printf_text("%#.4g", test["p_plus_one"].get<double>()));
    return words;
}

// The row's words from its tail on, with the bound after "<" left out.
std::vector<std::string> row_end(std::vector<std::string> words) {
    const auto tail = std::find_if(words.begin(), words.end(),
                                   [](const std::string& word) { return word == "upper" || word == "lower"; });
    words.erase(words.begin(), tail);
    const auto below = std::find(words.begin(), words.end(), "<");
    if (below != words.end() && below + 1 != words.end()) words.erase(below + 1);
    return words;
}

TEST(RunOutputs, TheJsonReportHoldsThePrintedResults) {
    const InProcessRun run("1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n", 400);
    ASSERT_EQ(run.status, 0) << run.console.text();
    const json report = run.report();
    EXPECT_EQ(report["seed"], 20240607u);
    EXPECT_EQ(report["plan"]["replicates"], 400);
    EXPECT_EQ(report["plan"]["threads"], 2);
    EXPECT_EQ(report["plan"]["threads_reason"], "asked_for");
    EXPECT_EQ(report["plan"]["blocks"], 8);
    EXPECT_EQ(report["generator"]["name"], "classic");
    EXPECT_EQ(report["generator"]["reason"], "classic_sound");
    EXPECT_EQ(report["data"]["rows"], 4);
    EXPECT_EQ(report["data"]["t0"], 1.0);
    EXPECT_GT(report["observed"]["evaluations"].get<int>(), 3);
    EXPECT_LT(report["observed"]["log_likelihood"].get<double>(), 0.0);

    const std::vector<std::string> printed = printed_p_values(run.console.text());
    ASSERT_EQ(printed.size(), 3u) << run.console.text();
    ASSERT_EQ(report["tests"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const json& test = report["tests"][i];
        EXPECT_EQ(fixed_four(test["p"].get<double>()), printed[i]) << i;
        EXPECT_EQ(test["p"].get<double>(), test["count"].get<double>() / 400.0) << i;
        EXPECT_LE(test["interval"]["lower"].get<double>(), test["p"].get<double>());
        EXPECT_GE(test["interval"]["upper"].get<double>(), test["p"].get<double>());
        EXPECT_EQ(test["reference_quantiles"].size(), 9u);
        EXPECT_EQ(test["p_plus_one"].get<double>(), (test["count"].get<double>() + 1.0) / 401.0) << i;
    }
    const json& joint = report["joint_test"];
    EXPECT_GT(joint["statistic"].get<double>(), 0.0);
    EXPECT_EQ(joint["replicates"], 400);
    EXPECT_EQ(joint["p"].get<double>(), joint["count"].get<double>() / 400.0);
    EXPECT_EQ(joint["p_plus_one"].get<double>(), (joint["count"].get<double>() + 1.0) / 401.0);
    // Rows of 9 to 11 trials: most expected counts under (1, 1) are below 5,
    // too few for the chi-square reference.
    EXPECT_TRUE(joint["chi_square_p"].is_null());
    EXPECT_EQ(joint["chi_square_reason"], "fewer than 80% of the expected counts are 5 or more");
    EXPECT_EQ(report["tests"][2]["null"]["t"], 0.0);
    EXPECT_TRUE(report["profile_intervals"]["computed"].get<bool>());
    EXPECT_LT(report["profile_intervals"]["r"]["lower"]["value"].get<double>(), report["observed"]["r"].get<double>());
    EXPECT_GT(report["profile_intervals"]["t"]["upper"]["value"].get<double>(), report["observed"]["t"].get<double>());
    EXPECT_TRUE(report["goodness_of_fit"]["computed"].get<bool>());
    EXPECT_EQ(report["goodness_of_fit"]["degrees_of_freedom"], 2);
    const json& fit = report["goodness_of_fit"];
    EXPECT_TRUE(fit["deviance_p"].is_null() && fit["pearson_p"].is_null());
    EXPECT_EQ(fit["chi_square_reason"], joint["chi_square_reason"]);
    EXPECT_EQ(fit["monte_carlo_replicates"], 400);
    for (const char* statistic : {"deviance", "pearson"}) {
        const double count = fit[std::string(statistic) + "_monte_carlo_count"].get<double>();
        EXPECT_GE(count, 0.0);
        EXPECT_LE(count, 400.0);
        EXPECT_EQ(fit[std::string(statistic) + "_monte_carlo_p"].get<double>(), (count + 1.0) / 401.0) << statistic;
    }
    EXPECT_GT(report["t_at_zero"]["slope"].get<double>(), 0.0);
    EXPECT_TRUE(report["t_at_zero"]["free_fit"]["converged"].get<bool>());
    EXPECT_TRUE(report["warnings"].empty());
}

// Each degenerate data set: the JSON lists exactly the warnings that
// standard error shows, in the same order, with their data.
// Fewer blocks than threads asked for: the report gives the threads that ran.
TEST(RunOutputs, TheJsonReportsTheThreadsThatRan) {
    const InProcessRun run("1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n", 30);
    ASSERT_EQ(run.status, 0) << run.console.text();
    const json report = run.report();
    EXPECT_EQ(report["plan"]["blocks"], 1);
    EXPECT_EQ(report["plan"]["threads"], 1);
    EXPECT_EQ(report["plan"]["threads_reason"], "blocks");
}

TEST(RunOutputs, TheJsonListsTheWarningsOfStandardError) {
    struct Case {
        const char* name;
        const char* data;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"well posed", "1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n", {}},
        {"zero quantity", "1 1 3\n0 5 1 0\n2 3 4 5\n1 4 2 6\n", {"zero_quantity_rows"}},
        {"no rows", "1 1 0\n", {"nothing_to_test"}},
        {"every ratio equal", "1 1 3\n1 2 3 7\n2 4 5 5\n3 6 1 9\n", {"not_identifiable"}},
        {"every ratio equal in single precision",
         "1 1 3\n0.1 0.3 3 7\n0.3 0.9 5 5\n1.3 3.9 1 9\n",
         {"not_identifiable"}},
        {"every first count zero", "1 1 3\n1 2 0 7\n2 1 0 5\n3 1 0 9\n", {"all_first_counts_zero"}},
        {"every second count zero", "1 1 3\n1 2 7 0\n2 1 5 0\n3 1 9 0\n", {"all_second_counts_zero"}},
        // The stopped fits move no p by more than its standard error among
        // 20 replicates: a note of the JSON alone (below).
        {"separated", "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n", {"separated_by_ratio"}},
        {"no effect", "1 1 2\n1 2 5 5\n2 1 5 5\n", {"t_at_zero"}},
        {"effect the other way",
         "1 1 6\n1 2 40 10\n2 1 10 40\n1 3 45 5\n3 1 6 44\n1 1 25 25\n2 3 28 22\n",
         {"t_at_zero", "t_negative"}},
        {"ridge", "1 1 2\n10 20 5 5\n10 20.01 5 5\n", {"fits_stopped_by_limit", "t_at_zero", "fit_below_maximum"}},
        {"a row more than declared", "1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n4 1 8 1\n", {"fields_after_rows"}},
        // 100000 replicates would take 2 x 50000 x 100000 draws, beyond the
        // random source's period; these 20 take far fewer.
        {"many trials, few replicates", "1 1 2\n1 2 10000 15000\n2 1 15000 10000\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InProcessRun run(c.data, 20);
        ASSERT_EQ(run.status, 0) << run.console.text();
        const json report = run.report();
        std::vector<std::string> kinds;
        std::string lines;
        for (const json& warning : report["warnings"]) {
            kinds.push_back(warning["kind"]);
            lines += "warning: " + warning["message"].get<std::string>() + "\n";
            if (warning["kind"] == "t_negative") {
                EXPECT_LT(warning["free_fit"]["t_interval"]["upper"]["value"].get<double>(), 0.0);
            }
            if (warning["kind"] == "fit_below_maximum") {
                EXPECT_GT(warning["maximum"]["log_likelihood"].get<double>(),
                          warning["fit"]["log_likelihood"].get<double>());
            }
            if (warning["kind"] == "fields_after_rows") {
                EXPECT_EQ(warning["fields_after_rows"], 4);
                EXPECT_EQ(report["data"]["fields_after_rows"], 4);
            }
            if (warning["kind"] == "zero_quantity_rows") {
                EXPECT_EQ(warning["rows"], json::array({1}));
            }
            if (warning["kind"] == "fits_stopped_by_limit") {
                EXPECT_EQ(warning["fits"], 41);  // 2 per replicate and the observed fit
                EXPECT_GE(warning["fits_stopped"].get<int>(), 1);
                EXPECT_EQ(warning["observed_fit_stopped"].get<bool>(), std::string(c.name) == "separated");
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        // Less the note on an observation at a boundary of t, which is not a warning.
        std::string warnings = run.console.warnings();
        if (const std::size_t note = warnings.find("note: "); note != std::string::npos)
            warnings.erase(note, warnings.find('\n', note) + 1 - note);
        EXPECT_EQ(lines, warnings);
        if (std::string(c.name) == "separated") {
            ASSERT_EQ(report["notes"].size(), 1u);
            EXPECT_EQ(report["notes"][0]["kind"], "fits_stopped_by_limit");
            EXPECT_TRUE(report["notes"][0]["observed_fit_stopped"].get<bool>());
            EXPECT_FALSE(report["notes"][0]["observed_fit_settled"].get<bool>());
        } else {
            EXPECT_EQ(report["notes"], json::array());
        }
    }
}

// A data file longer than the part that is read: its fields after the rows
// are counted in that part only, and every report says the count is a lower
// bound.
TEST(RunOutputs, FieldsAfterTheRowsOfAFileLongerThanThePartReadAreAtLeastTheCount) {
    const std::string rows = "1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n";
    ASSERT_EQ(rows.size() % 2, 0u);  // so that a field of "8 " starts at each even place from there
    std::string data = rows;
    while (data.size() <= DATA_TEXT_LIMIT) data += "8 ";
    const std::uint64_t counted = (DATA_TEXT_LIMIT - rows.size()) / 2;
    const InProcessRun run(data, 20);
    ASSERT_EQ(run.status, 0) << run.console.text();
    EXPECT_EQ(run.console.warnings(),
              "warning: the data file holds at least " + std::to_string(counted) +
                  " more fields after the 4 rows its header declares (the rest of the file, past the part read, is "
                  "not counted); they are not read, so if N is meant to count them, the run has left them out\n");
    const json report = run.report();
    EXPECT_EQ(report["data"]["fields_after_rows"], counted);
    EXPECT_EQ(report["data"]["fields_after_rows_is_lower_bound"], true);
    ASSERT_EQ(report["warnings"].size(), 1u);
    EXPECT_EQ("warning: " + report["warnings"][0]["message"].get<std::string>() + "\n", run.console.warnings());
    EXPECT_EQ(report["warnings"][0]["fields_after_rows"], counted);

    const InProcessRun whole(rows + "8 8\n", 20);
    EXPECT_EQ(whole.report()["data"]["fields_after_rows_is_lower_bound"], false);
}

TEST(RunOutputs, RequestedFilesAreWrittenInTheRunsDirectory) {
    const InProcessRun run("1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n", 120, false);
    ASSERT_EQ(run.status, 0) << run.console.text();
    EXPECT_EQ(run.console.document(), "");
    const json report = json::parse(testing::read_bytes(run.directory.path() / "report.json"));
    EXPECT_EQ(report["plan"]["replicates"], 120);
    const std::string samples = testing::read_bytes(run.directory.path() / "samples.csv");
    // One line end for each of the 120 replicates and one more.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), '\n'), 121);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(testing::read_bytes(run.directory.path() / "plot.svg").rfind("<?xml", 0), 0u);
}

// --summary: after the six result lines, which stay as they are (and the
// results file too), a block ending with a line end that gives the JSON's
// counts, p-values and warnings.
TEST(RunOutputs, TheSummaryFollowsTheResultsAndAgreesWithTheJson) {
    const std::string data = "1 1 6\n1 2 40 10\n2 1 10 40\n1 3 45 5\n3 1 6 44\n1 1 25 25\n2 3 28 22\n";
    const InProcessRun plain(data, 200);
    const InProcessRun run(data, 200, true, true);
    ASSERT_EQ(run.status, 0) << run.console.text();
    const std::string& text = run.console.text();
    ASSERT_EQ(text.rfind(plain.console.text(), 0), 0u) << text;
    const std::string summary = text.substr(plain.console.text().size());
    EXPECT_EQ(summary.rfind("\n\nSummary\n", 0), 0u) << summary;
    EXPECT_EQ(summary.back(), '\n');
    EXPECT_NE(summary.find("\nData: raffledata.txt, 6 rows, 300 trials\n"), std::string::npos) << summary;
    EXPECT_EQ(testing::read_bytes(run.directory.path() / RESULTS_FILE_NAME),
              testing::read_bytes(plain.directory.path() / RESULTS_FILE_NAME));
    const json report = run.report();
    const char* const names[] = {"r", "t", "t = 0"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(row_end(summary_test_row(summary, names[i])), expected_row_end(report["tests"][i])) << summary;
    EXPECT_EQ(row_end(summary_test_row(summary, "joint (LR)")), expected_row_end(report["joint_test"])) << summary;
    EXPECT_NE(
        summary.find("chi-square(2) p = " + printf_text("%#.4g", report["joint_test"]["chi_square_p"].get<double>())),
        std::string::npos)
        << summary;
    EXPECT_NE(summary.find("seed 20240607"), std::string::npos);
    // Each warning whole, once its wrapped lines are joined again.
    const std::string warnings = summary.substr(summary.find("\nWarnings:\n"));
    std::string joined;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        const bool continued = warnings.compare(i, 3, "\n  ") == 0;
        joined += continued ? ' ' : warnings[i];
        if (continued) i += 2;
    }
    for (const json& warning : report["warnings"])
        EXPECT_NE(joined.find("\n- " + warning["message"].get<std::string>() + "\n"), std::string::npos) << joined;
    EXPECT_EQ(report["warnings"].size(), 2u);
}

// --free-r-test: a fourth test in the JSON report, the summary and the plot,
// under (r~, 0), r~ = sum b / sum a; the three tests before it as without it.
TEST(RunOutputs, TheFreeRTestIsAFourthTest) {
    const std::string data = "1 1 4\n1 2 3 7\n2 1 6 4\n3 1 7 2\n1 3 2 9\n";
    const InProcessRun plain(data, 120);
    const InProcessRun run(data, 120, true, true, true);
    ASSERT_EQ(run.status, 0) << run.console.text();
    const json report = run.report();
    ASSERT_EQ(report["tests"].size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(report["tests"][i], plain.report()["tests"][i]) << i;
    const json& test = report["tests"][3];
    EXPECT_EQ(test["name"], "t_zero_free_r");
    EXPECT_EQ(test["null"]["r"].get<double>(), static_cast<double>(22.0f / 18.0f));
    EXPECT_EQ(test["null"]["t"].get<double>(), 0.0);
    EXPECT_EQ(test["tail"], "upper");
    const std::string& text = run.console.text();
    EXPECT_EQ(row_end(summary_test_row(text, "t = 0, r free")), expected_row_end(test)) << text;
    EXPECT_NE(text.find(", (r~, 0) = (1.222, 0),"), std::string::npos) << text;
}

// A file that cannot be written at the end is told like results.txt: the
// results are shown, the message names the file, the key is still awaited,
// and the status is 1.
TEST(RunOutputs, ARequestedFileThatCannotBeWrittenEndsWithStatusOne) {
    testing::TemporaryDirectory directory;
    testing::write_bytes(directory.path() / DATA_FILE_NAME, "1 1 0\n");
    RunRequest request;
    request.seed = RunSeed{5u};
    request.directory = directory.path();
    request.plan = {10, 5, 1};
    request.json = "gone/report.json";
    testing::RecordingConsole console(113);
    EXPECT_EQ(run_program(request, console), 1);
    EXPECT_EQ(console.key_reads(), 1);
    const std::string& text = console.text();
    EXPECT_NE(text.find("Results for null hypothesis"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCannot write gone/report.json: No such file or directory"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(directory.path() / RESULTS_FILE_NAME));
}

}  // namespace
}  // namespace raffle
