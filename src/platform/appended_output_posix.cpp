// Appending to an output on POSIX systems (platform/appended_output.h): one
// write(2) call for the whole piece where the system takes it whole, then
// fsync(2); on a failure, ftruncate(2) back to the length found on opening.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/appended_output.h"

namespace raffle {

WriteOutcome append_to_file(const std::filesystem::path& path, std::string_view text) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {false, error_reason(last_error())};
    struct stat status {};
    int error = fstat(descriptor, &status) == 0 ? 0 : last_error();
    for (std::size_t written = 0; error == 0 && written < text.size();) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EINTR) {
            error = last_error();
        } else if (count == 0) {
            error = EIO;
        }
    }
    if (error == 0 && fsync(descriptor) != 0) error = last_error();
    // What got through of a piece that did not is taken off again.
    if (error != 0 && S_ISREG(status.st_mode)) {
        [[maybe_unused]] const int ignored = ftruncate(descriptor, status.st_size);
    }
    if (close(descriptor) != 0 && error == 0 && errno != EINTR) error = last_error();
    if (error != 0) return {false, error_reason(error)};
    return {true, {}};
}

std::FILE* open_to_write_directly(const std::filesystem::path& path, int& error) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        error = last_error();
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "a");
    if (file == nullptr) {
        error = last_error();
        close(descriptor);
    }
    return file;
}

}  // namespace raffle
