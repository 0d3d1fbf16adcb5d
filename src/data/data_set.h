// The loaded data set: the null hypothesis (r0, t0) from the header of the
// data file, and its rows, each with the two quantities and the two counts.
//
// Quantities and null values are stored in single precision, as read; every
// model computation widens them exactly to double where they are used.
// Counts are held exactly as signed 32-bit integers. The row count N is kept
// as declared (zero or negative means no rows); `rows` holds the rows that
// exist, so every loop over them simply runs over the vector, and a data set
// takes memory in proportion to its rows, of any number.
#pragma once

#include <cstdint>
#include <vector>

namespace raffle {

// The most rows a data set holds: its row count is a signed 32-bit integer,
// as the header's N is. The method has no limit of its own; a run's memory,
// planned before it starts (replicate/memory_plan.h), is what bounds a data
// set in practice.
inline constexpr int MAX_ROWS = 2147483647;

// One row: x is the side credited with the first count a, y the side
// credited with the second count b, and n = a + b the row's total.
struct DataRow {
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t n = 0;
};

struct DataSet {
    float r0 = 0.0f;
    float t0 = 0.0f;
    std::int32_t declared_rows = 0;   // N as written in the file
    std::vector<DataRow> rows;        // max(N, 0) rows, in file order
    long long fields_after_rows = 0;  // fields the file holds after the N rows, which are not read
    // Only the beginning of the file was read, so fields_after_rows counts
    // the fields in that beginning: the file holds at least as many.
    bool fields_after_rows_is_lower_bound = false;

    int row_count() const { return static_cast<int>(rows.size()); }
};

// First counts of the rows, one per row in data order: the observed a, or
// counts drawn under a null hypothesis.
using Counts = std::vector<std::int32_t>;

// The observed first counts a of the data set.
inline Counts observed_counts(const DataSet& data) {
    Counts counts;
    counts.reserve(data.rows.size());
    for (const DataRow& row : data.rows) counts.push_back(row.a);
    return counts;
}

}  // namespace raffle
