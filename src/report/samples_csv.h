// The three sorted reference samples as CSV, for plotting elsewhere: a header
// line naming the columns, then one line per replicate rank, each column its
// own sorted sample (so a line is not one replicate). Values are written in
// the shortest form that reads back as the same double.
//
//     r_under_null,t_under_null,t_under_zero_null
#pragma once

#include <string>

#include "replicate/reference_samples.h"

namespace raffle {

inline constexpr const char* SAMPLES_CSV_HEADER = "r_under_null,t_under_null,t_under_zero_null";

std::string samples_csv(const ReferenceSamples& samples);

}  // namespace raffle
