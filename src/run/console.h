// The console the run talks to: text written to it is shown at once, and one
// key can be read from it at the end of the run.
//
// The run takes its console from the caller: the program passes the real
// console (standard output and the terminal's keyboard), tests pass their own.
#pragma once

#include <string_view>

namespace raffle {

class Console {
public:
    virtual ~Console() = default;
    // Writes the text and makes it reach the console before returning, also a
    // piece without a line end.
    virtual void write(std::string_view text) = 0;
    // Writes a warning, one line with its line end, apart from the results
    // (standard error), so that the results' text stays as it is.
    virtual void write_warning(std::string_view line) = 0;
    // Waits for one key press and returns its code (see key_read.h).
    virtual int read_key() = 0;
    // Whether some text written with write() did not reach the console.
    virtual bool output_failed() const = 0;
};

// Standard output and error, and the terminal's own keyboard.
class SystemConsole final : public Console {
public:
    void write(std::string_view text) override;
    void write_warning(std::string_view line) override;
    int read_key() override;
    bool output_failed() const override { return output_failed_; }

private:
    bool output_failed_ = false;
};

}  // namespace raffle
