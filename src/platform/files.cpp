// What the file operations of every platform share: reading the beginning of
// a file through the C library, the temporary file's name, and error texts.
#include <cerrno>
#include <system_error>

#include "platform/files.h"

namespace raffle {

FileText read_file_beginning(const std::filesystem::path& path, std::size_t limit) {
    FileText result;
    int error = 0;
    std::FILE* file = open_for_reading(path, error);
    if (file == nullptr) {
        result.reason = error_reason(error);
        return result;
    }
    result.opened = true;
    result.text.resize(limit);
    errno = 0;
    const std::size_t got = std::fread(result.text.data(), 1, limit, file);
    result.text.resize(got);
    // Whether anything follows the first `limit` bytes.
    result.complete = got < limit ? std::feof(file) != 0 : std::fgetc(file) == EOF && std::feof(file) != 0;
    const int read_error = errno;
    result.read = std::ferror(file) == 0;
    if (!result.read) result.reason = error_reason(read_error != 0 ? read_error : EIO);
    std::fclose(file);
    return result;
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target, long long process_id) {
    static unsigned long long calls = 0;
    std::string suffix = ".";
    suffix += std::to_string(process_id);
    suffix += '-';
    suffix += std::to_string(calls++);
    suffix += ".tmp";
    std::filesystem::path temporary = target;
    temporary += suffix;
    return temporary;
}

std::string error_reason(int error_number) { return std::generic_category().message(error_number); }

int last_error() { return errno != 0 ? errno : EIO; }

int write_to_disk(std::FILE* file, std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return last_error();
    if (std::fflush(file) != 0) return last_error();
    return force_to_disk(file);
}

}  // namespace raffle
