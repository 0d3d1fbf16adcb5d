#include "report/batch_progress.h"

#include <gtest/gtest.h>

namespace raffle {
namespace {

TEST(BatchProgress, TellsTheFileItsShareAndTheTimeLeft) {
    struct Case {
        BatchProgress progress;
        const char* text;
    };
    const Case cases[] = {
        {{0, 5, 0.0, 0.0}, "[....................] file 1 of 5, 0% of it"},
        // Under a second: no figure for the time left yet.
        {{0, 2, 0.5, 0.9}, "[#####...............] file 1 of 2, 50% of it"},
        // A quarter of the batch in 3 s leaves 9 s.
        {{0, 2, 0.5, 3.0}, "[#####...............] file 1 of 2, 50% of it, about 9 s left"},
        // Two of four files and 40% of the third: 60% in 60 s leaves 40 s.
        {{2, 4, 0.4, 60.0}, "[############........] file 3 of 4, 40% of it, about 40 s left"},
        {{1, 3, 0.0, 100.0}, "[######..............] file 2 of 3, 0% of it, about 3 min 20 s left"},
        {{1, 1000, 0.0, 10.0}, "[....................] file 2 of 1000, 0% of it, about 2 h 46 min left"},
        // The share is rounded down, so 100% is never shown for a file still running.
        {{0, 1, 0.999, 2.0}, "[###################.] file 1 of 1, 99% of it, about 1 s left"},
        {{3, 3, 0.7, 9.0}, "[####################] 3 files done"},
        {{1, 1, 0.0, 9.0}, "[####################] 1 file done"},
    };
    for (const Case& test_case : cases) {
        const std::string text = batch_progress_text(test_case.progress);
        EXPECT_EQ(text, test_case.text);
        EXPECT_LE(text.size(), 79u) << text;
    }
}

}  // namespace
}  // namespace raffle
