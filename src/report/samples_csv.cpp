#include "report/samples_csv.h"

#include <algorithm>
#include <charconv>

namespace raffle {

namespace {

void append_number(std::string& text, double value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

}  // namespace

std::string samples_csv(const ReferenceSamples& samples) {
    const std::size_t lines = std::max({samples.inputted_r_samples.size(), samples.inputted_t_samples.size(),
                                        samples.zero_t_samples.size()});
    std::string text;
    text.reserve(std::char_traits<char>::length(SAMPLES_CSV_HEADER) + 1 + SAMPLES_CSV_LINE_BYTES * lines);
    text += SAMPLES_CSV_HEADER;
    text += '\n';
    const auto cell = [&](const std::vector<double>& sample, std::size_t i) {
        if (i < sample.size()) append_number(text, sample[i]);
    };
    for (std::size_t i = 0; i < lines; ++i) {
        cell(samples.inputted_r_samples, i);
        text += ',';
        cell(samples.inputted_t_samples, i);
        text += ',';
        cell(samples.zero_t_samples, i);
        text += '\n';
    }
    return text;
}

}  // namespace raffle
