// The batch table's fields as a spreadsheet reads them: text that would
// start a formula is marked as text with a leading apostrophe; numbers, also
// negative ones, stay numbers.
#include "report/batch_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace raffle {
namespace {

// The tail tests every run makes.
const std::vector<std::string_view> TESTS = {"r", "t", "t_zero"};

// The fields of one CSV line (RFC 4180: a quoted field's quotes doubled),
// read without the table's own code.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c == '\n' && !quoted) {
            break;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Where the header has the column "error" (not the last: the goodness of
// fit's Monte Carlo p's come after it).
std::size_t error_column() {
    const std::vector<std::string> columns = csv_fields(batch_table_header(TESTS));
    return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), "error") - columns.begin());
}

TEST(BatchTable, TextThatWouldStartAFormulaIsMarkedAsText) {
    struct Case {
        std::string text;
        std::string read;  // the field as a CSV reader gives it
    };
    const Case cases[] = {
        {"=1+1.txt", "'=1+1.txt"},
        {"+1.txt", "'+1.txt"},
        {"-x.txt", "'-x.txt"},
        {"@SUM(A1).txt", "'@SUM(A1).txt"},
        {"\tx.txt", "'\tx.txt"},
        {"\rx.txt", "'\rx.txt"},
        {"=HYPERLINK(\"a\",\"b\").txt", "'=HYPERLINK(\"a\",\"b\").txt"},
        {"-", "-"},  // standard input's name is no formula
        {"a=b-c.txt", "a=b-c.txt"},
        {"x\xff.txt", "x\xff.txt"},
    };
    for (const Case& c : cases) {
        BatchTableEntry entry;
        entry.file = c.text;
        entry.error = c.text;
        const std::vector<std::string> fields = csv_fields(batch_table_row(entry, TESTS));
        ASSERT_EQ(fields.size(), csv_fields(batch_table_header(TESTS)).size()) << c.text;
        EXPECT_EQ(fields.front(), c.read);
        EXPECT_EQ(fields[error_column()], c.read);
    }
}

TEST(BatchTable, NegativeNumbersStayNumbers) {
    DataSet data;
    data.r0 = -0.5f;
    TailTests tests;
    tests.observed.t = -0.25;
    MonteCarloTest t_test;
    t_test.name = "t";
    t_test.test.p = 0.5;
    tests.tests.push_back(t_test);
    const ObservedStatistics statistics;
    const JointTest joint;
    const std::vector<RunWarning> warnings;
    BatchTableEntry entry;
    entry.file = "a.txt";
    entry.data = &data;
    entry.tests = &tests;
    entry.statistics = &statistics;
    entry.joint = &joint;
    entry.warnings = &warnings;

    const std::vector<std::string> columns = csv_fields(batch_table_header(TESTS));
    const std::vector<std::string> fields = csv_fields(batch_table_row(entry, TESTS));
    ASSERT_EQ(fields.size(), columns.size());
    const auto field = [&](const std::string& column) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == column) return fields[i];
        return std::string("no column ") + column;
    };
    EXPECT_EQ(field("r0"), "-0.5");
    EXPECT_EQ(field("t"), "-0.25");
    EXPECT_EQ(field("t_p"), "0.5");
}

// A group's value has a column of its own beside the file; degrees of
// freedom below 1 mean nothing and are left empty, as the p-values they
// would give.
TEST(BatchTable, TheGroupBesideTheFileAndDegreesOfFreedomOnlyWhereTheyMeanSomething) {
    const std::vector<std::string> columns = csv_fields(batch_table_header(TESTS));
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0], "file");
    EXPECT_EQ(columns[1], "group");
    DataSet data;
    const TailTests tests;
    ObservedStatistics statistics;
    statistics.goodness.computed = true;
    const JointTest joint;
    const std::vector<RunWarning> warnings;
    for (const auto& [degrees, field] : {std::pair<int, std::string>{-1, ""}, {0, ""}, {1, "1"}, {7, "7"}}) {
        statistics.goodness.degrees_of_freedom = degrees;
        for (const std::optional<std::string>& group :
             {std::optional<std::string>(), std::optional<std::string>("=s1")}) {
            BatchTableEntry entry;
            entry.file = "long.csv";
            entry.group = group;
            entry.data = &data;
            entry.tests = &tests;
            entry.statistics = &statistics;
            entry.joint = &joint;
            entry.warnings = &warnings;
            const std::vector<std::string> fields = csv_fields(batch_table_row(entry, TESTS));
            ASSERT_EQ(fields.size(), columns.size());
            EXPECT_EQ(fields[0], "long.csv");
            EXPECT_EQ(fields[1], group ? "'=s1" : "");
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (columns[i] == "degrees_of_freedom") {
                    EXPECT_EQ(fields[i], field) << degrees;
                }
            }
        }
    }
    // A refused group's row has its group too.
    BatchTableEntry refused;
    refused.file = "long.csv";
    refused.group = "s2";
    refused.error = "long.csv[g=s2]: nothing to test";
    const std::vector<std::string> fields = csv_fields(batch_table_row(refused, TESTS));
    EXPECT_EQ(fields[1], "s2");
    EXPECT_EQ(fields[error_column()], "long.csv[g=s2]: nothing to test");
    EXPECT_EQ(fields[error_column() + 1], "simplex");  // the fit, after the error
}

}  // namespace
}  // namespace raffle
