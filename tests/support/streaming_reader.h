// The data file reader as it once was, streaming the text one character at a
// time and converting numbers with strtof: the reference that the parser
// (data/data_parser.h) is held to, in a unit test and in the fuzzer.
#pragma once

#include <string_view>

#include "data/data_parser.h"

namespace raffle::testing {

ParseOutcome streaming_parse_data_set(std::string_view text);

}  // namespace raffle::testing
