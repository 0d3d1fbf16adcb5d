// The data file reader as it once was, kept as the reference for the parser
// (data/data_parser.h): it streams the text one character at a time, reads
// each field up to the character that ends it, tells a field's form by a
// state machine of its own (written from the data file's description, not
// from the parser, so that a fault in one is not in both), and converts
// numbers with the C library's strtof and strtoll. The parser must accept
// what this accepts, give the same values to the bit and the same messages.
#include "support/streaming_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace raffle::testing {

namespace {

constexpr std::int64_t INT32_LOWEST = -2147483648LL;
constexpr std::int64_t INT32_HIGHEST = 2147483647LL;

// Longer field text is cut short in messages, so that a message stays one
// readable line.
constexpr std::size_t QUOTED_TEXT_LIMIT = 40;

// What the loader has read, before it is handed to the caller. The second
// counts b live only here.
struct ScratchRow {
    float x = 0.0f;
    float y = 0.0f;
};

struct ScratchDataSet {
    float r0 = 0.0f;
    float t0 = 0.0f;
    std::int32_t N = 0;
    std::vector<ScratchRow> rows;  // as many as have been read
    std::vector<std::int32_t> a;
    std::vector<std::int32_t> b;
};

// Where a field stands in the file: row 0 is the header, data rows count
// from 1 as a reader of the file counts them.
struct FieldPlace {
    int row = 0;
    const char* name = "";
};

struct DataReader {
    std::string_view text;
    std::size_t position = 0;
    std::string field_text;  // the field read last, at most MAX_FIELD_LENGTH characters
    std::string message;     // why reading stopped, once it has
};

// The white space of the C locale, which separates fields.
bool is_field_separator(int character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

// The field text for a message: quoted, with quotes, backslashes and bytes
// that would not print escaped, and cut short when long. A field cut off at
// MAX_FIELD_LENGTH has no known length, only a lower bound.
std::string quoted_text(const std::string& text, bool cut_at_field_limit = false) {
    std::string result = "\"";
    const std::size_t shown = text.size() < QUOTED_TEXT_LIMIT ? text.size() : QUOTED_TEXT_LIMIT;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            result += '\\';
            result += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7f) {
            result += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            result += escape;
        }
    }
    if (cut_at_field_limit) {
        result += "...\" (more than " + std::to_string(MAX_FIELD_LENGTH) + " characters)";
    } else if (shown < text.size()) {
        result += "...\" (" + std::to_string(text.size()) + " characters)";
    } else {
        result += '"';
    }
    return result;
}

std::string refusal(FieldPlace place, const std::string& expected, const std::string& found) {
    const std::string where = place.row == 0 ? "header" : "row " + std::to_string(place.row);
    return std::string(DATA_FILE_NAME) + ", " + where + ", field " + place.name + ": expected " + expected +
           ", found " + found + "\n";
}

enum class FieldRead { field, too_long, end_of_file };

int next_character(DataReader& reader) {
    if (reader.position == reader.text.size()) return EOF;
    return static_cast<unsigned char>(reader.text[reader.position++]);
}

// Skips white space, then reads one field and the one character that ends it;
// a field still going on after MAX_FIELD_LENGTH characters is not read further.
FieldRead read_next_field(DataReader& reader) {
    reader.field_text.clear();
    int character = next_character(reader);
    while (character != EOF && is_field_separator(character)) character = next_character(reader);
    while (character != EOF && !is_field_separator(character)) {
        if (reader.field_text.size() == MAX_FIELD_LENGTH) return FieldRead::too_long;
        reader.field_text += static_cast<char>(character);
        character = next_character(reader);
    }
    return reader.field_text.empty() ? FieldRead::end_of_file : FieldRead::field;
}

// Reads the next field; on failure sets the message, naming what the field
// should have held.
bool take_field(DataReader& reader, FieldPlace place, const char* expected) {
    switch (read_next_field(reader)) {
        case FieldRead::field: return true;
        case FieldRead::too_long:
            reader.message = refusal(place, expected, quoted_text(reader.field_text, true));
            return false;
        case FieldRead::end_of_file: reader.message = refusal(place, expected, "end of file"); return false;
    }
    return false;
}

enum class NumberCheck { number, malformed, out_of_range };

// The form of a field, told by a state machine over its characters, written
// from the data file's description (README, "The data file"): a decimal
// number is an optional sign, then digits with an optional point, at least
// one digit in all, then optionally an exponent (e or E, an optional sign
// and at least one digit); a whole decimal integer is an optional sign and
// digits. The states say what has been read so far.
enum class Form {
    empty,               // nothing yet
    signed_start,        // a sign
    whole_digits,        // digits, after an optional sign: a whole integer so far
    point_after_digits,  // digits and a point: "12."
    point_alone,         // a point with no digit before it: "." or "-."
    fraction_digits,     // digits after the point
    exponent_mark,       // e or E after the digits
    exponent_sign,       // the exponent's sign
    exponent_digits,     // the exponent's digits
    not_a_number,        // anything else, for good
};

enum class Character { digit, sign, point, exponent, other };

Character class_of(char character) {
    if (character >= '0' && character <= '9') return Character::digit;
    if (character == '+' || character == '-') return Character::sign;
    if (character == '.') return Character::point;
    if (character == 'e' || character == 'E') return Character::exponent;
    return Character::other;
}

Form next_form(Form form, Character character) {
    switch (form) {
        case Form::empty:
            if (character == Character::sign) return Form::signed_start;
            [[fallthrough]];
        case Form::signed_start:
            if (character == Character::digit) return Form::whole_digits;
            if (character == Character::point) return Form::point_alone;
            return Form::not_a_number;
        case Form::whole_digits:
            if (character == Character::digit) return Form::whole_digits;
            if (character == Character::point) return Form::point_after_digits;
            if (character == Character::exponent) return Form::exponent_mark;
            return Form::not_a_number;
        case Form::point_after_digits:
        case Form::fraction_digits:
            if (character == Character::digit) return Form::fraction_digits;
            if (character == Character::exponent) return Form::exponent_mark;
            return Form::not_a_number;
        case Form::point_alone: return character == Character::digit ? Form::fraction_digits : Form::not_a_number;
        case Form::exponent_mark:
            if (character == Character::sign) return Form::exponent_sign;
            [[fallthrough]];
        case Form::exponent_sign:
        case Form::exponent_digits: return character == Character::digit ? Form::exponent_digits : Form::not_a_number;
        case Form::not_a_number: return Form::not_a_number;
    }
    return Form::not_a_number;
}

Form form_of(const std::string& text) {
    Form form = Form::empty;
    for (const char character : text) form = next_form(form, class_of(character));
    return form;
}

// Once past the whole digits, no state leads back to them.
bool is_whole_integer(Form form) { return form == Form::whole_digits; }

bool is_decimal(Form form) {
    return form == Form::whole_digits || form == Form::point_after_digits || form == Form::fraction_digits ||
           form == Form::exponent_digits;
}

// An optionally signed whole decimal integer within the signed 32-bit range,
// converted by strtoll (which saturates beyond its own range, still beyond
// 32 bits).
NumberCheck parse_integer(const std::string& text, std::int32_t& value) {
    if (!is_whole_integer(form_of(text))) return NumberCheck::malformed;
    errno = 0;
    const long long converted = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || converted < INT32_LOWEST || converted > INT32_HIGHEST) return NumberCheck::out_of_range;
    value = static_cast<std::int32_t>(converted);
    return NumberCheck::number;
}

// A decimal number, rounded correctly to the nearest float by strtof; a value
// beyond the float range is refused, one that underflows is kept as rounded.
NumberCheck parse_float(const std::string& text, float& value) {
    if (!is_decimal(form_of(text))) return NumberCheck::malformed;
    // strtof reads this form the same way, the decimal point being the C
    // locale's, which the program never changes.
    char* end = nullptr;
    const float converted = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return NumberCheck::malformed;
    if (std::isinf(converted)) return NumberCheck::out_of_range;
    value = converted;
    return NumberCheck::number;
}

constexpr const char* EXPECTED_INTEGER = "a whole decimal integer";
constexpr const char* EXPECTED_INTEGER_IN_RANGE = "a whole decimal integer from -2147483648 to 2147483647";
constexpr const char* EXPECTED_FLOAT = "a decimal number";
constexpr const char* EXPECTED_FLOAT_IN_RANGE = "a decimal number of magnitude at most 3.4028235e+38";

bool read_integer(DataReader& reader, FieldPlace place, std::int32_t& value) {
    if (!take_field(reader, place, EXPECTED_INTEGER)) return false;
    switch (parse_integer(reader.field_text, value)) {
        case NumberCheck::number: return true;
        case NumberCheck::malformed:
            reader.message = refusal(place, EXPECTED_INTEGER, quoted_text(reader.field_text));
            return false;
        case NumberCheck::out_of_range:
            reader.message = refusal(place, EXPECTED_INTEGER_IN_RANGE, quoted_text(reader.field_text));
            return false;
    }
    return false;
}

bool read_float(DataReader& reader, FieldPlace place, float& value) {
    if (!take_field(reader, place, EXPECTED_FLOAT)) return false;
    switch (parse_float(reader.field_text, value)) {
        case NumberCheck::number: return true;
        case NumberCheck::malformed:
            reader.message = refusal(place, EXPECTED_FLOAT, quoted_text(reader.field_text));
            return false;
        case NumberCheck::out_of_range:
            reader.message = refusal(place, EXPECTED_FLOAT_IN_RANGE, quoted_text(reader.field_text));
            return false;
    }
    return false;
}

// A count must not be negative.
bool read_count(DataReader& reader, FieldPlace place, std::int32_t& count) {
    if (!read_integer(reader, place, count)) return false;
    if (count >= 0) return true;
    reader.message = refusal(place, "a count of zero or more", quoted_text(reader.field_text));
    return false;
}

// A quantity must not be negative; a negative zero is zero and is kept as read.
bool read_quantity(DataReader& reader, FieldPlace place, float& quantity) {
    if (!read_float(reader, place, quantity)) return false;
    if (!(quantity < 0.0f)) return true;
    reader.message = refusal(place, "a quantity of zero or more", quoted_text(reader.field_text));
    return false;
}

// A null value must not be negative either.
bool read_null_value(DataReader& reader, FieldPlace place, float& value) {
    if (!read_float(reader, place, value)) return false;
    if (!(value < 0.0f)) return true;
    reader.message =
        refusal(place, "a null value of zero or more (the model uses |r| and |t|)", quoted_text(reader.field_text));
    return false;
}

bool read_header(DataReader& reader, ScratchDataSet& scratch) {
    if (!read_null_value(reader, {0, "r0"}, scratch.r0)) return false;
    if (!read_null_value(reader, {0, "t0"}, scratch.t0)) return false;
    return read_integer(reader, {0, "N"}, scratch.N);
}

bool read_row(DataReader& reader, int index, ScratchDataSet& scratch) {
    const int row = index + 1;
    const auto i = static_cast<std::size_t>(index);
    scratch.rows.emplace_back();
    scratch.a.push_back(0);
    scratch.b.push_back(0);
    if (!read_quantity(reader, {row, "x"}, scratch.rows[i].x)) return false;
    if (!read_quantity(reader, {row, "y"}, scratch.rows[i].y)) return false;
    if (!read_count(reader, {row, "a"}, scratch.a[i])) return false;
    if (!read_count(reader, {row, "b"}, scratch.b[i])) return false;
    if (static_cast<std::int64_t>(scratch.a[i]) + scratch.b[i] <= INT32_HIGHEST) return true;
    reader.message =
        refusal({row, "b"}, "a count whose row total a + b stays within 2147483647", quoted_text(reader.field_text));
    return false;
}

bool read_data_file(DataReader& reader, ScratchDataSet& scratch) {
    if (!read_header(reader, scratch)) return false;
    // N is signed: zero or a negative count reads no row.
    for (int index = 0; index < scratch.N; ++index) {
        if (!read_row(reader, index, scratch)) return false;
    }
    return true;
}

}  // namespace

ParseOutcome streaming_parse_data_set(std::string_view text) {
    ScratchDataSet scratch;
    DataReader reader;
    reader.text = text;
    if (!read_data_file(reader, scratch)) return {std::nullopt, reader.message};
    DataSet data;
    data.r0 = scratch.r0;
    data.t0 = scratch.t0;
    data.declared_rows = scratch.N;
    for (int index = 0; index < scratch.N; ++index) {
        const auto i = static_cast<std::size_t>(index);
        data.rows.push_back(
            {scratch.rows[i].x, scratch.rows[i].y, scratch.a[i], scratch.b[i], scratch.a[i] + scratch.b[i]});
    }
    return {std::move(data), {}};
}

bool says_the_same_refusal(std::string_view parsed, std::string_view streaming) {
    if (parsed == streaming) return true;
    if (streaming.empty()) return false;
    const auto ends_with = [](std::string_view text, std::string_view end) {
        return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
    };
    constexpr std::string_view hint = " (use a dot as the decimal mark)\n";
    if (ends_with(parsed, hint)) return std::string(parsed.substr(0, parsed.size() - hint.size())) + "\n" == streaming;
    if (parsed.find(": the header declares ") != std::string_view::npos)
        return streaming.find(", row ") != std::string_view::npos && ends_with(streaming, ", found end of file\n");
    return parsed.find(" is encoded as UTF-") != std::string_view::npos;
}

}  // namespace raffle::testing
