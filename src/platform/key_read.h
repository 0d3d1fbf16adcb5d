// One key press read from the console device itself, not from standard input,
// for the key wait at the end of a run. Its code becomes the exit status.
//
// For the wait the console's input mode is changed so that the key is taken at
// once, without Enter, is not shown, and reaches the program unchanged: no
// echo, no line editing, no signal keys, no flow control, no translation of
// carriage return or line feed. Keys typed before the wait are discarded, so
// that only a key pressed while the program waits counts. The previous mode is
// restored afterwards, also when the program is ended by a signal during the
// wait, and whatever input is left over (the rest of a key's sequence, a second
// key) is discarded rather than passed on to the shell.
//
// Codes returned:
//  - a key that yields a character with a code from 0 to 255: that code
//    (q gives 113, Enter 13, Esc 27, Ctrl+C 3, also on a console that reports
//    Esc without its character or raises Ctrl+C as a control event). A UTF-8
//    terminal's multi-byte character is decoded (é gives 233); on a terminal
//    with a single-byte character set a byte from 128 up is the code itself.
//  - a key that yields no character (cursor and function keys, and on a
//    terminal any key that sends an escape sequence, such as Alt+key), or a
//    character above 255 (€): KEY_WITHOUT_CODE.
//  - no console to read from (no controlling terminal, as under CI, cron or a
//    batch job), or a read that fails or meets end of file: KEY_READ_FAILED,
//    returned at once, and the result says that no key was read.
// A lone Esc is told from the start of an escape sequence by waiting a moment
// (a tenth of a second) for a following byte.
#pragma once

namespace raffle {

inline constexpr int KEY_WITHOUT_CODE = 0;
inline constexpr int KEY_READ_FAILED = 0;

struct ConsoleKey {
    bool read = false;  // a key was pressed (not: no console, or the read failed)
    int code = KEY_READ_FAILED;
};

ConsoleKey read_console_key();

}  // namespace raffle
