// Files on Windows: opening for reading, and the atomic replacement of an
// output file (platform/files.h): the text goes to a fresh temporary file
// beside the target, written in text mode (CRLF line ends) and committed to
// the disk, then moved over the target with write-through. Whatever fails on
// the way, the temporary file is removed and the target keeps its earlier
// content.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace raffle {

int force_to_disk(std::FILE* file) { return _commit(_fileno(file)) == 0 ? 0 : last_error(); }

std::FILE* open_for_reading(const std::filesystem::path& path, int& error) {
    std::FILE* file = nullptr;
    error = _wfopen_s(&file, path.c_str(), L"rb");
    return error == 0 ? file : nullptr;
}


WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text,
                          BeforeRename before_rename) {
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    for (unsigned attempt = 0;; ++attempt) {
        temporary = temporary_path_for(path, _getpid());
        // "x": fail rather than open a file that already exists.
        const errno_t open_error = _wfopen_s(&file, temporary.c_str(), L"wx");
        if (open_error == 0) break;
        if (open_error != EEXIST || attempt + 1 >= TEMPORARY_NAME_ATTEMPTS) return {false, error_reason(open_error)};
    }

    int error = write_to_disk(file, text);
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error != 0) {
        _wremove(temporary.c_str());
        return {false, error_reason(error)};
    }

    if (before_rename != nullptr) before_rename(temporary);
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD move_error = GetLastError();
        _wremove(temporary.c_str());
        return {false, std::system_category().message(static_cast<int>(move_error))};
    }
    return {true, {}};
}

}  // namespace raffle
