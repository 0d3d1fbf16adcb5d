// The key read on Windows: one key press from the console's input buffer
// (CONIN$, which is the console even when standard input is redirected),
// decoded into the codes described in key_read.h.
//
// The console delivers key events rather than bytes, so releases and presses
// of modifier keys alone are skipped here, and keys without a character come
// as events with no character instead of escape sequences.
//
// Consoles differ in two keys. The Esc key's event carries character 27 on
// Windows, but none on Wine's console, so the key itself is taken for its
// code. Ctrl+C with processed input off is a key event with character 3 on
// Windows, but Wine's console on a terminal leaves the terminal's interrupt
// key on and raises a Ctrl+C control event instead, whose default handler
// ends the process; for the length of the wait a handler turns that event
// into the key event Windows would have delivered.
#include "platform/key_read.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>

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
        case VK_SCROLL: return true;
        default: return false;
    }
}

constexpr wchar_t ESCAPE = 0x1B;
constexpr wchar_t CONTROL_C = 0x03;

// The code of a key event that ends the wait, or -1 for an event that does not.
int key_from_event(const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown || is_modifier_or_lock_key(event.wVirtualKeyCode)) return -1;
    // Alt+key has no code, as on a terminal, where it sends an escape
    // sequence; Ctrl+Alt is AltGr, which types characters of their own (@ or
    // € on some layouts).
    const DWORD alt = event.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
    const DWORD control = event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
    if (alt != 0 && control == 0) return KEY_WITHOUT_CODE;
    const wchar_t character = event.uChar.UnicodeChar;
    if (character == 0 && event.wVirtualKeyCode == VK_ESCAPE) return ESCAPE;
    if (character == 0) return KEY_WITHOUT_CODE;  // cursor and function keys
    // A character beyond 255, including the first half of a surrogate pair.
    if (static_cast<unsigned>(character) > 0xFFu) return KEY_WITHOUT_CODE;
    return static_cast<int>(character);
}

// The console input being waited on, for the control handler; null outside
// the wait.
std::atomic<HANDLE> input_for_control_handler{nullptr};

// Runs on a thread of its own. Ctrl+Break and the other events keep their
// default meaning.
BOOL WINAPI take_control_c_as_key(DWORD control_event) {
    const HANDLE console_input = input_for_control_handler.load();
    if (control_event != CTRL_C_EVENT || console_input == nullptr) return FALSE;
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = 'C';
    key.uChar.UnicodeChar = CONTROL_C;
    key.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    WriteConsoleInputW(console_input, &record, 1, &written);
    return TRUE;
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
    const HANDLE console_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input == INVALID_HANDLE_VALUE) return {};
    DWORD previous_mode = 0;
    if (!GetConsoleMode(console_input, &previous_mode)) {
        CloseHandle(console_input);
        return {};
    }

    input_for_control_handler.store(console_input);
    SetConsoleCtrlHandler(take_control_c_as_key, TRUE);
    // Keys typed before the wait were not a reply to the results. The buffer
    // is emptied before the mode changes, so that whatever arrives once the
    // wait's mode is in force counts.
    FlushConsoleInputBuffer(console_input);
    // Without processed input Ctrl+C is an ordinary key event with code 3.
    const DWORD key_mode =
        previous_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    ConsoleKey key;
    if (SetConsoleMode(console_input, key_mode)) {
        key = read_key(console_input);
        SetConsoleMode(console_input, previous_mode);
    }
    SetConsoleCtrlHandler(take_control_c_as_key, FALSE);
    input_for_control_handler.store(nullptr);
    // Leftovers (a key's release, the second half of a surrogate pair)
    // must not reach the shell.
    FlushConsoleInputBuffer(console_input);
    CloseHandle(console_input);
    return key;
}

}  // namespace raffle
