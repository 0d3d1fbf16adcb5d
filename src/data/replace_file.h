// Replacing an output file as a whole: the text goes to a temporary file in the
// same directory, which is flushed to the disk and then renamed over the
// target, so that a failed or interrupted write never leaves a truncated file
// where a complete one stood. On POSIX systems the directory is flushed after
// the rename too, so that the new name itself survives a crash, and a
// terminating signal (hangup, interrupt, quit, termination) that arrives while
// the temporary file exists removes it before it ends the process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace raffle {

struct WriteOutcome {
    bool written = false;
    std::string reason;  // when not written: why, as the system tells it
};

// For tests: called once the temporary file is complete and closed, just
// before it is renamed over the target.
using BeforeRename = void (*)(const std::filesystem::path& temporary);

// Writes text, whose "\n" become the platform's text line ends, as the new
// content of path.
WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text,
                          BeforeRename before_rename = nullptr);

}  // namespace raffle
