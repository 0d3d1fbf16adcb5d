// What the file operations of every platform share: reading the beginning of
// a file through the C library, the temporary file's name, and error texts.
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/files.h"

namespace raffle {

namespace {

// At most `limit` bytes from the stream's current place; opened is set.
FileText read_stream_beginning(std::FILE* file, std::size_t limit) {
    FileText result;
    result.opened = true;
    // In pieces, so that a small file costs a small buffer.
    char piece[1 << 16];
    errno = 0;
    for (;;) {
        const std::size_t wanted = std::min(sizeof piece, limit - result.text.size());
        const std::size_t got = wanted == 0 ? 0 : std::fread(piece, 1, wanted, file);
        result.text.append(piece, got);
        if (got < wanted || result.text.size() == limit) break;
    }
    // Whether anything follows the first `limit` bytes.
    result.complete =
        result.text.size() < limit ? std::feof(file) != 0 : std::fgetc(file) == EOF && std::feof(file) != 0;
    const int read_error = errno;
    result.read = std::ferror(file) == 0;
    if (!result.read) result.reason = error_reason(read_error != 0 ? read_error : EIO);
    return result;
}

}  // namespace

FileText read_file_beginning(const std::filesystem::path& path, std::size_t limit) {
    int error = 0;
    std::FILE* file = open_for_reading(path, error);
    if (file == nullptr) {
        FileText result;
        result.reason = error_reason(error);
        return result;
    }
    FileText result = read_stream_beginning(file, limit);
    std::fclose(file);
    return result;
}

FileText read_standard_input_beginning(std::size_t limit) { return read_stream_beginning(stdin, limit); }

namespace {

// Whether a unit of a name continues a character begun before it: a UTF-8
// continuation byte, or the second half of a UTF-16 surrogate pair.
template <typename Unit>
bool continues_a_character(Unit unit) {
    if constexpr (sizeof(Unit) == 1) {
        return (static_cast<unsigned char>(unit) & 0xC0u) == 0x80u;
    } else {
        return unit >= 0xDC00 && unit <= 0xDFFF;
    }
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target, long long process_id,
                                         std::size_t longest_name) {
    static unsigned long long calls = 0;
    std::string suffix_text = ".";
    suffix_text += std::to_string(process_id);
    suffix_text += '-';
    suffix_text += std::to_string(calls++);
    suffix_text += ".tmp";
    const std::filesystem::path::string_type suffix(suffix_text.begin(), suffix_text.end());
    std::filesystem::path::string_type name = target.filename().native();
    if (name.size() + suffix.size() > longest_name) {
        std::size_t kept = longest_name > suffix.size() ? longest_name - suffix.size() : 0;
        while (kept > 0 && kept < name.size() && continues_a_character(name[kept])) --kept;
        name.resize(std::min(kept, name.size()));
    }
    return target.parent_path() / (name + suffix);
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
