// The run over data files named on the command line: each is read (a name
// "-" is standard input, read once however often it is named), parsed with
// the data file's rules, or as a table, and split by --by into one data set
// per group; each data set is tested in turn with the request's options and
// seed, through the same phases as a run on raffledata.txt, so that each
// one's numbers equal its own run with that seed (a group's, those of a file
// of only its rows). Nothing is echoed beside the files, and no key is
// waited for.
//
// Each data set gets one line on standard output (report/batch_line.h); a
// refused one's line goes to standard error and the batch goes on. A data
// set with no rows, or whose rows hold no trials, is refused: there is
// nothing to test. A note on the random source and the warnings follow a
// data set's line on standard error, each led by its name; a seed taken
// from the clock is told once at the end. With --table each data set's row
// (report/batch_table.h) is added to the table, a refused one's among them;
// with --table - the rows take the place of the lines on standard output.
// With --json and several data sets each one gets its JSON line; with one
// data set (one file, without --by) the file holds its JSON document, as a
// run on raffledata.txt writes it. Each row and each JSON line is written as
// its data set finishes, so that a batch ended at any point keeps every
// finished one's (platform/appended_output.h); a table or JSON Lines file
// that cannot be written is told once and given up, and from then on the
// data sets' lines take the place of the table's rows.
//
// Each data set's own files: with --output-dir its echo and results there
// (batch_output_names), and with --samples and --plot its samples and plot,
// each named by the option's name with the data set's name in place of
// "{name}" (report/data_set_name.h); with --summary its summary block after
// its line. They are written as a run on raffledata.txt writes them
// (run/run_sequence.h write_data_set_files); one that cannot be written is
// told and counts as a failure of the batch.
//
// Under mpirun the ranks share the data sets, or each one's replicates (see
// share_files in batch_run.cpp); the output is the same byte for byte.
//
// The status is 0 when every data set was tested and everything written got
// through, else 1.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_set.h"
#include "data/delimited_reader.h"
#include "run/console.h"
#include "run/data_files.h"
#include "run/run_sequence.h"

namespace raffle {

// One data set of a data file named, read: what its reading told (a refused
// file's, or a refused data set's, refusal), its job, made as it is read
// (run/run_sequence.h run_job; none for a file refused), and under --by its
// group.
struct BatchDataSet {
    LoadOutcome load;
    std::optional<AnalysisJob> job;
    std::string file;                  // as named
    std::optional<std::string> group;  // under --by: the group's value
    std::optional<int> drawing_rank;   // under mpirun, the rank that draws all its replicates (share_files)
};

// The data sets of each data file named, in order: one for a file, or under
// --by one per group (a refused file's one holds its refusal). Standard
// input is read once, however often it is named.
using BatchDataSets = std::vector<std::vector<BatchDataSet>>;
BatchDataSets read_data_files(const RunRequest& request);

// Runs the batch; read_at_start, when not empty, holds what read_data_files
// read when the run was set up, and no file is read again.
int run_batch(const RunRequest& request, Console& console, BatchDataSets read_at_start = {});

// Whether the data files named make one data set, whose files are written
// as a run on raffledata.txt writes its own: one file, without --by.
bool one_data_set(const std::vector<std::string>& data_files, const DataReading& reading);

// The names of a data set's echo and results under --output-dir: its name
// (report/data_set_name.h data_set_file_name), then ".check.txt" and
// ".results.txt": "site1.check.txt", "long-s01.results.txt",
// "stdin.check.txt".
struct BatchOutputNames {
    std::filesystem::path check;
    std::filesystem::path results;
};
BatchOutputNames batch_output_names(std::string_view data_file, const std::optional<std::string>& group);

// A data set's --samples and --plot files, as named with its name in place
// of "{name}"; none for an option not given.
DataSetFiles data_set_files(const RunRequest& request, std::string_view data_file,
                            const std::optional<std::string>& group);

}  // namespace raffle
