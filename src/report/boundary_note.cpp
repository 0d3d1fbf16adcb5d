/*
 * Lists the tests marked as at the boundary, each with its ties out of the replicates, and puts
 * the list after a sentence chosen by the class of the observed fit.
 */
#include "report/boundary_note.h"

namespace raffle {

std::optional<std::string> boundary_note(const TailTests& tests) {
    if (tests.observed_class == FitClass::interior) return std::nullopt;
    std::string counts;
    for (const MonteCarloTest& test : tests.tests) {
        if (!test.test.at_boundary) continue;
        if (!counts.empty()) counts += ", ";
        counts +=
            std::string(test.name) + " " + std::to_string(test.test.ties) + " of " + std::to_string(tests.replicates);
    }
    // A boundary class alone gives no note: at least one test must be marked, or the sentence
    // would end in an empty list.
    if (counts.empty()) return std::nullopt;
    if (tests.observed_class == FitClass::at_zero)
        return "the likelihood of the observed counts is highest at t = 0, the edge of t's range, so each test of t "
               "counts every replicate whose likelihood is also highest there as a tie with the observation, in "
               "its tail (t's estimate compared is 0): " +
               counts;
    // Reached by a class that is neither interior nor at_zero, so a further class would get these
    // words too.
    return "the observed counts are separated by the ratio x/y, so their likelihood rises without end as t grows, "
           "and each test of t counts every replicate separated the same way as a tie with the observation, in "
           "its tail (t's estimate compared is +infinity): " +
           counts;
}

}  // namespace raffle
