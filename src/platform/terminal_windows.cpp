#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/terminal.h"

namespace raffle {

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int terminal_columns(std::FILE* stream) {
    const std::intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(handle), &info) == 0) return 0;
    // The window's width: a line within it is seen whole and, the window
    // being no wider than the buffer, never wraps.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

namespace {

// The file's identity: its volume and its id there, from FileIdInfo (under
// Wine, GetFileInformationByHandle fails on the standard handles a Unix shell
// passes, with ERROR_INVALID_HANDLE; FileIdInfo answers); false where the
// file system does not tell it, or tells a zero id.
bool file_identity(std::FILE* stream, FILE_ID_INFO& identity) {
    const std::intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return false;
    if (GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(handle), FileIdInfo, &identity, sizeof identity) == 0)
        return false;
    const FILE_ID_128 zero{};
    return std::memcmp(&identity.FileId, &zero, sizeof zero) != 0;
}

}  // namespace

bool same_file(std::FILE* first, std::FILE* second) {
    FILE_ID_INFO one{};
    FILE_ID_INFO other{};
    return file_identity(first, one) && file_identity(second, other) &&
           one.VolumeSerialNumber == other.VolumeSerialNumber &&
           std::memcmp(&one.FileId, &other.FileId, sizeof one.FileId) == 0;
}

}  // namespace raffle
