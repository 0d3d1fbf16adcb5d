// The names of one data set of a run over data files: a file named on the
// command line, or under --by one group of a table's rows.
//
// As the console's lines and every message name it (data_set_shown): the
// file as named, "standard input" for "-", and for a group the column as
// --by names it and the group's value, "long.csv[subject=s01]". A name
// holding a control character is quoted and escaped as a whole, so that a
// message stays one line (report/batch_line.h data_file_shown).
//
// As the names of its own files take it (data_set_file_name): the file's name
// without its directory and last extension, "stdin" for "-", and for a group
// "-" and the value, "long-s01". Every character that a file name cannot
// hold on some platform becomes "_", the same set on every platform, so that
// a batch names its files alike everywhere: / \ : * ? " < > |, the control
// characters (below 0x20, and 0x7F), and a "." that would begin the name
// (which would hide the file, or make "." or ".."). A name left empty is "_".
// Other bytes, also those that are not UTF-8, are kept.
//
// An output named for every data set holds "{name}" where each one's name
// goes: "plots/{name}.svg" gives "plots/long-s01.svg".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace raffle {

inline constexpr std::string_view DATA_SET_NAME_PLACEHOLDER = "{name}";

// file as named on the command line; group_column and group under --by.
std::string data_set_shown(std::string_view file, const std::optional<std::string>& group_column,
                           const std::optional<std::string>& group);

// The same before quoting, for a message that quotes names itself.
std::string data_set_label(std::string_view file, const std::optional<std::string>& group_column,
                           const std::optional<std::string>& group);

std::string data_set_file_name(std::string_view file, const std::optional<std::string>& group);

// Whether the name holds "{name}".
bool names_each_data_set(std::string_view pattern);

// The name with each "{name}" replaced by the data set's file name.
std::string name_for_data_set(std::string_view pattern, std::string_view data_set_file_name);

}  // namespace raffle
