// Files on Windows: opening for reading, and the atomic replacement of an
// output file (platform/files.h): the text goes to a fresh temporary file
// beside the target, written in text mode (CRLF line ends) and committed to
// the disk, then moved over the target with write-through. Whatever fails on
// the way, the temporary file is removed and the target keeps its earlier
// content. A replaced file keeps its attributes (hidden, system, archive, not
// indexed); a read-only file is not replaced, as Windows means by it. A device
// (NUL, CON, a COM port) or a named pipe is written to directly. The target
// is the file the name leads to (file_named), read through std::filesystem:
// where it tells symbolic links, a link, dangling or not, stays a link and
// its target is written; where it does not, the name is the target.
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
#include <utility>

#include "platform/files.h"

namespace raffle {

int force_to_disk(std::FILE* file) { return _commit(_fileno(file)) == 0 ? 0 : last_error(); }

std::FILE* open_for_reading(const std::filesystem::path& path, int& error) {
    std::FILE* file = nullptr;
    error = _wfopen_s(&file, path.c_str(), L"rb");
    // Windows tells a directory as "access denied".
    const DWORD attributes = error != 0 ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) error = EISDIR;
    return error == 0 ? file : nullptr;
}

namespace {

// What stands at a name, a link not followed.
LinkReading read_link(const std::filesystem::path& name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
    if (status.type() == std::filesystem::file_type::not_found) return {LinkKind::missing, {}, {}};
    if (error) return {LinkKind::unreadable, {}, error};
    if (!std::filesystem::is_symlink(status)) return {LinkKind::not_a_link, {}, {}};
    std::filesystem::path target = std::filesystem::read_symlink(name, error);
    if (error) return {LinkKind::unreadable, {}, error};
    return {LinkKind::link, std::move(target), {}};
}

}  // namespace

LinkResolution file_named(const std::filesystem::path& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return resolve_links(error ? name : absolute, read_link);
}

namespace {

enum class OutputKind { replaced, written_directly, refused };

struct OutputTarget {
    OutputKind kind = OutputKind::replaced;
    std::filesystem::path path;                  // replaced: where, every link followed
    DWORD attributes = INVALID_FILE_ATTRIBUTES;  // replaced: of the file there now, if any
    std::string reason;                          // refused: why
};

// The attributes a replacement takes over from the file it replaces.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

OutputTarget output_target(const std::filesystem::path& path) {
    OutputTarget target;
    target.path = path;
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            target.kind = OutputKind::written_directly;
            return target;
        }
    }
    const LinkResolution file = file_named(path);
    if (file.error) {
        target.kind = OutputKind::refused;
        target.reason = file.error.message();
        return target;
    }
    target.path = file.path;
    if (handle == INVALID_HANDLE_VALUE) return target;  // none yet: it is created
    target.attributes = GetFileAttributesW(target.path.c_str());
    if (target.attributes != INVALID_FILE_ATTRIBUTES && (target.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        target.kind = OutputKind::refused;
        target.reason = error_reason(EISDIR);
    } else if (target.attributes != INVALID_FILE_ATTRIBUTES && (target.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        target.kind = OutputKind::refused;
        target.reason = error_reason(EACCES);
    }
    return target;
}

WriteOutcome write_directly(const std::filesystem::path& path, std::string_view text) {
    std::FILE* file = nullptr;
    const errno_t open_error = _wfopen_s(&file, path.c_str(), L"w");
    if (open_error != 0) return {false, error_reason(open_error)};
    errno = 0;
    int error = std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : last_error();
    if (std::fflush(file) != 0 && error == 0) error = last_error();
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

// A fresh temporary file beside target, open for writing in text mode; null
// with the error number set when none can be made.
std::FILE* create_temporary(const std::filesystem::path& target, std::filesystem::path& temporary, errno_t& error) {
    for (unsigned attempt = 0;; ++attempt) {
        temporary = temporary_path_for(target, _getpid());
        std::FILE* file = nullptr;
        // "x": fail rather than open a file that already exists.
        error = _wfopen_s(&file, temporary.c_str(), L"wx");
        if (error == 0) return file;
        if (error != EEXIST || attempt + 1 >= TEMPORARY_NAME_ATTEMPTS) return nullptr;
    }
}

}  // namespace

WriteOutcome try_output(const std::filesystem::path& path) {
    const OutputTarget target = output_target(path);
    if (target.kind == OutputKind::refused) return {false, target.reason};
    if (target.kind == OutputKind::written_directly) return {true, {}};
    std::filesystem::path temporary;
    errno_t error = 0;
    std::FILE* file = create_temporary(target.path, temporary, error);
    if (file == nullptr) return {false, "cannot create a file in its directory: " + error_reason(error)};
    std::fclose(file);
    _wremove(temporary.c_str());
    return {true, {}};
}

bool is_written_directly(const std::filesystem::path& path) {
    return output_target(path).kind == OutputKind::written_directly;
}

WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text, BeforeRename before_rename) {
    const OutputTarget target = output_target(path);
    if (target.kind == OutputKind::refused) return {false, target.reason};
    if (target.kind == OutputKind::written_directly) return write_directly(path, text);

    std::filesystem::path temporary;
    errno_t open_error = 0;
    std::FILE* file = create_temporary(target.path, temporary, open_error);
    if (file == nullptr) return {false, error_reason(open_error)};

    int error = write_to_disk(file, text);
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error != 0) {
        _wremove(temporary.c_str());
        return {false, error_reason(error)};
    }

    if (target.attributes != INVALID_FILE_ATTRIBUTES && (target.attributes & KEPT_ATTRIBUTES) != 0)
        SetFileAttributesW(temporary.c_str(), target.attributes & KEPT_ATTRIBUTES);
    if (before_rename != nullptr) before_rename(temporary);
    if (!MoveFileExW(temporary.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD move_error = GetLastError();
        _wremove(temporary.c_str());
        return {false, std::system_category().message(static_cast<int>(move_error))};
    }
    return {true, {}};
}

}  // namespace raffle
