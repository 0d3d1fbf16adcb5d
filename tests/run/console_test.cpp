// The system console on a real pseudo-terminal narrower than the batch's
// progress line: the line is rewritten in place after a carriage return,
// which goes back only to the start of the screen line the cursor is on, so
// any text of the progress that reaches the terminal's last column would
// wrap and leave a new screen line at every update.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "support/run_process.h"
#include "support/temporary_directory.h"

namespace raffle {
namespace {

namespace fs = std::filesystem;

// The pieces of the output between carriage returns and line ends.
std::vector<std::string> screen_pieces(const std::string& output) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char character : output) {
        if (character == '\r' || character == '\n') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += character;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

// A progress line, or the blanks that take it off the screen; not a result
// line, which starts with its file's name.
bool is_progress(const std::string& piece) {
    return !piece.empty() &&
           (piece.front() == '[' || piece.front() == ' ' || piece.starts_with("file ") || piece.ends_with(" done"));
}

TEST(SystemConsole, TheProgressLineStaysWithinANarrowTerminal) {
    constexpr int COLUMNS = 40;
    testing::TemporaryDirectory directory;
    const fs::path data = fs::path(RAFFLE_SOURCE_DIR) / "tests" / "golden" / "fair_raffle" / DATA_FILE_NAME;
    std::vector<std::string> arguments = {"--seed", "7", "--replicates", "4000"};
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        fs::copy_file(data, directory.path() / name);
        arguments.emplace_back(name);
    }
    const testing::RunResult result =
        testing::run_raffletest({.directory = directory.path(), .terminal_columns = COLUMNS, .arguments = arguments});
    ASSERT_EQ(result.exit_status, 0) << result.output;

    int progress_lines = 0;
    for (const std::string& piece : screen_pieces(result.output)) {
        if (!is_progress(piece)) continue;
        EXPECT_LT(piece.size(), static_cast<std::size_t>(COLUMNS)) << '"' << piece << '"';
        if (piece.front() != ' ') ++progress_lines;
    }
    EXPECT_GE(progress_lines, 3) << result.output;
    // Each file's result line, and nothing else, starts a line.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_NE(result.output.find(std::string(name) + ": r="), std::string::npos) << result.output;
}

}  // namespace
}  // namespace raffle

#endif  // _WIN32
