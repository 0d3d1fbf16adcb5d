// The run over data files named on the command line: each is read (a name
// "-" is standard input, read once however often it is named), parsed with
// the data file's rules and tested in turn with the request's options and
// seed, through the same phases as a run on raffledata.txt, so that each
// file's numbers equal its own run with that seed. Nothing is echoed, no
// results file is written and no key is waited for. Each file gets one line
// on standard output (report/batch_line.h); a refused file's line goes to
// standard error and the batch goes on. A note on the random source and the
// warnings follow a file's line on standard error, each led by the file's
// name; a seed taken from the clock is told once at the end. With --table the
// files' rows (report/batch_table.h) take the place of their lines, a refused
// file's row among them; with --json each file gets its JSON line. Each row
// and each JSON line is written as its file finishes, so that a batch ended
// at any point keeps every finished file's (platform/appended_output.h); a
// table or JSON Lines file that cannot be written is told once and given up,
// and from then on the files' lines take the place of the table's rows.
// With --output-dir each file tested also gets its echo and results file
// there (batch_output_names); a file that cannot be written counts as a
// failure of the batch.
//
// Under mpirun the ranks share the files, or each file's replicates (see
// share_files in batch_run.cpp); the output is the same byte for byte.
//
// The status is 0 when every file was tested and everything written got
// through, else 1.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "run/console.h"
#include "run/run_sequence.h"

namespace raffle {

int run_batch(const RunRequest& request, Console& console);

// The names of a data file's echo and results under --output-dir: its name
// without directory and last extension, then ".check.txt" and
// ".results.txt"; standard input's are "stdin.check.txt" and
// "stdin.results.txt".
struct BatchOutputNames {
    std::filesystem::path check;
    std::filesystem::path results;
};
BatchOutputNames batch_output_names(std::string_view data_file);

}  // namespace raffle
