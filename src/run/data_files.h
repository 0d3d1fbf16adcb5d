// Loading the data file raffledata.txt from the run's directory into the data
// set, and writing its echo, checkdata.txt, beside it.
//
// A missing or unreadable data file, a file the parser refuses, or an echo
// that cannot be written each end the load with one line for standard
// output; a refused file leaves every output file as it was. At most
// DATA_TEXT_LIMIT bytes of the data file are read, and its rows must end
// within them: a bound on the memory that a wrong file (a disk image, a link
// to /dev/zero) can take, not on the data sets the program tests. 100000 rows
// of six-digit quantities take 2.4 MB, so it holds about 1.4 million such
// rows (doc/memory.md).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "data/delimited_reader.h"
#include "platform/files.h"

namespace raffle {

inline constexpr std::size_t DATA_TEXT_LIMIT = std::size_t{32} << 20;

struct LoadOutcome {
    bool loaded = false;
    std::string message;  // when not loaded: one line for standard output, with its line end
    std::string note;     // when loaded: a line for standard error, with its line end; or empty
};

// Reads directory/raffledata.txt into data, then replaces
// directory/checkdata.txt with the echo. A refused file leaves data as it was.
LoadOutcome load_data_set(const std::filesystem::path& directory, DataSet& data);

// A data file named on the command line, read (file.opened and file.read
// tell how that went) in either of its forms (data/data_file_reader.h: a
// native file with the same rules as raffledata.txt, or a table) into one
// data set, or with reading.by into one per group; no echo. Messages name
// the file as shown, whose ending also tells the form. A refused file leaves
// groups as they were.
LoadOutcome data_sets_from_file(const FileText& file, std::string_view shown, const DataReading& reading,
                                std::vector<DataGroup>& groups);

}  // namespace raffle
