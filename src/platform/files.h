// The program's files: reading the beginning of a file, and replacing an
// output file as a whole.
//
// A replacement writes the text to a temporary file in the same directory,
// flushes it to the disk and renames it over the target, so that a failed or
// interrupted write never leaves a truncated file where a complete one stood.
// A file that is replaced keeps its permission bits, and its owner and group
// where the process may set them (on Windows: its attributes). A symbolic link
// stays a link, dangling or not: the file it leads to (file_named) is
// replaced, or created where it is missing, with the temporary file beside
// it; a loop of links is refused. A name that is not a file is never
// replaced: a character device or a FIFO (/dev/null, a named pipe, on Windows
// NUL or CON) and an open descriptor's name (/dev/stdout, /dev/fd/N) are
// written to directly, as a shell's redirection writes them; a directory, a
// socket or a block device is refused.
// On POSIX systems the directory is flushed after the rename too, so that the
// new name itself survives a crash, and any signal that would end the process
// and can be caught (not SIGKILL), arriving while the temporary file exists,
// removes it before it ends the process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/link_resolution.h"

namespace raffle {

struct FileText {
    bool opened = false;    // false: the file could not be opened
    bool read = false;      // false: reading it failed
    std::string reason;     // when not opened or not read: why, as the system tells it
    std::string text;       // its bytes, unchanged (line ends as they are)
    bool complete = false;  // the whole file, not only its first `limit` bytes
};

// At most `limit` bytes from the beginning of the file.
FileText read_file_beginning(const std::filesystem::path& path, std::size_t limit);

// The same from standard input, read from where it stands.
FileText read_standard_input_beginning(std::size_t limit);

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

// Whether replace_file could write path, found out before a run, without
// changing it: a device must allow writing; for a file, its temporary file is
// created beside it and removed again (which fails in a read-only directory,
// in /proc, or for a name that is itself too long). When not, why.
WriteOutcome try_output(const std::filesystem::path& path);

// Whether path is written directly rather than replaced: a device, a FIFO, an
// open descriptor's name. Two options may name the same one.
bool is_written_directly(const std::filesystem::path& path);

// The file that writing or reading a name reaches: the name made absolute
// against the working directory and followed through every symbolic link on
// its way, dangling ones included (platform/link_resolution.h). Two names
// that lead to one path are one file.
LinkResolution file_named(const std::filesystem::path& name);

// Opens a file for reading in binary mode; null with the error number set
// when it cannot be opened.
std::FILE* open_for_reading(const std::filesystem::path& path, int& error);

// The name of a temporary file beside target, unique to this process and call,
// e.g. "checkdata.txt.4242-0.tmp". Where that name would be longer than
// longest_name (in the units of the platform's names), the target's name is
// cut short, at a character's boundary, to make room for the suffix: a name
// of up to that length stays usable.
std::filesystem::path temporary_path_for(const std::filesystem::path& target, long long process_id,
                                         std::size_t longest_name = 255);

// The reason for an error number, as the system tells it.
std::string error_reason(int error_number);

// The error number of a call that just failed; a failure that left none must
// still count as one (and not read as "Success").
int last_error();

// Stale temporary files of an earlier, interrupted run can hold a name we
// try; after this many taken names a replacement gives up.
inline constexpr unsigned TEMPORARY_NAME_ATTEMPTS = 100;

// Writes the whole text, flushes it and forces it to the disk. Returns 0, or
// the error number of the first step that failed; the file is open either way.
int write_to_disk(std::FILE* file, std::string_view text);

// Forces what has been flushed of the file to the disk: 0, or the error number.
int force_to_disk(std::FILE* file);

}  // namespace raffle
