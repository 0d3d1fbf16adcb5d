// The progress line of a batch of data files, as a person at a terminal sees
// it while the batch runs: a bar of the whole batch, the file being tested
// among all of them, the share of its replicates done, and the time left.
//
// The batch's share done counts each file as one part: f = (files done +
// the current file's share) / files. The time left is the time so far spread
// over what is left, t (1 - f) / f; it is told only once a second has passed
// and some work is done, since an earlier figure would be noise.
//
// The line is rewritten in place after a carriage return, which goes back
// only to the start of the screen line the cursor is on: a line that wraps
// would leave a new screen line at every update. On a terminal of known
// width it is therefore kept to one column less than the width (a line that
// fills the last column wraps on some terminals, such as the Windows
// console). What gives way first is the bar, which only repeats the counts:
// it is shortened, down to MIN_BAR_WIDTH cells, then left out; then the
// words are made short ("file 3 of 4, 40%, 40 s left"); then its parts are
// left out from the end (the time left first, the file's count last); and
// below the width of the count, the count is cut.
#pragma once

#include <string>

namespace raffle {

struct BatchProgress {
    int files_done = 0;
    int files = 0;
    double file_share_done = 0.0;  // of the file being tested, 0 to 1
    double seconds = 0.0;          // since the batch started
};

inline constexpr int BATCH_BAR_WIDTH = 20;
inline constexpr int MIN_BAR_WIDTH = 5;  // a shorter bar tells too little to keep

// The line, without a line end. With terminal_columns 0 (width not known) it
// has its full form, a bar of BATCH_BAR_WIDTH cells and the words; with
// terminal_columns > 0 it is at most terminal_columns - 1 characters wide,
// as above.
std::string batch_progress_text(const BatchProgress& progress, int terminal_columns = 0);

}  // namespace raffle
