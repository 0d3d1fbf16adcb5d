// An output that grows piece by piece while a batch runs, one piece as each
// data file finishes: from the moment add returns, the output holds every
// piece added so far, and never part of one.
//
// The first piece replaces the output as a whole (replace_file,
// platform/files.h): until then the earlier file stays as it was, and the new
// one keeps what a replacement keeps (a link stays a link; the replaced
// file's owner and permission bits). Each later piece is appended to that
// file in one write and forced to the disk; a piece that does not get through
// whole (a full disk) is cut off again, so that the file still ends with the
// last piece that did. The file is opened again by its name for each piece,
// so that a file taken away during the batch (its directory removed) is told
// as a failure rather than written where nobody can see it. A device, a FIFO
// or an open descriptor's name (written directly, platform/files.h) is opened
// once, at the first piece, and written as the pieces come: closing a FIFO
// between pieces would end its reader's input.
//
// Appending keeps a piece's cost to its own size, where replacing the whole
// after each piece would write the output's length again each time, a cost
// that grows with the square of the batch (doc/batch_outputs.md measures
// both).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/files.h"

namespace raffle {

class AppendedOutput {
public:
    explicit AppendedOutput(std::filesystem::path path);
    ~AppendedOutput();
    AppendedOutput(const AppendedOutput&) = delete;
    AppendedOutput& operator=(const AppendedOutput&) = delete;

    // Adds the text after the pieces before it. After a failure the output
    // takes no more: each later call gives the same failure.
    WriteOutcome add(std::string_view text);

private:
    WriteOutcome add_first(std::string_view text);
    WriteOutcome add_directly(std::string_view text);

    std::filesystem::path path_;
    bool started_ = false;
    bool failed_ = false;
    WriteOutcome failure_;
    std::FILE* direct_ = nullptr;  // a device, a FIFO or a descriptor, held open
};

// Appends the text, whose "\n" become the platform's text line ends, to the
// file at path, which must be there: in one write, forced to the disk, and
// cut back to its earlier length when it does not get through whole.
WriteOutcome append_to_file(const std::filesystem::path& path, std::string_view text);

// Opens a device, a FIFO or an open descriptor's name to write to it, after
// whatever it holds, in the platform's text mode; null, with the error
// number, when it cannot be opened. A FIFO's opening waits for its reader.
std::FILE* open_to_write_directly(const std::filesystem::path& path, int& error);

}  // namespace raffle
