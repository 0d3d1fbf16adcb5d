// A data file kept as a table: a header line of column names, then one row
// per line, read into one data set, or into one per group of rows.
//
// Layout (RFC 4180, with the leniencies of spreadsheets' exports): fields are
// separated by a comma, a tab, a semicolon, or runs of white space (spaces
// and tabs); a record ends at LF or CRLF. A field may be in double quotes,
// and then holds the delimiter, line ends and quotes (doubled: "say ""hi""")
// as text. Spaces and tabs around a field (and around its quotes) are not
// part of it, but those within quotes are. Lines holding nothing, or only
// delimiters and blanks, are skipped; a row may end with blank fields past
// the header's columns, and may stop short of columns that are not read.
//
// Columns are found by name in the header, ignoring ASCII case, and every
// other column is ignored. Each value is read as the data file's field of its
// kind is (data/data_parser.h: x and y quantities, a and b counts, by the same
// functions), so that a table holding a data file's rows gives that file's
// numbers to the bit. The null hypothesis is not in the table: it is given,
// else (1, 1), the fair raffle.
//
// With a group column, the rows are split by its values (text, compared
// exactly) into one data set per value, in the order the values first
// appear, each as a table of only its rows would give it, of any number of
// rows (up to MAX_ROWS, the row count's bound, for each group).
//
// Refusals are one line naming the file, the line (the first line is 1), the
// column by its header's name and the text found, and what was expected:
//     site.csv, line 7, column wins: expected a whole decimal integer, found "12.5"
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"

namespace raffle {

enum class Delimiter { comma, tab, semicolon, white_space };

// Whether two column names match: equal but for the case of ASCII letters.
bool same_column_name(std::string_view left, std::string_view right);

// "comma-separated", "tab-separated", ...: how messages name a layout.
const char* delimiter_name(Delimiter delimiter);

// A null hypothesis (r0, t0) given for a data file, in single precision as a
// header holds it.
struct GivenNull {
    float r0 = 1.0f;
    float t0 = 1.0f;
};

// How a data file is read.
struct DataReading {
    // The header's columns of x, y, a and b, in that order.
    std::array<std::string, 4> columns{"x", "y", "a", "b"};
    // None: (1, 1) for a table, the header's for a data file of the native form.
    std::optional<GivenNull> null;
    // The column whose values split a table into data sets.
    std::optional<std::string> by;
};

// One data set of a file: the group's value (empty without a group column).
struct DataGroup {
    std::string value;
    DataSet data;
};

struct TableOutcome {
    std::vector<DataGroup> groups;  // when accepted: one, or one per group
    std::string refusal;            // when refused: one line, with its line end
};

// The delimiter of a text read as a table, or none for a text of the native
// form (header r0 t0 N). A name ending in .csv (comma, or semicolon where
// the first line that is not blank holds semicolons and no comma outside
// quotes, as a spreadsheet set to a decimal comma writes it) or .tsv (tab),
// ignoring case, makes a table. Any other text is a table when its first line
// that is not blank is a header of names, and then that line tells the
// delimiter: the one of comma, tab and semicolon that it holds most often
// outside quotes (ties in that order), else white space. A header of names
// holds at least two fields, none of them a number of the data file's form,
// the first beginning with a letter (or any byte from 0x80, as a UTF-8
// letter's first byte), an underscore or a quote; so a text that the native
// reader accepts, or refuses after its first field, is never one. The text
// may start with a UTF-8 byte-order mark.
std::optional<Delimiter> table_delimiter(std::string_view text, std::string_view file_name);

// Reads the text as a table with the delimiter. `text` may start with a UTF-8
// byte-order mark; a text that is only the beginning of the file
// (text_is_complete false) is refused, as its rows may go on past it.
// Messages name the file as file_name.
TableOutcome read_table(std::string_view text, bool text_is_complete, std::string_view file_name, Delimiter delimiter,
                        const DataReading& reading);

}  // namespace raffle
