// The raffletest executable on data files kept as tables: a table of a
// native file's rows gives that file's numbers to the bit, in every layout;
// each group of --by gives the numbers of a file of only its rows; --null
// takes the place of a native header's; refusals are one line and the batch
// goes on; raffledata.txt itself stays of the native form.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunResult;
using testing::run_raffletest;
using testing::write_bytes;

// The example's rows, as its data file holds them.
struct TextRow {
    // The fields stay text, so the native file and the tables carry the same digits and no
    // formatting can make their numbers differ.
    std::string x, y, a, b;
};

const std::vector<TextRow> EXAMPLE_ROWS = {
    {"20", "20", "14", "16"}, {"35", "15", "25", "9"},  {"10", "30", "6", "22"}, {"50", "25", "31", "14"},
    {"12", "48", "7", "33"},  {"40", "40", "18", "21"}, {"60", "20", "34", "8"}, {"15", "45", "10", "27"},
    {"25", "50", "13", "29"}, {"70", "30", "37", "15"}, {"30", "10", "19", "6"}, {"45", "60", "22", "31"}};

// The header holds only r0 and t0; the row count is added here. "1 1" with the twelve example rows
// becomes "1 1 12", so the count cannot disagree with the rows.
std::string native_text(const std::string& header, const std::vector<TextRow>& rows) {
    std::string text = header + " " + std::to_string(rows.size()) + "\n";
    for (const TextRow& row : rows) text += row.x + " " + row.y + " " + row.a + " " + row.b + "\n";
    return text;
}

// The rows as a table: the header line, then each row's fields in the
// order x, y, a, b, joined by the delimiter, each line ended as given.
std::string table_text(const std::string& header, const std::vector<TextRow>& rows, const std::string& delimiter,
                       const std::string& line_end = "\n") {
    std::string text = header + line_end;
    // The order of the values is fixed, whatever the header says. A test with other columns must
    // reorder the rows itself to match its header.
    for (const TextRow& row : rows)
        text += row.x + delimiter + row.y + delimiter + row.a + delimiter + row.b + line_end;
    return text;
}

// The fixed seed makes separate runs comparable: lines from two processes can be equal only if
// both drew the same numbers. The low replicate count keeps each process short.
const std::vector<std::string> QUICK = {"--seed", "7", "--replicates", "400"};

RunResult run_in(const fs::path& directory, std::vector<std::string> arguments, const fs::path& standard_input = {}) {
    // The shared options go in front, so the arguments a test gives, file names included, keep
    // their own order after them.
    arguments.insert(arguments.begin(), QUICK.begin(), QUICK.end());
    return run_raffletest(
        {.directory = directory, .on_terminal = false, .arguments = arguments, .standard_input = standard_input});
}

// Each result line's numbers by the name that leads it: "NAME: r=..." gives
// NAME -> "r=...".
std::map<std::string, std::string> result_lines(const std::string& output) {
    std::map<std::string, std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        // Lines without this mark, such as notes and refusals, are passed over, so a refused file
        // simply has no entry in the map.
        const std::size_t at = line.find(": r=");
        // Skipping two characters drops the colon and the blank: "s01.txt: r=..." is stored under
        // "s01.txt" as a text starting with "r=". A second line with the same name would replace
        // the first.
        if (at != std::string::npos) lines[line.substr(0, at)] = line.substr(at + 2);
    }
    return lines;
}

std::vector<json> json_lines(const fs::path& file) {
    std::istringstream stream(testing::read_bytes(file));
    std::vector<json> documents;
    // Each line has to be a complete document. The parser throws on anything else, a blank line
    // included, and the exception fails the test.
    for (std::string line; std::getline(stream, line);) documents.push_back(json::parse(line));
    return documents;
}

// The document is taken by value, so the caller's copy keeps its file name and group for other
// checks. Erasing a key that is absent does nothing, which lets documents with and without a group
// be compared.
json without_file_and_time(json document) {
    document.erase("file");
    document.erase("group");
    document.erase("wall_time_seconds");
    return document;
}

TEST(TableFiles, ATableOfANativeFilesRowsGivesItsReportToTheBit) {
    testing::TemporaryDirectory directory;
    write_bytes(directory.path() / "native.txt", native_text("1 1", EXAMPLE_ROWS));
    write_bytes(directory.path() / "table.csv", table_text("x,y,a,b", EXAMPLE_ROWS, ","));
    // Both files go through one batch with one seed, so a difference between their documents can
    // come only from how the rows were read.
    const RunResult result = run_in(directory.path(), {"--json", "runs.jsonl", "native.txt", "table.csv"});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    const std::vector<json> documents = json_lines(directory.path() / "runs.jsonl");
    // The count is asserted before the indexing below, which would otherwise reach past the end
    // when a file was refused.
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[1]["file"], "table.csv");
    // Whole documents are compared, so every remaining field has to match exactly, with no
    // tolerance for rounding.
    EXPECT_EQ(without_file_and_time(documents[1]), without_file_and_time(documents[0]));
}

// Every layout a spreadsheet or an editor writes, and other column names
// in any case: the native file's line, number for number.
TEST(TableFiles, EveryLayoutGivesTheNativeFilesLine) {
    testing::TemporaryDirectory directory;
    write_bytes(directory.path() / "native.txt", native_text("1 1", EXAMPLE_ROWS));
    // Quoted fields (one over two lines, with commas and quotes), blank
    // lines, lines of delimiters and trailing blank fields, CR LF.
    std::string quoted = "\n\n\"note, \"\"the first\"\"\",x,y,a,b,,\r\n";
    // The first row becomes a quoted note holding a line break, then "20" in quotes, 20 and 14
    // with blanks around the comma between them, 16, and two empty fields. The note column shifts
    // the others by one, so they must be found by name.
    for (const TextRow& row : EXAMPLE_ROWS)
        quoted += "\"a, \"\"quoted\"\"\nnote\",\"" + row.x + "\"," + row.y + " , " + row.a + "," + row.b + ",,\r\n";
    // The file ends with a blank line and a line of only blanks and delimiters. Neither may count
    // as a row, or the numbers would differ or the file be refused.
    quoted += "\n , ,\n";
    // The same tabbed text appears as .tsv and as .txt, so the result must not hang on the file's
    // ending. The three bytes before one header are the UTF-8 byte order mark, which must not
    // become part of the first column's name.
    const std::map<std::string, std::string> tables = {
        {"tabs.tsv", table_text("x\ty\ta\tb", EXAMPLE_ROWS, "\t")},
        {"tabs.txt", table_text("x\ty\ta\tb", EXAMPLE_ROWS, "\t")},
        {"semicolons.txt", table_text("x;y;a;b", EXAMPLE_ROWS, ";")},
        {"spaces.txt", table_text("x  y  a  b", EXAMPLE_ROWS, "   ")},
        {"crlf and mark.csv", "\xEF\xBB\xBF" + table_text("x,y,a,b", EXAMPLE_ROWS, ",", "\r\n")},
        {"quoted.csv", quoted},
    };
    std::vector<std::string> names = {"native.txt"};
    for (const auto& [name, text] : tables) {
        write_bytes(directory.path() / name, text);
        names.push_back(name);
    }
    // A dash as a file name reads standard input, which run_in connects to the file "input"
    // written next; its line is led by "standard input".
    names.push_back("-");
    write_bytes(directory.path() / "input", table_text("x,y,a,b", EXAMPLE_ROWS, ","));
    const RunResult result = run_in(directory.path(), names, directory.path() / "input");
    ASSERT_EQ(result.exit_status, 0) << result.output;
    const std::map<std::string, std::string> found = result_lines(result.output);
    // The comparisons below look this entry up with at(), which throws when it is missing;
    // asserting first shows the program's output instead.
    ASSERT_TRUE(found.contains("native.txt")) << result.output;
    for (const auto& [name, text] : tables) EXPECT_EQ(found.at(name), found.at("native.txt")) << name;
    EXPECT_EQ(found.at("standard input"), found.at("native.txt"));

    write_bytes(directory.path() / "named.csv", table_text(
                                                    "LOSSES,other,Stake,wins",
                                                    [] {
                                                        std::vector<TextRow> reordered;
                                                        // The fields are moved to fit the header's order of
                                                        // b, y, x, a: the example's second row, 35 15 25 9,
                                                        // is written as 9,15,35,25.
                                                        for (const TextRow& row : EXAMPLE_ROWS)
                                                            reordered.push_back({row.b, row.y, row.x, row.a});
                                                        return reordered;
                                                    }(),
                                                    ","));
    // The option lists the names standing for x, y, a and b in that order. Each differs in case
    // from its header column, so an exact comparison would find none of them.
    const RunResult named = run_in(directory.path(), {"--columns", "stake,Other,WINS,losses", "named.csv"});
    ASSERT_EQ(named.exit_status, 0) << named.output;
    // The expected line comes from the earlier process; it can serve here because both runs use
    // the same seed and replicate count.
    EXPECT_EQ(result_lines(named.output).at("named.csv"), found.at("native.txt"));
}

// Each group's line is the line of a file of only its rows, with the same
// seed; the groups come in the order their values first appear.
TEST(TableFiles, EachGroupGetsTheLineOfAFileOfItsRows) {
    testing::TemporaryDirectory directory;
    std::string long_table = "x,subject,y,a,b\n";
    std::vector<TextRow> first, second;
    for (std::size_t i = 0; i < EXAMPLE_ROWS.size(); ++i) {
        const TextRow& row = EXAMPLE_ROWS[i];
        // Rows 0, 3, 6 and 9 go to s02 and the other eight to s01, so the groups are interleaved
        // in the table. Row 0 makes s02 appear first, which sorting by name would not do.
        const bool in_second = i % 3 == 0;
        (in_second ? second : first).push_back(row);
        long_table += row.x + "," + (in_second ? "s02" : "s01") + "," + row.y + "," + row.a + "," + row.b + "\n";
    }
    write_bytes(directory.path() / "long.csv", long_table);
    // The separate files keep their rows in the table's order, so each is exactly what its group
    // should amount to.
    write_bytes(directory.path() / "s01.txt", native_text("1 1", first));
    write_bytes(directory.path() / "s02.txt", native_text("1 1", second));

    // The option's "Subject" matches the header's "subject", and the result lines below repeat the
    // spelling of the option, not that of the header.
    const RunResult grouped = run_in(directory.path(), {"--by", "Subject", "--json", "groups.jsonl", "long.csv"});
    ASSERT_EQ(grouped.exit_status, 0) << grouped.output;
    const RunResult apart = run_in(directory.path(), {"s01.txt", "s02.txt"});
    ASSERT_EQ(apart.exit_status, 0) << apart.output;
    const std::map<std::string, std::string> lines = result_lines(grouped.output);
    const std::map<std::string, std::string> files = result_lines(apart.output);
    // Exactly two lines means that the table gives no further line for all its rows together.
    ASSERT_EQ(lines.size(), 2u) << grouped.output;
    EXPECT_EQ(lines.at("long.csv[Subject=s01]"), files.at("s01.txt"));
    EXPECT_EQ(lines.at("long.csv[Subject=s02]"), files.at("s02.txt"));
    // Without this the two checks above would prove little: if both groups had the same numbers,
    // swapped groups would pass as well.
    EXPECT_NE(files.at("s01.txt"), files.at("s02.txt"));
    // s02's first row comes first in the file.
    EXPECT_LT(grouped.output.find("[Subject=s02]"), grouped.output.find("[Subject=s01]")) << grouped.output;
    const std::vector<json> documents = json_lines(directory.path() / "groups.jsonl");
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]["file"], "long.csv");
    EXPECT_EQ(documents[0]["group"], "s02");
    // The first document belongs to s02, with its 4 rows of the 12, so the JSON follows the order
    // of first appearance too.
    EXPECT_EQ(documents[0]["data"]["rows"], second.size());
}

// --null replaces a native header's null, and says so; a table takes it as
// its null.
TEST(TableFiles, TheNullGivenTakesThePlaceOfTheHeadersAndIsATablesNull) {
    testing::TemporaryDirectory directory;
    write_bytes(directory.path() / "fair.txt", native_text("1 1", EXAMPLE_ROWS));
    // This file states in its own header the null that the option gives the others, so its report
    // is the reference for both. The numbers are spelled differently, 2.0 here and 2 there, and
    // must still mean the same.
    write_bytes(directory.path() / "weighted.txt", native_text("2.0 0.5", EXAMPLE_ROWS));
    write_bytes(directory.path() / "table.csv", table_text("x,y,a,b", EXAMPLE_ROWS, ","));
    const RunResult given =
        run_in(directory.path(), {"--null", "2,0.5", "--json", "given.jsonl", "fair.txt", "table.csv"});
    ASSERT_EQ(given.exit_status, 0) << given.output;
    EXPECT_NE(given.output.find("fair.txt: note: the null hypothesis (2, 0.5) given takes the place of the file's "
                                "own (1, 1)\n"),
              std::string::npos)
        << given.output;
    // A table has no null of its own that could be replaced, so the note would be wrong for it.
    EXPECT_EQ(given.output.find("table.csv: note"), std::string::npos) << given.output;
    // One file's JSON is its run's document.
    const RunResult own = run_in(directory.path(), {"--json", "own.json", "weighted.txt"});
    ASSERT_EQ(own.exit_status, 0) << own.output;
    const json weighted = without_file_and_time(json::parse(testing::read_bytes(directory.path() / "own.json")));
    const std::vector<json> documents = json_lines(directory.path() / "given.jsonl");
    ASSERT_EQ(documents.size(), 2u);
    // Both files ran under the given null, so each must equal the report of the weighted file, the
    // null recorded in it included.
    EXPECT_EQ(without_file_and_time(documents[0]), weighted);
    EXPECT_EQ(without_file_and_time(documents[1]), weighted);
}

TEST(TableFiles, RefusalsAreOneLineAndTheBatchGoesOn) {
    testing::TemporaryDirectory directory;
    const struct {
        const char* name;
        const char* text;
        const char* refusal;
    } cases[] = {
        {"count.csv", "x,y,wins,b\n1,2,3,4\n1,2,12.5,3\n",
         "count.csv, line 3, column wins: expected a whole decimal integer, found \"12.5\""},
        {"columns.csv", "x,y,wins,losses\n1,2,3,4\n",
         "columns.csv, line 1: the header has no column \"b\"; its columns are \"x\", \"y\", \"wins\", \"losses\""},
        {"short.csv", "x,y,wins,b\n1,2,3\n",
         "short.csv, line 2: the row ends before column b (it has 3 fields, the "
         "header 4)"},
        {"quote.csv", "x,y,wins,b\n1,\"2,3,4\n",
         "quote.csv, line 2, column y: expected a closing quote for the field's opening quote, found the end of the "
         "file"},
        {"empty.csv", "",
         "empty.csv: the file is empty; a table starts with a header line naming its columns x, y, "
         "wins and b"},
        {"header.csv", "x,y,wins,b\n", "header.csv: the table has a header and no rows"},
    };
    // One --columns list serves the whole batch. It asks for a column b, which is why the header
    // of columns.csv, with "losses" in its place, is refused.
    std::vector<std::string> arguments = {"--columns", "x,y,wins,b"};
    for (const auto& c : cases) {
        write_bytes(directory.path() / c.name, c.text);
        arguments.push_back(c.name);
    }
    write_bytes(directory.path() / "good.csv", "x,y,wins,b\n1,2,3,4\n");
    // The sound table comes last, so its result line shows that the batch got past all the
    // refusals before it.
    arguments.push_back("good.csv");
    const RunResult result = run_in(directory.path(), arguments);
    // One refused file is enough for status 1, even though another file in the batch gave its
    // results.
    EXPECT_EQ(result.exit_status, 1) << result.output;
    // The line end added to each text makes sure the refusal stops there, with nothing more on its
    // line.
    for (const auto& c : cases)
        EXPECT_NE(result.output.find(std::string(c.refusal) + "\n"), std::string::npos) << c.name << "\n"
                                                                                        << result.output;
    EXPECT_TRUE(result_lines(result.output).contains("good.csv")) << result.output;

    // A native file has no columns to group by.
    write_bytes(directory.path() / "native.txt", "1 1 1\n1 2 3 4\n");
    // The table that can be grouped follows the native file, so its line again shows that the
    // refusal did not end the batch.
    write_bytes(directory.path() / "grouped.csv", "s,x,y,a,b\none,1,2,3,4\n");
    const RunResult grouped = run_in(directory.path(), {"--by", "s", "native.txt", "grouped.csv"});
    EXPECT_EQ(grouped.exit_status, 1) << grouped.output;
    EXPECT_NE(grouped.output.find("native.txt: the file is of the native form (a header r0 t0 N, then its rows), "
                                  "which has no columns to group by\n"),
              std::string::npos)
        << grouped.output;
    EXPECT_TRUE(result_lines(grouped.output).contains("grouped.csv[s=one]")) << grouped.output;
}

// raffledata.txt is read as it always was, a header of names and all.
TEST(TableFiles, TheRunWithoutArgumentsReadsOnlyTheNativeForm) {
    testing::TemporaryDirectory directory;
    // The name ends in .txt, as some accepted tables above do, so only its role as the run's own
    // data file makes the difference here.
    write_bytes(directory.path() / "raffledata.txt", table_text("x,y,a,b", EXAMPLE_ROWS, ","));
    // No file is named, so the program turns to raffledata.txt in its directory. This run would
    // otherwise wait for a key, hence --no-wait, and it bypasses run_in to give its own options.
    const RunResult result = run_raffletest({.directory = directory.path(),
                                             .on_terminal = false,
                                             .arguments = {"--seed", "1", "--replicates", "100", "--no-wait"}});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    // The header line has no blanks, so the native reader takes all of "x,y,a,b" as one field, the
    // first it expects, r0.
    EXPECT_NE(result.output.find("raffledata.txt, header, field r0: expected a decimal number, found \"x,y,a,b\"\n"),
              std::string::npos)
        << result.output;
}

}  // namespace
}  // namespace raffle

#endif
