// The echo of a loaded data set, checkdata.txt: the numbers as the program
// stores them, in fixed-width right-aligned columns with no separators.
//   header: r0 and t0 as "%15.4f", N as "%15d" (as declared, also when zero
//           or negative);
//   rows:   x and y as "%15.4f", a and b as "%10d".
// Quantities are shown from their single-precision values; a value wider than
// its column is written whole. Every line ends with a line end.
#pragma once

#include <string>

#include "data/data_set.h"

namespace raffle {

inline constexpr const char* ECHO_FILE_NAME = "checkdata.txt";

std::string echo_text(const DataSet& data);

}  // namespace raffle
