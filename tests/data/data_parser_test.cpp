// Reading the data file's text into a data set, and the echo of what was
// read, as pure functions of the text; the reader it replaced
// (support/streaming_reader.h) gives the same on every case.
#include "data/data_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/echo.h"
#include "support/streaming_reader.h"

namespace raffle {
namespace {

// Bytes are compared because == takes -0 and 0 as equal, so a reader that lost the sign of "-0"
// would go unnoticed.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both readers accept or refuse alike, with the same message and the same
// values to the bit.
void expect_same_as_streaming_reader(const std::string& text) {
    // Both readers get the text alone; a test that passes the completeness flag or a file name has
    // to check the outcome itself. fields_after_rows is not compared below, and
    // CountsTheFieldsAfterTheDeclaredRows covers it.
    const ParseOutcome parsed = parse_data_set(text);
    const ParseOutcome reference = testing::streaming_parse_data_set(text);
    // A fatal failure here leaves only this helper, and the calling test runs on. The check must
    // come before the dereferences below: once both sides agree on has_value, the single test of
    // parsed.data also covers reference.data.
    ASSERT_EQ(parsed.data.has_value(), reference.data.has_value()) << text;
    EXPECT_TRUE(testing::says_the_same_refusal(parsed.refusal, reference.refusal))
        << parsed.refusal << reference.refusal;
    if (!parsed.data) return;
    EXPECT_TRUE(same_bits(parsed.data->r0, reference.data->r0));
    EXPECT_TRUE(same_bits(parsed.data->t0, reference.data->t0));
    EXPECT_EQ(parsed.data->declared_rows, reference.data->declared_rows);
    // The loop indexes both vectors with one i, so unequal sizes must stop the helper first.
    ASSERT_EQ(parsed.data->rows.size(), reference.data->rows.size());
    for (std::size_t i = 0; i < parsed.data->rows.size(); ++i) {
        const DataRow& row = parsed.data->rows[i];
        const DataRow& expected = reference.data->rows[i];
        EXPECT_TRUE(same_bits(row.x, expected.x) && same_bits(row.y, expected.y)) << i;
        EXPECT_EQ(row.a, expected.a);
        EXPECT_EQ(row.b, expected.b);
        EXPECT_EQ(row.n, expected.n);
    }
}

// The name serves twice: PrintTo shows it, and the instantiation makes it the test's suffix, so it
// must be unique among the cases and hold only letters, digits and underscores.
struct EchoCase {
    const char* name;
    std::string data_file;
    std::string echo;
};

// Test listings show the case by its name.
void PrintTo(const EchoCase& test_case, std::ostream* out) { *out << test_case.name; }

// The header line is three columns of 15, the first two with four decimals; a row line is two such
// columns of 15 and two of 10 for the counts. So 10 as a quantity comes out as eight blanks and
// "10.0000".
const std::string TWO_ROW_ECHO =
    "         1.5000         0.2500              2\n"
    "        10.0000        20.0000         3         5\n"
    "         0.5000         7.0000         0         4\n";

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

// The written-out echo catches a mistake that both readers share, which comparing them with each
// other could not show.
TEST_P(EchoTest, EchoesTheDataAsStored) {
    const EchoCase& test_case = GetParam();
    const ParseOutcome parsed = parse_data_set(test_case.data_file);
    ASSERT_TRUE(parsed.data) << parsed.refusal;
    EXPECT_EQ(parsed.refusal, "");
    EXPECT_EQ(echo_text(*parsed.data), test_case.echo);
    expect_same_as_streaming_reader(test_case.data_file);
}

// The first five cases lay out the same eleven numbers, so they share one echo. In
// TextAfterTheLastRow the two declared rows end after eight fields, and 1e999 and -5, which a row
// would refuse, do no harm beyond them. A negative count reads no rows but is echoed as written.
// 4095 zeros and one digit make 4096 characters, one fewer than the field that
// FieldOneCharacterTooLong has refused.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EchoTest,
    ::testing::Values(
        EchoCase{"OneRowPerLine", "1.5 0.25 2\n10 20 3 5\n0.5 7 0 4\n", TWO_ROW_ECHO},
        EchoCase{"OneNumberPerLine", "1.5\n0.25\n2\n10\n20\n3\n5\n0.5\n7\n0\n4\n", TWO_ROW_ECHO},
        EchoCase{"AllOnOneLineWithoutLineEnd", "1.5\t0.25 2 10 20 3 5 0.5 7 0 4", TWO_ROW_ECHO},
        EchoCase{"EveryKindOfWhiteSpace", "\r\n 1.5\v0.25\f2\r\n10\t\t20 3\n\n5 0.5 7 0\r\n4", TWO_ROW_ECHO},
        EchoCase{"TextAfterTheLastRow", "1.5 0.25 2\n10 20 3 5\n0.5 7 0 4\nnot numbers 1e999 -5 3.5\n", TWO_ROW_ECHO},
        EchoCase{"ZeroRows", "2 3 0\n5 5 5 5\n", "         2.0000         3.0000              0\n"},
        EchoCase{"NegativeRowCount", "2 3 -4 junk", "         2.0000         3.0000             -4\n"},
        // Shown from the stored float: 16777217 is 16777216 as a float, and
        // 0.00005 as a float lies just below the rounding point of 0.0001.
        EchoCase{"MoreDigitsThanAFloatHolds", "0.123456789 16777217 1\n0.00005 1e-50 +7 007\n",
                 "         0.1235  16777216.0000              1\n"
                 "         0.0000         0.0000         7         7\n"},
        EchoCase{"SignsAndNumberForms", "-0 -0.0 2\n-0 .5 -0 +0\n5. 1E+2 0 0\n",
                 "        -0.0000        -0.0000              2\n"
                 "        -0.0000         0.5000         0         0\n"
                 "         5.0000       100.0000         0         0\n"},
        // Leading zeros pad each field to the longest length read; the last
        // one ends with the file.
        EchoCase{
            "FieldsOfTheLongestLength",
            "1 1 1\n" + std::string(4095, '0') + "1 2 " + std::string(4095, '0') + "3 " + std::string(4095, '0') + "4",
            "         1.0000         1.0000              1\n"
            "         1.0000         2.0000         3         4\n"},
        // Values wider than their columns are written whole.
        EchoCase{"LargestValues", "3.4028234e38 1e-3 1\n1e30 2147483647 2147483647 0\n",
                 "340282346638528859811704183484516925440.0000         0.0010              1\n"
                 "1000000015047466219876688855040.00002147483648.00002147483647         0\n"}),
    [](const ::testing::TestParamInfo<EchoCase>& param_info) { return std::string(param_info.param.name); });

TEST(ParseDataSet, StoresRowsAsFloatsWithTheirTotals) {
    const ParseOutcome parsed = parse_data_set("0.1 2.5 2\n1.5 2.5 3 5\n0.123456789 4 0 9\n");
    ASSERT_TRUE(parsed.data);
    const DataSet& data = *parsed.data;
    // Exact equality holds because the literal and the text round to the same nearest float;
    // against the double 0.1 it would fail.
    EXPECT_EQ(data.r0, 0.1f);
    EXPECT_EQ(data.t0, 2.5f);
    EXPECT_EQ(data.declared_rows, 2);
    ASSERT_EQ(data.row_count(), 2);
    EXPECT_EQ(data.rows[0].x, 1.5f);
    EXPECT_EQ(data.rows[0].y, 2.5f);
    EXPECT_EQ(data.rows[1].x, 0.123456789f);
    EXPECT_EQ(data.rows[1].y, 4.0f);
    EXPECT_EQ(data.rows[0].a, 3);
    EXPECT_EQ(data.rows[0].b, 5);
    // The text has four fields a row and no total; the parser adds it up, 3 + 5 = 8 here and 0 + 9
    // = 9 in the next row.
    EXPECT_EQ(data.rows[0].n, 8);
    EXPECT_EQ(data.rows[1].a, 0);
    EXPECT_EQ(data.rows[1].n, 9);
    // No rows: N as written, and nothing to loop over.
    const ParseOutcome none = parse_data_set("1 1 -4");
    ASSERT_TRUE(none.data);
    // declared_rows and row_count() differ for a count below zero, so code that walks the rows
    // must be bounded by row_count().
    EXPECT_EQ(none.data->declared_rows, -4);
    EXPECT_EQ(none.data->row_count(), 0);
}

// What follows the declared rows is not read, whatever it is, but its fields
// are counted; white space and line ends alone count for nothing.
TEST(ParseDataSet, CountsTheFieldsAfterTheDeclaredRows) {
    // complete tells the parser whether the text is the whole file. In the fifth case -1, nan and
    // 1e99 would be refused inside a row, yet after the rows they simply count as three fields.
    // With a count of 0 or -3 there are no rows, and counting starts right after the header.
    const struct {
        const char* text;
        bool complete;
        long long fields;
    } cases[] = {
        {"1 1 1\n2 1 3 4\n", true, 0},
        {"1 1 1\n2 1 3 4\n \r\n\t\n", true, 0},
        {"1 1 1\n2 1 3 4\n1 2 5 6\n", true, 4},
        {"1 1 1\n2 1 3 4 x", true, 1},
        {"1 1 1 2 1 3 4\n-1 nan 1e99\r\n", true, 3},
        {"1 1 0\n2 1 3 4\n", true, 4},
        {"1 1 -3\n2", true, 1},
        // Only the beginning of a longer file: the fields within it.
        {"1 1 1\n2 1 3 4\n1 2 5", false, 3},
    };
    for (const auto& c : cases) {
        const ParseOutcome parsed = parse_data_set(c.text, c.complete);
        ASSERT_TRUE(parsed.data) << c.text << parsed.refusal;
        EXPECT_EQ(parsed.data->fields_after_rows, c.fields) << c.text;
        // A text cut off before the file's end may be followed by more fields, so the 3 counted in
        // the last case is only a minimum; for a complete text the count is exact.
        EXPECT_EQ(parsed.data->fields_after_rows_is_lower_bound, !c.complete) << c.text;
    }
}

// The rows of a data set are as many as its header declares, past the
// thousand that once bounded them; the echo has a line for each. The rows'
// values vary with their place, so that a row read out of its place shows.
TEST(ParseDataSet, ReadsAndEchoesDataSetsOfAnySize) {
    for (const int rows : {1001, 5000, 100000}) {
        std::string data_file = "1 1 " + std::to_string(rows) + "\n";
        for (int i = 0; i < rows; ++i) {
            // Row i holds i.5, 2i.25, i and rows - i, so a + b comes to rows in every row. The
            // quantities are exact as floats up to the largest, 199998.25, which lets the checks
            // below use plain equality.
            data_file += std::to_string(i) + ".5 " + std::to_string(2 * i) + ".25 " + std::to_string(i) + " " +
                         std::to_string(rows - i) + "\n";
        }
        const ParseOutcome parsed = parse_data_set(data_file);
        ASSERT_TRUE(parsed.data) << parsed.refusal;
        ASSERT_EQ(parsed.data->row_count(), rows);
        const DataRow& last = parsed.data->rows.back();
        EXPECT_EQ(last.x, static_cast<float>(rows - 1) + 0.5f) << rows;
        EXPECT_EQ(last.y, static_cast<float>(2 * (rows - 1)) + 0.25f) << rows;
        EXPECT_EQ(last.a, rows - 1);
        EXPECT_EQ(last.n, rows);
        // With 1001 rows the index is 500, the integer half, and b there is 1001 - 500 = 501.
        EXPECT_EQ(parsed.data->rows[static_cast<std::size_t>(rows / 2)].b, rows - rows / 2);
        if (rows == 5000) expect_same_as_streaming_reader(data_file);
        const std::string echo = echo_text(*parsed.data);
        // The header takes one line and each row another, so 1001 rows give 1002.
        EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), rows + 1);
        // The last of 1001 rows is i = 1000, which holds 1000.5, 2000.25, 1000 and 1001 - 1000 =
        // 1.
        if (rows == 1001) {
            const std::string last_line = "      1000.5000      2000.2500      1000         1\n";
            EXPECT_EQ(echo.substr(echo.size() - last_line.size()), last_line);
        }
    }
    // A refusal deep in a long file names its row.
    std::string long_file = "1 1 100000\n";
    // Rows are numbered from 1, so these take 1 to 99999 and the bad one appended below is row
    // 100000.
    for (int i = 0; i < 99999; ++i) long_file += "1 2 3 4\n";
    EXPECT_EQ(parse_data_set(long_file + "1 2 3 x\n").refusal,
              "raffledata.txt, row 100000, field b: expected a whole decimal integer, found \"x\"\n");
}

// A case holds only the parts of the message that vary; the test builds the sentence around them.
struct RefusalCase {
    const char* name;
    std::string data_file;
    const char* place;  // "header" or "row k"
    const char* field;
    const char* expected;
    // Text from the file carries its own quotes here, because "end of file" stands in the message
    // without any.
    std::string found;
};

// Form and range are refused in different words: 3.5 and 1e3 are not whole decimal integers,
// whereas 2147483648 is one and merely lies outside 32 bits.
constexpr const char* INTEGER = "a whole decimal integer";
constexpr const char* INTEGER_IN_RANGE = "a whole decimal integer from -2147483648 to 2147483647";
constexpr const char* DECIMAL = "a decimal number";
constexpr const char* DECIMAL_IN_RANGE = "a decimal number of magnitude at most 3.4028235e+38";
// This applies to a and b but not to the header's N, which may be negative, as the echo case
// NegativeRowCount shows.
constexpr const char* COUNT = "a count of zero or more";
constexpr const char* QUANTITY = "a quantity of zero or more";
// Minus zero is let through, as the header "-0 -0.0 2" among the echo cases shows; -0.5 is not.
constexpr const char* NULL_VALUE = "a null value of zero or more (the model uses |r| and |t|)";

void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesThePlaceAndTheTextFound) {
    const RefusalCase& test_case = GetParam();
    const ParseOutcome parsed = parse_data_set(test_case.data_file);
    EXPECT_FALSE(parsed.data);
    // The whole message is compared, line end included. No file name is passed to the parser,
    // hence its default, raffledata.txt.
    EXPECT_EQ(parsed.refusal, std::string("raffledata.txt, ") + test_case.place + ", field " + test_case.field +
                                  ": expected " + test_case.expected + ", found " + test_case.found + "\n");
    expect_same_as_streaming_reader(test_case.data_file);
}

// UnprintableText states its length, 18, because a string made from the literal alone would end at
// the zero byte. LongText has 50 sevens and a z, 51 characters, of which 40 are shown.
// RowTotalAboveInt32 blames b, since a was in range by itself and 2147483647 + 1 is not.
// NegativeR0 declares 12 rows and has none, but the bad field is what gets reported.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyFile", "", "header", "r0", DECIMAL, "end of file"},
        RefusalCase{"WhiteSpaceOnly", " \n\t\r\n", "header", "r0", DECIMAL, "end of file"},
        RefusalCase{"HeaderCutShort", "1 2", "header", "N", INTEGER, "end of file"},
        RefusalCase{"Word", "abc 2 0", "header", "r0", DECIMAL, "\"abc\""},
        RefusalCase{"NotANumber", "1 nan 0", "header", "t0", DECIMAL, "\"nan\""},
        RefusalCase{"Infinity", "-inf 1 0", "header", "r0", DECIMAL, "\"-inf\""},
        RefusalCase{"Hexadecimal", "0x1p3 1 0", "header", "r0", DECIMAL, "\"0x1p3\""},
        RefusalCase{"FloatTooLarge", "1e39 1 0", "header", "r0", DECIMAL_IN_RANGE, "\"1e39\""},
        RefusalCase{"NegativeFloatTooLarge", "1 -3.5e38 0", "header", "t0", DECIMAL_IN_RANGE, "\"-3.5e38\""},
        RefusalCase{"FractionalCount", "1 2 3.5", "header", "N", INTEGER, "\"3.5\""},
        RefusalCase{"ExponentInCount", "1 2 1e3", "header", "N", INTEGER, "\"1e3\""},
        RefusalCase{"CountAboveInt32", "1 2 2147483648", "header", "N", INTEGER_IN_RANGE, "\"2147483648\""},
        RefusalCase{"CountBelowInt32", "1 2 -2147483649", "header", "N", INTEGER_IN_RANGE, "\"-2147483649\""},
        RefusalCase{"HugeCount", "1 2 +99999999999999999999", "header", "N", INTEGER_IN_RANGE,
                    "\"+99999999999999999999\""},
        RefusalCase{"TextGluedToTheLastField", "1 2 1\n1 2 3 4x", "row 1", "b", INTEGER, "\"4x\""},
        RefusalCase{"PointAlone", "1 2 1\n. 2 3 4", "row 1", "x", DECIMAL, "\".\""},
        RefusalCase{"ExponentWithoutDigits", "1 2 1\n1 1e 3 4", "row 1", "y", DECIMAL, "\"1e\""},
        RefusalCase{"TwoSigns", "1 2 1\n1 2 +-3 4", "row 1", "a", INTEGER, "\"+-3\""},
        RefusalCase{"NegativeR0", "-1 1 12\n", "header", "r0", NULL_VALUE, "\"-1\""},
        RefusalCase{"NegativeT0", "1 -0.5 1\n1 2 3 4", "header", "t0", NULL_VALUE, "\"-0.5\""},
        RefusalCase{"NegativeX", "1 2 1\n-1 2 3 4", "row 1", "x", QUANTITY, "\"-1\""},
        RefusalCase{"NegativeY", "1 2 2\n1 2 3 4\n1 -0.5 3 4", "row 2", "y", QUANTITY, "\"-0.5\""},
        RefusalCase{"NegativeA", "1 2 1\n1 2 -3 4", "row 1", "a", COUNT, "\"-3\""},
        RefusalCase{"NegativeB", "1 2 1\n1 2 3 -4", "row 1", "b", COUNT, "\"-4\""},
        RefusalCase{"RowTotalAboveInt32", "1 2 1\n1 2 2147483647 1", "row 1", "b",
                    "a count whose row total a + b stays within 2147483647", "\"1\""},
        RefusalCase{"UnprintableText", std::string("1 2 1\n1 \"q\\\x01\xff\0 3 4", 18), "row 1", "y", DECIMAL,
                    "\"\\\"q\\\\\\x01\\xFF\\x00\""},
        RefusalCase{"LongText", "1 2 1\n" + std::string(50, '7') + "z 2 3 4", "row 1", "x", DECIMAL,
                    "\"" + std::string(40, '7') + "...\" (51 characters)"},
        RefusalCase{"FieldOneCharacterTooLong", "1 2 1\n" + std::string(4096, '0') + "1 2 3 4", "row 1", "x", DECIMAL,
                    "\"" + std::string(40, '0') + "...\" (more than 4096 characters)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) { return std::string(param_info.param.name); });

// Refusals that say how to mend the file, beyond where it breaks the rules.
TEST(ParseDataSet, RefusalsSayHowToMendTheFile) {
    struct Case {
        const char* name;
        std::string text;
        std::string refusal;
    };
    // Only whole rows are counted: a row of four fields and one of three make 1 row, with row 2
    // stopping before b. The hint about a dot comes with a single comma, as in 0,5 or 2,5e-1, and
    // not with the two of 1,000,5. The header declaring 2147483647 rows must end in an ordinary
    // refusal; setting aside room for the declared count up front would ask for more than 30 GiB.
    const Case cases[] = {
        {"no row at all", "1 2 1\n", "raffledata.txt: the header declares 1 row; the file ends after 0 rows\n"},
        {"a row cut short", "1 2 3\n1 2 3 4\n1 2 3",
         "raffledata.txt: the header declares 3 rows; the file ends after 1 row (row 2 stops before field b)\n"},
        {"rows missing", "1 2 5\n1 2 3 4\n5 6 7 8\n",
         "raffledata.txt: the header declares 5 rows; the file ends after 2 rows\n"},
        {"the most rows a header declares", "1 2 2147483647\n1 2 3 4\n",
         "raffledata.txt: the header declares 2147483647 rows; the file ends after 1 row\n"},
        {"decimal comma in a quantity", "1 1 1\n0,5 2 3 4\n",
         "raffledata.txt, row 1, field x: expected a decimal number, found \"0,5\" (use a dot as the decimal mark)\n"},
        {"decimal comma in the header", "1 2,5e-1 0\n",
         "raffledata.txt, header, field t0: expected a decimal number, found \"2,5e-1\" (use a dot as the decimal "
         "mark)\n"},
        {"two commas are no decimal mark", "1 1 1\n1,000,5 2 3 4\n",
         "raffledata.txt, row 1, field x: expected a decimal number, found \"1,000,5\"\n"},
    };
    for (const Case& c : cases) {
        const ParseOutcome parsed = parse_data_set(c.text);
        EXPECT_FALSE(parsed.data) << c.name;
        EXPECT_EQ(parsed.refusal, c.refusal) << c.name;
        expect_same_as_streaming_reader(c.text);
    }
    // The third argument takes the place of the default name. expect_same_as_streaming_reader has
    // no parameter for it, so this text is checked against the parser alone.
    EXPECT_EQ(parse_data_set("1 2 2\n1 2 3", true, "runs/a b.txt").refusal,
              "runs/a b.txt: the header declares 2 rows; the file ends after 0 rows (row 1 stops before field b)\n");
}

// A UTF-8 byte-order mark marks the encoding and is no field; a text in
// UTF-16 or UTF-32, with or without its mark, is refused by its encoding.
TEST(ParseDataSet, EncodingsAreToldApart) {
    const std::string data_file = "1 1 1\n2 3 4 5\n";
    const ParseOutcome plain = parse_data_set(data_file);
    const ParseOutcome marked = parse_data_set("\xEF\xBB\xBF" + data_file);
    ASSERT_TRUE(plain.data && marked.data) << marked.refusal;
    EXPECT_EQ(echo_text(*marked.data), echo_text(*plain.data));
    // Only at the start: elsewhere the mark is text in a field.
    EXPECT_FALSE(parse_data_set("1 1 1\n\xEF\xBB\xBF"
                                "2 3 4 5\n")
                     .data);

    // The data file is ASCII: each character is one code unit.
    const auto wide = [&](bool big_endian, int width, bool with_mark) {
        std::vector<std::uint32_t> code_units;
        // The mark goes through the same loop as the text and so takes the chosen byte order: in
        // two bytes, FF FE for little-endian and FE FF for big-endian.
        if (with_mark) code_units.push_back(0xFEFF);
        for (const char character : data_file) code_units.push_back(static_cast<unsigned char>(character));
        std::string text;
        for (const std::uint32_t unit : code_units) {
            for (int byte = 0; byte < width; ++byte) {
                // Big-endian puts the highest byte first. For '1', 0x31, at width 2 the shifts are
                // 8 and 0, giving 00 31; little-endian shifts by 0 and 8 and gives 31 00.
                const int shift = 8 * (big_endian ? width - 1 - byte : byte);
                text += static_cast<char>((unit >> shift) & 0xFF);
            }
        }
        return text;
    };
    struct Case {
        bool big_endian;
        int width;
        const char* encoding;
    };
    // A marked little-endian UTF-32 text starts FF FE 00 00, whose first two bytes are the
    // little-endian UTF-16 mark, so two bytes are not enough to tell them apart.
    const Case cases[] = {{false, 2, "UTF-16 (little-endian)"},
                          {true, 2, "UTF-16 (big-endian)"},
                          {false, 4, "UTF-32 (little-endian)"},
                          {true, 4, "UTF-32 (big-endian)"}};
    for (const Case& c : cases) {
        // Without a mark the zero bytes must tell: little-endian "1 " starts 31 00 20 00 in UTF-16
        // and 31 00 00 00 in UTF-32.
        for (const bool with_mark : {true, false}) {
            const ParseOutcome parsed = parse_data_set(wide(c.big_endian, c.width, with_mark));
            EXPECT_FALSE(parsed.data) << c.encoding;
            EXPECT_EQ(parsed.refusal, std::string("raffledata.txt is encoded as ") + c.encoding +
                                          ": save it as UTF-8 or plain text and run again\n")
                << c.encoding << (with_mark ? " with its mark" : " without a mark");
        }
    }
}

// The beginning of a longer file is enough when the rows end within it, and
// refused when they might go on beyond it.
TEST(ParseDataSet, TheBeginningOfALongerFileIsEnoughOnlyWhenTheRowsEndWithinIt) {
    // White space after the 5 shows that the last field is whole.
    EXPECT_TRUE(parse_data_set("1 1 1\n2 3 4 5\n", false).data);
    EXPECT_TRUE(parse_data_set("1 1 1\n2 3 4 5 ", false).data);
    // The first text stops right at the 5, which could be the start of 57 in the longer file; the
    // second holds one of its two rows.
    for (const char* beginning : {"1 1 1\n2 3 4 5", "1 1 2\n2 3 4 5\n"}) {
        const ParseOutcome parsed = parse_data_set(beginning, false);
        EXPECT_FALSE(parsed.data) << beginning;
        // rfind from position 0 can match only at the start, so this tests a prefix and leaves
        // open the size that follows it.
        EXPECT_EQ(parsed.refusal.rfind("raffledata.txt is too long: its rows do not end within its first ", 0), 0u)
            << parsed.refusal;
    }
}

// Numbers at the edges of their forms, and random texts built from the
// characters numbers are made of: the parser and the reader it replaced agree.
TEST(ParseDataSet, AgreesWithTheStreamingReaderOnEdgeNumbersAndRandomText) {
    // Half the smallest subnormal float is about 7.00649232e-46, so to the nearest float
    // 7.0064923e-46 is zero and 7.0064924e-46 is that subnormal. The 39-digit integer starting
    // 34028235677 lies exactly halfway between the largest float and 2 to the 128th, where
    // rounding to nearest begins to overflow. No result is written down here: the readers only
    // have to agree.
    const char* numbers[] = {"1e-46",
                             "-1e-46",
                             "7.0064923e-46",
                             "7.0064924e-46",
                             "1.401298e-45",
                             "1.17549435e-38",
                             "3.40282346e38",
                             "3.40282347e38",
                             "3.4028236e38",
                             "1e-99999",
                             "-0e99999",
                             "0.000000000000000000000000000000000000000000000001",
                             "340282356779733661637539395458142568448",
                             "2147483647",
                             "-2147483648",
                             "0000000000009",
                             "+0",
                             "-.0e-0",
                             "1.e5",
                             "9999999999e-10"};
    // Each number is tried as r0, as x and as a; in the last place a whole integer is wanted, so
    // forms such as 1.e5 test the refusal instead.
    for (const char* number : numbers) {
        expect_same_as_streaming_reader(std::string(number) + " 1 1\n1 1 1 1\n");
        expect_same_as_streaming_reader(std::string("1 1 1\n") + number + " 2 3 4\n");
        expect_same_as_streaming_reader(std::string("1 1 1\n1 2 ") + number + " 4\n");
    }
    // A fixed seed and the engine's raw output, rather than a library distribution whose results
    // vary between implementations, give the same texts everywhere, so a failure can be repeated.
    std::mt19937 engine(5);
    const std::string alphabet = "0123456789+-.eE \n\t";
    for (int i = 0; i < 20000; ++i) {
        // The header is valid and declares two rows, so the random characters are read as row
        // fields. There are 0 to 39 of them, which may be too few for the eight fields needed.
        std::string text = "1 1 2\n";
        const std::size_t length = engine() % 40;
        for (std::size_t j = 0; j < length; ++j) text += alphabet[engine() % alphabet.size()];
        expect_same_as_streaming_reader(text);
    }
}

}  // namespace
}  // namespace raffle
