// Atomic replacement of an output file: the text is written to a fresh
// temporary file beside the target, forced to the disk, and only then renamed
// over the target. Whatever fails on the way, the temporary file is removed
// and the target keeps its earlier content.
#include "data/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace raffle {

namespace {

// Stale temporary files of an earlier, interrupted run can hold a name we
// try; after this many taken names we give up rather than loop for ever.
constexpr unsigned NAME_ATTEMPTS = 100;

std::string reason_of(int error_number) { return std::generic_category().message(error_number); }

// The error number of a call that just failed; a failure that left none must
// still count as one (and not read as "Success").
int last_error() { return errno != 0 ? errno : EIO; }

long long process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long long>(getpid());
#endif
}

// The name of a temporary file beside target, unique to this process and
// call, e.g. "checkdata.txt.4242-0.tmp".
std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    static unsigned long long calls = 0;
    std::string suffix = ".";
    suffix += std::to_string(process_id());
    suffix += '-';
    suffix += std::to_string(calls++);
    suffix += ".tmp";
    std::filesystem::path temporary = target;
    temporary += suffix;
    return temporary;
}

// Writes the whole text, flushes it and forces it to the disk. Returns 0, or
// the error number of the first step that failed; the file is open either way.
int write_and_flush(std::FILE* file, std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return last_error();
    if (std::fflush(file) != 0) return last_error();
#ifdef _WIN32
    if (_commit(_fileno(file)) != 0) return last_error();
#else
    if (fsync(fileno(file)) != 0) return last_error();
#endif
    return 0;
}

}  // namespace

#ifdef _WIN32

WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    for (unsigned attempt = 0;; ++attempt) {
        temporary = temporary_path_for(path);
        // "x": fail rather than open a file that already exists.
        const errno_t open_error = _wfopen_s(&file, temporary.c_str(), L"wx");
        if (open_error == 0) break;
        if (open_error != EEXIST || attempt + 1 >= NAME_ATTEMPTS) return {false, reason_of(open_error)};
    }

    int error = write_and_flush(file, text);
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error != 0) {
        _wremove(temporary.c_str());
        return {false, reason_of(error)};
    }

    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD move_error = GetLastError();
        _wremove(temporary.c_str());
        return {false, std::system_category().message(static_cast<int>(move_error))};
    }
    return {true, {}};
}

#else

WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary;
    int descriptor = -1;
    for (unsigned attempt = 0;; ++attempt) {
        temporary = temporary_path_for(path);
        // Mode 0666 lets the umask decide the permissions, as for any new file.
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) break;
        if (errno != EEXIST || attempt + 1 >= NAME_ATTEMPTS) return {false, reason_of(errno)};
    }

    std::FILE* file = fdopen(descriptor, "w");
    if (file == nullptr) {
        const int error = last_error();
        close(descriptor);
        unlink(temporary.c_str());
        return {false, reason_of(error)};
    }

    int error = write_and_flush(file, text);
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
    if (error != 0) {
        unlink(temporary.c_str());
        return {false, reason_of(error)};
    }
    return {true, {}};
}

#endif

}  // namespace raffle
