// The progress line of a batch of data files, as a person at a terminal sees
// it while the batch runs: a bar of the whole batch, the file being tested
// among all of them, the share of its replicates done, and the time left.
//
// The batch's share done counts each file as one part: f = (files done +
// the current file's share) / files. The time left is the time so far spread
// over what is left, t (1 - f) / f; it is told only once a second has passed
// and some work is done, since an earlier figure would be noise.
#pragma once

#include <string>

namespace raffle {

struct BatchProgress {
    int files_done = 0;
    int files = 0;
    double file_share_done = 0.0;  // of the file being tested, 0 to 1
    double seconds = 0.0;          // since the batch started
};

// The line, without a line end, at most 79 characters wide.
std::string batch_progress_text(const BatchProgress& progress);

}  // namespace raffle
