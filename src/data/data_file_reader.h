// A data file's text read in either of its forms: the native form (header
// r0 t0 N, then N rows x y a b: data/data_parser.h) or a table with a header
// of column names (data/delimited_reader.h), as table_delimiter tells them
// apart. A native file reads exactly as parse_data_set reads it; a given null
// hypothesis takes the place of its header's, with a note that says so, and
// it has no columns to group by.
//
// Also the checks of the reading's settings, as the command line and the
// packages take them: the four column names, and the null hypothesis read by
// the data file's rules for r0 and t0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/delimited_reader.h"

namespace raffle {

struct DataFileOutcome {
    // When accepted: one data set (its value empty), or one per group of a
    // table read with `by`, in the order the groups first appear.
    std::vector<DataGroup> groups;
    std::string refusal;  // when refused: one line, with its line end
    std::string note;     // when accepted: a line for standard error, with its line end; or empty
};

// `text` is the file's content, or only its beginning when text_is_complete
// is false. Messages name the file as file_name, whose ending (.csv, .tsv)
// also tells the form.
DataFileOutcome read_data_file_text(std::string_view text, bool text_is_complete, std::string_view file_name,
                                    const DataReading& reading);

// Why the names will not do as DataReading::columns, without a line end;
// none when they will: four names, none empty, no two alike ignoring case.
std::optional<std::string> column_names_refusal(const std::vector<std::string>& names);

// The null hypothesis from the texts of r0 and t0, each read as the data
// file's header reads it; or why not, without a line end.
struct GivenNullReading {
    std::optional<GivenNull> null;
    std::string refusal;
};
GivenNullReading read_null_hypothesis(std::string_view r0, std::string_view t0);

}  // namespace raffle
