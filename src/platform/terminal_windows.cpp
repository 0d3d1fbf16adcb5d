#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <cstdint>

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

}  // namespace raffle
