/*
 * Builds the quoted copy in one pass over the bytes, then closes the quote and adds the length
 * where the text was cut or continues.
 */
#include "text/quoted_text.h"

#include <cstdio>

namespace raffle {

std::string quoted_text(std::string_view text, Quoting quoting) {
    std::string result(1, quoting.quote);
    // The limit counts bytes of the input, not characters written: 40 control bytes come out as
    // 160 characters.
    const std::size_t shown = text.size() < quoting.limit ? text.size() : quoting.limit;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == static_cast<unsigned char>(quoting.quote) || byte == '\\') {
            result += '\\';
            result += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7f) {
            result += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            result += escape;
        }
    }
    // Tested before the cut, since the beginning of something longer may itself fit within the
    // limit.
    if (quoting.continues) {
        result += "...";
        result += quoting.quote;
        result += " (more than " + std::to_string(text.size()) + " characters)";
    } else if (shown < text.size()) {
        result += "...";
        result += quoting.quote;
        result += " (" + std::to_string(text.size()) + " characters)";
    } else {
        result += quoting.quote;
    }
    return result;
}

}  // namespace raffle
