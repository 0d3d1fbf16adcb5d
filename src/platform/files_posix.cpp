// Files on POSIX systems: opening for reading, and the atomic replacement of
// an output file (platform/files.h): the text goes to a fresh temporary file
// beside the target, forced to the disk, then renamed over the target, and
// the directory is forced to the disk as well, which makes the rename
// durable. The target is the file the name leads to through its links
// (file_named: lstat and readlink here, the path arithmetic in
// platform/link_resolution.h), so that a link, dangling or not, stays a
// link. Whatever fails on the way, and whatever catchable signal ends the
// process on the way, the temporary file is removed and the target keeps its
// earlier content.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace raffle {

int force_to_disk(std::FILE* file) { return fsync(fileno(file)) == 0 ? 0 : last_error(); }

std::FILE* open_for_reading(const std::filesystem::path& path, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    error = file != nullptr ? 0 : errno;
    // A directory opens here, but it is no file to read: said at once, as on Windows.
    struct stat status {};
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        error = EISDIR;
        return nullptr;
    }
    return file;
}

namespace {

// What stands at a name, a link not followed: lstat, and readlink for a
// link, whose size lstat may give as 0 (the links of /proc).
LinkReading read_link(const std::filesystem::path& name) {
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return {LinkKind::missing, {}, {}};
        return {LinkKind::unreadable, {}, std::error_code(last_error(), std::generic_category())};
    }
    if (!S_ISLNK(status.st_mode)) return {LinkKind::not_a_link, {}, {}};
    std::string target(std::max<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, 256), '\0');
    for (;;) {
        const ssize_t length = readlink(name.c_str(), target.data(), target.size());
        if (length < 0) return {LinkKind::unreadable, {}, std::error_code(last_error(), std::generic_category())};
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return {LinkKind::link, target, {}};
        }
        target.resize(target.size() * 2);  // cut short: the link grew, or its size was not told
    }
}

}  // namespace

LinkResolution file_named(const std::filesystem::path& name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return resolve_links(error ? name : absolute, read_link);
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
        default: return true;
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

// What an output name stands for.
enum class OutputKind { replaced, written_directly, refused };

struct OutputTarget {
    OutputKind kind = OutputKind::replaced;
    std::filesystem::path path;  // replaced: where, every symbolic link followed (file_named)
    bool exists = false;         // replaced: a file is there now, with this status
    struct stat status {};
    std::string reason;  // refused: why
};

// Whether the directory holds the open descriptors of a process
// (/proc/PID/fd, /proc/PID/task/TID/fd), whose entries name open files.
bool is_descriptor_directory(const std::filesystem::path& directory) {
    std::vector<std::string> parts;
    for (const auto& part : directory) parts.push_back(part.string());
    const bool process_fd = parts.size() == 4 && parts[3] == "fd";
    const bool task_fd = parts.size() == 6 && parts[3] == "task" && parts[5] == "fd";
    return parts.size() >= 4 && parts[0] == "/" && parts[1] == "proc" && (process_fd || task_fd);
}

// Whether the name, or a symbolic link it leads through, is an open
// descriptor's name (/dev/stdout leads to /proc/self/fd/1, /dev/fd/2 lies in
// /proc/self/fd): the open file is meant, as when a shell redirects to it,
// whatever it is, and never a file of that name.
bool names_an_open_descriptor(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path name = path;
    for (int link = 0; link < 40; ++link) {  // the system's own limit on links in a row
        std::error_code error;
        const fs::path directory = fs::canonical(name.has_parent_path() ? name.parent_path() : fs::path("."), error);
        if (error) return false;
        if (is_descriptor_directory(directory)) return true;
        if (!fs::is_symlink(fs::symlink_status(name, error)) || error) return false;
        const fs::path points_to = fs::read_symlink(name, error);
        if (error) return false;
        name = points_to.is_absolute() ? points_to : directory / points_to;
    }
    return false;
}

OutputTarget output_target(const std::filesystem::path& path) {
    OutputTarget target;
    target.path = path;
    if (names_an_open_descriptor(path)) {
        target.kind = OutputKind::written_directly;
        return target;
    }
    const LinkResolution file = file_named(path);
    if (file.error) {  // a loop of links, a directory that cannot be searched, a name too long
        target.kind = OutputKind::refused;
        target.reason = file.error.message();
        return target;
    }
    target.path = file.path;
    struct stat status {};
    if (stat(target.path.c_str(), &status) != 0) {
        if (errno == ENOENT) return target;  // none yet: it is created, through any link that leads to it
        target.kind = OutputKind::refused;
        target.reason = error_reason(last_error());
        return target;
    }
    if (S_ISREG(status.st_mode)) {
        target.exists = true;
        target.status = status;
        return target;
    }
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
        target.kind = OutputKind::written_directly;
        return target;
    }
    target.kind = OutputKind::refused;
    target.reason = S_ISDIR(status.st_mode)    ? error_reason(EISDIR)
                    : S_ISSOCK(status.st_mode) ? std::string("it is a socket, not a file")
                    : S_ISBLK(status.st_mode)  ? std::string("it is a block device, not a file")
                                               : std::string("it is not a file");
    return target;
}

// Writes the text to a device, a FIFO or an open descriptor as it is, after
// whatever it holds (a file behind /dev/stdout keeps what the program wrote to
// it before). Opening a FIFO waits for its reader, as a shell's redirection does.
WriteOutcome write_directly(const std::filesystem::path& path, std::string_view text) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {false, error_reason(last_error())};
    int error = 0;
    for (std::size_t written = 0; written < text.size() && error == 0;) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EINTR) {
            error = last_error();
        } else if (count == 0) {
            error = EIO;
        }
    }
    if (close(descriptor) != 0 && error == 0 && errno != EINTR) error = last_error();
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

// A fresh temporary file beside target, open for writing; -1 with errno set
// when none can be made. Stale temporary files of an earlier, interrupted run
// may hold the names tried first.
int create_temporary(TemporaryFileGuard& guard, const std::filesystem::path& target, std::filesystem::path& temporary) {
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    const long longest_name = pathconf(directory.c_str(), _PC_NAME_MAX);
    for (unsigned attempt = 0;; ++attempt) {
        temporary = temporary_path_for(target, static_cast<long long>(getpid()),
                                       longest_name > 0 ? static_cast<std::size_t>(longest_name) : NAME_MAX);
        const int descriptor = guard.create(temporary);
        if (descriptor >= 0 || errno != EEXIST || attempt + 1 >= TEMPORARY_NAME_ATTEMPTS) return descriptor;
    }
}

// The replacement takes the replaced file's owner and group where the process
// may give them (the group alone when only that is allowed), then its
// permission bits, which a change of owner may have cleared.
void keep_owner_and_mode(int descriptor, const struct stat& replaced) {
    if (fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        [[maybe_unused]] const int ignored = fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
    }
    [[maybe_unused]] const int ignored = fchmod(descriptor, replaced.st_mode & 07777);
}

}  // namespace

WriteOutcome replace_file(const std::filesystem::path& path, std::string_view text, BeforeRename before_rename) {
    const OutputTarget target = output_target(path);
    if (target.kind == OutputKind::refused) return {false, target.reason};
    if (target.kind == OutputKind::written_directly) return write_directly(path, text);

    TemporaryFileGuard guard;
    std::filesystem::path temporary;
    const int descriptor = create_temporary(guard, target.path, temporary);
    if (descriptor < 0) return {false, error_reason(errno)};
    if (target.exists) keep_owner_and_mode(descriptor, target.status);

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
    if (error == 0) error = guard.rename_over(temporary, target.path);
    if (error != 0) {
        guard.remove(temporary);
        return {false, error_reason(error)};
    }
    // The target already holds the new text; a failure here means only that
    // the new name may not survive a crash of the system.
    error = sync_directory_of(target.path);
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

WriteOutcome try_output(const std::filesystem::path& path) {
    const OutputTarget target = output_target(path);
    switch (target.kind) {
        case OutputKind::refused: return {false, target.reason};
        case OutputKind::written_directly:
            // Opening a FIFO would wait for its reader: the right to write must do.
            if (access(path.c_str(), W_OK) != 0) return {false, error_reason(last_error())};
            return {true, {}};
        case OutputKind::replaced: break;
    }
    TemporaryFileGuard guard;
    std::filesystem::path temporary;
    const int descriptor = create_temporary(guard, target.path, temporary);
    if (descriptor < 0) return {false, "cannot create a file in its directory: " + error_reason(errno)};
    close(descriptor);
    guard.remove(temporary);
    return {true, {}};
}

bool is_written_directly(const std::filesystem::path& path) {
    return output_target(path).kind == OutputKind::written_directly;
}

}  // namespace raffle
