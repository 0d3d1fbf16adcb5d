// Fuzz target for the data file parser. On every text: the parser either
// accepts or refuses with one message line; an accepted data set keeps the
// rules of the data file; the streaming reader it replaced gives the same
// outcome, message (or one that explains more) and values to the bit, after
// a byte-order mark; and reading the text as only the
// beginning of a longer file never accepts more, nor other values.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/data_parser.h"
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

void check_outcome_shape(const ParseOutcome& outcome) {
    require(outcome.data.has_value() != !outcome.refusal.empty(), "accepted and refused, or neither");
    if (!outcome.data) {
        const std::string& message = outcome.refusal;
        require(message.back() == '\n' && message.find('\n') == message.size() - 1 &&
                    message.find('\r') == std::string::npos,
                "a refusal is not exactly one line");
        return;
    }
    const DataSet& data = *outcome.data;
    require(is_quantity(data.r0) && is_quantity(data.t0), "r0 or t0 negative or not finite");
    require(data.declared_rows <= raffle::MAX_ROWS, "more rows declared than allowed");
    const std::size_t expected_rows = data.declared_rows > 0 ? static_cast<std::size_t>(data.declared_rows) : 0;
    require(data.rows.size() == expected_rows, "row count differs from the declared count");
    for (const DataRow& row : data.rows) {
        require(is_quantity(row.x) && is_quantity(row.y), "a quantity is negative or not finite");
        require(row.a >= 0 && row.b >= 0, "a count is negative");
        require(static_cast<std::int64_t>(row.a) + row.b == row.n, "n differs from a + b");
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
    return 0;
}
