// Data sets for tests, written as a data file would hold them: "r0 t0 N" and
// N rows "x y a b", white-space separated. Read here with the standard
// library, apart from the program's own reader.
#pragma once

#include <sstream>
#include <string>

#include "data/data_set.h"

namespace raffle::testing {

inline DataSet data_set(const std::string& text) {
    DataSet data;
    std::istringstream in(text);
    in >> data.r0 >> data.t0 >> data.declared_rows;
    for (int i = 0; i < data.declared_rows; ++i) {
        DataRow row;
        in >> row.x >> row.y >> row.a >> row.b;
        row.n = row.a + row.b;
        data.rows.push_back(row);
    }
    return data;
}

}  // namespace raffle::testing
