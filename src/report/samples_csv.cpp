/*
 * Lays the sorted samples of three named tests side by side as CSV text. Each name leads through
 * its test's hypothesis and statistic to a sample, and a test that was not made gets an empty one.
 * The text is reserved at its greatest length before it is filled row by row.
 */
#include "report/samples_csv.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "inference/tested_hypotheses.h"

namespace raffle {

namespace {

// to_chars writes no terminating zero, so the end comes from written.ptr.
void append_number(std::string& text, double value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

}  // namespace

std::string samples_csv(const TailTests& tests, const ReferenceSamples& samples) {
    // The columns of SAMPLES_CSV_HEADER, in its order.
    static const std::vector<double> none;
    std::vector<const std::vector<double>*> columns;
    for (const std::string_view test : {R_TEST, T_TEST, ZERO_T_TEST}) {
        const MonteCarloTest* made = tests.find(test);
        columns.push_back(made != nullptr ? &samples.of(made->hypothesis, made->statistic) : &none);
    }
    std::size_t lines = 0;
    for (const std::vector<double>* column : columns) lines = std::max(lines, column->size());
    std::string text;
    text.reserve(std::char_traits<char>::length(SAMPLES_CSV_HEADER) + 1 + SAMPLES_CSV_LINE_BYTES * lines);
    text += SAMPLES_CSV_HEADER;
    text += '\n';
    for (std::size_t i = 0; i < lines; ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) text += ',';
            // A column that has run out leaves its field empty, but the commas stay, so later
            // columns keep their place.
            if (i < columns[c]->size()) append_number(text, (*columns[c])[i]);
        }
        text += '\n';
    }
    return text;
}

}  // namespace raffle
