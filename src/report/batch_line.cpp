/*
 * Makes a data file's name fit for one console line, and writes the estimates and three p-values
 * after a name. The result line puts its name in unchanged, so a caller must have made it
 * printable first.
 */
#include "report/batch_line.h"

#include <algorithm>

#include "inference/tested_hypotheses.h"
#include "text/number_text.h"
#include "text/quoted_text.h"

namespace raffle {

std::string data_file_shown(std::string_view name) {
    if (name == "-") return "standard input";
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, where char is signed, a byte from 0x80 up, as in a UTF-8 letter, would
        // be negative and pass for a control character.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return plain ? std::string(name) : quoted_text(name, {.quote = '\''});
}

std::string batch_result_line(std::string_view shown, const TailTests& tests) {
    return std::string(shown) + ": r=" + general_text(tests.observed.r, 6) + " t=" + general_text(tests.observed.t, 6) +
           " p(r)=" + fixed_text(tests.named(R_TEST).test.p, 4, 0) +
           " p(t)=" + fixed_text(tests.named(T_TEST).test.p, 4, 0) +
           " p(t=0)=" + fixed_text(tests.named(ZERO_T_TEST).test.p, 4, 0) + "\n";
}

}  // namespace raffle
