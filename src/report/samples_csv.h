// The sorted reference samples of the tests r, t and t_zero
// (inference/tested_hypotheses.h) as CSV, for plotting elsewhere: a header
// line naming the columns, then one line per replicate rank, each column its
// own sorted sample (so a line is not one replicate). Values are written in
// the shortest form that reads back as the same double. The columns are
// fixed, as scripts read them; a test the run did not make leaves its column
// empty.
//
//     r_under_null,t_under_null,t_under_zero_null
#pragma once

#include <cstddef>
#include <string>

#include "inference/tail_tests.h"
#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr const char* SAMPLES_CSV_HEADER = "r_under_null,t_under_null,t_under_zero_null";

// A line's bytes at most: three numbers of at most 24 characters each
// ("-2.2250738585072014e-308"), two commas and the line end.
inline constexpr std::size_t SAMPLES_CSV_LINE_BYTES = 3 * 24 + 3;

// The text, held in one string of its length at most (the header line, then
// SAMPLES_CSV_LINE_BYTES a line), so that it is never copied as it grows.
std::string samples_csv(const TailTests& tests, const ReferenceSamples& samples);

}  // namespace raffle
