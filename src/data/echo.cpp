#include "data/echo.h"

#include <cstdio>

namespace raffle {

namespace {

// The part of a line that snprintf wrote into a buffer of the given size.
std::size_t written_length(int length, std::size_t buffer_size) {
    if (length <= 0) return 0;
    const auto wanted = static_cast<std::size_t>(length);
    return wanted < buffer_size ? wanted : buffer_size - 1;
}

}  // namespace

// A float has at most 39 integer digits, so no line comes near the buffer size.
std::string echo_text(const DataSet& data) {
    std::string text;
    char line[256];
    int length = std::snprintf(line, sizeof line, "%15.4f%15.4f%15d\n", static_cast<double>(data.r0),
                               static_cast<double>(data.t0), data.declared_rows);
    text.append(line, written_length(length, sizeof line));
    for (const DataRow& row : data.rows) {
        length = std::snprintf(line, sizeof line, "%15.4f%15.4f%10d%10d\n", static_cast<double>(row.x),
                               static_cast<double>(row.y), row.a, row.b);
        text.append(line, written_length(length, sizeof line));
    }
    return text;
}

}  // namespace raffle
