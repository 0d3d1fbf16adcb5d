/*
 * Sends each piece down one of three paths: replacing a file, appending to it by name, or writing
 * to a handle held open. The first call settles which kind of output it is, and `direct_`
 * remembers that for later calls. The first failure is stored and ends all further writing.
 */
#include "platform/appended_output.h"

#include <cerrno>
#include <utility>

namespace raffle {

AppendedOutput::AppendedOutput(std::filesystem::path path) : path_(std::move(path)) {}

AppendedOutput::~AppendedOutput() {
    if (direct_ != nullptr) std::fclose(direct_);
}

WriteOutcome AppendedOutput::add(std::string_view text) {
    if (failed_) return failure_;
    const WriteOutcome outcome = !started_            ? add_first(text)
                                 : direct_ != nullptr ? add_directly(text)
                                                      : append_to_file(path_, text);
    started_ = true;
    if (!outcome.written) {
        failed_ = true;
        failure_ = outcome;
    }
    return outcome;
}

WriteOutcome AppendedOutput::add_first(std::string_view text) {
    if (!is_written_directly(path_)) return replace_file(path_, text);
    int error = 0;
    direct_ = open_to_write_directly(path_, error);
    if (direct_ == nullptr) return {false, error_reason(error)};
    return add_directly(text);
}

WriteOutcome AppendedOutput::add_directly(std::string_view text) {
    errno = 0;
    // The flush runs even after a short write, but the first error is the one reported. Flushing
    // each piece passes it on without waiting for the next.
    int error = std::fwrite(text.data(), 1, text.size(), direct_) == text.size() ? 0 : last_error();
    if (std::fflush(direct_) != 0 && error == 0) error = last_error();
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

}  // namespace raffle
