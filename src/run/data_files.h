// Loading the data file raffledata.txt from the run's directory into the data
// set, and writing its echo, checkdata.txt, beside it.
//
// A missing or unreadable data file, a file the parser refuses, or an echo
// that cannot be written each end the load with one line for standard
// output; a refused file leaves every output file as it was. At most
// DATA_TEXT_LIMIT bytes of the data file are read: more than a thousand rows
// of the longest fields need, and a bound on the memory that a file which
// never ends (a link to /dev/zero) can take.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/data_set.h"
#include "platform/files.h"

namespace raffle {

inline constexpr std::size_t DATA_TEXT_LIMIT = std::size_t{32} << 20;

struct LoadOutcome {
    bool loaded = false;
    std::string message;  // when not loaded: one line for standard output, with its line end
};

// Reads directory/raffledata.txt into data, then replaces
// directory/checkdata.txt with the echo. A refused file leaves data as it was.
LoadOutcome load_data_set(const std::filesystem::path& directory, DataSet& data);

// A data file named on the command line, read (file.opened and file.read
// tell how that went) and parsed into data, with the same rules and no echo;
// messages name the file as shown.
LoadOutcome data_set_from_file(const FileText& file, std::string_view shown, DataSet& data);

}  // namespace raffle
