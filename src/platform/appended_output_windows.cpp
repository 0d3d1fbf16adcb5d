// Appending to an output on Windows (platform/appended_output.h): the file
// opened in text mode (CR LF line ends) without a buffer, so that nothing of
// a failed piece is left to be written later; the piece written, committed
// to the disk, and on a failure the file cut back to its length before.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "platform/appended_output.h"

namespace raffle {

WriteOutcome append_to_file(const std::filesystem::path& path, std::string_view text) {
    std::FILE* file = nullptr;
    // "r+": the file must be there already.
    const errno_t open_error = _wfopen_s(&file, path.c_str(), L"r+");
    if (open_error != 0) return {false, error_reason(open_error)};
    std::setvbuf(file, nullptr, _IONBF, 0);
    int error = _fseeki64(file, 0, SEEK_END) == 0 ? 0 : last_error();
    const long long length = error == 0 ? _ftelli64(file) : -1;
    if (error == 0 && length < 0) error = last_error();
    if (error == 0) error = write_to_disk(file, text);
    if (error != 0 && length >= 0) _chsize_s(_fileno(file), length);
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

std::FILE* open_to_write_directly(const std::filesystem::path& path, int& error) {
    std::FILE* file = nullptr;
    error = _wfopen_s(&file, path.c_str(), L"w");
    return error == 0 ? file : nullptr;
}

}  // namespace raffle
