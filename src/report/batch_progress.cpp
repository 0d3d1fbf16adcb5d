/*
 * Turns the counts of a running batch into one line of text: the clamped inputs give the share
 * done, which sets the bar and the estimate of the time left.
 */
#include "report/batch_progress.h"

#include <algorithm>
#include <cmath>

namespace raffle {

namespace {

constexpr int BAR_WIDTH = 20;

std::string time_text(double seconds) {
    const long long whole = std::max(1LL, std::llround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

}  // namespace

std::string batch_progress_text(const BatchProgress& progress) {
    // At least 1, since the share below divides by it.
    const int files = std::max(1, progress.files);
    const int files_done = std::clamp(progress.files_done, 0, files);
    // Dropped once the last file is done, so that batch_share stays at most 1 and filled at most
    // BAR_WIDTH.
    const double file_share = files_done < files ? std::clamp(progress.file_share_done, 0.0, 1.0) : 0.0;
    const double batch_share = (files_done + file_share) / files;

    // One file of 4 done and half of the next give 0.375, hence 7 marks.
    const int filled = static_cast<int>(std::floor(batch_share * BAR_WIDTH));
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(BAR_WIDTH - filled), '.');
    text.append("] ");
    if (files_done < files) {
        text += "file " + std::to_string(files_done + 1) + " of " + std::to_string(files) + ", " +
                std::to_string(static_cast<int>(std::floor(file_share * 100.0))) + "% of it";
    } else {
        text += std::to_string(files) + (files == 1 ? " file" : " files") + " done";
    }
    // The share must be above 0, as it is the divisor: 30 s at 0.375 leave 50 s.
    if (batch_share > 0.0 && batch_share < 1.0 && progress.seconds >= 1.0)
        text += ", about " + time_text(progress.seconds * (1.0 - batch_share) / batch_share) + " left";
    return text;
}

}  // namespace raffle
