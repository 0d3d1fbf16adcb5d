// The data file reader as it once was, streaming the text one character at a
// time, telling a number's form by a state machine of its own and converting
// it with strtof or strtoll: the reference that the parser
// (data/data_parser.h) is held to, in a unit test and in the fuzzer.
#pragma once

#include <string_view>

#include "data/data_parser.h"

namespace raffle::testing {

ParseOutcome streaming_parse_data_set(std::string_view text);

// Whether the parser's refusal says what the streaming reader's says, where
// the parser explains more: a file that ends before its declared rows (the
// reader found the end of the file at a row's field), a number with a decimal
// comma (the reader's message with the hint added), a text in a wide
// encoding (the reader refused it somehow). Equal messages say the same.
bool says_the_same_refusal(std::string_view parsed, std::string_view streaming);

}  // namespace raffle::testing
