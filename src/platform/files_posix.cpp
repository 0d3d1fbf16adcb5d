// Files on POSIX systems: opening for reading, and the atomic replacement of
// an output file (platform/files.h): the text goes to a fresh temporary file
// beside the target, forced to the disk, then renamed over the target, and
// the directory is forced to the disk as well, which makes the rename
// durable. Whatever fails on the way, and whatever catchable signal ends the
// process on the way, the temporary file is removed and the target keeps its
// earlier content.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace raffle {

int force_to_disk(std::FILE* file) { return fsync(fileno(file)) == 0 ? 0 : last_error(); }

std::FILE* open_for_reading(const std::filesystem::path& path, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    error = file != nullptr ? 0 : errno;
    return file;
}

namespace {

// Whether a signal's default action ends the process: all but those that are
// ignored, stop or continue it by default. Signal numbers are below NSIG;
// numbers that name no signal, or one that cannot be caught (SIGKILL) or that
// the C library keeps for itself, are refused by sigaction and left out.
bool ends_the_process_by_default(int signal_number) {
    switch (signal_number) {
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
#ifdef SIGINFO
        case SIGINFO:
#endif
            return false;
        default:
            return true;
    }
}

// Read by the signal handler: the temporary file to remove, when there is
// one. Changed only while the signals are held back (TemporaryFileGuard), so
// the handler never sees a half-copied name or a file that is not there. A
// longer name could not have been opened in the first place.
char temporary_for_signal_handler[PATH_MAX];
volatile std::sig_atomic_t temporary_exists_for_signal_handler = 0;

// Uses only async-signal-safe calls. The signal stays blocked while the
// handler runs, so the raise takes effect, with the default action, as soon as
// the handler returns.
void remove_temporary_and_reraise(int signal_number) {
    if (temporary_exists_for_signal_handler != 0) unlink(temporary_for_signal_handler);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

// For the length of one replacement, every signal that would end the process
// and is at its default action (hangup, interrupt, quit, termination, the
// alarms, the user signals, a broken pipe, the CPU and file size limits, the
// real-time signals, a fault) removes the temporary file before it ends the
// process; a signal the program ignores or handles itself keeps its meaning.
// Creating, renaming and removing the temporary file happen with those
// signals held back for a moment, so that the handler's record of the file is
// never out of date.
class TemporaryFileGuard {
public:
    TemporaryFileGuard() {
        sigemptyset(&interrupting_);
        struct sigaction removing {};
        removing.sa_handler = remove_temporary_and_reraise;
        sigfillset(&removing.sa_mask);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            replaced_[signal_number] = false;
            if (!ends_the_process_by_default(signal_number)) continue;
            if (sigaction(signal_number, nullptr, &previous_[signal_number]) != 0) continue;
            const struct sigaction& previous = previous_[signal_number];
            const bool at_default = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
            if (!at_default || sigaction(signal_number, &removing, nullptr) != 0) continue;
            replaced_[signal_number] = true;
            sigaddset(&interrupting_, signal_number);
        }
    }
    ~TemporaryFileGuard() {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            if (replaced_[signal_number]) sigaction(signal_number, &previous_[signal_number], nullptr);
        }
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    // A new file at temporary, open for writing; -1 with errno set when it
    // cannot be created.
    int create(const std::filesystem::path& temporary) {
        const std::string& name = temporary.native();
        hold();
        // Mode 0666 lets the umask decide the permissions, as for any new file.
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        if (descriptor >= 0 && name.size() < sizeof temporary_for_signal_handler) {
            std::memcpy(temporary_for_signal_handler, name.c_str(), name.size() + 1);
            temporary_exists_for_signal_handler = 1;
        }
        release();
        errno = error;
        return descriptor;
    }

    // 0, or the error number; on failure the temporary file is still there.
    int rename_over(const std::filesystem::path& temporary, const std::filesystem::path& target) {
        hold();
        const int error = std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : last_error();
        if (error == 0) temporary_exists_for_signal_handler = 0;
        release();
        return error;
    }

    void remove(const std::filesystem::path& temporary) {
        hold();
        unlink(temporary.c_str());
        temporary_exists_for_signal_handler = 0;
        release();
    }

private:
    void hold() { pthread_sigmask(SIG_BLOCK, &interrupting_, &earlier_mask_); }
    void release() { pthread_sigmask(SIG_SETMASK, &earlier_mask_, nullptr); }

    sigset_t interrupting_;
    sigset_t earlier_mask_;
    struct sigaction previous_[NSIG];
    bool replaced_[NSIG];
};

// Forces the directory entry of the renamed file to the disk. Returns 0, or
// the error number. File systems that cannot sync a directory say so with
// EINVAL or ENOTSUP; for them the rename is as durable as it gets.
int sync_directory_of(const std::filesystem::path& target) {
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return last_error();
    int error = 0;
    if (fsync(descriptor) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
        error = last_error();
    }
    close(descriptor);
    return error;
}

}  // namespace

WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text,
                          BeforeRename before_rename) {
    TemporaryFileGuard guard;
    std::filesystem::path temporary;
    int descriptor = -1;
    for (unsigned attempt = 0;; ++attempt) {
        temporary = temporary_path_for(path, static_cast<long long>(getpid()));
        descriptor = guard.create(temporary);
        if (descriptor >= 0) break;
        if (errno != EEXIST || attempt + 1 >= TEMPORARY_NAME_ATTEMPTS) return {false, error_reason(errno)};
    }

    std::FILE* file = fdopen(descriptor, "w");
    if (file == nullptr) {
        const int error = last_error();
        close(descriptor);
        guard.remove(temporary);
        return {false, error_reason(error)};
    }

    int error = write_to_disk(file, text);
    if (std::fclose(file) != 0 && error == 0) error = last_error();
    if (error == 0 && before_rename != nullptr) before_rename(temporary);
    if (error == 0) error = guard.rename_over(temporary, path);
    if (error != 0) {
        guard.remove(temporary);
        return {false, error_reason(error)};
    }
    // The target already holds the new text; a failure here means only that
    // the new name may not survive a crash of the system.
    error = sync_directory_of(path);
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

}  // namespace raffle
