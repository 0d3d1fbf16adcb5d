/*
 * Holds two fixed tables, one of hypotheses and one of tests, each searched from the front by
 * name; a name without an entry stands for itself in the result.
 */
#include "report/hypothesis_words.h"

#include "inference/tested_hypotheses.h"

namespace raffle {

namespace {

struct NamedWords {
    std::string_view hypothesis;
    HypothesisWords words;
};

constexpr NamedWords HYPOTHESES[] = {
    {INPUTTED_HYPOTHESIS, {"(r0, t0)", "", "the null (r0, t0)", "null"}},
    {ZERO_T_HYPOTHESIS, {"(r0, 0)", "", "the null (r0, 0)", "zero-null"}},
    {FREE_R_ZERO_T_HYPOTHESIS, {"(r~, 0)", "r~ the maximum-likelihood r at t = 0", "(r~, 0)", "free-r-zero-null"}},
};

struct TestLabel {
    std::string_view test;
    std::string_view label;
};

constexpr TestLabel TESTS[] = {
    {R_TEST, "r"},
    {T_TEST, "t"},
    {ZERO_T_TEST, "t = 0"},
    {FREE_R_ZERO_T_TEST, "t = 0, r free"},
};

}  // namespace

HypothesisWords hypothesis_words(std::string_view hypothesis) {
    for (const NamedWords& named : HYPOTHESES)
        if (named.hypothesis == hypothesis) return named.words;
    // These views point into the caller's text, unlike those from the table, which point to
    // literals. The name passed in must therefore outlive the words returned. The same holds for
    // test_label.
    return {hypothesis, "", hypothesis, hypothesis};
}

std::string_view test_label(std::string_view test) {
    for (const TestLabel& named : TESTS)
        if (named.test == test) return named.label;
    return test;
}

}  // namespace raffle
