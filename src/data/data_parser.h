// The text of the data file read into a data set, or refused with one message.
//
// The text holds white-space separated fields: a header r0 t0 N, then N rows
// x y a b. Line structure carries no meaning; carriage returns are white space
// like the rest, so both line ends read the same. Exactly N rows are read and
// whatever follows them is never looked at. Every field must be wholly a
// number of its kind:
//  - r0, t0, x, y: an optionally signed decimal number with an optional point
//    and exponent, rounded correctly to the nearest float (not a NaN, an
//    infinity or a hexadecimal form; a value beyond the float range is
//    refused, one that underflows is kept as rounded);
//  - N, a, b: an optionally signed whole decimal integer of 32 bits.
// N may be any such integer, as many rows as it declares being read; r0, t0,
// counts and quantities may not be negative (a negative zero is zero and
// kept as read); a + b must stay within 32 bits. A
// field longer than MAX_FIELD_LENGTH characters is refused without being read
// to its end. The first field that breaks a rule gives the refusal, which
// names the file, the row, the field and the text found.
//
// Messages help to mend the file: a file that ends before its declared rows
// says how many it holds; a number written with a decimal comma is told to
// use a dot. A UTF-8 byte-order mark at the start marks the encoding and is
// skipped; a text in UTF-16 or UTF-32 is refused with a message that names
// its encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/data_set.h"

namespace raffle {

inline constexpr const char* DATA_FILE_NAME = "raffledata.txt";

// Far more characters than any number of its kind needs.
inline constexpr std::size_t MAX_FIELD_LENGTH = 4096;

struct ParseOutcome {
    std::optional<DataSet> data;  // when accepted
    std::string refusal;          // when refused: one line, with its line end
};

// `text` is the file's content, or only its beginning when text_is_complete
// is false; a data set that reaches past that beginning is refused, and the
// fields after its rows are counted only in that beginning (a lower bound).
// Messages name the file as file_name.
ParseOutcome parse_data_set(std::string_view text, bool text_is_complete = true,
                            std::string_view file_name = DATA_FILE_NAME);

// One field read by the rules of its kind, as the parser reads it, for the
// readers of other layouts (data/delimited_reader.h): the value, or why the
// field is refused. A field longer than MAX_FIELD_LENGTH is refused as not
// of its form.
struct FieldRefusal {
    std::string expected;  // what the field should hold, e.g. "a count of zero or more"
    std::string hint;      // said after the text found, with its leading space; or empty
};
std::optional<FieldRefusal> read_quantity_field(std::string_view field, float& quantity);   // x, y
std::optional<FieldRefusal> read_count_field(std::string_view field, std::int32_t& count);  // a, b
std::optional<FieldRefusal> read_null_value_field(std::string_view field, float& value);    // r0, t0

// A row's counts must total at most 2^31 - 1; else the field b is refused so.
bool row_total_fits(std::int32_t a, std::int32_t b);
inline constexpr const char* ROW_TOTAL_RULE = "a count whose row total a + b stays within 2147483647";

// Whether the field is a decimal number of the parser's form, in range or not.
bool is_decimal_number(std::string_view field);

// A text in UTF-16 or UTF-32 refused with its encoding named (one line, with
// its line end); none for any other text.
std::optional<std::string> encoding_refusal(std::string_view text, std::string_view file_name);

// The text without the UTF-8 byte-order mark at its start, if it has one.
std::string_view without_byte_order_mark(std::string_view text);

}  // namespace raffle
