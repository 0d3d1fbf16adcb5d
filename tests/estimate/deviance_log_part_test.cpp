// The deviance kernels' l = ln(1 + e^-|z|) against the formula written out
// plainly, operation for operation, with no shortcut for large |z|: where
// the logarithm's powers of s would be subnormal, the kernels may leave the
// formula for w = e^-|z| only because its value there is w to the last bit,
// and so the bits must not change. Every kernel built for this processor is
// held to it, over a table of edges and a sweep of z.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "estimate/deterministic_math.h"
#include "estimate/deterministic_math_constants.h"
#include "estimate/lane_kernels.h"
#include "support/kernels_under_test.h"

namespace raffle {
namespace {

using namespace deterministic_math_constants;

double from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint64_t to_bits(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// e^a for a <= 0, as the documented reduction a = k ln 2 + r and
// e^r = 1 + r + r^2 Q(r), Q in Estrin's grouping, times 2^(k + 600) 2^-600.
double plain_exp(double a) {
    a = EXP_LOWEST_ARGUMENT > a ? EXP_LOWEST_ARGUMENT : a;
    const double shifted = a * INVERSE_LN2 + ROUNDING_SHIFT;
    const double k = shifted - ROUNDING_SHIFT;
    const double r = (a - k * LN2_HEAD) - k * LN2_TAIL;
    const double* c = SUM_EXP_COEFFICIENT;
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double q =
        (((c[0] + c[1] * r) + r2 * (c[2] + c[3] * r)) + r4 * ((c[4] + c[5] * r) + r2 * (c[6] + c[7] * r))) +
        r8 * (c[8] + c[9] * r);
    const double scale = from_bits((to_bits(shifted) + EXPONENT_BIAS_PLUS_OFFSET) << 52);
    return ((1.0 + (r + r2 * q)) * scale) * SCALE_DOWN;
}

// ln(1 + w) for w in [0, 1]: 1 + w = 2^e (1 + f), s = f / (2 + f), x = s^2,
// ln(1 + f) = f - (f^2/2 - s (f^2/2 + x A(x))), A in Estrin's grouping and
// evaluated at x itself, however small.
double plain_log1p(double w) {
    const bool halve = w >= LOG_HALVING_THRESHOLD;
    const double f = halve ? 0.5 * (w - 1.0) : w;
    const double base_high = halve ? LN2_HIGH : 0.0;
    const double base_low = halve ? LN2_LOW : 0.0;
    const double s = f / (2.0 + f);
    const double x = s * s;
    const double* c = SUM_ATANH_COEFFICIENT;
    const double x2 = x * x, x4 = x2 * x2;
    const double a = ((c[0] + c[1] * x) + x2 * (c[2] + c[3] * x)) + x4 * ((c[4] + c[5] * x) + x2 * c[6]);
    const double half_f_squared = 0.5 * (f * f);
    const double small_part = half_f_squared - s * (half_f_squared + x * a);
    return (base_high + f) + (base_low - small_part);
}

// The term of a row with n = 1 and k = n - k = c = 0, as the kernels form
// it: ((0 max(-z, 0) + 0 max(z, 0)) + 1 l) - 0, which is l for finite z.
double plain_term(double z) {
    const double l = plain_log1p(plain_exp(-std::fabs(z)));
    const double positive_part = z > 0.0 ? z : 0.0;
    const double negative_part = -z > 0.0 ? -z : 0.0;
    return ((0.0 * negative_part + 0.0 * positive_part) + 1.0 * l) - 0.0;
}

bool same_bits(double a, double b) { return (std::isnan(a) && std::isnan(b)) || to_bits(a) == to_bits(b); }

// Edges: zeros and tiny z; about 21.5 and 41.6, where x falls below 2^-64
// and w below 2^-60; about 88,
// 177 and 354, where x^4, x^2 and x would be subnormal; about 236-248 and
// 354-373, where the small part and f^2 are; 708-709, where e^-|z| is; the
// exponential's lowest argument 746; huge and infinite z; NaN.
std::vector<double> z_table() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> table = {0.0,    5e-324,
                                 1e-300, 2.2250738585072014e-308,
                                 1e-10,  0.5,
                                 1.0,    3.0,
                                 20.0,   21.0,
                                 21.4,   21.5,
                                 21.6,   22.0,
                                 36.0,   37.0,
                                 43.0,   44.0,
                                 87.0,   87.5,
                                 88.0,   88.5,
                                 89.0,   176.0,
                                 177.0,  178.0,
                                 236.0,  240.0,
                                 248.0,  354.0,
                                 360.0,  372.5,
                                 373.0,  700.0,
                                 708.0,  708.5,
                                 709.0,  710.0,
                                 745.0,  745.5,
                                 746.0,  746.5,
                                 800.0,  1e10,
                                 1e300,  1.7976931348623157e308,
                                 inf,    std::numeric_limits<double>::quiet_NaN()};
    // Every double in a short run around each of the first few thresholds.
    for (const double middle : {21.487, 41.589, 88.0, 177.0, 354.0}) {
        double z = middle;
        for (int step = 0; step < 64; ++step) z = std::nextafter(z, 0.0);
        for (int step = 0; step < 128; ++step, z = std::nextafter(z, inf)) table.push_back(z);
    }
    const std::size_t positive = table.size();
    for (std::size_t i = 0; i < positive; ++i) table.push_back(-table[i]);
    return table;
}

std::vector<double> z_sweep() {
    std::vector<double> sweep;
    for (int i = -75000; i <= 75000; ++i) sweep.push_back(0.01 * i);
    return sweep;
}

// Each kernel on one row per call: ln(x/y) = z at t = 1, ln r = 0.
void expect_one_fit_kernels_plain(const std::vector<double>& zs) {
    const std::vector<LaneKernels> kernels = testing::runnable_lane_kernels();
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        int mismatches = 0;
        for (const double z : zs) {
            const double trials = 1.0, nothing = 0.0;
            const DevianceRows row{&z, &trials, &nothing, &nothing, &nothing, 1};
            const double got = kernels[k].deviance_sum(row, 1.0, 0.0);
            if (!same_bits(got, plain_term(z)) && ++mismatches <= 5)
                ADD_FAILURE() << kernels[k].name << " at z = " << z << ": " << got << " against " << plain_term(z);
        }
        EXPECT_EQ(mismatches, 0) << kernels[k].name;
    }
}

// Each side-by-side kernel on one row with ln(x/y) = 1, lane j at t = z_j,
// ln r = 0.
void expect_side_by_side_kernels_plain(const std::vector<double>& zs) {
    const std::vector<LaneKernels> kernels = testing::runnable_lane_kernels();
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        const auto width = static_cast<std::size_t>(kernels[k].width);
        const double log_ratio = 1.0, trials = 1.0;
        const std::vector<double> nothing(width, 0.0), log_r(width, 0.0);
        const SideBySideRows row{&log_ratio, &trials, nothing.data(), nothing.data(), nothing.data(), 1};
        int mismatches = 0;
        for (std::size_t first = 0; first < zs.size(); first += width) {
            std::vector<double> t(width, 1.0), sums(width);
            for (std::size_t j = 0; j < width && first + j < zs.size(); ++j) t[j] = zs[first + j];
            kernels[k].deviance_sums(row, t.data(), log_r.data(), sums.data());
            for (std::size_t j = 0; j < width && first + j < zs.size(); ++j) {
                if (!same_bits(sums[j], plain_term(t[j])) && ++mismatches <= 5)
                    ADD_FAILURE() << kernels[k].name << " side by side at z = " << t[j] << ": " << sums[j]
                                  << " against " << plain_term(t[j]);
            }
        }
        EXPECT_EQ(mismatches, 0) << kernels[k].name;
    }
}

TEST(DevianceLogPart, EveryKernelGivesThePlainFormulasBitsAtTheEdgesOfZ) {
    const std::vector<double> table = z_table();
    expect_one_fit_kernels_plain(table);
    expect_side_by_side_kernels_plain(table);
}

TEST(DevianceLogPart, EveryKernelGivesThePlainFormulasBitsOverASweepOfZ) {
    const std::vector<double> sweep = z_sweep();
    expect_one_fit_kernels_plain(sweep);
    expect_side_by_side_kernels_plain(sweep);
}

// Rows added in the documented order: row i's term to partial sum i mod 4,
// then (s0 + s1) + (s2 + s3); by one fit, by fits side by side and by two
// groups of them at once. Every count of rows from 1 to 19 is taken, so that
// every way the kernels split rows into groups meets its tail; the terms run
// from ln 2 down to about 1e-19, so that another order rounds otherwise.
TEST(DevianceLogPart, EveryKernelAddsTheRowsInTheDocumentedOrder) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> spread(0.0, 45.0);
    const std::vector<LaneKernels> kernels = testing::runnable_lane_kernels();
    for (int count = 1; count <= 19; ++count) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<double> log_ratio(static_cast<std::size_t>(count));
            for (double& value : log_ratio) value = spread(random);
            const std::vector<double> trials(static_cast<std::size_t>(count), 1.0);
            const auto documented_sum = [&](double t) {
                double partial[4] = {0.0, 0.0, 0.0, 0.0};
                for (int i = 0; i < count; ++i)
                    partial[i % 4] = partial[i % 4] + plain_term(t * log_ratio[static_cast<std::size_t>(i)]);
                return (partial[0] + partial[1]) + (partial[2] + partial[3]);
            };
            for (const LaneKernels& kernel : kernels) {
                const auto width = static_cast<std::size_t>(kernel.width);
                const std::vector<double> nothing(width * static_cast<std::size_t>(count), 0.0);
                const SideBySideRows rows{log_ratio.data(), trials.data(),  nothing.data(),
                                          nothing.data(),   nothing.data(), count};
                std::vector<double> t(width), other_t(width), log_r(width, 0.0);
                for (std::size_t j = 0; j < width; ++j) {
                    t[j] = 0.5 + 0.125 * static_cast<double>(j);
                    other_t[j] = 1.5 - 0.0625 * static_cast<double>(j);
                }
                std::vector<double> sums(width), paired_sums(width), other_sums(width);
                kernel.deviance_sums(rows, t.data(), log_r.data(), sums.data());
                kernel.deviance_sums_paired(rows, t.data(), log_r.data(), rows, other_t.data(), log_r.data(),
                                            paired_sums.data(), other_sums.data());
                for (std::size_t j = 0; j < width; ++j) {
                    const double expected = documented_sum(t[j]);
                    const double other_expected = documented_sum(other_t[j]);
                    ASSERT_TRUE(same_bits(sums[j], expected) && same_bits(paired_sums[j], expected) &&
                                same_bits(other_sums[j], other_expected))
                        << kernel.name << ", " << count << " rows, lane " << j << ": " << sums[j] << ", "
                        << paired_sums[j] << " against " << expected << "; " << other_sums[j] << " against "
                        << other_expected;
                }
                const DevianceRows one_fit{log_ratio.data(), trials.data(),  nothing.data(),
                                           nothing.data(),   nothing.data(), count};
                ASSERT_TRUE(same_bits(kernel.deviance_sum(one_fit, t[0], 0.0), documented_sum(t[0])))
                    << kernel.name << " one fit, " << count << " rows";
            }
        }
    }
}

// Rows that share log ratios, their z parts formed once per distinct ratio
// (SharedRatios): every row's term, with its own counts, and the sums in the
// documented order, as when each row forms its own, by fits side by side and
// by two groups at once. The ratios repeat in a scattered order, and the
// counts of ratios and rows meet every tail of the groups of four.
TEST(DevianceLogPart, SharedRatiosGiveEveryRowsTermItsOwnBits) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> spread(-60.0, 60.0);
    std::uniform_int_distribution<int> count_of(0, 40);
    const std::vector<LaneKernels> kernels = testing::runnable_lane_kernels();
    for (int distinct = 1; distinct <= 9; ++distinct) {
        for (int count = distinct; count <= distinct + 11; count += 2) {
            std::vector<double> distinct_log_ratio(static_cast<std::size_t>(distinct));
            for (double& value : distinct_log_ratio) value = spread(random) / 10.0;
            std::vector<int> ratio_of_row(static_cast<std::size_t>(count));
            std::vector<double> log_ratio(static_cast<std::size_t>(count)), trials(log_ratio.size());
            for (int i = 0; i < count; ++i) {
                const int d = i < distinct ? i : (i * 7 + 3) % distinct;
                ratio_of_row[static_cast<std::size_t>(i)] = d;
                log_ratio[static_cast<std::size_t>(i)] = distinct_log_ratio[static_cast<std::size_t>(d)];
            }
            for (const LaneKernels& kernel : kernels) {
                const auto width = static_cast<std::size_t>(kernel.width);
                const std::size_t cells = width * static_cast<std::size_t>(count);
                std::vector<double> successes(cells), failures(cells), saturated(cells);
                for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                    trials[i] = 40.0;
                    for (std::size_t j = 0; j < width; ++j) {
                        const double k = count_of(random);
                        successes[i * width + j] = k;
                        failures[i * width + j] = 40.0 - k;
                        saturated[i * width + j] = 0.37 * k + 0.011 * static_cast<double>(j);
                    }
                }
                std::vector<double> parts(3 * width * static_cast<std::size_t>(distinct));
                std::vector<double> other_parts(parts.size());
                const SharedRatios shared{ratio_of_row.data(), distinct_log_ratio.data(), distinct, parts.data()};
                const SharedRatios other_shared{ratio_of_row.data(), distinct_log_ratio.data(), distinct,
                                                other_parts.data()};
                const SideBySideRows rows{log_ratio.data(), trials.data(), successes.data(), failures.data(),
                                          saturated.data(), count,         &shared};
                const SideBySideRows other_rows{log_ratio.data(), trials.data(), successes.data(), failures.data(),
                                                saturated.data(), count,         &other_shared};
                std::vector<double> t(width), other_t(width), log_r(width), other_log_r(width);
                for (std::size_t j = 0; j < width; ++j) {
                    t[j] = 0.5 + 0.375 * static_cast<double>(j);
                    other_t[j] = 9.0 - 1.25 * static_cast<double>(j);
                    log_r[j] = 0.25 * static_cast<double>(j) - 0.5;
                    other_log_r[j] = 1.0 - 0.125 * static_cast<double>(j);
                }
                const auto documented_sum = [&](double fit_t, double fit_log_r, std::size_t lane) {
                    double partial[4] = {0.0, 0.0, 0.0, 0.0};
                    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                        const double z = fit_t * log_ratio[i] - fit_log_r;
                        const double l = plain_log1p(plain_exp(-std::fabs(z)));
                        const double positive_part = z > 0.0 ? z : 0.0;
                        const double negative_part = -z > 0.0 ? -z : 0.0;
                        const std::size_t cell = i * width + lane;
                        const double term =
                            ((successes[cell] * negative_part + failures[cell] * positive_part) + trials[i] * l) -
                            saturated[cell];
                        partial[i % 4] = partial[i % 4] + term;
                    }
                    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
                };
                std::vector<double> sums(width), paired_sums(width), other_sums(width);
                kernel.deviance_sums(rows, t.data(), log_r.data(), sums.data());
                kernel.deviance_sums_paired(rows, t.data(), log_r.data(), other_rows, other_t.data(),
                                            other_log_r.data(), paired_sums.data(), other_sums.data());
                for (std::size_t j = 0; j < width; ++j) {
                    const double expected = documented_sum(t[j], log_r[j], j);
                    const double other_expected = documented_sum(other_t[j], other_log_r[j], j);
                    ASSERT_TRUE(same_bits(sums[j], expected) && same_bits(paired_sums[j], expected) &&
                                same_bits(other_sums[j], other_expected))
                        << kernel.name << ", " << count << " rows on " << distinct << " ratios, lane " << j << ": "
                        << sums[j] << ", " << paired_sums[j] << " against " << expected << "; " << other_sums[j]
                        << " against " << other_expected;
                }
            }
        }
    }
}

// The reference itself: l = ln(1 + e^-|z|) within a few units in the last
// place, against the C library, so that the plain formula is the function it
// claims to be.
TEST(DevianceLogPart, ThePlainFormulaIsTheLogarithm) {
    for (const double z : {0.0, 0.3, 1.0, 5.0, 21.5, 88.0, 200.0, 400.0, 700.0}) {
        const double expected = std::log1p(std::exp(-z));
        EXPECT_NEAR(plain_term(z), expected, 4.0 * std::abs(std::nextafter(expected, 2.0) - expected)) << z;
    }
}

}  // namespace
}  // namespace raffle
