#include "data/data_parser.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <type_traits>
#include <utility>

#include "text/quoted_text.h"

namespace raffle {

namespace {

constexpr std::int64_t INT32_HIGHEST = 2147483647LL;

constexpr const char* EXPECTED_INTEGER = "a whole decimal integer";
constexpr const char* EXPECTED_INTEGER_IN_RANGE = "a whole decimal integer from -2147483648 to 2147483647";
constexpr const char* EXPECTED_FLOAT = "a decimal number";
constexpr const char* EXPECTED_FLOAT_IN_RANGE = "a decimal number of magnitude at most 3.4028235e+38";
constexpr const char* DECIMAL_COMMA_HINT = " (use a dot as the decimal mark)";

// Where a field stands in the file: row 0 is the header, data rows count
// from 1 as a reader of the file counts them.
struct FieldPlace {
    int row = 0;
    const char* name = "";
};

// The white space of the C locale, which separates fields.
bool is_field_separator(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

bool is_digit(char character) { return character >= '0' && character <= '9'; }

std::string refusal(std::string_view file_name, FieldPlace place, const std::string& expected,
                    const std::string& found) {
    const std::string where = place.row == 0 ? "header" : "row " + std::to_string(place.row);
    return std::string(file_name) + ", " + where + ", field " + place.name + ": expected " + expected + ", found " +
           found + "\n";
}

enum class NumberCheck { number, malformed, out_of_range };
NumberCheck parse_float(std::string_view text, float& value);

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The encoding of a text in UTF-16 or UTF-32, told by its byte-order mark or,
// without one, by the zero bytes that such an encoding gives the digits and
// white space of a data file; null for any other text. No data file holds a
// zero byte, so a text named here could only be refused.
const char* wide_encoding(std::string_view text) {
    auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    if (starts("\x00\x00\xFE\xFF"sv)) return "UTF-32 (big-endian)";
    if (starts("\xFF\xFE\x00\x00"sv)) return "UTF-32 (little-endian)";
    if (starts("\xFE\xFF"sv)) return "UTF-16 (big-endian)";
    if (starts("\xFF\xFE"sv)) return "UTF-16 (little-endian)";
    if (text.size() < 2) return nullptr;
    const auto zero = [&](std::size_t i) { return i < text.size() && text[i] == '\0'; };
    if (text.size() >= 4 && zero(0) && zero(1) && zero(2) && !zero(3)) return "UTF-32 (big-endian)";
    if (text.size() >= 4 && !zero(0) && zero(1) && zero(2) && zero(3)) return "UTF-32 (little-endian)";
    if (zero(0) && !zero(1)) return "UTF-16 (big-endian)";
    if (!zero(0) && zero(1)) return "UTF-16 (little-endian)";
    return nullptr;
}

// Whether a field refused as a decimal number would be one with a dot in
// place of its one comma, as where a comma is the decimal mark.
bool has_decimal_comma(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) return false;
    std::string dotted(text);
    dotted[comma] = '.';
    float value = 0.0f;
    return parse_float(dotted, value) != NumberCheck::malformed;
}

// An optionally signed whole decimal integer within the signed 32-bit range.
NumberCheck parse_integer(std::string_view text, std::int32_t& value) {
    std::size_t position = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++position;
    if (position == text.size()) return NumberCheck::malformed;
    for (std::size_t i = position; i < text.size(); ++i)
        if (!is_digit(text[i])) return NumberCheck::malformed;
    // from_chars takes a minus sign but no plus sign.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return NumberCheck::out_of_range;
    if (error != std::errc() || end != text.data() + text.size()) return NumberCheck::malformed;
    return NumberCheck::number;
}

// The decimal order of magnitude of a number already known to be in the
// syntax below and not zero: e for a value in [10^e, 10^(e+1)), up to the
// rounding of the digits; only its sign is used. The exponent saturates.
long long decimal_order(std::string_view text) {
    std::size_t position = text[0] == '-' || text[0] == '+' ? 1 : 0;
    long long order = -1;  // the place of the first nonzero digit, point at 0
    bool seen_nonzero = false;
    long long integer_digits = 0;
    for (; position < text.size() && is_digit(text[position]); ++position) {
        if (!seen_nonzero && text[position] != '0') seen_nonzero = true;
        if (seen_nonzero) ++integer_digits;
    }
    if (seen_nonzero) {
        order = integer_digits - 1;
    } else if (position < text.size() && text[position] == '.') {
        for (++position; position < text.size() && text[position] == '0'; ++position) --order;
    }
    while (position < text.size() && text[position] != 'e' && text[position] != 'E') ++position;
    if (position < text.size()) {
        ++position;
        const bool negative = text[position] == '-';
        if (text[position] == '-' || text[position] == '+') ++position;
        long long exponent = 0;
        for (; position < text.size(); ++position)
            if (exponent < 1000000) exponent = exponent * 10 + (text[position] - '0');
        order += negative ? -exponent : exponent;
    }
    return order;
}

// A decimal number: optional sign, digits with an optional decimal point (at
// least one digit), optional exponent. Rounded correctly to the nearest float;
// a value beyond the float range is refused, one that underflows is kept as
// rounded (zero, with its sign, where it rounds to zero).
NumberCheck parse_float(std::string_view text, float& value) {
    std::size_t position = 0;
    auto skip_digits = [&]() {
        const std::size_t start = position;
        while (position < text.size() && is_digit(text[position])) ++position;
        return position - start;
    };

    if (position < text.size() && (text[position] == '-' || text[position] == '+')) ++position;
    std::size_t mantissa_digits = skip_digits();
    if (position < text.size() && text[position] == '.') {
        ++position;
        mantissa_digits += skip_digits();
    }
    if (mantissa_digits == 0) return NumberCheck::malformed;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '-' || text[position] == '+')) ++position;
        if (skip_digits() == 0) return NumberCheck::malformed;
    }
    if (position != text.size()) return NumberCheck::malformed;

    // from_chars reads this syntax, less a leading plus sign, in every locale.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Out of range either way: too large, or so small it rounds to zero.
        if (decimal_order(text) >= 0) return NumberCheck::out_of_range;
        value = text[0] == '-' ? -0.0f : 0.0f;
        return NumberCheck::number;
    }
    if (error != std::errc() || end != text.data() + text.size()) return NumberCheck::malformed;
    return NumberCheck::number;
}

// The rules of the fields, each a check of the field's text alone.
std::optional<FieldRefusal> read_float_field(std::string_view field, float& value) {
    if (field.size() > MAX_FIELD_LENGTH) return FieldRefusal{EXPECTED_FLOAT, ""};
    switch (parse_float(field, value)) {
        case NumberCheck::number: return std::nullopt;
        case NumberCheck::malformed:
            return FieldRefusal{EXPECTED_FLOAT, has_decimal_comma(field) ? DECIMAL_COMMA_HINT : ""};
        case NumberCheck::out_of_range: return FieldRefusal{EXPECTED_FLOAT_IN_RANGE, ""};
    }
    return FieldRefusal{EXPECTED_FLOAT, ""};
}

std::optional<FieldRefusal> read_integer_field(std::string_view field, std::int32_t& value) {
    if (field.size() > MAX_FIELD_LENGTH) return FieldRefusal{EXPECTED_INTEGER, ""};
    switch (parse_integer(field, value)) {
        case NumberCheck::number: return std::nullopt;
        case NumberCheck::malformed: return FieldRefusal{EXPECTED_INTEGER, ""};
        case NumberCheck::out_of_range: return FieldRefusal{EXPECTED_INTEGER_IN_RANGE, ""};
    }
    return FieldRefusal{EXPECTED_INTEGER, ""};
}

// A null value must not be negative: the model, its fit and its simulation
// use |r| and |t|, so a negative value names no null hypothesis the test can
// take. A negative zero is zero.
constexpr const char* NULL_VALUE_RULE = "a null value of zero or more (the model uses |r| and |t|)";

// What a field of each kind is first expected to be, for a field that is
// missing or too long to be read to its end.
template <typename Value>
constexpr const char* first_expectation() {
    return std::is_same_v<Value, float> ? EXPECTED_FLOAT : EXPECTED_INTEGER;
}

template <typename Value>
using FieldRule = std::optional<FieldRefusal> (*)(std::string_view, Value&);

// Reads the fields of the text one after another.
class FieldReader {
public:
    FieldReader(std::string_view text, bool text_is_complete, std::string_view file_name)
        : text_(text), complete_(text_is_complete), file_name_(file_name) {}

    // The rows the header declares, for the message of a file that ends
    // before them.
    void expect_rows(std::int32_t declared_rows) { declared_rows_ = declared_rows; }

    const std::string& message() const { return message_; }

    // The next field read by its rule, or false with the message set.
    template <typename Value>
    bool read(FieldPlace place, FieldRule<Value> rule, Value& value) {
        if (!take_field(place, first_expectation<Value>())) return false;
        const std::optional<FieldRefusal> refused = rule(field_, value);
        if (!refused) return true;
        message_ = refusal(file_name_, place, refused->expected, quoted_text(field_) + refused->hint);
        return false;
    }

    // The fields from here to the end of the text, none of them read.
    long long count_remaining_fields() const {
        long long count = 0;
        bool in_field = false;
        for (std::size_t i = position_; i < text_.size(); ++i) {
            const bool separator = is_field_separator(text_[i]);
            if (!separator && !in_field) ++count;
            in_field = !separator;
        }
        return count;
    }

    // Refuses the field read last.
    bool refuse(FieldPlace place, const std::string& expected) {
        message_ = refusal(file_name_, place, expected, quoted_text(field_));
        return false;
    }

private:
    // Skips white space and reads one field; on failure sets the message,
    // naming what the field should have held.
    bool take_field(FieldPlace place, const char* expected) {
        while (position_ < text_.size() && is_field_separator(text_[position_])) ++position_;
        const std::size_t start = position_;
        while (position_ < text_.size() && !is_field_separator(text_[position_])) {
            if (position_ - start == MAX_FIELD_LENGTH) {
                message_ = refusal(file_name_, place, expected,
                                   quoted_text(text_.substr(start, MAX_FIELD_LENGTH), {.continues = true}));
                return false;
            }
            ++position_;
        }
        field_ = text_.substr(start, position_ - start);
        // At the end of a beginning the field may go on in the rest.
        if (position_ == text_.size() && !complete_) {
            message_ = std::string(file_name_) + " is too long: its rows do not end within its first " +
                       std::to_string(text_.size()) + " bytes\n";
            return false;
        }
        if (field_.empty()) {
            message_ = place.row == 0 ? refusal(file_name_, place, expected, "end of file") : ends_early(place);
            return false;
        }
        return true;
    }

    // The file ends before the rows the header declares: how many it holds,
    // and where the row it cuts short stops.
    std::string ends_early(FieldPlace place) const {
        const int complete_rows = place.row - 1;
        const auto rows = [](long long count) { return std::to_string(count) + (count == 1 ? " row" : " rows"); };
        std::string message = std::string(file_name_) + ": the header declares " + rows(declared_rows_) +
                              "; the file ends after " + rows(complete_rows);
        if (std::string_view(place.name) != "x")
            message += " (row " + std::to_string(place.row) + " stops before field " + place.name + ")";
        return message + "\n";
    }

    std::string_view text_;
    bool complete_;
    std::string_view file_name_;
    std::int32_t declared_rows_ = 0;
    std::size_t position_ = 0;
    std::string_view field_;
    std::string message_;
};

bool read_header(FieldReader& reader, DataSet& data) {
    if (!reader.read({0, "r0"}, read_null_value_field, data.r0)) return false;
    if (!reader.read({0, "t0"}, read_null_value_field, data.t0)) return false;
    if (!reader.read({0, "N"}, read_integer_field, data.declared_rows)) return false;
    reader.expect_rows(data.declared_rows);
    return true;
}

bool read_row(FieldReader& reader, int row_number, DataRow& row) {
    if (!reader.read({row_number, "x"}, read_quantity_field, row.x)) return false;
    if (!reader.read({row_number, "y"}, read_quantity_field, row.y)) return false;
    if (!reader.read({row_number, "a"}, read_count_field, row.a)) return false;
    if (!reader.read({row_number, "b"}, read_count_field, row.b)) return false;
    if (!row_total_fits(row.a, row.b)) return reader.refuse({row_number, "b"}, ROW_TOTAL_RULE);
    row.n = row.a + row.b;
    return true;
}

}  // namespace

std::optional<FieldRefusal> read_quantity_field(std::string_view field, float& quantity) {
    if (auto refused = read_float_field(field, quantity)) return refused;
    if (quantity < 0.0f) return FieldRefusal{"a quantity of zero or more", ""};
    return std::nullopt;
}

std::optional<FieldRefusal> read_count_field(std::string_view field, std::int32_t& count) {
    if (auto refused = read_integer_field(field, count)) return refused;
    if (count < 0) return FieldRefusal{"a count of zero or more", ""};
    return std::nullopt;
}

std::optional<FieldRefusal> read_null_value_field(std::string_view field, float& value) {
    if (auto refused = read_float_field(field, value)) return refused;
    if (value < 0.0f) return FieldRefusal{NULL_VALUE_RULE, ""};
    return std::nullopt;
}

bool row_total_fits(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(a) + b <= INT32_HIGHEST; }

bool is_decimal_number(std::string_view field) {
    float value = 0.0f;
    return !field.empty() && parse_float(field, value) != NumberCheck::malformed;
}

std::optional<std::string> encoding_refusal(std::string_view text, std::string_view file_name) {
    if (const char* encoding = wide_encoding(text))
        return std::string(file_name) + " is encoded as " + encoding +
               ": save it as UTF-8 or plain text and run again\n";
    return std::nullopt;
}

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK)
        text.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    return text;
}

ParseOutcome parse_data_set(std::string_view text, bool text_is_complete, std::string_view file_name) {
    if (std::optional<std::string> refused = encoding_refusal(text, file_name))
        return {std::nullopt, std::move(*refused)};
    text = without_byte_order_mark(text);
    FieldReader reader(text, text_is_complete, file_name);
    DataSet data;
    if (!read_header(reader, data)) return {std::nullopt, reader.message()};
    // N is signed: zero or a negative count reads no row.
    for (int index = 0; index < data.declared_rows; ++index) {
        DataRow row;
        if (!read_row(reader, index + 1, row)) return {std::nullopt, reader.message()};
        data.rows.push_back(row);
    }
    data.fields_after_rows = reader.count_remaining_fields();
    data.fields_after_rows_is_lower_bound = !text_is_complete;
    return {std::move(data), {}};
}

}  // namespace raffle
