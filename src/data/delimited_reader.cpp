/*
 * Decides whether a file's text is a table and with which delimiter, then turns such a table into
 * data sets, one per group, or into a one-line refusal. table_delimiter goes by the file's ending
 * first and by its first line otherwise; read_table then hands the text to TableReader. That class
 * pulls records one at a time from RecordScanner: the first that is not blank fixes the columns'
 * positions, and each later one becomes a checked row of its group. Values go through the field
 * rules of the native parser, so both forms accept the same numbers. The first failure ends the
 * reading, and no groups are returned with it.
 */
#include "data/delimited_reader.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "data/data_parser.h"
#include "text/quoted_text.h"

namespace raffle {

namespace {

// The header's names listed in a message, at most this many.
constexpr std::size_t LISTED_NAMES_LIMIT = 12;

// The text is held without its outer quotes and with doubled quotes made single. Blanks around a
// field are dropped, but those inside quotes are kept.
struct Field {
    std::string text;
    // This can be later than the record's line, since an earlier quoted field may hold line ends.
    int line = 0;  // where the field begins
    bool quoted = false;
};

struct Record {
    std::vector<Field> fields;
    int line = 0;  // where the record begins
};

// Why a record could not be read: its field (by place) and what was wrong.
struct ScanFailure {
    // For an unclosed quote this is the line where the field begins, otherwise the line the scan
    // had reached.
    int line = 0;
    // Counted from 0; TableReader::column_label turns it into a column name or an ordinal.
    std::size_t field = 0;
    std::string expected;
    std::string found;
};

// A tab is a blank except where it is the delimiter: skipped there, it would swallow the empty
// fields of a tab-separated row.
bool is_blank_of(char character, Delimiter delimiter) {
    return character == ' ' || (character == '\t' && delimiter != Delimiter::tab);
}

// at_separator does not ask this for white space, where a tab separates as well as a space.
char delimiter_character(Delimiter delimiter) {
    switch (delimiter) {
        case Delimiter::comma: return ',';
        case Delimiter::tab: return '\t';
        case Delimiter::semicolon: return ';';
        case Delimiter::white_space: return ' ';
    }
    return ',';
}

// Reads the records of the text one after another.
class RecordScanner {
public:
    // Only a view is kept, so the text must outlive the scanner.
    RecordScanner(std::string_view text, Delimiter delimiter) : text_(text), delimiter_(delimiter) {}

    // The next record; false at the end of the text, or when the record
    // cannot be read (failure() then tells why).
    bool next(Record& record) {
        // The record is overwritten by each call, so the caller must take what it needs before the
        // next one.
        record.fields.clear();
        record.line = line_;
        // A text that ends with a line end gives no extra record after it, and once a record has
        // failed no further one is read.
        if (position_ >= text_.size() || failure_) return false;
        while (true) {
            skip_blanks();
            // Blanks before the line end make no field here, and a blank line gives a record of no
            // fields. With the other delimiters a blank line gives one empty field;
            // is_blank_record accepts both.
            if (delimiter_ == Delimiter::white_space && (at_end() || line_end_length() > 0)) break;
            Field field;
            field.line = line_;
            // A quote opens a quoted field only as its first character; further on in an unquoted
            // field it is plain text.
            if (!at_end() && text_[position_] == '"') {
                field.quoted = true;
                if (!read_quoted(field, record.fields.size())) return false;
                // Where white space separates, the blank after the closing quote is itself the
                // separator and must stay for the check below. Skipped, it would make "a" b look
                // like text stuck to a quote.
                if (delimiter_ != Delimiter::white_space) skip_blanks();
                // After a closing quote only a separator, a line end or the end of the text may
                // follow: "a"b, is refused with b as the text found.
                if (!at_end() && line_end_length() == 0 && !at_separator()) {
                    const std::size_t start = position_;
                    while (!at_end() && line_end_length() == 0 && !at_separator()) ++position_;
                    std::size_t end = position_;
                    while (end > start && is_blank_of(text_[end - 1], delimiter_)) --end;
                    failure_ = ScanFailure{line_, record.fields.size(), "the field to end at its closing quote",
                                           quoted_text(text_.substr(start, end - start))};
                    return false;
                }
            } else {
                // The field may be empty, as the middle one of 1,,2 is. Blanks before the
                // separator are trimmed, so 1 , 2 reads as 1 and 2.
                const std::size_t start = position_;
                while (!at_end() && line_end_length() == 0 && !at_separator()) ++position_;
                std::size_t end = position_;
                while (end > start && is_blank_of(text_[end - 1], delimiter_)) --end;
                field.text.assign(text_.substr(start, end - start));
            }
            record.fields.push_back(std::move(field));
            // Going round again after a delimiter is what gives a,b, its third, empty field. White
            // space takes no such step: skip_blanks passes a whole run of blanks as one separator.
            if (delimiter_ != Delimiter::white_space && !at_end() && at_separator()) {
                ++position_;
                continue;
            }
            if (at_end() || line_end_length() > 0) break;
        }
        // Adds 0 at the end of the text, 1 for LF and 2 for CRLF.
        position_ += line_end_length();
        // Line ends inside quoted fields were already counted by read_quoted; this counts the one
        // that closes the record.
        ++line_;
        return true;
    }

    const std::optional<ScanFailure>& failure() const { return failure_; }

private:
    bool at_end() const { return position_ >= text_.size(); }

    // The delimiter, or a blank where white space separates the fields.
    bool at_separator() const {
        // Reads a character without a check, so callers test at_end first.
        const char character = text_[position_];
        return delimiter_ == Delimiter::white_space ? is_blank_of(character, delimiter_)
                                                    : character == delimiter_character(delimiter_);
    }

    // LF, CRLF, or a CR that ends the text.
    std::size_t line_end_length() const {
        if (at_end()) return 0;
        if (text_[position_] == '\n') return 1;
        if (text_[position_] != '\r') return 0;
        if (position_ + 1 == text_.size()) return 1;
        // A CR in the midst of a line is no line end but an ordinary character of its field.
        return text_[position_ + 1] == '\n' ? 2 : 0;
    }

    void skip_blanks() {
        while (!at_end() && is_blank_of(text_[position_], delimiter_)) ++position_;
    }

    // From the opening quote to past the closing one; a doubled quote is one
    // quote of the text.
    bool read_quoted(Field& field, std::size_t place) {
        // The caller has seen the opening quote at this position.
        ++position_;
        while (true) {
            if (at_end()) {
                // Names the line where the quote opened, since the scan has by now run through the
                // rest of the file.
                failure_ = ScanFailure{field.line, place, "a closing quote for the field's opening quote",
                                       "the end of the file"};
                return false;
            }
            const char character = text_[position_];
            if (character == '"') {
                // This must be tested before the quote is taken as the closing one: "a""b" reads
                // as a"b.
                if (position_ + 1 < text_.size() && text_[position_ + 1] == '"') {
                    field.text += '"';
                    position_ += 2;
                    continue;
                }
                ++position_;
                return true;
            }
            // A line end inside quotes belongs to the text, but is counted so that later messages
            // still name the right line.
            if (character == '\n') ++line_;
            field.text += character;
            ++position_;
        }
    }

    std::string_view text_;
    Delimiter delimiter_;
    std::size_t position_ = 0;
    int line_ = 1;
    std::optional<ScanFailure> failure_;
};

// A line of delimiters alone, such as ,,, is blank too, as is a record without fields.
bool is_blank_record(const Record& record) {
    for (const Field& field : record.fields)
        if (!field.text.empty()) return false;
    return true;
}

bool has_control_character(std::string_view text) {
    for (const char character : text) {
        // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would pass
        // for control characters without this cast.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// A name that a message shows quoted, escaped and cut short, so that it
// keeps one readable line.
bool needs_quoting(std::string_view name) { return has_control_character(name) || name.size() > QUOTED_TEXT_LIMIT; }

// A column's name as a message shows it: as written where it can be.
std::string name_shown(std::string_view name) { return needs_quoting(name) ? quoted_text(name) : std::string(name); }

// A name in a list: in quotes, so that names with spaces or commas stay apart.
std::string name_listed(std::string_view name) {
    // A name that itself holds a quote cannot simply be put between two more, or its end would be
    // unclear.
    if (needs_quoting(name) || name.find('"') != std::string_view::npos) return quoted_text(name);
    std::string listed(1, '"');
    return listed.append(name).append(1, '"');
}

std::string ordinal_field(std::size_t index) { return "field " + std::to_string(index + 1); }

// Serves for one reading: read() moves the groups or the message out. It keeps a view of the text
// and of the file name and a reference to the settings, which must all outlive it.
class TableReader {
public:
    TableReader(std::string_view text, std::string_view file_name, Delimiter delimiter, const DataReading& reading)
        : scanner_(text, delimiter), file_name_(file_name), delimiter_(delimiter), reading_(reading) {}

    TableOutcome read() {
        Record record;
        bool have_header = false;
        while (scanner_.next(record)) {
            // Blank lines may stand before the header and between rows; they neither end the table
            // nor count as rows.
            if (is_blank_record(record)) continue;
            if (!have_header) {
                have_header = true;
                if (!take_header(record)) return refused();
                continue;
            }
            if (!take_row(record)) return refused();
        }
        // next() returns false both at the end and on a failure, so this comes before the checks
        // below: an unclosed quote in the header must not be reported as an empty file.
        if (const std::optional<ScanFailure>& failure = scanner_.failure()) {
            message_ = at(failure->line, column_label(failure->field)) + "expected " + failure->expected + ", found " +
                       failure->found + "\n";
            return refused();
        }
        if (!have_header) {
            message_ = std::string(file_name_) + ": the file is empty; a table starts with a header line naming its " +
                       "columns " + wanted_names() + "\n";
            return refused();
        }
        // Groups are made only by take_row, so none here means that no row followed the header.
        if (groups_.empty()) {
            message_ = std::string(file_name_) + ": the table has a header and no rows\n";
            return refused();
        }
        // A table has no place for r0 and t0, so every group gets the same pair: the given one, or
        // the defaults of GivenNull.
        const GivenNull null = reading_.null.value_or(GivenNull{});
        for (DataGroup& group : groups_) {
            group.data.r0 = null.r0;
            group.data.t0 = null.t0;
            // A table declares no N, so it is set to the rows read, which keeps the data set's
            // rule that both agree. The limit in take_row keeps it within 32 bits.
            group.data.declared_rows = group.data.row_count();
        }
        return {std::move(groups_), {}};
    }

private:
    TableOutcome refused() { return {{}, std::move(message_)}; }

    // "site.csv, line 7, column wins: " or, without a column, "site.csv, line 7: ".
    std::string at(int line, const std::string& column = {}) const {
        return std::string(file_name_) + ", line " + std::to_string(line) + (column.empty() ? "" : ", " + column) +
               ": ";
    }

    // Falls back on the place when the column has no name, or when the header itself could not be
    // scanned and names_ is still empty.
    std::string column_label(std::size_t index) const {
        if (index < names_.size() && !names_[index].empty()) return "column " + name_shown(names_[index]);
        return ordinal_field(index);
    }

    // Joins the names as a sentence does: x, y, a and b.
    std::string wanted_names() const {
        std::string names;
        for (std::size_t i = 0; i < reading_.columns.size(); ++i)
            names += (i == 0                             ? ""
                      : i + 1 == reading_.columns.size() ? " and "
                                                         : ", ") +
                     name_shown(reading_.columns[i]);
        return names;
    }

    // Finds the position of each wanted column once, so that rows are read by index. Columns
    // nobody asked for are left alone, and the wanted ones may stand in any order.
    bool take_header(const Record& record) {
        header_line_ = record.line;
        // Empty names are kept too, so that an index into names_ is also the index of the field in
        // a row.
        for (const Field& field : record.fields) names_.push_back(field.text);
        for (std::size_t i = 0; i < reading_.columns.size(); ++i)
            if (!find_column(reading_.columns[i], value_columns_[i])) return false;
        if (reading_.by) {
            std::size_t index = 0;
            if (!find_column(*reading_.by, index)) return false;
            group_column_ = index;
        }
        return true;
    }

    // Looks through all the names instead of stopping at the first match, so that a wanted name
    // found twice is refused rather than settled by order. Repeated names of other columns do no
    // harm.
    bool find_column(const std::string& wanted, std::size_t& index) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].empty() || !same_column_name(names_[i], wanted)) continue;
            if (found) {
                message_ = at(header_line_) + "the header has two columns named " + name_listed(wanted) + " (fields " +
                           std::to_string(*found + 1) + " and " + std::to_string(i + 1) + ")\n";
                return false;
            }
            found = i;
        }
        if (found) {
            index = *found;
            return true;
        }
        std::vector<std::string_view> present;
        for (const std::string& name : names_)
            if (!name.empty()) present.push_back(name);
        std::string listed;
        for (std::size_t i = 0; i < present.size() && i < LISTED_NAMES_LIMIT; ++i)
            listed += (i == 0 ? "" : ", ") + name_listed(present[i]);
        // With 15 named columns, 12 are listed, followed by "and 3 more".
        if (present.size() > LISTED_NAMES_LIMIT)
            listed += " and " + std::to_string(present.size() - LISTED_NAMES_LIMIT) + " more";
        message_ = at(header_line_) + "the header has no column " + name_listed(wanted) + "; its columns are " + listed;
        // A header read as one name that holds another delimiter: the file is
        // most likely separated by that one.
        if (present.size() == 1 && present[0].find_first_of(",;\t") != std::string_view::npos)
            message_ += std::string(" (the file is read as ") + delimiter_name(delimiter_) + ")";
        message_ += "\n";
        return false;
    }

    // Checks the row's width first, then its values in the order x, y, a, b, then the total and
    // the group. The row is stored only when all have passed.
    bool take_row(const Record& record) {
        const std::vector<Field>& fields = record.fields;
        // Empty fields at the end do not count against the header: under four names, 1,2,3,4,, has
        // six fields but uses four.
        std::size_t used = fields.size();
        while (used > 0 && fields[used - 1].text.empty()) --used;
        if (used > names_.size()) {
            message_ = at(record.line) + "the row has " + std::to_string(used) + " fields, the header " +
                       std::to_string(names_.size());
            if (delimiter_ != Delimiter::white_space)
                message_ += std::string(" (a field that holds a ") + delimiter_word() + " is put in double quotes)";
            message_ += "\n";
            return false;
        }
        // The rightmost column needed. A row may be shorter than the header as long as it reaches
        // this one, and passing this check is what keeps every index into fields below in range.
        // The 0 for no group column changes nothing in a maximum.
        std::size_t needed = group_column_.value_or(0);
        for (const std::size_t column : value_columns_) needed = std::max(needed, column);
        if (needed >= fields.size()) {
            message_ = at(record.line) + "the row ends before " + column_label(needed) + " (it has " +
                       std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", the header " +
                       std::to_string(names_.size()) + ")\n";
            return false;
        }

        DataRow row;
        if (!read_value(fields, value_columns_[0], read_quantity_field, row.x)) return false;
        if (!read_value(fields, value_columns_[1], read_quantity_field, row.y)) return false;
        if (!read_value(fields, value_columns_[2], read_count_field, row.a)) return false;
        if (!read_value(fields, value_columns_[3], read_count_field, row.b)) return false;
        // Must come before the sum below, which would overflow 32 bits: a = 2147483647 with b = 1
        // is refused, and the message points to b.
        if (!row_total_fits(row.a, row.b)) return refuse_field(fields, value_columns_[3], {ROW_TOTAL_RULE, ""});
        row.n = row.a + row.b;

        // Without a group column this stays empty for every row, so all rows fall into one group.
        std::string value;
        if (group_column_) {
            value = fields[*group_column_].text;
            if (value.empty()) return refuse_field(fields, *group_column_, {"a value naming the row's group", ""});
        }
        // The index is taken before the group exists, so the push must follow at once for it to
        // hold. Indexes stay valid as the vector grows, where pointers would not. Values are
        // compared exactly: unlike column names, A and a are two groups.
        const auto [place, added] = group_index_.try_emplace(value, groups_.size());
        if (added) groups_.push_back({value, {}});
        DataSet& data = groups_[place->second].data;
        // Checked before the push, and for each group by itself, so the whole table may hold more
        // rows than one data set.
        if (data.row_count() == MAX_ROWS) {
            message_ = at(record.line) + "more than " + std::to_string(MAX_ROWS) + " rows" +
                       (group_column_ ? " in the group " + name_shown(*reading_.by) + "=" + name_shown(value) : "") +
                       "; a data set holds at most " + std::to_string(MAX_ROWS) + "\n";
            return false;
        }
        data.rows.push_back(row);
        return true;
    }

    const char* delimiter_word() const {
        switch (delimiter_) {
            case Delimiter::comma: return "comma";
            case Delimiter::tab: return "tab";
            case Delimiter::semicolon: return "semicolon";
            case Delimiter::white_space: return "space";
        }
        return "comma";
    }

    template <typename Value>
    bool read_value(const std::vector<Field>& fields, std::size_t column,
                    std::optional<FieldRefusal> (*rule)(std::string_view, Value&), Value& value) {
        // The column must lie within fields; take_row has made sure of it. An empty field goes to
        // the rule like any other and is refused there.
        const std::optional<FieldRefusal> refused = rule(fields[column].text, value);
        return !refused || refuse_field(fields, column, *refused);
    }

    // Gives the field's own line, not the record's, and returns false so that callers can return
    // its result directly.
    bool refuse_field(const std::vector<Field>& fields, std::size_t column, const FieldRefusal& refused) {
        message_ = at(fields[column].line, column_label(column)) + "expected " + refused.expected + ", found " +
                   quoted_text(fields[column].text) + refused.hint + "\n";
        return false;
    }

    RecordScanner scanner_;
    std::string_view file_name_;
    Delimiter delimiter_;
    const DataReading& reading_;
    int header_line_ = 0;
    // In field order, unnamed columns included.
    std::vector<std::string> names_;
    // The positions of x, y, a and b, in the order of the settings' columns.
    std::array<std::size_t, 4> value_columns_{};
    std::optional<std::size_t> group_column_;
    std::vector<DataGroup> groups_;
    // From a group's value to its place in groups_, which itself keeps the order of first
    // appearance.
    std::unordered_map<std::string, std::size_t> group_index_;
    std::string message_;
};

// A name's ending, as .csv, ignoring the case of ASCII letters.
bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
    // The length is tested first, as the subtraction would otherwise wrap round for a name shorter
    // than the ending.
    return text.size() >= ending.size() && same_column_name(text.substr(text.size() - ending.size()), ending);
}

// The white space of the native form, which separates its fields.
bool is_native_separator(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

// An unquoted field must not be empty; table_delimiter skips empty ones before asking. Bytes from
// 0x80 up are let in because non-ASCII letters in UTF-8 begin with them.
bool begins_a_name(const Field& field) {
    if (field.quoted) return true;
    const auto first = static_cast<unsigned char>(field.text[0]);
    return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first >= 0x80;
}

}  // namespace

// Only A to Z are folded, whatever the locale; all other bytes, those of accented letters
// included, must match exactly.
bool same_column_name(std::string_view left, std::string_view right) {
    const auto lower = [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    };
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (lower(left[i]) != lower(right[i])) return false;
    return true;
}

const char* delimiter_name(Delimiter delimiter) {
    switch (delimiter) {
        case Delimiter::comma: return "comma-separated";
        case Delimiter::tab: return "tab-separated";
        case Delimiter::semicolon: return "semicolon-separated";
        case Delimiter::white_space: return "separated by white space";
    }
    return "comma-separated";
}

namespace {

// Where the text's first line that is not blank starts; the text's size when
// every line is blank.
std::size_t first_line_start(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_native_separator(text[start])) ++start;
    // The walk back keeps the leading blanks of the line, which in a tab-separated header are
    // empty fields. For a line end, a tab and x, the forward walk stops at x and this returns the
    // tab's place.
    if (start == text.size()) return start;
    while (start > 0 && text[start - 1] != '\n') --start;
    return start;
}

std::string_view line_from(std::string_view text, std::size_t start) {
    const std::size_t line_end = text.find('\n', start);
    return text.substr(start, line_end == std::string_view::npos ? text.size() - start : line_end - start);
}

struct DelimiterCounts {
    std::size_t commas = 0, tabs = 0, semicolons = 0;
};

// A doubled quote flips the state twice and so leaves it as it was. The line "a,b";c counts one
// semicolon and no comma.
DelimiterCounts delimiters_outside_quotes(std::string_view line) {
    DelimiterCounts counts;
    bool quoted = false;
    for (const char character : line) {
        if (character == '"') quoted = !quoted;
        if (quoted) continue;
        counts.commas += character == ',';
        counts.tabs += character == '\t';
        counts.semicolons += character == ';';
    }
    return counts;
}

}  // namespace

// None means the native form. The endings .csv and .tsv settle the matter by themselves, whatever
// the first line looks like; under any other name the first line must look like a header of names.
std::optional<Delimiter> table_delimiter(std::string_view text, std::string_view file_name) {
    if (ends_with_ignoring_case(file_name, ".csv")) {
        // A spreadsheet set to a decimal comma exports its "CSV" with
        // semicolons: a header with semicolons and no comma is one of those.
        const std::string_view unmarked = without_byte_order_mark(text);
        const DelimiterCounts counts = delimiters_outside_quotes(line_from(unmarked, first_line_start(unmarked)));
        // x;y;a;b gives semicolon, while a single comma outside quotes is enough for comma.
        return counts.commas == 0 && counts.semicolons > 0 ? Delimiter::semicolon : Delimiter::comma;
    }
    if (ends_with_ignoring_case(file_name, ".tsv")) return Delimiter::tab;
    text = without_byte_order_mark(text);

    // The first line that is not blank.
    const std::size_t start = first_line_start(text);
    if (start == text.size()) return std::nullopt;
    const std::string_view line = line_from(text, start);

    // Its first field as the native reader reads it.
    std::size_t token = 0;
    while (token < line.size() && is_native_separator(line[token])) ++token;
    std::size_t token_end = token;
    while (token_end < line.size() && !is_native_separator(line[token_end])) ++token_end;
    // The native form starts with the number r0, so a number here, even one out of range, means
    // that form.
    if (is_decimal_number(line.substr(token, token_end - token))) return std::nullopt;

    const auto [commas, tabs, semicolons] = delimiters_outside_quotes(line);
    Delimiter delimiter = Delimiter::white_space;
    // The most frequent of the three wins, and a tie goes to comma, then tab, then semicolon:
    // a,b;c has one of each and is read with commas. White space is left only when none of them
    // occurs.
    if (commas > 0 && commas >= tabs && commas >= semicolons) {
        delimiter = Delimiter::comma;
    } else if (tabs > 0 && tabs >= semicolons) {
        delimiter = Delimiter::tab;
    } else if (semicolons > 0) {
        delimiter = Delimiter::semicolon;
    }

    // Scans on from the line's start rather than the line alone, so that a quoted name holding a
    // line end is read whole.
    RecordScanner scanner(text.substr(start), delimiter);
    Record header;
    if (!scanner.next(header)) return std::nullopt;
    std::size_t names = 0;
    for (const Field& field : header.fields) {
        if (field.text.empty()) continue;
        // Only the first name must begin like one; the others need only not be numbers.
        if (names == 0 && !begins_a_name(field)) return std::nullopt;
        if (is_decimal_number(field.text)) return std::nullopt;
        ++names;
    }
    // One word alone is too little to call a table, so the text is left to the native reader.
    if (names < 2) return std::nullopt;
    return delimiter;
}

TableOutcome read_table(std::string_view text, bool text_is_complete, std::string_view file_name, Delimiter delimiter,
                        const DataReading& reading) {
    // A table declares no row count, so only the end of the text shows that the rows are complete;
    // a mere beginning is refused before anything is read.
    if (!text_is_complete)
        return {{},
                std::string(file_name) + " is too long: its rows do not end within its first " +
                    std::to_string(text.size()) + " bytes\n"};
    // Left in place, the byte-order mark would become part of the first column's name, which would
    // then match no wanted name.
    return TableReader(without_byte_order_mark(text), file_name, delimiter, reading).read();
}

}  // namespace raffle
