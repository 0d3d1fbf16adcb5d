// A console for tests: keeps everything written to it (results, warnings and
// documents and progress lines apart) and answers key reads with a fixed code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/console.h"

namespace raffle::testing {

class RecordingConsole final : public Console {
public:
    explicit RecordingConsole(int key = 0) : key_(key) {}
    void write(std::string_view text) override { text_.append(text); }
    void write_warning(std::string_view line) override { warnings_.append(line); }
    void write_document(std::string_view text) override { document_.append(text); }
    bool output_failed() const override { return false; }
    int read_key() override {
        ++key_reads_;
        return key_;
    }
    void show_progress(std::string_view line) override { progress_.emplace_back(line); }
    const std::string& text() const { return text_; }
    const std::vector<std::string>& progress() const { return progress_; }
    const std::string& warnings() const { return warnings_; }
    const std::string& document() const { return document_; }
    int key_reads() const { return key_reads_; }

private:
    int key_;
    int key_reads_ = 0;
    std::string text_;
    std::string warnings_;
    std::string document_;
    std::vector<std::string> progress_;
};

}  // namespace raffle::testing
