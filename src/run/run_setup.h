// From the command line's settings to a run's request, with the checks that
// can be made before the run starts: the directory given with -C must be a
// directory; every output is followed through its symbolic links, dangling
// ones included, to the file it will be (platform/files.h file_named), and a
// loop of links, or a link into a directory that does not exist, is refused.
// The run's own checkdata.txt and results.txt (in a run without data files)
// must not be its raffledata.txt or each other. Every file an option asks for
// must not be a directory itself, must not be one of the run's own files, a
// data file named, an --output-dir file or another option's file (a device
// may be named twice), and must be writable as it will be written at the end
// (platform/files.h try_output).
//
// Without data files, each option's file must have an existing directory.
// With data files, every data set's own files are planned: its --output-dir
// files, and its --samples and --plot files, whose names must hold "{name}"
// when there are several data sets (run/batch_run.h); two data sets may not
// share one (the same file named twice shares its own), and under --by the
// tables are read here to know their groups' names. Only once every file
// passes are the missing directories made, as `mkdir -p` makes them, and
// each file tried; a refusal after that takes the directories made away.
// A refused setup writes nothing; its message is one line for standard
// error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/processors.h"
#include "run/batch_run.h"
#include "run/command_line.h"
#include "run/run_sequence.h"

namespace raffle {

struct RunSetup {
    std::optional<RunRequest> request;
    std::string message;  // when there is no request: one line, with its line end
    // The data files, when they had to be read to name their groups' files
    // (run/batch_run.h read_data_files); else empty, and they are read in turn.
    BatchDataSets data_sets_read;
};

// working_directory is where the program was started; clock_seed is used when
// the settings give no seed; processors give the thread count when they give
// none (run/thread_count.h).
RunSetup prepare_run(const RunSettings& settings, const std::filesystem::path& working_directory,
                     std::uint32_t clock_seed, ProcessorCount processors);

}  // namespace raffle
