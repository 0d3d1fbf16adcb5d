/*
 * Turns the text of one data file into groups of data sets, or into a one-line refusal. The
 * encoding is checked first; then text with a recognised delimiter goes to the table reader, and
 * all other text to the native parser, which yields a single group. The two remaining functions
 * check column names and a null hypothesis given as text, and report problems as messages rather
 * than exceptions.
 */
#include "data/data_file_reader.h"

#include <charconv>
#include <utility>

#include "data/data_parser.h"
#include "text/quoted_text.h"

namespace raffle {

namespace {

// The shortest text that reads back as the same float.
std::string float_text(float value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the string is built from the range it reports.
    return {buffer, written.ptr};
}

std::string pair_text(float r0, float t0) {
    // Parentheses matter here: braces would make a two-character string from the values 1 and '('.
    std::string text(1, '(');
    return text.append(float_text(r0)).append(", ").append(float_text(t0)).append(")");
}

}  // namespace

DataFileOutcome read_data_file_text(std::string_view text, bool text_is_complete, std::string_view file_name,
                                    const DataReading& reading) {
    if (std::optional<std::string> refused = encoding_refusal(text, file_name)) return {{}, std::move(*refused), {}};
    if (const std::optional<Delimiter> delimiter = table_delimiter(text, file_name)) {
        TableOutcome table = read_table(text, text_is_complete, file_name, *delimiter, reading);
        return {std::move(table.groups), std::move(table.refusal), {}};
    }
    // Grouping needs named columns, so it is refused before any native parsing.
    if (reading.by)
        return {{},
                std::string(file_name) +
                    ": the file is of the native form (a header r0 t0 N, then its rows), which has no columns to "
                    "group by\n",
                {}};
    ParseOutcome parsed = parse_data_set(text, text_is_complete, file_name);
    if (!parsed.data) return {{}, std::move(parsed.refusal), {}};
    DataFileOutcome outcome;
    if (reading.null) {
        // The note must be built before the assignments below, which overwrite the values it
        // quotes. With 1 2 in the header and 0.5 0 given, it reads "(0.5, 0) given takes the place
        // of the file's own (1, 2)".
        outcome.note = std::string(file_name) + ": note: the null hypothesis " +
                       pair_text(reading.null->r0, reading.null->t0) + " given takes the place of the file's own " +
                       pair_text(parsed.data->r0, parsed.data->t0) + "\n";
        parsed.data->r0 = reading.null->r0;
        parsed.data->t0 = reading.null->t0;
    }
    outcome.groups.push_back({{}, std::move(*parsed.data)});
    return outcome;
}

std::optional<std::string> column_names_refusal(const std::vector<std::string>& names) {
    if (names.size() != 4)
        return "expected four column names, for x, y, a and b, found " + std::to_string(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) return std::string("expected four column names, found an empty one");
        // Each name is compared only with earlier ones, so x, y, a, X is refused at i = 3, j = 0,
        // quoting the later spelling.
        for (std::size_t j = 0; j < i; ++j)
            if (same_column_name(names[i], names[j]))
                return "the column name " + quoted_text(names[i]) + " is given twice (names match ignoring case)";
    }
    return std::nullopt;
}

GivenNullReading read_null_hypothesis(std::string_view r0, std::string_view t0) {
    GivenNull null;
    const std::pair<const char*, std::string_view> values[] = {{"r0", r0}, {"t0", t0}};
    // Must stay in the same order as values, since one index serves both. The first bad value ends
    // the loop, so a bad r0 hides a bad t0.
    float* targets[] = {&null.r0, &null.t0};
    for (std::size_t i = 0; i < 2; ++i) {
        if (const std::optional<FieldRefusal> refused = read_null_value_field(values[i].second, *targets[i]))
            return {std::nullopt, std::string(values[i].first) + ": expected " + refused->expected + ", found " +
                                      quoted_text(values[i].second) + refused->hint};
    }
    return {null, {}};
}

}  // namespace raffle
