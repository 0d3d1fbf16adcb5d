/*
 * Turns the results of a finished run into readable lines for the console. run_summary_text
 * appends one block after another to a single string, and the helpers above it format numbers,
 * intervals, nulls and tests. Each piece begins with its own line end and leaves the line open,
 * which lets later text be added to it and leaves the summary without a final line end. Parts that
 * were not computed are dropped or replaced by a reason.
 */
#include "report/run_summary.h"

#include "inference/monte_carlo_error.h"
#include "report/warning_text.h"
#include "text/number_text.h"

namespace raffle {

namespace {

std::string number(double value) { return general_text(value, 4); }

// An end that was not found is shown as a bound: a value of 0.5 with "below " gives "below 0.5".
std::string end_text(const IntervalEnd& end, const char* beyond) {
    return end.found ? number(end.value) : std::string(beyond) + number(end.value);
}

// Four decimals, or two significant digits below 1e-4.
std::string p_text(double p) { return p >= 1e-4 || p == 0.0 ? fixed_text(p, 4, 0) : general_text(p, 2); }

std::string interval_text(const ProfileInterval& interval) {
    return end_text(interval.lower, "below ") + " to " + end_text(interval.upper, "above ");
}

std::string null_text(double r, double t) {
    std::string text = "(";
    text += number(r);
    text += ", ";
    text += number(t);
    text += ")";
    return text;
}

// The number of replicates is a parameter because the joint test carries its own.
std::string test_line(const std::string& name, const std::string& null, const TailTest& test, int replicates) {
    const ProportionError error = monte_carlo_error(test.count, replicates);
    // Counts the observed data as one more replicate, so the result is never zero: 0 of 999 gives
    // 1 / 1000 = 0.001. Converting before adding keeps the sums out of integer arithmetic.
    const double plus_one = (static_cast<double>(test.count) + 1.0) / (static_cast<double>(replicates) + 1.0);
    return "\n" + name + ", null " + null + ": " + (test.tail == Tail::upper ? "upper" : "lower") + " tail, " +
           std::to_string(test.count) + " of " + std::to_string(replicates) + ", p = " + fixed_text(test.p, 4, 0) +
           " (Monte Carlo error " + fixed_text(error.standard_error, 4, 0) + "; (count + 1) / (replicates + 1) = " +
           general_text(plus_one, 4) + ")";
}

}  // namespace

std::string run_summary_text(const SummaryFacts& facts) {
    const DataSet& data = facts.data;
    const ObservedStatistics& statistics = facts.statistics;
    const TailTests& tests = facts.tests;
    std::string text = "\n\nSummary";

    const ProfileIntervals& intervals = statistics.intervals;
    // Decides for r and t together; the sign-free t below depends on its own convergence instead.
    const bool with_intervals = intervals.outcome == ProfileOutcome::computed;
    text += "\nr = " + number(tests.observed.r) +
            (with_intervals ? ", 95% profile interval " + interval_text(intervals.r) : std::string());
    text += "\nt = " + number(tests.observed.t) +
            (with_intervals ? ", 95% profile interval " + interval_text(intervals.t) : std::string());
    if (statistics.free.converged)
        text += "\nt with its sign free = " + number(statistics.free.t) + ", 95% profile interval " +
                interval_text(statistics.free.t_interval);

    const std::string inputted = null_text(data.r0, data.t0);
    text += test_line("r test", inputted, tests.r_test, tests.replicates);
    text += test_line("t test", inputted, tests.t_test, tests.replicates);
    text += test_line("t = 0 test", null_text(data.r0, 0.0), tests.zero_t_test, tests.replicates);
    if (tests.has_free_r_test)
        text += test_line("t = 0 test with r free", null_text(tests.free_r, 0.0), tests.free_r_zero_t_test,
                          tests.replicates);
    const JointTest& joint = facts.joint;
    // The chi-square p continues the line that test_line left open.
    text += test_line("joint test, likelihood ratio " + number(joint.statistic), inputted, joint.test,
                      joint.replicates) +
            "; chi-square(2) p = " + p_text(joint.chi_square_p);

    const GoodnessOfFit& fit = statistics.goodness;
    // The order matters: the reason is given first if there is no fit at all, and the p-values and
    // dispersion are printed only with at least one degree of freedom.
    if (!fit.computed) {
        text += "\ngoodness of fit: not computed, " + std::string(fit.reason);
    } else if (fit.degrees_of_freedom < 1) {
        text += "\ngoodness of fit: no degrees of freedom (" + std::to_string(fit.rows) + " rows with trials)";
    } else {
        text += "\ngoodness of fit: deviance " + number(fit.deviance) + ", Pearson's X^2 " + number(fit.pearson) +
                ", on " + std::to_string(fit.degrees_of_freedom) + " degrees of freedom (p = " +
                p_text(fit.deviance_p) + " and " + p_text(fit.pearson_p) + "), dispersion " +
                number(fit.dispersion);
    }

    text += "\nrandom source " + std::string(facts.generator) + ", seed " + std::to_string(facts.seed);
    if (facts.warnings.empty()) {
        text += "\nwarnings: none";
    } else {
        text += "\nwarnings:";
        // Uses the bare message, without the "warning: " prefix and line end that warning_text
        // adds.
        for (const RunWarning& warning : facts.warnings) text += "\n- " + warning_message(warning);
    }
    return text;
}

}  // namespace raffle
