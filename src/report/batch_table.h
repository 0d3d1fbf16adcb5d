// The table of a run over several data files, as CSV (RFC 4180: fields
// separated by commas, lines ended by CR LF left to the writer as "\n", a
// field holding a comma, a quote or a line end quoted with its quotes
// doubled): a header, then one row per data set in the order tested: per
// file in the order named, and under --by per group of a file, its `group`
// the group's value (the second column, beside the file it belongs to; empty
// without --by).
//
// Numbers are written as the JSON report writes them (the shortest text
// that reads back as the same double), so the table's numbers equal the
// report's; a number that does not exist (an interval end not found, a p
// without degrees of freedom, the goodness of fit of a file without it) is
// an empty field, which R and pandas read as NA; so are degrees of freedom
// below 1, which mean nothing; an infinite estimate of r or t (Newton's t for
// separated counts) is Inf or -Inf, as R and pandas read them. A refused
// file's row has its name, the seed, the replicates, the error and the fit,
// and every other field empty.
// A text field that a spreadsheet would take for a formula (beginning with =,
// +, -, @, a tab or a carriage return) has an apostrophe put in front; its
// other bytes are kept as they are, also where they are not UTF-8.
// The columns are listed in the user guide (doc/guide.md), section "--table FILE".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "estimate/count_set_fitter.h"
#include "inference/joint_test.h"
#include "inference/observed_statistics.h"
#include "inference/power_analysis.h"
#include "inference/run_warnings.h"
#include "inference/tail_tests.h"
#include "simulate/generator_choice.h"

namespace raffle {

// What one tested data set found; every pointer null for a refused one.
struct BatchTableEntry {
    std::string_view file;             // as given
    std::optional<std::string> group;  // under --by: its value
    std::uint32_t seed = 0;
    int replicates = 0;
    const DataSet* data = nullptr;
    const TailTests* tests = nullptr;
    const ObservedStatistics* statistics = nullptr;
    const JointTest* joint = nullptr;
    const std::vector<RunWarning>* warnings = nullptr;
    GeneratorChoice generator{};
    std::string_view error;  // a refused file's message, without its line end

    // How the count sets are fitted, as the run asked for.
    FitMethod fit = FitMethod::side_by_side_simplex;
    // The tests' power at the run's alternatives, in the order of the columns; null without.
    const std::vector<AlternativePower>* power = nullptr;
};

// The power columns, appended after the others: for alternative k (from 1)
// of the run, power_k_r1 and power_k_t1, then for each test power_k_TEST and
// power_k_TEST_se (its Monte Carlo standard error). None without alternatives.
struct PowerColumns {
    std::vector<Alternative> alternatives;
    std::vector<std::string> tests;  // inference/power_analysis.h power_test_names
};

// The header line: each tail test's three columns in the order named
// (inference/tested_hypotheses.h tail_test_names).
std::string batch_table_header(std::span<const std::string_view> test_names, const PowerColumns& power = {});

// One data set's line, with the columns of the header of those tests.
std::string batch_table_row(const BatchTableEntry& entry, std::span<const std::string_view> test_names,
                            const PowerColumns& power = {});

}  // namespace raffle
