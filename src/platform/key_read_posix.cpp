// The key read on POSIX systems: one key press from the controlling terminal
// (/dev/tty), decoded into the codes described in key_read.h.
//
// The terminal is switched to a raw input mode for the wait and switched back
// afterwards. A signal that ends the program during the wait would otherwise
// leave the user's shell without echo or line editing, so for the length of
// the wait the terminating signals get a handler that puts the saved mode back
// and then lets the signal end the program as it would have. Job control is
// treated the same way: a stop (SIGTSTP) puts the saved mode back before the
// program stops, and continuing (SIGCONT, also after a SIGSTOP that cannot be
// caught, when the shell may have reset the terminal) switches to the wait's
// mode again, so that the wait still takes a single key.
#include "platform/key_read.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace raffle {

namespace {

// A terminal sends the bytes of one key together; a byte that has not come
// after this long belongs to the next key press.
constexpr int FOLLOWING_BYTE_MILLISECONDS = 100;

// Bounds the bytes taken for one escape sequence, so that a stream of
// parameter bytes cannot hold the wait open.
constexpr int MAX_ESCAPE_SEQUENCE_BYTES = 32;

constexpr unsigned char ESCAPE = 0x1B;

// Signals whose default action ends the program and which someone may send
// while the program waits (by a hangup, a kill command or a timer).
constexpr int TERMINATING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};
constexpr int TERMINATING_SIGNAL_COUNT = sizeof TERMINATING_SIGNALS / sizeof TERMINATING_SIGNALS[0];

// The terminating signals and the two of job control.
constexpr int HANDLED_SIGNAL_COUNT = TERMINATING_SIGNAL_COUNT + 2;

// Read by the signal handlers: the terminal being waited on, its mode from
// before the wait and the wait's own mode. All are set before the handlers are
// installed.
volatile std::sig_atomic_t terminal_for_signal_handler = -1;
termios mode_for_signal_handler;
termios key_wait_mode_for_signal_handler;

struct PreviousSignalActions {
    int signals[HANDLED_SIGNAL_COUNT];
    struct sigaction actions[HANDLED_SIGNAL_COUNT];
    bool replaced[HANDLED_SIGNAL_COUNT];
};

// Uses only async-signal-safe calls. The signal stays blocked while the
// handler runs, so the raise takes effect, with the default action, as soon as
// the handler returns.
void restore_terminal_and_reraise(int signal_number) {
    const int terminal = terminal_for_signal_handler;
    if (terminal >= 0) tcsetattr(terminal, TCSANOW, &mode_for_signal_handler);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

// Switching to the wait's mode needs the terminal in the foreground: a program
// continued in the background stops here (SIGTTOU) until it is brought back,
// rather than switch the terminal under the shell. Putting the saved mode back
// needs no such care. Uses only async-signal-safe calls.
void apply_key_wait_mode_in_foreground(int terminal) {
    sigset_t output_stop;
    sigemptyset(&output_stop);
    sigaddset(&output_stop, SIGTTOU);
    sigset_t handler_mask;
    sigprocmask(SIG_UNBLOCK, &output_stop, &handler_mask);
    tcsetattr(terminal, TCSANOW, &key_wait_mode_for_signal_handler);
    sigprocmask(SIG_SETMASK, &handler_mask, nullptr);
}

// SIGTSTP: the program stops with the terminal in its own mode, for the shell
// and whatever runs meanwhile, and takes up the wait's mode again when it is
// continued. Uses only async-signal-safe calls. A process group that is
// orphaned does not stop: the raise is discarded and the wait goes on at once.
void stop_with_terminal_restored(int) {
    const int saved_errno = errno;
    const int terminal = terminal_for_signal_handler;
    if (terminal >= 0) tcsetattr(terminal, TCSANOW, &mode_for_signal_handler);

    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction own_action {};
    sigaction(SIGTSTP, &default_action, &own_action);
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    sigset_t handler_mask;
    sigprocmask(SIG_UNBLOCK, &stop_signal, &handler_mask);
    raise(SIGTSTP);  // the program stays stopped inside this call until it is continued
    sigprocmask(SIG_SETMASK, &handler_mask, nullptr);
    sigaction(SIGTSTP, &own_action, nullptr);

    if (terminal >= 0) apply_key_wait_mode_in_foreground(terminal);
    errno = saved_errno;
}

// SIGCONT: whoever had the terminal while the program was stopped may have
// changed its mode. Uses only async-signal-safe calls.
void reapply_key_wait_mode(int) {
    const int saved_errno = errno;
    const int terminal = terminal_for_signal_handler;
    if (terminal >= 0) apply_key_wait_mode_in_foreground(terminal);
    errno = saved_errno;
}

// Only signals left at their default action get a handler: a signal the
// program ignores (as under nohup) or handles itself keeps its meaning.
void install_handler(int signal_number, void (*handler)(int), PreviousSignalActions& previous, int index) {
    previous.signals[index] = signal_number;
    previous.replaced[index] = false;
    if (sigaction(signal_number, nullptr, &previous.actions[index]) != 0) return;
    const bool at_default =
        (previous.actions[index].sa_flags & SA_SIGINFO) == 0 && previous.actions[index].sa_handler == SIG_DFL;
    if (!at_default) return;
    struct sigaction own {};
    own.sa_handler = handler;
    sigfillset(&own.sa_mask);
    previous.replaced[index] = sigaction(signal_number, &own, nullptr) == 0;
}

void install_handlers(PreviousSignalActions& previous) {
    for (int i = 0; i < TERMINATING_SIGNAL_COUNT; ++i) {
        install_handler(TERMINATING_SIGNALS[i], restore_terminal_and_reraise, previous, i);
    }
    install_handler(SIGTSTP, stop_with_terminal_restored, previous, TERMINATING_SIGNAL_COUNT);
    install_handler(SIGCONT, reapply_key_wait_mode, previous, TERMINATING_SIGNAL_COUNT + 1);
}

void restore_signal_actions(const PreviousSignalActions& previous) {
    for (int i = 0; i < HANDLED_SIGNAL_COUNT; ++i) {
        if (previous.replaced[i]) sigaction(previous.signals[i], &previous.actions[i], nullptr);
    }
}

// The mode for the wait: keys are delivered one byte at a time, unshown and
// with their codes untouched. Output flags stay as they are, so text already on
// the screen and anything written later look the same.
termios key_wait_mode(const termios& previous_mode) {
    termios mode = previous_mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_iflag &=
        ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY | PARMRK | INPCK);
#ifdef IUCLC
    mode.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

// TCSAFLUSH waits for output to drain, which a signal may interrupt.
bool set_terminal_mode(int terminal, const termios& mode) {
    for (;;) {
        if (tcsetattr(terminal, TCSAFLUSH, &mode) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Waits as long as it takes. False at end of file or on a failed read.
bool read_byte(int terminal, unsigned char& byte) {
    for (;;) {
        const ssize_t count = read(terminal, &byte, 1);
        if (count == 1) return true;
        if (count < 0 && errno == EINTR) continue;
        return false;
    }
}

// False when no byte follows within FOLLOWING_BYTE_MILLISECONDS.
bool read_following_byte(int terminal, unsigned char& byte) {
    pollfd waiting{terminal, POLLIN, 0};
    for (;;) {
        const int ready = poll(&waiting, 1, FOLLOWING_BYTE_MILLISECONDS);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        return read_byte(terminal, byte);
    }
}

// After an Esc byte: a lone Esc, or a key that sends an escape sequence. The
// sequence is consumed so that its tail is not taken for further keys:
// CSI (ESC [ parameters final byte 0x40-0x7E), SS3 (ESC O x), or Alt+key
// (ESC and the key's own byte).
int key_after_escape(int terminal) {
    unsigned char byte = 0;
    if (!read_following_byte(terminal, byte)) return ESCAPE;
    if (byte == '[') {
        for (int taken = 0; taken < MAX_ESCAPE_SEQUENCE_BYTES; ++taken) {
            if (!read_following_byte(terminal, byte)) break;
            const bool final_byte = byte >= 0x40 && byte <= 0x7E;
            const bool parameter_or_intermediate = byte >= 0x20 && byte <= 0x3F;
            if (final_byte || !parameter_or_intermediate) break;
        }
    } else if (byte == 'O') {
        read_following_byte(terminal, byte);
    }
    return KEY_WITHOUT_CODE;
}

// After a byte from 0x80 up: a UTF-8 character when the byte starts a valid
// sequence and the rest follows at once; otherwise the byte itself, as a
// terminal with a single-byte character set (Latin-1) sends it.
int key_after_high_byte(int terminal, unsigned char lead) {
    int continuation_bytes = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest_code = 0;  // below it the sequence is an overlong form
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_bytes = 1;
        code = lead & 0x1Fu;
        smallest_code = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_bytes = 2;
        code = lead & 0x0Fu;
        smallest_code = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_bytes = 3;
        code = lead & 0x07u;
        smallest_code = 0x10000;
    } else {
        return lead;
    }
    for (int i = 0; i < continuation_bytes; ++i) {
        unsigned char byte = 0;
        if (!read_following_byte(terminal, byte) || (byte & 0xC0u) != 0x80u) return lead;
        code = (code << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < smallest_code || surrogate || code > 0x10FFFF) return lead;
    return code <= 0xFF ? static_cast<int>(code) : KEY_WITHOUT_CODE;
}

ConsoleKey read_key(int terminal) {
    unsigned char first = 0;
    if (!read_byte(terminal, first)) return {};
    if (first == ESCAPE) return {true, key_after_escape(terminal)};
    if (first >= 0x80) return {true, key_after_high_byte(terminal, first)};
    return {true, first};
}

}  // namespace

ConsoleKey read_console_key() {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return {};
    termios previous_mode;
    if (tcgetattr(terminal, &previous_mode) != 0) {
        close(terminal);
        return {};
    }

    mode_for_signal_handler = previous_mode;
    key_wait_mode_for_signal_handler = key_wait_mode(previous_mode);
    terminal_for_signal_handler = terminal;
    PreviousSignalActions previous_actions;
    install_handlers(previous_actions);

    // Switching with TCSAFLUSH drops keys typed before the wait: they went
    // through the old mode's translations and were not a reply to the results.
    ConsoleKey key;
    if (set_terminal_mode(terminal, key_wait_mode_for_signal_handler)) key = read_key(terminal);

    // Job control waits until the mode is back and the handlers are gone: a
    // continue in between would switch the terminal to the wait's mode again,
    // for good.
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTSTP);
    sigaddset(&job_control, SIGCONT);
    sigset_t earlier_mask;
    sigprocmask(SIG_BLOCK, &job_control, &earlier_mask);
    // TCSAFLUSH again: whatever is still pending (the tail of a sequence, a
    // second key, a paste) must not reach the shell.
    set_terminal_mode(terminal, previous_mode);
    restore_signal_actions(previous_actions);
    terminal_for_signal_handler = -1;
    sigprocmask(SIG_SETMASK, &earlier_mask, nullptr);
    close(terminal);
    return key;
}

}  // namespace raffle
