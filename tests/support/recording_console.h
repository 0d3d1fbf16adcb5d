// A console for tests: keeps everything written to it and answers key reads
// with a fixed code.
#pragma once

#include <string>
#include <string_view>

#include "run/console.h"

namespace raffle::testing {

class RecordingConsole final : public Console {
public:
    explicit RecordingConsole(int key = 0) : key_(key) {}
    void write(std::string_view text) override { text_.append(text); }
    int read_key() override {
        ++key_reads_;
        return key_;
    }
    const std::string& text() const { return text_; }
    int key_reads() const { return key_reads_; }

private:
    int key_;
    int key_reads_ = 0;
    std::string text_;
};

}  // namespace raffle::testing
