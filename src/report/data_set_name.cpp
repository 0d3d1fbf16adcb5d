/*
 * Builds a data set's names from its file and optional group: a label, the label made printable
 * for messages, and a cleaned name for its output files. The cleaned name is what callers put into
 * an output pattern in place of the placeholder.
 */
#include "report/data_set_name.h"

#include <filesystem>

#include "report/batch_line.h"

namespace raffle {

namespace {

constexpr std::string_view UNFIT_IN_FILE_NAMES = "/\\:*?\"<>|";

// The text with each character a file name cannot hold replaced by "_".
std::string fit_for_file_names(std::string_view text) {
    std::string fit(text);
    for (char& c : fit) {
        const auto byte = static_cast<unsigned char>(c);
        // The test goes byte by byte, and bytes from 0x80 up pass, so a UTF-8 character is never
        // split or changed.
        if (byte < 0x20 || byte == 0x7F || UNFIT_IN_FILE_NAMES.find(c) != std::string_view::npos) c = '_';
    }
    return fit;
}

}  // namespace

std::string data_set_label(std::string_view file, const std::optional<std::string>& group_column,
                           const std::optional<std::string>& group) {
    std::string label = file == "-" ? data_file_shown(file) : std::string(file);
    // Appended piece by piece: GCC 12 warns of a chain of + here (-Wrestrict).
    if (group) label.append(1, '[').append(group_column.value_or("")).append(1, '=').append(*group).append(1, ']');
    return label;
}

std::string data_set_shown(std::string_view file, const std::optional<std::string>& group_column,
                           const std::optional<std::string>& group) {
    if (!group) return data_file_shown(file);
    return data_file_shown(data_set_label(file, group_column, group));
}

std::string data_set_file_name(std::string_view file, const std::optional<std::string>& group) {
    std::string name = file == "-" ? std::string("stdin") : std::filesystem::path(file).stem().string();
    // Added after the extension is taken off, so a dot in the group's value survives: "long.csv"
    // with "1.5" gives "long-1.5".
    if (group) name += "-" + *group;
    // Cleaned after joining, so that the group's value is covered too: "a/b" cannot add a
    // directory.
    name = fit_for_file_names(name);
    if (name.empty()) return "_";
    if (name.front() == '.') name.front() = '_';
    return name;
}

bool names_each_data_set(std::string_view pattern) {
    return pattern.find(DATA_SET_NAME_PLACEHOLDER) != std::string_view::npos;
}

std::string name_for_data_set(std::string_view pattern, std::string_view data_set_file_name) {
    std::string name;
    for (std::size_t at = 0;;) {
        const std::size_t found = pattern.find(DATA_SET_NAME_PLACEHOLDER, at);
        name.append(pattern.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
        if (found == std::string_view::npos) return name;
        name.append(data_set_file_name);
        // The search goes on in the pattern, not in the text built so far, so a data set whose own
        // name holds "{name}" is not expanded again and the loop ends.
        at = found + DATA_SET_NAME_PLACEHOLDER.size();
    }
}

}  // namespace raffle
