/*
 * Builds the echo in memory, one header line and then one line per stored row, and returns it
 * without writing any file.
 */
#include "data/echo.h"

#include "text/number_text.h"

namespace raffle {

namespace {

constexpr int QUANTITY_WIDTH = 15;
constexpr int DECIMALS = 4;
constexpr int ROW_COUNT_WIDTH = 15;
constexpr int COUNT_WIDTH = 10;

// "%15.4f"
std::string quantity_text(float value) { return fixed_text(static_cast<double>(value), DECIMALS, QUANTITY_WIDTH); }

}  // namespace

std::string echo_text(const DataSet& data) {
    std::string text =
        quantity_text(data.r0) + quantity_text(data.t0) + integer_text(data.declared_rows, ROW_COUNT_WIDTH) + "\n";
    // The loop follows the rows held, not declared_rows, so a zero or negative declared count is
    // printed above but adds or drops no line.
    for (const DataRow& row : data.rows) {
        text += quantity_text(row.x) + quantity_text(row.y) + integer_text(row.a, COUNT_WIDTH) +
                integer_text(row.b, COUNT_WIDTH) + "\n";
    }
    return text;
}

}  // namespace raffle
