/*
 * Works out the batch's share done, builds the words and the bar from it, and returns the first
 * form that fits the terminal, going from the full line to a cut count. The counts and the share
 * are clamped first, so that the divisions and the bar's cell counts stay in range.
 */
#include "report/batch_progress.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace raffle {

namespace {

std::string time_text(double seconds) {
    // Rounding comes before the split into units: 59.6 s becomes 60 and reads "1 min 0 s". The
    // floor of 1 keeps "0 s" from being shown.
    const long long whole = std::max(1LL, std::llround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

// "[###.....] ": the bar of `width` cells and the space after it.
std::string bar_text(double share, int width) {
    // Rounded down, so that the last cell fills only at a share of 1: 0.99 of 20 cells gives 19.
    const int filled = static_cast<int>(std::floor(share * width));
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(width - filled), '.');
    return text + "] ";
}

// The parts joined with ", ", from the first, as many as fit in `room`.
std::string leading_parts(const std::vector<std::string>& parts, std::size_t room) {
    std::string text;
    for (const std::string& part : parts) {
        const std::string longer = text.empty() ? part : text + ", " + part;
        // Stops at the first part that does not fit; a shorter one after it is not tried, so the
        // parts kept are always the leading ones.
        if (longer.size() > room) break;
        text = longer;
    }
    return text;
}

}  // namespace

std::string batch_progress_text(const BatchProgress& progress, int terminal_columns) {
    const int files = std::max(1, progress.files);
    const int files_done = std::clamp(progress.files_done, 0, files);
    // With all files done there is no current file, and a leftover share would carry the batch's
    // share past 1.
    const double file_share = files_done < files ? std::clamp(progress.file_share_done, 0.0, 1.0) : 0.0;
    const double batch_share = (files_done + file_share) / files;

    // The words in full, and their short parts.
    std::string words;
    std::vector<std::string> short_parts;
    if (files_done < files) {
        const std::string count = "file " + std::to_string(files_done + 1) + " of " + std::to_string(files);
        const std::string percent = std::to_string(static_cast<int>(std::floor(file_share * 100.0))) + "%";
        words = count + ", " + percent + " of it";
        short_parts = {count, percent};
    } else {
        words = std::to_string(files) + (files == 1 ? " file" : " files") + " done";
        short_parts = {words};
    }
    // A share of 0 would divide by zero below. At 10 s and a share of 0.25, the time left is 10 *
    // 0.75 / 0.25 = 30 s.
    if (batch_share > 0.0 && batch_share < 1.0 && progress.seconds >= 1.0) {
        const std::string left = time_text(progress.seconds * (1.0 - batch_share) / batch_share) + " left";
        words += ", about " + left;
        short_parts.push_back(left);
    }

    std::string line = bar_text(batch_share, BATCH_BAR_WIDTH) + words;
    if (terminal_columns <= 0) return line;
    const auto room = static_cast<std::size_t>(terminal_columns - 1);
    if (line.size() <= room) return line;
    const std::size_t bar_frame = bar_text(0.0, 0).size();  // "[] "
    // The test also keeps the unsigned subtraction from wrapping. With 30 characters of words and
    // room for 41, the bar gets 41 - 30 - 3 = 8 cells.
    if (room >= words.size() + bar_frame + MIN_BAR_WIDTH)
        return bar_text(batch_share, static_cast<int>(room - words.size() - bar_frame)) + words;
    if (words.size() <= room) return words;
    line = leading_parts(short_parts, room);
    return line.empty() ? short_parts.front().substr(0, room) : line;
}

}  // namespace raffle
