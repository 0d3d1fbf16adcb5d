// The loaded data set: the null hypothesis (r0, t0) from the header of the
// data file, the row count and the two quantities of each row, plus the
// fixed-size count arrays that run beside the rows.
//
// Quantities and null values are stored in single precision, as read; every
// model computation widens them exactly to double where they are used.
// Counts are held exactly as signed 32-bit integers.
#pragma once

#include <array>
#include <cstdint>

namespace raffle {

inline constexpr int MAX_ROWS = 1000;

// The quantities of one row: x is the side credited with the first count a,
// y the side credited with the second count b.
struct RaffleRow {
    float x = 0.0f;
    float y = 0.0f;
};

using RaffleRows = std::array<RaffleRow, MAX_ROWS>;

// Parallel per-row arrays of counts: row totals n, observed first counts a,
// simulated first counts.
using CountArray = std::array<std::int32_t, MAX_ROWS>;

struct RaffleData {
    float r0 = 0.0f;
    float t0 = 0.0f;
    std::int32_t N = 0;  // rows 0 .. N-1 are valid; zero or negative means none
    RaffleRows rows{};
};

// The number of rows that every loop over the data set visits: N, or none
// when N is zero or negative.
inline int row_count(const RaffleData& data) { return data.N > 0 ? data.N : 0; }

}  // namespace raffle
