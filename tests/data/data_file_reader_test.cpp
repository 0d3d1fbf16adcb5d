// A data file's text read in either form: the native form exactly as its
// parser reads it, a given null in place of its header's, and the checks of
// the reading's settings.
#include "data/data_file_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "data/echo.h"

namespace raffle {
namespace {

const std::string NATIVE = "1 1 2\n1.5 2 3 4\n0.5 7 0 4\nafter the rows\n";

// The parser's own outcome is the expectation, so no message is spelled out here. The texts cover
// words after the rows, a header announcing more rows than follow, a header and a row with a bad
// number, and an empty text.
TEST(ReadDataFileText, ANativeFileReadsAsTheParserReadsIt) {
    for (const std::string& text : {NATIVE, std::string("1 1 3\n1.5 2 3 4\n"), std::string("x 1 1\n"),
                                    std::string("1 1 1\n1 2 3.5 4\n"), std::string("")}) {
        const ParseOutcome parsed = parse_data_set(text, true, "n.txt");
        const DataFileOutcome read = read_data_file_text(text, true, "n.txt", {});
        ASSERT_EQ(read.groups.size(), parsed.data ? 1u : 0u) << text;
        EXPECT_EQ(read.refusal, parsed.refusal) << text;
        EXPECT_EQ(read.note, "");
        // A refused text has no data, and the lines below dereference it.
        if (!parsed.data) continue;
        EXPECT_EQ(echo_text(read.groups[0].data), echo_text(*parsed.data));
        EXPECT_EQ(read.groups[0].data.fields_after_rows, parsed.data->fields_after_rows);
    }
    // Only the beginning of a longer file, as the parser takes it.
    EXPECT_EQ(read_data_file_text("1 1 2\n1 2 3 4\n", false, "n.txt", {}).refusal,
              parse_data_set("1 1 2\n1 2 3 4\n", false, "n.txt").refusal);
}

// The null given differs from the header's in both values, so a value left over from the file
// would show.
TEST(ReadDataFileText, AGivenNullTakesThePlaceOfTheHeadersWithANote) {
    DataReading reading;
    reading.null = GivenNull{1.0f, 0.3f};
    const DataFileOutcome read = read_data_file_text("2.5 1e-3 1\n1 2 3 4\n", true, "n.txt", reading);
    ASSERT_EQ(read.groups.size(), 1u) << read.refusal;
    EXPECT_EQ(read.groups[0].data.r0, 1.0f);
    EXPECT_EQ(read.groups[0].data.t0, 0.3f);
    // The note writes the values as numbers, not as the file's characters: 1e-3 comes out as
    // 0.001.
    EXPECT_EQ(read.note,
              "n.txt: note: the null hypothesis (1, 0.3) given takes the place of the file's own (2.5, 0.001)\n");
    // A table has no null of its own: nothing to tell.
    const DataFileOutcome table = read_data_file_text("x,y,a,b\n1,2,3,4\n", true, "t.csv", reading);
    ASSERT_EQ(table.groups.size(), 1u) << table.refusal;
    EXPECT_EQ(table.groups[0].data.t0, 0.3f);
    EXPECT_EQ(table.note, "");
}

// Only t.csv has a table's name; the other two must be recognised by the header x,y,a,b. The three
// bytes before it are the UTF-8 byte order mark, which must not become part of the first column's
// name.
TEST(ReadDataFileText, ATableIsReadByItsNameOrItsHeader) {
    for (const char* name : {"t.csv", "t.txt", "-"}) {
        const DataFileOutcome read = read_data_file_text("\xEF\xBB\xBFx,y,a,b\n1,2,3,4\n", true, name, {});
        ASSERT_EQ(read.groups.size(), 1u) << name << ": " << read.refusal;
        EXPECT_EQ(read.groups[0].data.rows[0].b, 4) << name;
    }
}

TEST(ReadDataFileText, RefusesWhatNeitherFormCanRead) {
    DataReading by_subject;
    by_subject.by = "subject";
    // Grouping is the only setting changed from the defaults, so the refusal comes from it.
    EXPECT_EQ(read_data_file_text(NATIVE, true, "n.txt", by_subject).refusal,
              "n.txt: the file is of the native form (a header r0 t0 N, then its rows), which has no columns to group "
              "by\n");
    // A table in UTF-16 is refused by its encoding, as a native file is.
    const std::string wide("\xFF\xFEx\0,\0y\0", 8);
    // The text is the mark FF FE, then x, a comma and y, each followed by a zero byte. Its length
    // of 8 is passed explicitly because a string built from the pointer alone would end at the
    // first zero.
    EXPECT_EQ(read_data_file_text(wide, true, "t.csv", {}).refusal,
              "t.csv is encoded as UTF-16 (little-endian): save it as UTF-8 or plain text and run again\n");
}

TEST(ReadingSettings, ColumnNamesAreFourDistinctNames) {
    // No refusal means the names are accepted: they need not be x, y, a and b, and may mix upper
    // and lower case.
    EXPECT_EQ(column_names_refusal({"Stake", "other", "wins", "losses"}), std::nullopt);
    const struct {
        std::vector<std::string> names;
        const char* refusal;
    } cases[] = {
        {{"x", "y", "a"}, "expected four column names, for x, y, a and b, found 3"},
        {{"x", "y", "a", "b", "c"}, "expected four column names, for x, y, a and b, found 5"},
        {{"x", "", "a", "b"}, "expected four column names, found an empty one"},
        {{"x", "y", "a", "X"}, "the column name \"X\" is given twice (names match ignoring case)"},
    };
    // In the last case the repeated name is quoted as its second spelling, X, not as the first.
    for (const auto& c : cases) EXPECT_EQ(column_names_refusal(c.names), c.refusal);
}

// Compares the bits because == holds -0 and 0 equal and would miss a lost sign.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A null of -0 passes the rule of zero or more, since it is not below zero, and keeps its sign.
TEST(ReadingSettings, TheNullIsReadByTheHeadersRules) {
    const GivenNullReading read = read_null_hypothesis("0.1", "-0");
    ASSERT_TRUE(read.null) << read.refusal;
    EXPECT_TRUE(same_bits(read.null->r0, 0.1f));
    EXPECT_TRUE(same_bits(read.null->t0, -0.0f));
    const struct {
        const char* r0;
        const char* t0;
        const char* refusal;
    } cases[] = {
        {"-1", "1", "r0: expected a null value of zero or more (the model uses |r| and |t|), found \"-1\""},
        {"1", "nan", "t0: expected a decimal number, found \"nan\""},
        {"1", "0,5", "t0: expected a decimal number, found \"0,5\" (use a dot as the decimal mark)"},
        {"1e39", "1", "r0: expected a decimal number of magnitude at most 3.4028235e+38, found \"1e39\""},
        {"", "1", "r0: expected a decimal number, found \"\""},
    };
    // Each pair has one bad value, and the refusal starts with its name. 1e39 would fit a double
    // but lies beyond the largest float, so it is refused instead of becoming infinity.
    for (const auto& c : cases) {
        const GivenNullReading refused = read_null_hypothesis(c.r0, c.t0);
        EXPECT_FALSE(refused.null) << c.refusal;
        EXPECT_EQ(refused.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace raffle
