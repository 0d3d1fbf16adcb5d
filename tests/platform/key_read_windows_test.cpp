// The console key read on Windows, on the console the tests run in: once the
// wait has begun, key events are put into the console's input buffer
// (WriteConsoleInputW) as a keyboard puts them, or a Ctrl+C control event is
// raised, and the code returned, the console's mode afterwards and what is
// left in the buffer are checked. Needs a console; under Wine a program has
// one only when it starts on a terminal, so these tests run on one there
// (tests/CMakeLists.txt).
#include "platform/key_read.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace raffle {
namespace {

INPUT_RECORD key_event(bool down, WORD virtual_key, wchar_t character, DWORD control_state = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = control_state;
    return record;
}

// A key pressed and released.
std::vector<INPUT_RECORD> stroke(WORD virtual_key, wchar_t character, DWORD control_state = 0) {
    return {key_event(true, virtual_key, character, control_state),
            key_event(false, virtual_key, character, control_state)};
}

std::vector<INPUT_RECORD> operator+(std::vector<INPUT_RECORD> first, const std::vector<INPUT_RECORD>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A key stroke with a modifier key held: the modifier's own press first.
std::vector<INPUT_RECORD> held(WORD modifier, DWORD control_state, WORD virtual_key, wchar_t character) {
    return std::vector<INPUT_RECORD>{key_event(true, modifier, 0, control_state)} +
           stroke(virtual_key, character, control_state);
}

INPUT_RECORD focus_event() {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

// Swallows Ctrl+C for the whole test program: a control event that came
// after the read had given up its own handler would otherwise end it.
BOOL WINAPI ignore_control_c(DWORD control_event) { return control_event == CTRL_C_EVENT ? TRUE : FALSE; }

class ConsoleKeyRead : public ::testing::Test {
protected:
    void SetUp() override {
        input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(input_, INVALID_HANDLE_VALUE) << "the tests have no console";
        ASSERT_TRUE(GetConsoleMode(input_, &mode_before_));
        SetConsoleCtrlHandler(ignore_control_c, TRUE);
    }
    void TearDown() override {
        if (input_ == INVALID_HANDLE_VALUE) return;
        SetConsoleMode(input_, mode_before_);
        FlushConsoleInputBuffer(input_);
        CloseHandle(input_);
    }

    // Starts the read, waits until the console is in the wait's mode, then
    // does what a user would; returns the code read. Keys typed before the
    // wait are put in first, to be discarded.
    int read_with(const std::function<void()>& during_wait, const std::vector<INPUT_RECORD>& before_wait = {}) {
        write_events(before_wait);
        ConsoleKey key{false, -1};
        std::thread reader([&key] { key = read_console_key(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool waiting = false;
        while (!waiting && std::chrono::steady_clock::now() < deadline) {
            DWORD mode = 0;
            waiting = GetConsoleMode(input_, &mode) && (mode & ENABLE_LINE_INPUT) == 0;
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(waiting) << "the read never switched the console to its mode";
        during_wait();
        if (!waiting) write_events(stroke('Q', L'q'));  // lets the reader end
        reader.join();
        EXPECT_TRUE(key.read) << "the read reported no key";
        return key.code;
    }

    void write_events(const std::vector<INPUT_RECORD>& events) {
        if (events.empty()) return;
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &written));
        ASSERT_EQ(written, events.size());
    }

    // The mode is back and nothing is left for the next reader.
    void expect_console_restored(const std::string& name) {
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(input_, &mode));
        EXPECT_EQ(mode, mode_before_) << name;
        DWORD pending = 0;
        ASSERT_TRUE(GetNumberOfConsoleInputEvents(input_, &pending));
        EXPECT_EQ(pending, 0u) << name;
    }

    HANDLE input_ = INVALID_HANDLE_VALUE;
    DWORD mode_before_ = 0;
};

struct KeyCase {
    const char* name;
    std::vector<INPUT_RECORD> events;
    int code;
};

TEST_F(ConsoleKeyRead, KeyEventsGiveTheirCodes) {
    const KeyCase cases[] = {
        {"q", stroke('Q', L'q'), 113},
        {"Enter", stroke(VK_RETURN, L'\r'), 13},
        {"Esc as Windows delivers it", stroke(VK_ESCAPE, 0x1B), 27},
        {"Esc as Wine delivers it, without its character", stroke(VK_ESCAPE, 0), 27},
        {"Ctrl+C as a key", held(VK_CONTROL, LEFT_CTRL_PRESSED, 'C', 0x03), 3},
        {"Shift+q", held(VK_SHIFT, SHIFT_PRESSED, 'Q', L'Q'), 81},
        {"cursor up", stroke(VK_UP, 0, ENHANCED_KEY), 0},
        {"F1", stroke(VK_F1, 0), 0},
        {"e acute", stroke(0, 0xE9), 233},
        {"euro sign, above 255", stroke(0, 0x20AC), 0},
        {"Alt+q", held(VK_MENU, LEFT_ALT_PRESSED, 'Q', L'q'), 0},
        {"AltGr+q typing @", stroke('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), 64},
        {"the release of a key pressed before, a focus change, then q",
         std::vector<INPUT_RECORD>{key_event(false, VK_RETURN, L'\r'), focus_event()} + stroke('Q', L'q'), 113},
    };
    for (const KeyCase& test_case : cases) {
        const int code = read_with([&] { write_events(test_case.events); });
        EXPECT_EQ(code, test_case.code) << test_case.name;
        expect_console_restored(test_case.name);
    }
}

TEST_F(ConsoleKeyRead, KeysTypedBeforeTheWaitAreDiscarded) {
    const int code = read_with([&] { write_events(stroke(VK_RETURN, L'\r')); }, stroke('X', L'x') + stroke('Y', L'y'));
    EXPECT_EQ(code, 13);
    expect_console_restored("Enter after x and y");
}

// Wine's console on a terminal raises Ctrl+C as a control event even with
// processed input off; the wait takes it as the key.
TEST_F(ConsoleKeyRead, CtrlCControlEventDuringTheWaitGivesThree) {
    const int code = read_with([] { ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)); });
    EXPECT_EQ(code, 3);
    expect_console_restored("Ctrl+C event");
}

}  // namespace
}  // namespace raffle
