// Loading the data file raffledata.txt into the data set and writing its echo,
// checkdata.txt, both in the run's working directory.
//
// The data file holds white-space separated fields: a header r0 t0 N, then N
// rows x y a b. Line structure carries no meaning. Exactly N rows are read and
// whatever follows them is never read. Every field must be wholly a number of
// its kind; a file that breaks this, or that declares more than MAX_ROWS rows,
// a negative count, a row total beyond the 32-bit range or a negative quantity,
// is refused with a message that names the file, the row, the field and the
// text found. A refused file leaves every output file as it was.
#pragma once

#include <filesystem>
#include <string>

#include "data/data_set.h"

namespace raffle {

inline constexpr const char* DATA_FILE_NAME = "raffledata.txt";
inline constexpr const char* ECHO_FILE_NAME = "checkdata.txt";

struct LoadOutcome {
    bool loaded = false;
    std::string message;  // when not loaded: one line for standard output, with its line end
};

// Reads directory/raffledata.txt into data, then replaces
// directory/checkdata.txt with the echo. A refused file leaves data as it was.
LoadOutcome load_data_set(const std::filesystem::path& directory, DataSet& data);

}  // namespace raffle
