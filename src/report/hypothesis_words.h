// How the reports write each hypothesis and each test of the program's list
// (inference/tested_hypotheses.h), by its name:
//
//   hypothesis     symbol    plot title's words  plot panel's class
//   inputted       (r0, t0)  the null (r0, t0)   null
//   zero_t         (r0, 0)   the null (r0, 0)    zero-null
//   free_r_zero_t  (r~, 0)   (r~, 0)             free-r-zero-null
//
// The summary lists each hypothesis as "symbol = (r, t)", the third with the
// words "r~ the maximum-likelihood r at t = 0" after it, and names each test
// by its label: r, t, "t = 0", "t = 0, r free". A panel of the plot shows
// statistic S under a hypothesis: its title "S under <words> = (r, t)", its
// class "S-under-<class>". A name not in the table is written as itself.
#pragma once

#include <string_view>

namespace raffle {

struct HypothesisWords {
    std::string_view symbol;
    std::string_view explanation;  // said of the symbol after its value, or empty
    std::string_view plot_words;
    std::string_view plot_class;
};

HypothesisWords hypothesis_words(std::string_view hypothesis);

// The summary's name of the test.
std::string_view test_label(std::string_view test);

}  // namespace raffle
