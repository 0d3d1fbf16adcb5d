/*
 * Turns the text of data files into data sets, or into one line of text that says why it could
 * not. The run's own file is read, parsed and echoed in that order, and the caller's data set is
 * assigned last, so a failure at an earlier step leaves it untouched. Files named by the user
 * arrive here already read, and nothing is written for them.
 */
#include "run/data_files.h"

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "data/data_file_reader.h"
#include "data/data_parser.h"
#include "data/echo.h"
#include "platform/files.h"

namespace raffle {

namespace {

// The directory searched, as a user would type it: absolute where it can be
// made so, "." for the current one only when it cannot.
std::string directory_shown(const std::filesystem::path& directory) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(directory, error);
    // The directory as given stands in when absolute() fails. lexically_normal works on the text
    // alone, without asking the disk: /a/./b/../c is shown as /a/c.
    return (error ? directory : absolute.lexically_normal()).string();
}

}  // namespace

LoadOutcome load_data_set(const std::filesystem::path& directory, DataSet& data) {
    ParseOutcome parsed;
    try {
        const FileText file = read_file_beginning(directory / DATA_FILE_NAME, DATA_TEXT_LIMIT);
        if (!file.opened)
            return {false,
                    std::string("Cannot open ") + DATA_FILE_NAME + " in " + directory_shown(directory) + ": " +
                        file.reason + "\n",
                    {}};
        if (!file.read) return {false, std::string("Cannot read ") + DATA_FILE_NAME + ": " + file.reason + "\n", {}};
        parsed = parse_data_set(file.text, file.complete);
    } catch (const std::bad_alloc&) {
        // Covers memory running out while the text is parsed as well as while it is read.
        return {false, std::string("Cannot read ") + DATA_FILE_NAME + ": " + error_reason(ENOMEM) + "\n", {}};
    }
    if (!parsed.data) return {false, parsed.refusal, {}};

    const WriteOutcome echo = replace_file(directory / ECHO_FILE_NAME, echo_text(*parsed.data));
    if (!echo.written) return {false, std::string("Cannot write ") + ECHO_FILE_NAME + ": " + echo.reason + "\n", {}};

    data = std::move(*parsed.data);
    return {true, {}, {}};
}

LoadOutcome data_sets_from_file(const FileText& file, std::string_view shown, const DataReading& reading,
                                std::vector<DataGroup>& groups) {
    const std::string name(shown);
    if (!file.opened) return {false, "Cannot open " + name + ": " + file.reason + "\n", {}};
    if (!file.read) return {false, "Cannot read " + name + ": " + file.reason + "\n", {}};
    DataFileOutcome read = read_data_file_text(file.text, file.complete, shown, reading);
    // An empty list of groups is the sign of a refusal, so it must be tested before groups is
    // overwritten.
    if (read.groups.empty()) return {false, std::move(read.refusal), {}};
    groups = std::move(read.groups);
    return {true, {}, std::move(read.note)};
}

}  // namespace raffle
