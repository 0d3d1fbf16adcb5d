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

// On a terminal of known width the line keeps within one column less: the
// bar gives way first, then the long words, then the parts from the end.
TEST(BatchProgress, KeepsWithinTheTerminalLeavingTheLastColumnFree) {
    struct Case {
        BatchProgress progress;
        int columns;
        const char* text;
    };
    const BatchProgress third{2, 4, 0.4, 60.0};  // full: 62 characters
    const Case cases[] = {
        // Width not known, or wide enough: the line in full.
        {third, 0, "[############........] file 3 of 4, 40% of it, about 40 s left"},
        {third, 200, "[############........] file 3 of 4, 40% of it, about 40 s left"},
        {third, 63, "[############........] file 3 of 4, 40% of it, about 40 s left"},
        // The bar shortened, down to five cells.
        {third, 62, "[###########........] file 3 of 4, 40% of it, about 40 s left"},
        {third, 50, "[####...] file 3 of 4, 40% of it, about 40 s left"},
        {third, 48, "[###..] file 3 of 4, 40% of it, about 40 s left"},
        // Then no bar, then the short words, then the parts that fit.
        {third, 47, "file 3 of 4, 40% of it, about 40 s left"},
        {third, 40, "file 3 of 4, 40% of it, about 40 s left"},
        {third, 39, "file 3 of 4, 40%, 40 s left"},
        {third, 28, "file 3 of 4, 40%, 40 s left"},
        {third, 27, "file 3 of 4, 40%"},
        {third, 17, "file 3 of 4, 40%"},
        {third, 16, "file 3 of 4"},
        {third, 12, "file 3 of 4"},
        {third, 11, "file 3 of "},
        {third, 8, "file 3 "},
        {third, 1, ""},
        {{1, 1000, 0.0, 10.0}, 40, "file 2 of 1000, 0%, 2 h 46 min left"},
        {{3, 3, 0.7, 9.0}, 21, "[#####] 3 files done"},
        {{3, 3, 0.7, 9.0}, 20, "3 files done"},
    };
    for (const Case& test_case : cases) {
        EXPECT_EQ(batch_progress_text(test_case.progress, test_case.columns), test_case.text)
            << test_case.columns << " columns";
    }
    // Every width, every stage of a batch.
    for (int columns = 1; columns <= 100; ++columns) {
        for (const BatchProgress& progress : {third, BatchProgress{0, 1, 0.999, 2.0}, BatchProgress{0, 7, 0.0, 0.0},
                                              BatchProgress{123, 4567, 0.25, 5000.0}, BatchProgress{9, 9, 0.0, 1.0}}) {
            EXPECT_LT(batch_progress_text(progress, columns).size(), static_cast<std::size_t>(columns))
                << columns << " columns";
        }
    }
}

}  // namespace
}  // namespace raffle
