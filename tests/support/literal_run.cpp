/*
 * Plays out a complete run from one seed and builds the text it would print. Each replicate draws
 * counts under two hypotheses and fits both; the observed counts are then fitted the same way, and
 * the share of replicates at least as extreme becomes each p. One random source feeds all the
 * draws, so the order of the simulation calls decides every later number.
 */
#include "support/literal_run.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "simulate/random_source.h"
#include "support/direct_likelihood.h"
#include "support/literal_simplex.h"
#include "support/literal_simulation.h"

namespace raffle::testing {

namespace {

// The divisor 100000.0 in line() and the countdown's 100 - m / 1000 both assume this value, so all
// three change together.
constexpr int kReplicates = 100000;

// A guard far above what any fit of the golden data needs.
constexpr long kEvaluationGuard = 1000000;

// printf's "%8.4e" with the exponent widened to three digits.
std::string exponent_three(double value) {
    // 0.000012345 prints as "1.2345e-05"; the digits after the sign, "05", get one "0" in front,
    // giving "1.2345e-005".
    char text[64];
    std::snprintf(text, sizeof text, "%.4e", value);
    std::string s = text;
    const std::size_t e = s.find('e');
    const std::string digits = s.substr(e + 2);
    const std::string padding(digits.size() < 3 ? 3 - digits.size() : 0, '0');
    return s.substr(0, e + 2) + padding + digits;
}

std::string fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%8.4f", value);
    return text;
}

// The count is printed as a share of the replicates: 2500 gives p=  0.0250.
std::string line(char name, double estimate, std::ptrdiff_t count) {
    return std::string("\n") + name + "=" + exponent_three(estimate) +
           "    p=" + fixed(static_cast<double>(count) / 100000.0);
}

}  // namespace

LiteralFit literal_fit(const DataSet& data, std::span<const std::int32_t> k) {
    const auto value = [&](double r, double t) { return neg_likelihood(r, t, data, k); };
    // The tiny addend makes two zero likelihoods give a spread of 0 instead of 0 / 0.
    const auto spread = [](double w, double b) {
        return (2.0 * std::fabs(w - b)) / ((std::fabs(w) + std::fabs(b)) + 1e-300);
    };
    // The search may wander to negative r or t, which the objective folds by absolute value, so
    // the best vertex, left at index 0, is folded the same way here.
    const LiteralSearch search = literal_simplex_search(value, spread, 1e-10, kEvaluationGuard);
    return {std::fabs(search.vertex[0][0]), std::fabs(search.vertex[0][1])};
}

RunOutput literal_run(std::uint32_t seed, const DataSet& data) {
    RandomSource random;
    seed_random(random, seed);
    std::vector<double> inputted_r(kReplicates), inputted_t(kReplicates), zero_t(kReplicates);
    std::vector<std::int32_t> simulated(data.rows.size());
    RunOutput out;
    out.console = "Generating expectations for r and t under fair raffle... (this may take several minutes)\n";
    for (int m = 0; m < kReplicates; ++m) {
        // Prints 100 at m = 0 and 1 at m = 99000, each in four columns.
        if (m % 1000 == 0) {
            char countdown[16];
            std::snprintf(countdown, sizeof countdown, "%4d", 100 - m / 1000);
            out.console += countdown;
        }
        // The t = 0 counts are drawn before the inputted ones; swapping the two calls would hand
        // each hypothesis different draws.
        literal_simulate_counts(data, data.r0, 0.0f, random, simulated);
        zero_t[static_cast<std::size_t>(m)] = literal_fit(data, simulated).t;
        literal_simulate_counts(data, data.r0, data.t0, random, simulated);
        const LiteralFit e = literal_fit(data, simulated);
        inputted_r[static_cast<std::size_t>(m)] = e.r;
        inputted_t[static_cast<std::size_t>(m)] = e.t;
    }
    std::sort(inputted_r.begin(), inputted_r.end());
    std::sort(inputted_t.begin(), inputted_t.end());
    std::sort(zero_t.begin(), zero_t.end());

    std::vector<std::int32_t> observed_a;
    for (const DataRow& row : data.rows) observed_a.push_back(row.a);
    const LiteralFit observed = literal_fit(data, observed_a);
    auto at_least = [](const std::vector<double>& s, double v) {
        return std::count_if(s.begin(), s.end(), [v](double x) { return x >= v; });
    };
    auto at_most = [](const std::vector<double>& s, double v) {
        return std::count_if(s.begin(), s.end(), [v](double x) { return x <= v; });
    };
    const double r0 = data.r0;
    const double t0 = data.t0;
    // The tail lies on the side of the null value where the estimate fell, ties included: with t0
    // = 1 and an observed t of 1.2, replicates with t >= 1.2 count. An estimate equal to the null
    // value takes the lower tail.
    const std::ptrdiff_t r_count = observed.r > r0 ? at_least(inputted_r, observed.r) : at_most(inputted_r, observed.r);
    const std::ptrdiff_t t_count = observed.t > t0 ? at_least(inputted_t, observed.t) : at_most(inputted_t, observed.t);
    // Fitted t is an absolute value, so against t = 0 only the upper tail has meaning.
    const std::ptrdiff_t zero_count = at_least(zero_t, observed.t);

    const std::string header1 = "Results for inputted null hypothesis of r=" + fixed(r0) + " and t=" + fixed(t0);
    const std::string header2 = "\n\nResults for null hypothesis of r=" + fixed(r0) + " and t=0";
    out.results = header1 + line('r', observed.r, r_count) + line('t', observed.t, t_count) + header2 +
                  line('t', observed.t, zero_count);
    out.console += "\n\n" + out.results;
    return out;
}

}  // namespace raffle::testing
