// How often the classic simulation's thresholds (the number of draws
// d = 0..32767 with d / 32767.0000000001 < p) change when the success
// probability p = x^t / (x^t + r y^t) is formed without the C library's pow.
//
// Three ways to form p, each falling back to the log form where a power
// leaves the normal range:
//   pow      the C library's pow (the classic formula as written);
//   power    the program's own, success_probability, with deterministic_pow
//            (exact where pow is exact, else e^(t ln x) from the program's
//            logarithm and exponential);
//   logform  1 / (1 + e^-z), z = t ln(x / y) - ln r, wherever x, y > 0, t
//            finite and not 0 or 1 (there the powers are exact).
// and long double powl as an accuracy reference. For each group of cases it
// prints the number of thresholds that differ from pow's, the largest
// distance of p from pow's p and from the powl p (in ulps of p), and how
// close pow's p comes to a threshold's edge (the nearest d / 32767.0000000001,
// in ulps of p): a threshold can change only when p moves past such an edge.
//
// Groups: (a) the rows of the bundled and test data sets under the zero null
// (r0, 0), the inputted null (r0, t0), the fit of the observed counts and the
// fits of 100 replicates drawn under each null; (b) random single-precision
// x, y in [1e-3, 1e4] (log-uniform), r in [1e-3, 1e3], with a double t in
// [0, 6] as a fit gives it and a float t as a file gives it; (c) integer
// quantities 0..120 with t in {1, 2, 0.5, 0} and r in {1/4, 1/2, 1, 3/2, 2, 3, 4, 0.1f}.
//
// Run from the source folder:
//   cmake --build --preset ci --target raffle_threshold_agreement &&
//   build/ci/bench/raffle_threshold_agreement examples tests/golden/* tests/fixtures/*
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_parser.h"
#include "estimate/deterministic_math.h"
#include "estimate/fit.h"
#include "simulate/count_simulation.h"

using namespace raffle;

namespace {

// The classic formula as written, with the C library's pow, where its powers
// stay in the normal range; elsewhere the program's form, which then takes its
// log form (simulate/count_simulation.h).
double library_pow_probability(double x, double y, double r, double t) {
    const double x_power = std::pow(x, t);
    const double y_term = r * std::pow(y, t);
    const bool direct_keeps_precision =
        std::isnormal(x_power) && (std::isnormal(y_term) || r == 0.0) && std::isfinite(x_power + y_term);
    if (direct_keeps_precision) return x_power / (x_power + y_term);
    return success_probability(x, y, r, t);
}

double log_form(double x, double y, double r, double t) {
    const bool log_form_applies = x > 0.0 && y > 0.0 && r >= 0.0 && t != 0.0 && t != 1.0 && std::isfinite(t);
    if (!log_form_applies) return success_probability(x, y, r, t);
    return logistic(t * deterministic_log(x / y) - deterministic_log(r));
}

double reference(double x, double y, double r, double t) {
    const long double x_power = std::pow(static_cast<long double>(x), static_cast<long double>(t));
    const long double y_power = std::pow(static_cast<long double>(y), static_cast<long double>(t));
    return static_cast<double>(x_power / (x_power + static_cast<long double>(r) * y_power));
}

int threshold(double p) {
    int low = 0;
    int high = RANDOM_DRAW_MAX + 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (trial_succeeds(middle, p))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

double ulps_between(double a, double b) {
    if (a == b || (std::isnan(a) && std::isnan(b))) return 0.0;
    if (!std::isfinite(a) || !std::isfinite(b)) return INFINITY;
    const double scale = std::fmax(std::fabs(a), std::fabs(b));
    const double ulp = std::fmax(std::nextafter(scale, INFINITY) - scale, DBL_TRUE_MIN);
    return std::fabs(a - b) / ulp;
}

// The distance from p to the nearest edge d / DRAW_DIVISOR, in ulps of p.
double edge_distance(double p) {
    if (!std::isfinite(p) || p <= 0.0 || p > 1.0) return INFINITY;
    const double centre = std::floor(p * DRAW_DIVISOR);
    double nearest = INFINITY;
    for (double d = centre - 1.0; d <= centre + 1.0; d += 1.0)
        if (d >= 0.0 && d <= RANDOM_DRAW_MAX) nearest = std::fmin(nearest, ulps_between(p, d / DRAW_DIVISOR));
    return nearest;
}

struct Tally {
    const char* name;
    long cases = 0;
    long power_differs = 0, log_form_differs = 0;
    double power_from_pow = 0, log_form_from_pow = 0;                    // ulps
    double pow_from_ref = 0, power_from_ref = 0, log_form_from_ref = 0;  // ulps
    double nearest_edge = INFINITY;
    long within_16_ulps = 0;
    long within_16_ulps_of_the_last = 0;  // of the edge 32767 / 32767.0000000001, 1 - 3.05e-15

    void add(double x, double y, double r, double t) {
        const double by_pow = library_pow_probability(x, y, r, t);
        const double by_power = success_probability(x, y, r, t);
        const double by_log_form = log_form(x, y, r, t);
        const double exact = reference(x, y, r, t);
        ++cases;
        const int pow_threshold = threshold(by_pow);
        if (threshold(by_power) != pow_threshold) {
            ++power_differs;
            std::printf("  power differs: x=%a y=%a r=%a t=%a\n", x, y, r, t);
        }
        if (threshold(by_log_form) != pow_threshold) {
            ++log_form_differs;
            if (log_form_differs <= 3)
                std::printf("  logform differs: x=%a y=%a r=%a t=%a p=%.17g\n", x, y, r, t, by_pow);
        }
        power_from_pow = std::fmax(power_from_pow, ulps_between(by_power, by_pow));
        log_form_from_pow = std::fmax(log_form_from_pow, ulps_between(by_log_form, by_pow));
        if (std::isnormal(exact) && std::isnormal(by_pow)) {
            pow_from_ref = std::fmax(pow_from_ref, ulps_between(by_pow, exact));
            power_from_ref = std::fmax(power_from_ref, ulps_between(by_power, exact));
            log_form_from_ref = std::fmax(log_form_from_ref, ulps_between(by_log_form, exact));
        }
        const double edge = edge_distance(by_pow);
        nearest_edge = std::fmin(nearest_edge, edge);
        if (edge < 16.0) ++within_16_ulps;
        if (edge < 16.0 && by_pow > 1.0 - 1e-13) ++within_16_ulps_of_the_last;
    }

    void print() const {
        std::printf("%-28s %9ld %7ld %7ld %8.1f %8.1f %8.2f %8.1f %8.1f %10.1f %7ld %7ld\n", name, cases, power_differs,
                    log_form_differs, power_from_pow, log_form_from_pow, pow_from_ref, power_from_ref,
                    log_form_from_ref, nearest_edge, within_16_ulps, within_16_ulps_of_the_last);
    }
};

bool read_data_set(const std::string& directory, DataSet& data) {
    std::ifstream file(directory + "/raffledata.txt", std::ios::binary);
    if (!file) return false;
    std::stringstream text;
    text << file.rdbuf();
    ParseOutcome outcome = parse_data_set(text.str());
    if (!outcome.data) return false;
    data = *outcome.data;
    return true;
}

void add_rows(Tally& tally, const DataSet& data, double r, double t) {
    for (const DataRow& row : data.rows) tally.add(row.x, row.y, r, t);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("%-28s %9s %7s %7s %8s %8s %8s %8s %8s %10s %7s %7s\n", "group", "cases", "pow!=", "log!=", "pw-pow",
                "lf-pow", "pow-ref", "pw-ref", "lf-ref", "edge(ulp)", "<16", "<16,top");
    Tally data_sets{"(a) data sets, nulls, fits"};
    for (int i = 1; i < argc; ++i) {
        DataSet data;
        if (!read_data_set(argv[i], data)) {
            std::fprintf(stderr, "%s: no readable raffledata.txt\n", argv[i]);
            continue;
        }
        add_rows(data_sets, data, data.r0, 0.0);
        add_rows(data_sets, data, data.r0, data.t0);
        const LikelihoodModel model(data);
        Fitter fitter(model);
        const Estimates observed = fitter.fit(observed_counts(data));
        add_rows(data_sets, data, observed.r, observed.t);
        const SimulationRows nulls[] = {simulation_rows(data, data.r0, 0.0), simulation_rows(data, data.r0, data.t0)};
        RandomSource random;
        seed_random(random, 12345u);
        Counts simulated(data.rows.size());
        for (int m = 0; m < 200; ++m) {
            simulate_counts(nulls[m % 2], random, simulated);
            const Estimates fit = fitter.fit(simulated);
            add_rows(data_sets, data, fit.r, fit.t);
        }
    }
    data_sets.print();

    std::mt19937_64 engine(2024);
    std::uniform_real_distribution<double> log_quantity(std::log(1e-3), std::log(1e4));
    std::uniform_real_distribution<double> log_r(std::log(1e-3), std::log(1e3));
    std::uniform_real_distribution<double> exponent(0.0, 6.0);
    Tally random_double_t{"(b) random, double t"}, random_float_t{"(b) random, float t"};
    for (int i = 0; i < 2000000; ++i) {
        const double x = static_cast<float>(std::exp(log_quantity(engine)));
        const double y = static_cast<float>(std::exp(log_quantity(engine)));
        const double r = std::exp(log_r(engine));
        const double t = exponent(engine);
        random_double_t.add(x, y, r, t);
        random_float_t.add(x, y, static_cast<float>(r), static_cast<float>(t));
    }
    random_double_t.print();
    random_float_t.print();

    const double exponents[] = {1.0, 2.0, 0.5, 0.0};
    const double ratios[] = {0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, static_cast<float>(0.1)};
    for (const double t : exponents) {
        char name[64];
        std::snprintf(name, sizeof name, "(c) integers, t = %g", t);
        Tally integers{name};
        for (int x = 0; x <= 120; ++x)
            for (int y = 0; y <= 120; ++y)
                for (const double r : ratios) integers.add(x, y, r, t);
        integers.print();
    }
    return 0;
}
