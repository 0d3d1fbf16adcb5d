// Reading a table's text into data sets, and telling a table from a text of
// the native form, as pure functions of the text: the layouts a
// spreadsheet writes, the groups, and the one-line refusals.
#include "data/delimited_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "support/streaming_reader.h"

namespace raffle {
namespace {

// This tells -0 from 0, which == would not.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The total n is left out because expect_rows works it out as a + b.
struct Row {
    float x;
    float y;
    std::int32_t a;
    std::int32_t b;
};

// A failed size check ends this helper but not the test that called it, and keeps the loop from
// indexing past the shorter vector. The name goes into each message because callers run many texts
// through here.
void expect_rows(const DataSet& data, const std::vector<Row>& rows, const std::string& name) {
    ASSERT_EQ(data.rows.size(), rows.size()) << name;
    // A table declares no row count, so declared_rows has to be the number of rows read into the
    // group.
    EXPECT_EQ(data.declared_rows, static_cast<int>(rows.size())) << name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DataRow& row = data.rows[i];
        EXPECT_TRUE(same_bits(row.x, rows[i].x) && same_bits(row.y, rows[i].y)) << name << " row " << i;
        EXPECT_EQ(row.a, rows[i].a) << name << " row " << i;
        EXPECT_EQ(row.b, rows[i].b) << name << " row " << i;
        EXPECT_EQ(row.n, rows[i].a + rows[i].b) << name << " row " << i;
    }
}

// The text read as the file of that name would be: its form told, then read.
TableOutcome read_as_file(const std::string& text, const std::string& name, const DataReading& reading = {}) {
    // Tests that read through here depend on both steps: a delimiter told wrongly shows up as
    // wrong rows or another refusal.
    const std::optional<Delimiter> delimiter = table_delimiter(text, name);
    // This refusal is the helper's own. It comes without groups, so a text not taken for a table
    // fails its test with a message that says why.
    if (!delimiter) return {{}, "not a table"};
    return read_table(text, true, name, *delimiter, reading);
}

// The names go in the order x, y, a, b. With stake, other, wins and losses, x is read from stake
// and b from losses, wherever those columns stand in the table.
DataReading with_columns(std::array<std::string, 4> columns) {
    DataReading reading;
    reading.columns = std::move(columns);
    return reading;
}

const std::vector<Row> TWO_ROWS = {{1.5f, 2.0f, 3, 4}, {0.5f, 7.0f, 0, 4}};

TEST(ReadTable, ReadsTheLayoutsOfSpreadsheets) {
    struct Case {
        const char* name;
        std::string file_name;
        std::string text;
        DataReading reading;
    };
    // Each text must give exactly TWO_ROWS. Blank lines and lines of delimiters alone are no rows,
    // and blank fields past the header's are dropped. In the quoted case a doubled quote stands
    // for one, and the line end inside "two, lines" starts no new row. In the case with named
    // columns the first row is 3,1.5,zz,2,4: Wins gives a = 3, Stake x = 1.5, Other y = 2 and
    // LOSSES b = 4.
    const Case cases[] = {
        {"comma, LF", "d.csv", "x,y,a,b\n1.5,2,3,4\n0.5,7,0,4\n", {}},
        {"CRLF, a byte-order mark, no last line end", "d.csv", "\xEF\xBB\xBFx,y,a,b\r\n1.5,2,3,4\r\n0.5,7,0,4", {}},
        {"tab by the name", "d.tsv", "x\ty\ta\tb\n1.5\t2\t3\t4\n0.5\t7\t0\t4\n", {}},
        {"tab by the header", "d.txt", "x\ty\ta\tb\n1.5\t2\t3\t4\n0.5\t7\t0\t4\n", {}},
        {"semicolon by the header", "d", "x;y;a;b\n1.5;2;3;4\n0.5;7;0;4\n", {}},
        {"white space by the header", "-", "  x   y a  b\n 1.5 2  3 4 \n\t0.5 7\t0 4\n", {}},
        {"blanks around the fields", "d.csv", "x , y,a ,\tb\n 1.5 , 2,3 ,4\n0.5,7 , 0,4 \n", {}},
        {"quoted fields, with the delimiter, quotes and a line end in them",
         "d.csv",
         "\"x\",\"note, \"\"quoted\"\"\",y,a,b\n\"1.5\",\"a, \"\"b\"\"\",2,3,\"4\"\n0.5, \"two\nlines\" ,7,0,4\n",
         {}},
        {"blank lines, lines of delimiters and trailing blank fields",
         "d.csv",
         "\n\nx,y,a,b,,\n\n1.5,2,3,4,,\n , ,,\n\r\n0.5,7,0,4,\n\n",
         {}},
        {"blank fields past the header's", "d.csv", "x,y,a,b\n1.5,2,3,4,,\n0.5,7,0,4, ,\"\"\n", {}},
        {"a row that stops before a column not read", "d.csv", "x,y,a,b,note\n1.5,2,3,4\n0.5,7,0,4,fine\n", {}},
        {"named columns in another order and case, others ignored", "d.csv",
         "Wins,Stake,extra,Other,LOSSES\n3,1.5,zz,2,4\n0,0.5,,7,4\n",
         with_columns({"stake", "other", "wins", "losses"})},
        {"the header's name matched ignoring case", "d.csv", "X,Y,A,B\n1.5,2,3,4\n0.5,7,0,4\n", {}},
    };
    for (const Case& c : cases) {
        const TableOutcome read = read_as_file(c.text, c.file_name, c.reading);
        // A refused text has no groups, so the test must stop before groups[0] is read; the
        // message then carries the refusal.
        ASSERT_EQ(read.groups.size(), 1u) << c.name << ": " << read.refusal;
        EXPECT_EQ(read.refusal, "") << c.name;
        // Without a column to split by, the rows form one group and its value stays empty.
        EXPECT_EQ(read.groups[0].value, "") << c.name;
        expect_rows(read.groups[0].data, TWO_ROWS, c.name);
        // No null given: the fair raffle.
        EXPECT_EQ(read.groups[0].data.r0, 1.0f) << c.name;
        EXPECT_EQ(read.groups[0].data.t0, 1.0f) << c.name;
        EXPECT_EQ(read.groups[0].data.fields_after_rows, 0) << c.name;
    }
}

TEST(ReadTable, TheNullGivenIsEveryGroupsNull) {
    DataReading reading;
    // The null is handed in with the reading, as the table has no place for it. A t0 of zero is
    // kept as given and does not turn into the default of 1.
    reading.null = GivenNull{0.1f, 0.0f};
    reading.by = "g";
    const TableOutcome read = read_as_file("g,x,y,a,b\n1,1,1,1,1\n2,1,1,1,1\n", "d.csv", reading);
    ASSERT_EQ(read.groups.size(), 2u) << read.refusal;
    for (const DataGroup& group : read.groups) {
        EXPECT_EQ(group.data.r0, 0.1f);
        EXPECT_EQ(group.data.t0, 0.0f);
    }
}

// Groups in the order their values first appear, each with its own rows in
// the file's order; values are text, compared exactly.
TEST(ReadTable, SplitsTheRowsByTheValuesOfTheGroupColumn) {
    // The column's name is matched ignoring case, so SUBJECT finds subject. The values below are
    // not: s01 and S01 make two groups.
    DataReading reading;
    reading.by = "SUBJECT";
    // Blanks around an unquoted value are dropped, so "s01 " joins s01 although other rows stand
    // between them, while the blank within "s 3" is kept.
    const TableOutcome read = read_as_file(
        "subject,x,y,a,b\ns02,1,1,1,1\ns01,2,2,2,2\ns02,3,3,3,3\n\"s 3\",4,4,4,4\ns01 ,5,5,5,5\nS01,6,6,6,6\n",
        "long.csv", reading);
    // The loop and the checks below index four groups, so any other number has to stop the test
    // here.
    ASSERT_EQ(read.groups.size(), 4u) << read.refusal;
    const char* values[] = {"s02", "s01", "s 3", "S01"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read.groups[i].value, values[i]);
    expect_rows(read.groups[0].data, {{1, 1, 1, 1}, {3, 3, 3, 3}}, "s02");
    expect_rows(read.groups[1].data, {{2, 2, 2, 2}, {5, 5, 5, 5}}, "s01");
    expect_rows(read.groups[2].data, {{4, 4, 4, 4}}, "s 3");
    expect_rows(read.groups[3].data, {{6, 6, 6, 6}}, "S01");
}

// Tables of any size, past the thousand rows that once bounded a data set,
// whole and split into groups.
TEST(ReadTable, TablesOfAnySizeWholeAndInGroups) {
    constexpr int ROWS = 100000;
    std::string text = "g,x,y,a,b\n";
    // x holds the row's own number, so a row out of place shows in its value. p and q alternate,
    // which interleaves two groups of 50000 rows each.
    for (int i = 0; i < ROWS; ++i)
        text += (i % 2 == 0 ? "p," : "q,") + std::to_string(i) + ",1," + std::to_string(i % 7) + ",1\n";
    // Without a group column asked for, g is just another ignored column and its two values do not
    // split the rows.
    const TableOutcome whole = read_as_file(text, "d.csv");
    ASSERT_EQ(whole.groups.size(), 1u) << whole.refusal;
    EXPECT_EQ(whole.groups[0].data.row_count(), ROWS);
    EXPECT_EQ(whole.groups[0].data.declared_rows, ROWS);
    EXPECT_EQ(whole.groups[0].data.rows.back().x, static_cast<float>(ROWS - 1));
    // 4999 is 7 * 714 + 1, so a is 1 in this row.
    EXPECT_EQ(whole.groups[0].data.rows[4999].a, 4999 % 7);

    DataReading reading;
    reading.by = "g";
    const TableOutcome two_groups = read_as_file(text, "d.csv", reading);
    ASSERT_EQ(two_groups.groups.size(), 2u) << two_groups.refusal;
    for (const DataGroup& group : two_groups.groups) {
        EXPECT_EQ(group.data.row_count(), ROWS / 2) << group.value;
        EXPECT_EQ(group.data.declared_rows, ROWS / 2) << group.value;
    }
    // The file's last row, i = 99999, is odd and belongs to q, the second group to appear; p ends
    // one row earlier, with 99998.
    EXPECT_EQ(two_groups.groups[1].data.rows.back().x, static_cast<float>(ROWS - 1));
    EXPECT_EQ(two_groups.groups[0].data.rows.back().x, static_cast<float>(ROWS - 2));
}

TEST(ReadTable, RefusalsNameTheFileTheLineTheColumnAndTheTextFound) {
    struct Case {
        const char* name;
        std::string file_name;
        std::string text;
        DataReading reading;
        std::string refusal;
    };
    // Only the cases about the group column use this reading; the others leave by empty or name
    // their own columns.
    DataReading by_subject;
    by_subject.by = "subject";
    const Case cases[] = {
        {"a count with a fraction", "site.csv", "x,y,wins,b\n1,2,3,4\n\n\n\n\n1,2,12.5,3\n",
         with_columns({"x", "y", "wins", "b"}),
         "site.csv, line 7, column wins: expected a whole decimal integer, found \"12.5\"\n"},
        {"a negative count",
         "d.csv",
         "x,y,a,b\n1,2,3,-4\n",
         {},
         "d.csv, line 2, column b: expected a count of zero or more, found \"-4\"\n"},
        {"a quantity beyond the float range",
         "d.csv",
         "x,y,a,b\n1e39,2,3,4\n",
         {},
         "d.csv, line 2, column x: expected a decimal number of magnitude at most 3.4028235e+38, found \"1e39\"\n"},
        {"an empty quantity",
         "d.csv",
         "x,y,a,b\n1,,3,4\n",
         {},
         "d.csv, line 2, column y: expected a decimal number, found \"\"\n"},
        {"a decimal comma",
         "d.txt",
         "x;y;a;b\n0,5;2;3;4\n",
         {},
         "d.txt, line 2, column x: expected a decimal number, found \"0,5\" (use a dot as the decimal mark)\n"},
        {"a row total beyond 32 bits",
         "d.csv",
         "x,y,a,b\n1,2,2147483647,1\n",
         {},
         "d.csv, line 2, column b: expected a count whose row total a + b stays within 2147483647, found \"1\"\n"},
        {"the line after a quoted line end",
         "d.csv",
         "x,note,y,a,b\n1,\"two\nlines\",2,3,4\n1,2,3,x,4\n",
         {},
         "d.csv, line 4, column a: expected a whole decimal integer, found \"x\"\n"},
        {"a missing column",
         "site.csv",
         "x,y,wins,\"losses, all\"\n1,2,3,4\n",
         {},
         "site.csv, line 1: the header has no column \"a\"; its columns are \"x\", \"y\", \"wins\", \"losses, all\"\n"},
        {"a missing group column", "d.csv", "\n\nx,y,a,b\n1,2,3,4\n", by_subject,
         "d.csv, line 3: the header has no column \"subject\"; its columns are \"x\", \"y\", \"a\", \"b\"\n"},
        {"a header of one name holding another delimiter",
         "d.csv",
         "x\ty\ta\tb\n1\t2\t3\t4\n",
         {},
         "d.csv, line 1: the header has no column \"x\"; its columns are \"x\\x09y\\x09a\\x09b\" (the file is read as "
         "comma-separated)\n"},
        {"a column named twice",
         "d.csv",
         "x,y,a,b,X\n1,2,3,4,5\n",
         {},
         "d.csv, line 1: the header has two columns named \"x\" (fields 1 and 5)\n"},
        {"a short row",
         "d.csv",
         "x,y,a,b\n1,2,3,4\n1,2,3\n",
         {},
         "d.csv, line 3: the row ends before column b (it has 3 fields, the header 4)\n"},
        {"a row longer than the header",
         "d.csv",
         "x,y,a,b\n0,5,2,3,4\n",
         {},
         "d.csv, line 2: the row has 5 fields, the header 4 (a field that holds a comma is put in double quotes)\n"},
        {"an unterminated quote",
         "d.csv",
         "x,y,a,b\n1,2,3,4\n1,\"2,3,4\n1,2,3,4\n",
         {},
         "d.csv, line 3, column y: expected a closing quote for the field's opening quote, found the end of the "
         "file\n"},
        {"an unterminated quote in the header",
         "d.csv",
         "x,y,\"a,b\n",
         {},
         "d.csv, line 1, field 3: expected a closing quote for the field's opening quote, found the end of the "
         "file\n"},
        {"text after a closing quote",
         "d.csv",
         "x,y,a,b\n1,\"2\"5 ,3,4\n",
         {},
         "d.csv, line 2, column y: expected the field to end at its closing quote, found \"5\"\n"},
        {"text after a closing quote, white space",
         "d",
         "x y a b\n1 \"2\"5 3 4\n",
         {},
         "d, line 2, column y: expected the field to end at its closing quote, found \"5\"\n"},
        {"an empty file",
         "d.csv",
         "",
         {},
         "d.csv: the file is empty; a table starts with a header line naming its columns x, y, a and b\n"},
        {"blank lines only", "d.csv", "\r\n \n,,\n", with_columns({"s", "o", "w", "l"}),
         "d.csv: the file is empty; a table starts with a header line naming its columns s, o, w and l\n"},
        {"a header only", "d.csv", "x,y,a,b\r\n\r\n", {}, "d.csv: the table has a header and no rows\n"},
        {"a row without its group", "d.csv", "x,y,a,b,subject\n1,2,3,4,\n", by_subject,
         "d.csv, line 2, column subject: expected a value naming the row's group, found \"\"\n"},
        {"a control character shown escaped",
         "d.csv",
         "x,y,a,b\n1,2\x1b[2J,3,4\n",
         {},
         "d.csv, line 2, column y: expected a decimal number, found \"2\\x1B[2J\"\n"},
        {"a column's long or unprintable name shown quoted and cut short",
         "d.csv",
         "x,y,a,b" + std::string(50, 'b') + ",\"b\x07\"\n1,2,3,4,five\n",
         {},
         "d.csv, line 1: the header has no column \"b\"; its columns are \"x\", \"y\", \"a\", \"b" +
             std::string(39, 'b') + "...\" (51 characters), \"b\\x07\"\n"},
    };
    for (const Case& c : cases) {
        const TableOutcome read = read_as_file(c.text, c.file_name, c.reading);
        // Good rows may come before the bad one, as in the short-row case, and even then no partly
        // filled group is handed out.
        EXPECT_TRUE(read.groups.empty()) << c.name;
        EXPECT_EQ(read.refusal, c.refusal) << c.name;
    }
    // Only the beginning of a longer file: its rows may go on past it.
    EXPECT_EQ(read_table("x,y,a,b\n1,2,3,4\n", false, "d.csv", Delimiter::comma, {}).refusal,
              "d.csv is too long: its rows do not end within its first 16 bytes\n");
}

TEST(TableDelimiter, TellsATableFromTheNativeForm) {
    struct Case {
        std::string text;
        const char* file_name;
        // No value means that the text is not taken for a table and is left to the native form.
        std::optional<Delimiter> delimiter;
    };
    // A .tsv name settles on tab whatever the header holds. A .csv name means comma unless the
    // header has semicolons and no comma outside quotes. Under other names the header decides: two
    // semicolons win over one comma, and three commas over two tabs. A field that starts like a
    // number, as in 1e5 x y or x,1,a,b, makes the text native, and so does a first line with a
    // single name.
    const Case cases[] = {
        {"x,y,a,b\n1,2,3,4\n", "d.txt", Delimiter::comma},
        {"anything at all", "D.CSV", Delimiter::comma},
        {"1 1 1\n2 3 4 5\n", "d.csv", Delimiter::comma},
        // A spreadsheet set to a decimal comma writes its CSV with semicolons.
        {"\xEF\xBB\xBF\r\nx;y;a;b\r\n1,5;2;3;4\r\n", "d.csv", Delimiter::semicolon},
        {"\"x,y\";a;b\n", "d.csv", Delimiter::semicolon},
        {"x;y,z;a;b\n", "d.csv", Delimiter::comma},
        {"x,y,a,b\n", "d.Tsv", Delimiter::tab},
        {"x\ty\ta\tb\n", "-", Delimiter::tab},
        {"x;y;a;b\n", "d", Delimiter::semicolon},
        {"x y a b\n", "d", Delimiter::white_space},
        {"\xEF\xBB\xBF\r\n\n  subject id;x;y,z\n", "d", Delimiter::semicolon},
        {"\"x\",\"y;z\"\n", "d", Delimiter::comma},
        {"_id\tx,y,a,b\tc\n", "d", Delimiter::comma},
        {"Größe x\n", "d", Delimiter::white_space},
        // The native form, accepted or refused as before.
        {"1 1 3\n20 20 14 16\n", "d", std::nullopt},
        {"abc 2 0", "d", std::nullopt},
        {"x,1,a,b\n", "d", std::nullopt},
        {"x,y,a,b", "d.txt.bak", Delimiter::comma},
        {"1e5 x y\n", "d", std::nullopt},
        {"-x,y,a,b\n", "d", std::nullopt},
        {"x\n1 1 1\n", "d", std::nullopt},
        {std::string("\0\0x y", 5), "d", std::nullopt},
        {"", "d", std::nullopt},
        {" \n\t\n", "d", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table_delimiter(c.text, c.file_name), c.delimiter) << c.text << " named " << c.file_name;
        // A text of the native form that would be headed is one the native
        // reader refuses at its first field, whatever the name.
        if (c.delimiter && table_delimiter(c.text, "d") == c.delimiter) {
            // A header starts with a name where the native form wants the number r0, so taking
            // such a text for a table turns away nothing the native reader accepts. The condition
            // leaves out texts that are tables by file name alone, such as "1 1 1" with a row
            // under d.csv, which is also a valid native file.
            EXPECT_NE(parse_data_set(c.text).refusal.find(", header, field r0: "), std::string::npos) << c.text;
        }
    }
}

// Random quantities and counts written as a native file and as a table:
// the table's values are those of the reader the parser replaced
// (support/streaming_reader.h), to the bit.
TEST(ReadTable, ATableOfANativeFilesRowsHoldsItsValuesToTheBit) {
    // The fixed seed makes each run produce the same files, so a failure can be repeated.
    std::mt19937_64 engine(11);
    // Digits are joined as text, not printed from a number, so leading zeros and more digits than
    // a float holds occur. A count of zero gives an empty string.
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + engine() % 10);
        return text;
    };
    for (int file = 0; file < 50; ++file) {
        std::string native = "1 1 200\n";
        std::string table = "a,x,y,b\n";
        for (int row = 0; row < 200; ++row) {
            // The exponent runs from -40 to 19. With at most nine digits before the point, x stays
            // below 1e28 and inside the float range, while the small end reaches subnormals and
            // zero. The remainder is cast to int before 40 is taken off, since an unsigned
            // subtraction would wrap. The fraction may be empty, as in 5.e3.
            const std::string x = digits(1 + static_cast<int>(engine() % 9)) + "." +
                                  digits(static_cast<int>(engine() % 12)) + "e" +
                                  std::to_string(static_cast<int>(engine() % 60) - 40);
            // One to twenty digits follow the point, often more than a float can hold, so the
            // rounding of long texts is compared too.
            const std::string y = "0." + digits(1 + static_cast<int>(engine() % 20));
            // Both counts stay below 1000000, so a + b is at most 1999998 and no row is refused
            // for its total.
            const std::string a = std::to_string(engine() % 1000000);
            const std::string b = std::to_string(engine() % 1000000);
            native += x + " " + y + " " + a + " " + b + "\n";
            // The table puts a first while the native file starts with x, so the values agree only
            // if the columns are found by their names.
            table += a + "," + x + "," + y + "," + b + "\n";
        }
        const ParseOutcome reference = testing::streaming_parse_data_set(native);
        // The rows of the reference are read below. A refusal here would mean that the generated
        // numbers left the accepted forms or ranges, not that the table reader differs.
        ASSERT_TRUE(reference.data) << reference.refusal;
        const TableOutcome read = read_table(table, true, "d.csv", Delimiter::comma, {});
        ASSERT_EQ(read.groups.size(), 1u) << read.refusal;
        std::vector<Row> rows;
        // The stored total is left behind here, and expect_rows holds the table's n against a + b
        // instead.
        for (const DataRow& row : reference.data->rows) rows.push_back({row.x, row.y, row.a, row.b});
        expect_rows(read.groups[0].data, rows, "file " + std::to_string(file));
    }
}

}  // namespace
}  // namespace raffle
