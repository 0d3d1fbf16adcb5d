// Fuzz target for the data file parser. On every text: the parser either
// accepts or refuses with one message line; an accepted data set keeps the
// rules of the data file; the streaming reader it replaced gives the same
// outcome, message (or one that explains more) and values to the bit, after
// a byte-order mark; and reading the text as only the
// beginning of a longer file never accepts more, nor other values.
//
// And the table reader (data/delimited_reader.h) beside it: a text that is not
// a table reads in either form exactly as the parser reads it, and one that
// is a table is refused by the parser at its first field; the text read as a
// table of each delimiter (and under a header with a group column, split by
// it) is accepted or refused with one line, every data set keeping the data
// file's rules, each group's rows those of the whole table in their order;
// and a data set the parser accepts, written as a table, reads back to the
// bit.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/data_file_reader.h"
#include "data/data_parser.h"
#include "data/delimited_reader.h"
#include "support/streaming_reader.h"

namespace {

using raffle::DataRow;
using raffle::DataSet;
using raffle::ParseOutcome;

// Names the broken property before the trap, so that the fuzzer's report
// says which one it was.
void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "data parser fuzz: %s\n", property);
    __builtin_trap();
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_values(const DataSet& left, const DataSet& right) {
    if (!same_bits(left.r0, right.r0) || !same_bits(left.t0, right.t0)) return false;
    if (left.declared_rows != right.declared_rows || left.rows.size() != right.rows.size()) return false;
    for (std::size_t i = 0; i < left.rows.size(); ++i) {
        const DataRow& l = left.rows[i];
        const DataRow& r = right.rows[i];
        if (!same_bits(l.x, r.x) || !same_bits(l.y, r.y) || l.a != r.a || l.b != r.b || l.n != r.n) return false;
    }
    return true;
}

// A negative zero is a quantity of zero: only values below zero are refused.
bool is_quantity(float value) { return std::isfinite(value) && !(value < 0.0f); }

void check_one_line(const std::string& message) {
    require(!message.empty() && message.back() == '\n' && message.find('\n') == message.size() - 1 &&
                message.find('\r') == std::string::npos,
            "a refusal is not exactly one line");
}

void check_data_set_rules(const DataSet& data);

void check_outcome_shape(const ParseOutcome& outcome) {
    require(outcome.data.has_value() != !outcome.refusal.empty(), "accepted and refused, or neither");
    if (!outcome.data) {
        check_one_line(outcome.refusal);
        return;
    }
    check_data_set_rules(*outcome.data);
}

void check_data_set_rules(const DataSet& data) {
    require(is_quantity(data.r0) && is_quantity(data.t0), "r0 or t0 negative or not finite");
    const std::size_t expected_rows = data.declared_rows > 0 ? static_cast<std::size_t>(data.declared_rows) : 0;
    require(data.rows.size() == expected_rows, "row count differs from the declared count");
    for (const DataRow& row : data.rows) {
        require(is_quantity(row.x) && is_quantity(row.y), "a quantity is negative or not finite");
        require(row.a >= 0 && row.b >= 0, "a count is negative");
        require(static_cast<std::int64_t>(row.a) + row.b == row.n, "n differs from a + b");
    }
}

bool same_rows(const DataRow& l, const DataRow& r) {
    return same_bits(l.x, r.x) && same_bits(l.y, r.y) && l.a == r.a && l.b == r.b && l.n == r.n;
}

void check_table_shape(const raffle::TableOutcome& outcome) {
    require(outcome.groups.empty() != outcome.refusal.empty(), "a table accepted and refused, or neither");
    if (outcome.groups.empty()) {
        check_one_line(outcome.refusal);
        return;
    }
    for (const raffle::DataGroup& group : outcome.groups) {
        check_data_set_rules(group.data);
        require(group.data.row_count() > 0 && group.data.declared_rows == group.data.row_count(),
                "a table's rows out of bounds");
        require(group.data.r0 == 1.0f && group.data.t0 == 1.0f, "a table's null is not the fair raffle");
        require(group.data.fields_after_rows == 0, "a table has fields after its rows");
    }
}

// Whether the group's rows are those of the whole table, in their order.
bool rows_in_order(const DataSet& group, const DataSet& whole) {
    std::size_t next = 0;
    for (const DataRow& row : whole.rows)
        if (next < group.rows.size() && same_rows(group.rows[next], row)) ++next;
    return next == group.rows.size();
}

std::string float_text(float value) {
    char buffer[32];
    return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

void check_tables(std::string_view text, const ParseOutcome& parsed) {
    using raffle::Delimiter;
    // Either form: the parser's outcome, unless the text is a table.
    const raffle::DataFileOutcome either = raffle::read_data_file_text(text, true, raffle::DATA_FILE_NAME, {});
    // A text in a wide encoding is refused by its encoding in either form.
    if (raffle::encoding_refusal(text, raffle::DATA_FILE_NAME)) {
        require(either.refusal == parsed.refusal, "a text in a wide encoding is refused otherwise in either form");
    } else if (raffle::table_delimiter(text, raffle::DATA_FILE_NAME)) {
        require(!parsed.data && parsed.refusal.find(", header, field r0: ") != std::string::npos,
                "a table is a text the parser accepts or refuses after its first field");
    } else {
        require(either.refusal == parsed.refusal, "a native text is refused otherwise in either form");
        require(either.groups.size() == (parsed.data ? 1u : 0u) &&
                    (!parsed.data || same_values(either.groups[0].data, *parsed.data)),
                "a native text reads otherwise in either form");
    }

    for (const Delimiter delimiter : {Delimiter::comma, Delimiter::tab, Delimiter::semicolon, Delimiter::white_space}) {
        const raffle::TableOutcome table = raffle::read_table(text, true, "fuzz", delimiter, {});
        check_table_shape(table);
        require(!raffle::read_table(text, false, "fuzz", delimiter, {}).refusal.empty(),
                "the beginning of a table is accepted");
    }

    // Under a header with a group column: each group's rows are the whole
    // table's, in their order, and no row is lost.
    const std::string headed = "x,g,y,a,b\n" + std::string(text);
    raffle::DataReading grouped;
    grouped.by = "G";
    const raffle::TableOutcome whole = raffle::read_table(headed, true, "fuzz", Delimiter::comma, {});
    const raffle::TableOutcome groups = raffle::read_table(headed, true, "fuzz", Delimiter::comma, grouped);
    check_table_shape(whole);
    check_table_shape(groups);
    if (!whole.groups.empty() && !groups.groups.empty()) {
        std::size_t rows = 0;
        for (const raffle::DataGroup& group : groups.groups) {
            require(!group.value.empty(), "a group without its value");
            require(rows_in_order(group.data, whole.groups[0].data), "a group's rows are not the table's in order");
            rows += group.data.rows.size();
        }
        require(rows == whole.groups[0].data.rows.size(), "the groups' rows are not the table's rows");
    }

    // A data set the parser accepts, written as a table, reads back to the bit.
    if (parsed.data && !parsed.data->rows.empty()) {
        std::string written = "b;Y;a;X\r\n";
        for (const DataRow& row : parsed.data->rows)
            written += std::to_string(row.b) + ";\"" + float_text(row.y) + "\";" + std::to_string(row.a) + ";" +
                       float_text(row.x) + "\r\n";
        raffle::DataReading reading;
        reading.null = raffle::GivenNull{parsed.data->r0, parsed.data->t0};
        const raffle::TableOutcome back = raffle::read_table(written, true, "fuzz", Delimiter::semicolon, reading);
        require(back.groups.size() == 1, "a data set written as a table is refused");
        DataSet expected = *parsed.data;
        expected.declared_rows = expected.row_count();
        require(same_values(back.groups[0].data, expected), "a data set written as a table reads back otherwise");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    const ParseOutcome parsed = raffle::parse_data_set(text);
    check_outcome_shape(parsed);

    // The reader the parser replaced knew nothing of a byte-order mark.
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    const std::string_view unmarked = text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
    const ParseOutcome reference = raffle::testing::streaming_parse_data_set(unmarked);
    require(parsed.data.has_value() == reference.data.has_value(), "the streaming reader decides otherwise");
    require(raffle::testing::says_the_same_refusal(parsed.refusal, reference.refusal),
            "the streaming reader refuses with another message");
    require(!parsed.data || same_values(*parsed.data, *reference.data), "the streaming reader reads other values");

    const ParseOutcome beginning = raffle::parse_data_set(text, false);
    check_outcome_shape(beginning);
    require(!beginning.data || parsed.data, "the beginning of a file is accepted where the whole file is refused");
    require(!beginning.data || same_values(*beginning.data, *parsed.data),
            "the beginning of a file reads other values than the whole file");

    check_tables(text, parsed);
    return 0;
}
