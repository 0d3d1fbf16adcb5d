#include "support/literal_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/direct_likelihood.h"
#include "estimate/simplex.h"
#include "simulate/count_simulation.h"
#include "simulate/random_source.h"

namespace raffle::testing {

namespace {

constexpr int kReplicates = 100000;

struct DirectObjective {
    const CountArray& n;
    const CountArray& k;
    const RaffleData& data;
    double operator()(double r, double t) const { return neg_likelihood(r, t, n, k, data); }
    static double relative_spread(double w, double b) { return plain_relative_spread(w, b); }
};

// printf's "%8.4e" with the exponent widened to three digits.
std::string exponent_three(double value) {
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

std::string line(char name, double estimate, long count) {
    return std::string("\n") + name + "=" + exponent_three(estimate) + "    p=" +
           fixed(static_cast<double>(count) / 100000.0);
}

}  // namespace

Estimates literal_fit(const CountArray& n, const CountArray& k, const RaffleData& data) {
    DirectObjective objective{n, k, data};
    Simplex simplex;
    initial_simplex(simplex);
    for (int i = 0; i < SIMPLEX_VERTICES; ++i)
        simplex.values[i] = objective(simplex.vertices[i][0], simplex.vertices[i][1]);
    simplex_minimise(simplex, SIMPLEX_DIMENSION, FIT_TOLERANCE, objective);
    return {std::fabs(simplex.vertices[0][0]), std::fabs(simplex.vertices[0][1])};
}

RunOutput literal_run(std::uint32_t seed, const RaffleData& data, const CountArray& n,
                      const CountArray& a) {
    RandomSource random;
    seed_random(random, seed);
    std::vector<double> inputted_r(kReplicates), inputted_t(kReplicates), zero_t(kReplicates);
    CountArray simulated{};
    RunOutput out;
    out.console = "Generating expectations for r and t under fair raffle... (this may take several minutes)\n";
    for (int m = 0; m < kReplicates; ++m) {
        if (m % 1000 == 0) {
            char countdown[16];
            std::snprintf(countdown, sizeof countdown, "%4d", 100 - m / 1000);
            out.console += countdown;
        }
        simulate_counts(data.r0, 0.0f, n, simulated, data, random);
        zero_t[static_cast<std::size_t>(m)] = literal_fit(n, simulated, data).t;
        simulate_counts(data.r0, data.t0, n, simulated, data, random);
        const Estimates e = literal_fit(n, simulated, data);
        inputted_r[static_cast<std::size_t>(m)] = e.r;
        inputted_t[static_cast<std::size_t>(m)] = e.t;
    }
    std::sort(inputted_r.begin(), inputted_r.end());
    std::sort(inputted_t.begin(), inputted_t.end());
    std::sort(zero_t.begin(), zero_t.end());

    const Estimates observed = literal_fit(n, a, data);
    auto at_least = [](const std::vector<double>& s, double v) {
        return std::count_if(s.begin(), s.end(), [v](double x) { return x >= v; });
    };
    auto at_most = [](const std::vector<double>& s, double v) {
        return std::count_if(s.begin(), s.end(), [v](double x) { return x <= v; });
    };
    const double r0 = data.r0;
    const double t0 = data.t0;
    const long r_count = observed.r > r0 ? at_least(inputted_r, observed.r) : at_most(inputted_r, observed.r);
    const long t_count = observed.t > t0 ? at_least(inputted_t, observed.t) : at_most(inputted_t, observed.t);
    const long zero_count = at_least(zero_t, observed.t);

    const std::string header1 = "Results for inputted null hypothesis of r=" + fixed(r0) + " and t=" + fixed(t0);
    const std::string header2 = "\n\nResults for null hypothesis of r=" + fixed(r0) + " and t=0";
    out.results = header1 + line('r', observed.r, r_count) + line('t', observed.t, t_count) + header2 +
                  line('t', observed.t, zero_count);
    out.console += "\n\n" + out.results;
    return out;
}

}  // namespace raffle::testing
