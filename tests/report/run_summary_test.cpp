// The --summary block from figures set by hand: the whole block of an
// ordinary run word for word, then a table of cases for what changes its
// form (a count of 0 or of every replicate, interval ends not found, no
// intervals, no goodness of fit, the free-r test, warnings), the bound shown
// for a count of 0 checked in whole numbers for many B, the wrapping, and
// no line past 80 columns over a range of extreme inputs.
#include "report/run_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "inference/tested_hypotheses.h"

namespace raffle {
namespace {

// A computed goodness of fit with its chi-square p's.
GoodnessOfFit goodness(double r, double t, int rows, int degrees_of_freedom, double deviance, double deviance_p,
                       double pearson, double pearson_p, double dispersion) {
    GoodnessOfFit fit;
    fit.computed = true;
    fit.r = r;
    fit.t = t;
    fit.rows = rows;
    fit.degrees_of_freedom = degrees_of_freedom;
    fit.deviance = deviance;
    fit.deviance_p = deviance_p;
    fit.pearson = pearson;
    fit.pearson_p = pearson_p;
    fit.dispersion = dispersion;
    return fit;
}

// The figures of one run, in the order SummaryFacts refers to them.
struct Figures {
    DataSet data;
    TailTests tests;
    ObservedStatistics statistics;
    JointTest joint;
    std::vector<RunWarning> warnings;
    std::string name = "raffledata.txt";

    // The figures are not computed from these rows but set by hand to agree: 12 rows less 2 fitted
    // parameters leave 10 degrees of freedom, 1.2041 / 10 is the dispersion 0.12041, and each p is
    // its count over 100000. A change to one has to be carried to the others.
    Figures() {
        data.r0 = 1.0f;
        data.t0 = 1.0f;
        for (int i = 0; i < 12; ++i) data.rows.push_back({1.0f, 2.0f, 20, 20, 40});
        data.declared_rows = 12;
        tests.observed.r = 1.0039;
        tests.observed.t = 1.1232;
        tests.replicates = 100000;
        add(R_TEST, INPUTTED_HYPOTHESIS, {Tail::upper, 48739, 0.48739});
        add(T_TEST, INPUTTED_HYPOTHESIS, {Tail::lower, 17331, 0.17331});
        add(ZERO_T_TEST, ZERO_T_HYPOTHESIS, {Tail::upper, 5, 0.00005});
        ProfileIntervals& intervals = statistics.intervals;
        intervals.r = {{true, 0.82081}, {true, 1.2279}};
        intervals.t = {{true, 0.87812}, {true, 1.38}};
        GoodnessOfFit& fit = statistics.goodness;
        fit = goodness(1.0039, 1.1232, 12, 10, 1.1984, 0.99963, 1.2041, 0.99962, 0.12041);
        fit.replicates = 100000;
        fit.deviance_monte_carlo_p = 0.99871;
        fit.pearson_monte_carlo_p = 0.99802;
        joint = {0.94981, {Tail::upper, 62402, 0.62402}, 100000, 0.62196};
    }
    // A test of the hypothesis; its null is set from the data (or, for the
    // free-r test, from free_r) as the summary is made.
    void add(std::string_view test_name, std::string_view hypothesis, TailTest test) {
        MonteCarloTest made;
        made.name = test_name;
        made.hypothesis_name = hypothesis;
        made.test = test;
        tests.tests.push_back(made);
    }
    // Gives the cases a writable test. The cast strips const from a reference into this object's
    // own tests, so an assignment shows in the next text(). Use the reference at once: a later add
    // may move the elements of the vector.
    TailTest& test(std::string_view test_name) { return const_cast<MonteCarloTest&>(tests.named(test_name)).test; }
    std::string text() const {
        // Works on a copy so that the nulls are set last, from whatever data and free_r hold after
        // a case has changed them. The copy has to outlive the call below, as the facts refer to
        // it.
        TailTests shown = tests;
        for (MonteCarloTest& made : shown.tests) {
            if (made.hypothesis_name == INPUTTED_HYPOTHESIS) made.null = {data.r0, data.t0};
            if (made.hypothesis_name == ZERO_T_HYPOTHESIS) made.null = {data.r0, 0.0};
            if (made.hypothesis_name == FREE_R_ZERO_T_HYPOTHESIS) made.null = {free_r, 0.0};
        }
        return run_summary_text({data, shown, statistics, joint, warnings, 42u, "classic", name});
    }
    double free_r = 0.0;
};

RunWarning warning_of(WarningKind kind) {
    RunWarning warning{};
    warning.kind = kind;
    return warning;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Blank lines are kept as empty strings, but a last newline adds no line, so the result is the
    // same with or without it; the tests check text.back() for that reason.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t widest_line(const std::string& text) {
    std::size_t widest = 0;
    for (const std::string& line : lines_of(text)) {
        std::size_t columns = 0;
        // Counts the bytes that begin a UTF-8 character: continuation bytes have 10 as their top
        // two bits and are skipped. The two bytes C3 A9 count once, as C3 & C0 is C0 and A9 & C0
        // is 80.
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
        widest = std::max(widest, columns);
    }
    return widest;
}

// The row t = 0 shows the arithmetic: p = 5 / 100000 = 5.000e-05, its standard error is sqrt(5e-05
// / 100000), about 2.2e-05, and (5 + 1) / 100001 rounds to 6.000e-05.
TEST(RunSummary, AnOrdinaryRunInFull) {
    EXPECT_EQ(Figures().text(),
              "\n\nSummary\n"
              "\n"
              "Data: raffledata.txt, 12 rows, 480 trials\n"
              "\n"
              "Estimates with 95% profile-likelihood intervals:\n"
              "   Estimate   Lower  Upper\n"
              "r     1.004  0.8208  1.228\n"
              "t     1.123  0.8781  1.380\n"
              "\n"
              "Monte Carlo tests, B = 100000 replicates under each null:\n"
              "Test        Null      Tail   Count          p  MC s.e.  (k+1)/(B+1)\n"
              "r           (r0, t0)  upper  48739     0.4874   0.0016       0.4874\n"
              "t           (r0, t0)  lower  17331     0.1733   0.0012       0.1733\n"
              "t = 0       (r0, 0)   upper      5  5.000e-05  2.2e-05    6.000e-05\n"
              "joint (LR)  (r0, t0)  upper  62402     0.6240   0.0015       0.6240\n"
              "Null hypotheses: (r0, t0) = (1, 1), (r0, 0) = (1, 0).\n"
              "k: the replicates as extreme as the data or more, in the tail named; p = k / B;\n"
              "MC s.e. = sqrt(p (1 - p) / B), the standard error of p.\n"
              "joint (LR): the likelihood-ratio statistic 2 (ln L(r, t) - ln L(r0, t0)) at the\n"
              "estimates is 0.9498; chi-square(2) p = 0.6220.\n"
              "\n"
              "Goodness of fit at (r, t) = (1.004, 1.123), on 10 degrees of freedom:\n"
              "                    Value  chi-square p  Monte Carlo p\n"
              "Deviance            1.198        0.9996         0.9987\n"
              "Pearson's X^2       1.204        0.9996         0.9980\n"
              "Dispersion X^2/df  0.1204\n"
              "The Monte Carlo p's are (c + 1) / (B + 1) among the B = 100000 replicates under\n"
              "(r0, t0), each statistic at the replicate's own fit.\n"
              "\n"
              "Random source: classic; seed 42\n"
              "Warnings: none\n");
}

// The lines of a case that must be there (each whole), and those that must not.
struct FormCase {
    const char* name;
    void (*change)(Figures&);
    std::vector<std::string> lines;
    // Searched for as parts of the whole text, not as whole lines, so "Deviance" rules out each
    // line that has the word in it.
    std::vector<std::string> absent = {};
};

// Each case changes a fresh Figures, so what it leaves alone has the values of the ordinary run.
// Sentences are listed as the wrapping breaks them, so a changed word can move text between the
// expected lines.
const FormCase FORM_CASES[] = {
    {"count of 0: below 1/(B + 1), no standard error, Wilson's upper end",
     [](Figures& f) {
         // 1 / 100001 is just under 1e-05 and is rounded up to it. Wilson's upper end for a count
         // of 0 is z^2 / (B + z^2) with z^2 = 3.841: 3.841 / 100003.841 = 3.841e-05.
         f.test(ZERO_T_TEST) = {Tail::upper, 0, 0.0};
     },
     {"t = 0       (r0, 0)   upper      0  < 1e-05        -    1.000e-05",
      "For a count of 0, p = 0 is shown as below 1/(B + 1); its standard error is 0",
      "there and says nothing (\"-\"), and p's 95% interval (Wilson) is 0 to 3.841e-05."}},
    {"count of every replicate: p = 1, no standard error, Wilson's lower end",
     [](Figures& f) {
         // The mirror image of a count of 0: the interval's lower end is B / (B + 3.841), which is
         // 1 - 3.841e-05, and the last column is 100001 / 100001 = 1.
         f.joint.test = {Tail::upper, 100000, 1.0};
     },
     {"joint (LR)  (r0, t0)  upper  100000      1.000        -        1.000",
      "For a count of B, p = 1; its standard error is 0 there and says nothing (\"-\"),",
      "and p's 95% interval (Wilson) is 1 - 3.841e-05 to 1."},
     {"For a count of 0"}},
    {"another B: its own bound, and the joint test's B said",
     [](Figures& f) {
         f.tests.replicates = 20000;
         f.test(R_TEST) = {Tail::upper, 9747, 0.48735};
         f.test(T_TEST) = {Tail::lower, 3466, 0.1733};
         f.test(ZERO_T_TEST) = {Tail::upper, 0, 0.0};
         // The joint test has its own B, and so its own note: 1 / 1000 is exactly 0.001 and needs
         // no rounding up, and the Wilson end is 3.841 / 1002.841 = 0.003831. On 2 degrees of
         // freedom the chi-square p is exp(-0.5 / 2) = 0.7788.
         f.joint = {0.5, {Tail::upper, 0, 0.0}, 999, 0.7788};
     },
     {"Monte Carlo tests, B = 20000 replicates under each null:",
      "t = 0       (r0, 0)   upper      0  < 5e-05        -    5.000e-05",
      "joint (LR)  (r0, t0)  upper      0  < 0.001        -     0.001000",
      "there and says nothing (\"-\"), and p's 95% interval (Wilson) is 0 to 0.0001920.",
      "For a count of 0 of B = 999, p = 0 is shown as below 1/(B + 1); its standard",
      "error is 0 there and says nothing (\"-\"), and p's 95% interval (Wilson) is 0 to", "0.003831.",
      "estimates is 0.5000; chi-square(2) p = 0.7788; its B is 999."}},
    {"interval ends not found, and t's reaching the edge t = 0",
     [](Figures& f) {
         f.statistics.intervals.r = {{false, 9.8e-305}, {false, 590.0}};
         // An end not found is shown with < or >, except at t = 0: nothing lies below that edge,
         // so the lower end is shown as a bare 0 with a sentence of its own.
         f.statistics.intervals.t = {{false, 0.0}, {true, 0.4}};
         f.tests.observed.t = 0.0;
     },
     {"r     1.004  < 9.800e-305  > 590.0", "t     0.000             0   0.4000",
      "< and >: that end was not found; it lies beyond the point shown, the farthest",
      "the profile was followed, where 2 (ln L max - ln L) is still below 3.841.",
      "t's interval reaches 0, the edge of its range (t >= 0)."}},
    {"no intervals where rows have a zero quantity",
     [](Figures& f) { f.statistics.intervals.outcome = ProfileOutcome::zero_quantity_rows; },
     {"r     1.004      -      -", "-: no profile intervals, as rows with a zero quantity make the likelihood jump"},
     {"< and >"}},
    {"t with its sign free: a row of its own, its lower end beyond -1e6",
     [](Figures& f) {
         f.statistics.free.converged = true;
         f.statistics.free.t = -1.8466;
         f.statistics.free.t_interval = {{false, -1e6}, {true, -1.4441}};
     },
     {"t, sign free    -1.847  < -1.000e+06  -1.444"}},
    {"goodness of fit not computed",
     [](Figures& f) {
         // The reset has to come first: it clears the computed fit made by the constructor, and
         // would wipe the reason if it came after.
         f.statistics.goodness = {};
         f.statistics.goodness.reason = "the likelihood has no maximum at finite r and t";
     },
     {"Goodness of fit: not computed, as the likelihood has no maximum at finite r and", "t."},
     {"Deviance"}},
    {"chi-square p's the expected counts do not support",
     [](Figures& f) {
         // A p of NAN prints as "-", while the value and the Monte Carlo p keep their columns. The
         // joint test carries its own reason, so it is set too. The absent text ends in "="
         // because "no chi-square(2) p, as" is expected.
         f.statistics.goodness.deviance_p = f.statistics.goodness.pearson_p = NAN;
         f.statistics.goodness.chi_square_reason = "an expected count is below 1";
         f.statistics.goodness.expected.smallest = 0.31416;
         f.joint.chi_square_p = NAN;
         f.joint.chi_square_reason = "an expected count is below 1";
     },
     {"Deviance            1.198             -         0.9987",
      "No chi-square p (\"-\"), as an expected count is below 1 (smallest 0.3142).",
      "estimates is 0.9498; no chi-square(2) p, as an expected count is below 1."},
     {"chi-square(2) p ="}},
    {"goodness of fit without degrees of freedom",
     [](Figures& f) {
         // Two rows less two fitted parameters leave nothing to test. The 2 in the expected line
         // is the figure set here, as the data still have 12 rows.
         f.statistics.goodness.degrees_of_freedom = 0;
         f.statistics.goodness.rows = 2;
     },
     {"Goodness of fit: no degrees of freedom (2 rows with trials)."},
     {"Deviance"}},
    {"the free-r test: a row and its null's value",
     [](Figures& f) {
         // text() copies this value into the null, so it may be set before or after the add. The
         // last column is (12 + 1) / 100001 = 0.0001300.
         f.free_r = 0.97878;
         f.add(FREE_R_ZERO_T_TEST, FREE_R_ZERO_T_HYPOTHESIS, {Tail::upper, 12, 0.00012});
     },
     {"t = 0, r free  (r~, 0)   upper     12  0.0001200  3.5e-05    0.0001300",
      "Null hypotheses: (r0, t0) = (1, 1), (r0, 0) = (1, 0), (r~, 0) = (0.9788, 0), r~",
      "the maximum-likelihood r at t = 0."}},
    {"warnings, each wrapped under its dash",
     [](Figures& f) {
         f.warnings.push_back(warning_of(WarningKind::not_identifiable));
         RunWarning wraps = warning_of(WarningKind::random_stream_wraps);
         wraps.count = 8000000000ull;
         wraps.total = 1ull << 32;
         f.warnings.push_back(wraps);
     },
     {"Warnings:", "- r and t cannot both be estimated: every row with trials has the same ratio",
      "  x/y, or there is at most one such row, so the data fix only r (y/x)^t and the",
      "  estimates are one arbitrary point of a curve"},
     {"Warnings: none"}},
    {"data without a file's name, one row of one trial",
     [](Figures& f) {
         f.name.clear();
         f.data.rows = {{1.0f, 1.0f, 1, 0, 1}};
     },
     {"Data: 1 row, 1 trial"}},
    {"one replicate, one degree of freedom",
     [](Figures& f) {
         f.tests.replicates = 1;
         f.joint.replicates = 1;
         f.statistics.goodness.degrees_of_freedom = 1;
     },
     {"Monte Carlo tests, B = 1 replicate under each null:",
      "Goodness of fit at (r, t) = (1.004, 1.123), on 1 degree of freedom:"}},
};

class RunSummaryForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(RunSummaryForm, ShowsWhatTheCaseChanges) {
    const FormCase& form = GetParam();
    Figures figures;
    form.change(figures);
    const std::string text = figures.text();
    const std::vector<std::string> lines = lines_of(text);
    for (const std::string& line : form.lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line \"" << line << "\" in" << text;
    for (const std::string& absent : form.absent) EXPECT_EQ(text.find(absent), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LE(widest_line(text), 80u) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunSummaryForm, ::testing::ValuesIn(FORM_CASES),
                         [](const ::testing::TestParamInfo<FormCase>& param_info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names and needs them distinct, so two cases must differ in more
                             // than spaces and punctuation. The unsigned char cast keeps
                             // std::isalnum defined for negative chars.
                             std::string name;
                             for (const char c : std::string(param_info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// The bound after "<" for a count of 0: at most 4 significant digits, at
// least 1 / (B + 1), and the least such decimal; checked in whole numbers.
TEST(RunSummary, TheBoundForACountOfZeroIsTheLeastOfFourDigitsAboveTheValidP) {
    // The argument is B + 1, so the largest int as B gives 2147483648, which needs long long.
    // Rounding is upwards: 1 / 3 gives 0.3334, not 0.3333.
    EXPECT_EQ(reciprocal_bound_text(100001), "1e-05");
    EXPECT_EQ(reciprocal_bound_text(20001), "5e-05");
    EXPECT_EQ(reciprocal_bound_text(1000), "0.001");
    EXPECT_EQ(reciprocal_bound_text(3), "0.3334");
    EXPECT_EQ(reciprocal_bound_text(2), "0.5");
    EXPECT_EQ(reciprocal_bound_text(1), "1");
    EXPECT_EQ(reciprocal_bound_text(2147483648LL), "4.657e-10");

    std::vector<long long> denominators;
    // Every denominator up to 3000, then steps growing by about a quarter up to 2147483648, then
    // the neighbours of powers of ten, where the digits turn over: 1 / 100000 is exactly 1e-05, 1
    // / 100001 rounds up to it, and 1 / 99999 needs 1.001e-05.
    for (long long n = 1; n <= 3000; ++n) denominators.push_back(n);
    for (long long n = 3001; n <= 2147483648LL; n = n * 5 / 4 + 7) denominators.push_back(n);
    for (int k = 1; k <= 9; ++k) {
        const long long power = static_cast<long long>(std::pow(10, k));
        for (long long n : {power - 1, power, power + 1, 2 * power + 1, 3 * power}) denominators.push_back(n);
    }
    for (const long long n : denominators) {
        if (n == 1) continue;  // "1", above
        const std::string text = reciprocal_bound_text(n);
        // text = digits * 10^exponent, read as whole numbers.
        const std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
        // Moves the point to the end: 4.657e-10 becomes 4657 with exponent -10 - 3 = -13, and
        // 0.3334 becomes 03334 with exponent -4. std::stoull then drops leading zeros, so they do
        // not count among the four digits.
        if (const std::size_t point = mantissa.find('.'); point != std::string::npos) {
            exponent -= static_cast<int>(mantissa.size() - point - 1);
            mantissa.erase(point, 1);
        }
        const unsigned long long digits = std::stoull(mantissa);
        ASSERT_LE(std::to_string(digits).size(), 4u) << n << ": " << text;
        // digits * 10^exponent >= 1 / n, and (digits - 1) * 10^exponent < 1 / n
        // once digits has four figures: with 10^-exponent = scale,
        // digits * n >= scale > (digits - 1) * n.
        ASSERT_LT(exponent, 0) << n << ": " << text;
        unsigned long long scale = 1;
        for (int i = 0; i < -exponent; ++i) scale *= 10;
        const auto d = static_cast<unsigned long long>(n);
        EXPECT_GE(digits * d, scale) << n << ": " << text;
        std::uint64_t four = digits;
        std::uint64_t four_scale = scale;
        // Pads to four digits so that the next smaller candidate is one unit in the fourth digit:
        // for 20001, 5 / 10^5 becomes 5000 / 10^8, and 4999 * 20001 = 99984999 is below 10^8.
        // Unpadded, the comparison would be with 4e-05 only.
        while (four < 1000) {
            four *= 10;
            four_scale *= 10;
        }
        EXPECT_LT((four - 1) * d, four_scale) << n << ": " << text;
    }
}

TEST(RunSummary, WrappingBreaksAtSpacesKeepsGluedWordsAndCutsWhatCannotFit) {
    // The indent goes on the lines after the first and counts towards the width: "  three" is 7
    // columns, and " four" would make 12, over 9.
    EXPECT_EQ(wrapped_text("one two three four", 9, 2), "one two\n  three\n  four\n");
    // \x1f joins two words and comes out as a space that the line does not break at. The literal
    // is split after it because a hex escape takes every hex digit that follows, and b is one.
    EXPECT_EQ(wrapped_text("a\x1f"
                           "b c",
                           3, 0),
              "a b\nc\n");
    EXPECT_EQ(wrapped_text("abcdefghij", 4, 1), "abcd\n efg\n hij\n");
    // Columns are characters: a two-byte letter takes one, and is never cut.
    EXPECT_EQ(wrapped_text("\xC3\xA9t\xC3\xA9 d\xC3\xA9j\xC3\xA0", 4, 0), "\xC3\xA9t\xC3\xA9\nd\xC3\xA9j\xC3\xA0\n");
    EXPECT_EQ(wrapped_text("\xC3\xA9\xC3\xA9\xC3\xA9", 2, 0), "\xC3\xA9\xC3\xA9\n\xC3\xA9\n");
    EXPECT_EQ(wrapped_text("  spaced   out  ", 80, 0), "spaced out\n");
    EXPECT_EQ(wrapped_text("", 80, 0), "\n");
}

// Extremes of every figure at once: the widest numbers, the largest B, a long
// file name, every warning.
TEST(RunSummary, NoLinePassesEightyColumns) {
    const double extremes[] = {-std::numeric_limits<double>::max(), -1.2345678e-300, 0.0, 1e-5, 0.99999, 123456.789,
                               std::numeric_limits<double>::max()};
    const int replicate_counts[] = {1, 7, 100000, 2147483647};
    int checked = 0;
    for (const double value : extremes) {
        for (const int replicates : replicate_counts) {
            Figures f;
            f.name = std::string(120, 'n') + ".txt";
            // Held within 3e38 because converting a double beyond float's range, about 3.4e38, is
            // undefined.
            f.data.r0 = static_cast<float>(std::fmax(-3e38, std::fmin(3e38, value)));
            f.data.t0 = -f.data.r0;
            f.tests.observed = {value, -value};
            f.tests.replicates = replicates;
            const int counts[] = {0, 1, replicates / 2, replicates - 1, replicates};
            // Each run deals the five entries of counts to the five tests, shifted by one from run
            // to run. With four values of B the pairing repeats after 4 * 5 = 20 runs, so in 28
            // runs each test meets each entry at each B.
            f.test(R_TEST) = {Tail::lower, counts[checked % 5], 1e-9};
            f.test(T_TEST) = {Tail::upper, counts[(checked + 1) % 5], 0.123456};
            f.test(ZERO_T_TEST) = {Tail::upper, counts[(checked + 2) % 5], 1.0};
            f.free_r = value;
            f.add(FREE_R_ZERO_T_TEST, FREE_R_ZERO_T_HYPOTHESIS, {Tail::upper, counts[(checked + 3) % 5], 0.5});
            // An odd checked gives the joint test a B one lower than the other tests. Odd runs
            // fall on 7 and 2147483647 replicates, never on 1, so this B does not drop to 0.
            f.joint = {value, {Tail::upper, counts[(checked + 4) % 5], 0.5}, replicates - (checked % 2), 0.0};
            f.statistics.intervals.r = {{false, value}, {false, -value}};
            f.statistics.intervals.t = {{true, value}, {false, value}};
            f.statistics.free = {true, value, value, 0.0, 3, {{false, value}, {false, -value}}};
            f.statistics.goodness = goodness(value, value, 1000, 998, value, 0.0, value, 1e-300, value);
            f.statistics.goodness.deviance_monte_carlo_p = value;
            f.statistics.goodness.pearson_monte_carlo_p = 1e-300;
            f.statistics.goodness.replicates = replicates;
            f.statistics.goodness.chi_square_reason = checked % 2 == 0 ? "an expected count is below 1" : "";
            f.statistics.goodness.expected.smallest = value;
            // Relies on random_stream_wraps being the last kind: one added after it would not be
            // reached until this bound is moved.
            for (int kind = 0; kind <= static_cast<int>(WarningKind::random_stream_wraps); ++kind) {
                RunWarning warning = warning_of(static_cast<WarningKind>(kind));
                for (int row = 1; row <= 30; ++row) warning.rows.push_back(row * 97);
                warning.count = 18446744073709551615ull;
                warning.total = 18446744073709551615ull;
                warning.free = f.statistics.free;
                warning.goodness = f.statistics.goodness;
                warning.fit_r = warning.fit_t = warning.maximum_r = warning.maximum_t = value;
                f.warnings.push_back(warning);
            }
            const std::string text = f.text();
            EXPECT_LE(widest_line(text), 80u) << text;
            EXPECT_EQ(text.back(), '\n');
            ++checked;
        }
    }
    // Seven values by four counts of replicates; a loop cut short would otherwise pass unnoticed.
    EXPECT_EQ(checked, 28);
}

}  // namespace
}  // namespace raffle
