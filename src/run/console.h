// The console the run talks to: text written to it is shown at once, and one
// key can be read from it at the end of the run.
//
// The run takes its console from the caller: the program passes the real
// console (standard output and the terminal's keyboard), tests pass their own.
#pragma once

#include <cstdio>
#include <string_view>

namespace raffle {

class Console {
public:
    virtual ~Console() = default;
    // Writes the text and makes it reach the console before returning, also a
    // piece without a line end.
    virtual void write(std::string_view text) = 0;
    // Writes a line with its line end apart from the results (standard
    // error), so that the results' text stays as it is: a warning, or why the
    // run could not start.
    virtual void write_warning(std::string_view line) = 0;
    // Writes a document asked for on standard output (--json -), apart from
    // the console's text.
    virtual void write_document(std::string_view text) = 0;
    // Waits for one key press and returns its code (see key_read.h).
    virtual int read_key() = 0;
    // Whether some text written with write() or write_document() did not get through.
    virtual bool output_failed() const = 0;
    // Shows a progress line in place of the one shown before, where a person
    // watches (a terminal); nowhere else. Other text written later takes its
    // place on the screen.
    virtual void show_progress(std::string_view line) { static_cast<void>(line); }
    // Takes the progress line off the screen.
    virtual void end_progress() {}
    // The columns of the screen the progress line is shown on, for a line
    // that must not wrap; 0 when not known or not shown.
    virtual int progress_columns() const { return 0; }
};

// Standard output and error, and the terminal's own keyboard.
//
// The console's text goes to standard output, or to standard error when
// standard output is kept for a document. After a key has been read from the
// terminal, a line end follows when the last text shown on a terminal left
// its line open, so that the shell's prompt starts on a line of its own;
// files and pipes never get it. For the same reason a line written apart from
// the results on a terminal first ends the line that the results left open;
// and so does one written into a file or pipe that the results went into as
// well (`>log 2>&1`, or `2>&1 |`, or standard error alone with --json -),
// so that a log never holds a warning run on from the results' last line.
// Where standard output and error go to separate files, each gets exactly
// the text written to it.
// The progress line goes to standard error only when that is a terminal; it
// is rewritten in place after a carriage return, and blanked before any other
// text reaches a terminal. Its columns are the terminal's, asked at each
// line, so that a resized terminal is followed; the blanks that cover a
// longer line shown before stop short of the last column too, as the line
// itself must (report/batch_progress.h).
class SystemConsole final : public Console {
public:
    explicit SystemConsole(bool text_on_standard_error = false);
    void write(std::string_view text) override;
    void write_warning(std::string_view line) override;
    void write_document(std::string_view text) override;
    int read_key() override;
    bool output_failed() const override { return output_failed_; }
    void show_progress(std::string_view line) override;
    void end_progress() override;
    int progress_columns() const override;

private:
    // Writes and flushes; false when the text did not get through.
    bool put(std::FILE* stream, std::string_view text);
    void note_failure(int error);

    std::FILE* text_stream_;
    bool output_failed_ = false;
    bool streams_share_file_;             // standard output and error write into one file
    bool error_file_line_open_ = false;   // the last text written into standard error's file did not end a line
    std::FILE* screen_stream_ = nullptr;  // the terminal stream written last
    bool screen_line_open_ = false;       // its last text did not end a line
    std::size_t progress_width_ = 0;      // of the progress line on the screen; 0: none shown
};

}  // namespace raffle
