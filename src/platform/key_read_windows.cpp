// The key read on Windows: one key press from the console's input buffer
// (CONIN$, which is the console even when standard input is redirected),
// decoded into the codes described in key_read.h.
//
// The console delivers key events rather than bytes, so releases and presses
// of modifier keys alone are skipped here, and keys without a character come
// as events with no character instead of escape sequences.
#include "platform/key_read.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace raffle {

namespace {

bool is_modifier_or_lock_key(WORD virtual_key) {
    switch (virtual_key) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

// The code of a key event that ends the wait, or -1 for an event that does not.
int key_from_event(const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown || is_modifier_or_lock_key(event.wVirtualKeyCode)) return -1;
    const wchar_t character = event.uChar.UnicodeChar;
    if (character == 0) return KEY_WITHOUT_CODE;  // cursor and function keys
    // A character beyond 255, including the first half of a surrogate pair.
    if (static_cast<unsigned>(character) > 0xFFu) return KEY_WITHOUT_CODE;
    return static_cast<int>(character);
}

ConsoleKey read_key(HANDLE console_input) {
    for (;;) {
        INPUT_RECORD record;
        DWORD records_read = 0;
        if (!ReadConsoleInputW(console_input, &record, 1, &records_read) || records_read == 0) {
            return {};
        }
        if (record.EventType != KEY_EVENT) continue;  // mouse, focus, resize
        const int key = key_from_event(record.Event.KeyEvent);
        if (key >= 0) return {true, key};
    }
}

}  // namespace

ConsoleKey read_console_key() {
    const HANDLE console_input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input == INVALID_HANDLE_VALUE) return {};
    DWORD previous_mode = 0;
    if (!GetConsoleMode(console_input, &previous_mode)) {
        CloseHandle(console_input);
        return {};
    }

    // Without processed input Ctrl+C is an ordinary key event with code 3.
    const DWORD key_mode =
        previous_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    ConsoleKey key;
    if (SetConsoleMode(console_input, key_mode)) {
        // Keys typed before the wait were not a reply to the results.
        FlushConsoleInputBuffer(console_input);
        key = read_key(console_input);
        // Leftovers (a key's release, the second half of a surrogate pair)
        // must not reach the shell.
        FlushConsoleInputBuffer(console_input);
        SetConsoleMode(console_input, previous_mode);
    }
    CloseHandle(console_input);
    return key;
}

}  // namespace raffle
