// The Newton fit's pass over the rows and its fits, bit for bit: every
// kernel built for this processor against the scalar one, each fit side by
// side against the same fit alone, and a committed checksum of fixed fits
// that every platform must reproduce. The pass's sums are also held to the
// score and information of the likelihood formed apart in long double.
#include "estimate/newton_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "simulate/count_simulation.h"
#include "support/data_sets.h"
#include "support/kernels_under_test.h"

namespace raffle {
namespace {

// Holds the Newton fit to its results at two levels. Random inputs run through a whole pass on
// each runnable kernel, and every lane is cut out and summed again by the scalar kernel; count
// sets drawn from small data sets then go through whole side-by-side fits and through the scalar
// fit alone. The shaped data sets and the drawing and fitting helpers also feed the checksum test.
// Comparison is by memcmp, so 0.0 and -0.0 differ, while a NaN equals a NaN of the same bits,
// which == would deny.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Rows and the counts of `width` fits, laid out as the kernels read them.
struct PassInput {
    // The log ratio, centred value and trials have one entry per row. Successes, failures and
    // saturated have one per row and lane, row by row: row i, lane j is at i * width + j. Failures
    // are not part of NewtonRows; only the one-row deviance check reads them.
    std::vector<double> log_ratio, centred, trials, successes, failures, saturated;
    std::vector<double> t, log_r;  // one per lane
    // The result points into this object's vectors, so the input must outlive it and must not grow
    // while it is in use.
    NewtonRows rows(int count) const {
        return {log_ratio.data(), centred.data(), trials.data(), successes.data(), saturated.data(), count};
    }
};

// The same engine state gives the same input, and successive calls carry the engine on, so each
// trial depends on the ones before it.
PassInput random_input(std::mt19937_64& engine, int rows, int width) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PassInput input;
    for (int i = 0; i < rows; ++i) {
        // Rows 0, 9, 18 and so on have a log ratio of exactly zero. About a tenth of the others
        // spread over -60 to 60, where probabilities come very close to 0 or 1, and the rest over
        // -6 to 6.
        const double q = i % 9 == 0 ? 0.0 : (unit(engine) < 0.1 ? 60.0 : 6.0) * (2.0 * unit(engine) - 1.0);
        input.log_ratio.push_back(q);
        // The shift is a fixed 0.25, not a mean of the rows, so a row whose log ratio is zero
        // still adds to the slope sums.
        input.centred.push_back(q - 0.25);
        // The product of two draws favours small totals, and rows with no trials can occur.
        input.trials.push_back(std::floor(2000.0 * unit(engine) * unit(engine)));
    }
    for (int i = 0; i < rows; ++i)
        for (int lane = 0; lane < width; ++lane) {
            const double n = input.trials[static_cast<std::size_t>(i)];
            // Multiplying by n + 1 lets the floor reach n itself: with n = 4 a draw of 0.99 gives
            // floor(4.95) = 4. Rows of all successes or all failures therefore occur.
            const double k = std::floor((n + 1.0) * unit(engine));
            input.successes.push_back(k);
            input.failures.push_back(n - k);
            // An arbitrary value, not one worked out from k. The comparisons only need both sides
            // to read the same number.
            input.saturated.push_back(0.5 * n * unit(engine));
        }
    for (int lane = 0; lane < width; ++lane) {
        // Lane 0 gets t = 0 exactly and lane 1, where there is one, gets ln r = 0 exactly, so
        // these special values sit beside ordinary ones in the same pass.
        input.t.push_back(lane == 0 ? 0.0 : 40.0 * unit(engine) - 5.0);
        input.log_r.push_back(lane == 1 ? 0.0 : 100.0 * unit(engine) - 50.0);
    }
    return input;
}

// Lane `lane` of a side-by-side input, as a one-fit input.
PassInput lane_of(const PassInput& input, int lane, int width) {
    // The copy keeps the columns that all lanes share; the three per-lane columns are emptied and
    // refilled from this lane.
    PassInput one = input;
    one.successes.clear();
    one.failures.clear();
    one.saturated.clear();
    for (std::size_t i = 0; i < input.log_ratio.size(); ++i) {
        // With width 4, lane 1 of row 2 is cell 2 * 4 + 1 = 9.
        const std::size_t cell = i * static_cast<std::size_t>(width) + static_cast<std::size_t>(lane);
        one.successes.push_back(input.successes[cell]);
        one.failures.push_back(input.failures[cell]);
        one.saturated.push_back(input.saturated[cell]);
    }
    one.t = {input.t[static_cast<std::size_t>(lane)]};
    one.log_r = {input.log_r[static_cast<std::size_t>(lane)]};
    return one;
}

class NewtonKernel : public ::testing::TestWithParam<LaneKernels> {};

TEST_P(NewtonKernel, SumsOfEveryLaneAreTheScalarOnes) {
    const LaneKernels kernel = GetParam();
    const LaneKernels& scalar = *lane_kernels_for(InstructionSet::scalar);
    std::mt19937_64 engine(11);
    for (int trial = 0; trial < 400; ++trial) {
        // Row counts run from 1 to 37, and 400 trials visit each at least ten times.
        const int rows = 1 + trial % 37;
        const PassInput input = random_input(engine, rows, kernel.width);
        NewtonLaneSums sums{};
        kernel.newton_sums(input.rows(rows), input.t.data(), input.log_r.data(), sums);
        for (int lane = 0; lane < kernel.width; ++lane) {
            const PassInput one = lane_of(input, lane, kernel.width);
            NewtonLaneSums expected{};
            scalar.newton_sums(one.rows(rows), one.t.data(), one.log_r.data(), expected);
            const auto j = static_cast<std::size_t>(lane);
            // The scalar kernel was given one lane, so its sums are at index 0 whichever lane is
            // compared. The first difference ends the test.
            ASSERT_TRUE(same_bits(sums.deviance[j], expected.deviance[0]) &&
                        same_bits(sums.score_intercept[j], expected.score_intercept[0]) &&
                        same_bits(sums.score_slope[j], expected.score_slope[0]) &&
                        same_bits(sums.information_intercept[j], expected.information_intercept[0]) &&
                        same_bits(sums.information_cross[j], expected.information_cross[0]) &&
                        same_bits(sums.information_slope[j], expected.information_slope[0]))
                << "trial " << trial << " lane " << lane;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltForThisProcessor, NewtonKernel, ::testing::ValuesIn(testing::runnable_lane_kernels()),
                         [](const ::testing::TestParamInfo<LaneKernels>& kernel) {
                             // The kernel's name becomes part of the test's name, so GoogleTest
                             // needs it to be unique among the kernels and free of spaces and
                             // punctuation.
                             return std::string(kernel.param.name);
                         });

// The pass's sums against the likelihood's score and information formed
// row by row in long double, and each row's deviance term against the
// deviance sum of that row alone, to the bit.
TEST(NewtonPass, SumsAreTheScoreAndInformationOfTheLikelihood) {
    const LaneKernels& scalar = *lane_kernels_for(InstructionSet::scalar);
    std::mt19937_64 engine(12);
    for (int trial = 0; trial < 300; ++trial) {
        const int rows = 1 + trial % 23;
        const PassInput input = random_input(engine, rows, 1);
        NewtonLaneSums sums{};
        scalar.newton_sums(input.rows(rows), input.t.data(), input.log_r.data(), sums);
        long double score[2] = {0, 0}, information[3] = {0, 0, 0}, size[2] = {0, 0};
        for (int i = 0; i < rows; ++i) {
            const auto row = static_cast<std::size_t>(i);
            // The product and difference are taken in double and only then widened, so the
            // reference's extra precision begins after z.
            const long double z = static_cast<long double>(input.t[0] * input.log_ratio[row] - input.log_r[0]);
            const long double p = 1.0L / (1.0L + std::exp(-z));
            const long double n = input.trials[row];
            const long double k = input.successes[row];
            const long double u = input.centred[row];
            const long double weight = n * p * (1.0L - p);
            // For a row with n = 10, k = 7, p = 0.5 and u = 2 the score gains 2 and 4, the weight
            // is 2.5, and the information gains 2.5, 5 and 10.
            score[0] += k - n * p;
            score[1] += (k - n * p) * u;
            information[0] += weight;
            information[1] += weight * u;
            information[2] += weight * u * u;
            // The sizes bound the terms before they cancel, as |k - np| is at most n. A score near
            // zero is thus judged by the size of what was added, not by its own.
            size[0] += n;
            size[1] += n * std::fabs(u);
        }
        // The added 1 keeps the tolerance above zero when no row has any trials.
        const auto near = [](double value, long double reference, long double scale) {
            return std::fabs(static_cast<long double>(value) - reference) <= 1e-13L * (scale + 1.0L);
        };
        EXPECT_TRUE(near(sums.score_intercept[0], score[0], size[0])) << trial;
        EXPECT_TRUE(near(sums.score_slope[0], score[1], size[1])) << trial;
        EXPECT_TRUE(near(sums.information_intercept[0], information[0], size[0])) << trial;
        EXPECT_TRUE(near(sums.information_cross[0], information[1], size[1])) << trial;
        // |u| is at most about 60, so n|u| times 60 matches the size of the squared terms.
        EXPECT_TRUE(near(sums.information_slope[0], information[2], size[1] * 60.0L)) << trial;
        if (rows == 1) {
            const DevianceRows one{input.log_ratio.data(), input.trials.data(),    input.successes.data(),
                                   input.failures.data(),  input.saturated.data(), 1};
            EXPECT_TRUE(same_bits(sums.deviance[0], binomial_deviance_sum(one, input.t[0], input.log_r[0]))) << trial;
        }
    }
}

// Data sets of every shape the fit meets, in exact binary quantities.
std::vector<DataSet> shaped_data_sets() {
    // Each text starts with r0, t0 and the row count, followed by x, y and the two counts of each
    // row. Among them are zero quantities, separated counts, ratios as far apart as 3000 and
    // 1/2000, two nearly equal ratios, a row without trials, and rows of one and the same ratio.
    std::vector<std::string> texts = {
        "1.0 1.0 5\n1.0 1.0 11 9\n2.0 1.0 17 7\n1.0 2.5 6 16\n3.0 1.5 14 8\n0.5 2.0 4 15\n",
        "1 1 3\n0 5 1 0\n2 3 4 5\n0.5 0.25 1 1\n",
        "1 1 3\n1 2 0 7\n2 1 4 3\n3 1 9 0\n",
        "1 1 2\n3000 1 5 5\n1 2000 4 0\n",
        "1 1 2\n10 20 5 5\n10 20.0078125 5 5\n",
        "1 1 4\n1 2 3 4\n0 2 0 3\n2 1 0 0\n4 1 6 1\n",
        "1.25 0.5 11\n1 2 3 4\n2 1 5 1\n3 3 2 2\n1 5 0 9\n4 1 8 1\n2 7 1 6\n6 1 9 0\n1 1 4 4\n2 3 3 3\n5 2 7 2\n1 9 1 "
        "8\n",
        "1 1 2\n1 2 3 4\n2 4 5 1\n",
    };
    std::string wide = "1 1 70\n";
    // std::to_string prints six decimals, and multiples of 0.125 need only three, so the text
    // holds these quantities exactly. The moduli 13 and 11 make the ratios vary from row to row.
    for (int i = 0; i < 70; ++i)
        wide += std::to_string(0.125 * (1 + i % 13)) + " " + std::to_string(0.25 * (1 + (i * 7) % 11)) + " " +
                std::to_string(3 + i % 29) + " " + std::to_string(1 + (i * 5) % 31) + "\n";
    texts.push_back(wide);
    std::vector<DataSet> sets;
    for (const std::string& text : texts) sets.push_back(testing::data_set(text));
    return sets;
}

// `count` count sets drawn alternately under (r0, 0) and (r0, t0).
std::vector<Counts> drawn_counts(const DataSet& data, int count, std::uint32_t seed) {
    // Even-numbered sets are drawn with t = 0 and odd-numbered ones with the data's t0. One random
    // source runs through them all, so each set depends on the seed and on every set drawn before
    // it.
    const SimulationRows zero_null = simulation_rows(data, data.r0, 0.0f);
    const SimulationRows inputted_null = simulation_rows(data, data.r0, data.t0);
    RandomSource random;
    seed_random(random, seed);
    std::vector<Counts> sets;
    for (int m = 0; m < count; ++m) {
        Counts counts(data.rows.size());
        simulate_counts(m % 2 == 0 ? zero_null : inputted_null, random, counts);
        sets.push_back(counts);
    }
    return sets;
}

// The fitter asks the first callback for work and hands each finished fit to the second. Results
// are keyed by job number, so the order in which lanes finish does not show in the map.
std::map<long, Estimates> fit_side_by_side(const LikelihoodModel& model, const LaneKernels& kernel,
                                           const std::vector<Counts>& sets) {
    std::map<long, Estimates> fits;
    std::size_t handed_out = 0;
    NewtonFitter fitter(model, kernel);
    fitter.fit_all(
        [&](std::span<std::int32_t> counts) -> long {
            // A return of -1 tells the fitter that no sets are left.
            if (handed_out == sets.size()) return -1;
            std::copy(sets[handed_out].begin(), sets[handed_out].end(), counts.begin());
            // The job number is the set's index: the first call returns 0 and leaves handed_out at
            // 1.
            return static_cast<long>(handed_out++);
        },
        [&](long job, const Estimates& estimates, const LogLikelihoodTerms& terms) {
            fits[job] = estimates;
            EXPECT_EQ(terms.successes.size(), model.summed_rows().size());
        });
    return fits;
}

// Equal evaluation counts and endings are required too, so a fit that reaches the same estimates
// in a different number of passes fails.
bool same_fit(const Estimates& a, const Estimates& b) {
    return same_bits(a.r, b.r) && same_bits(a.t, b.t) && same_bits(a.log_likelihood_ratio, b.log_likelihood_ratio) &&
           a.evaluations == b.evaluations && a.stopped_by_limit == b.stopped_by_limit;
}

class NewtonFits : public ::testing::TestWithParam<LaneKernels> {};

TEST_P(NewtonFits, EachFitHasTheBitsOfTheScalarFitAlone) {
    const LaneKernels kernel = GetParam();
    const LaneKernels& scalar = *lane_kernels_for(InstructionSet::scalar);
    for (const DataSet& data : shaped_data_sets()) {
        const LikelihoodModel model(data);
        const std::vector<Counts> sets = drawn_counts(data, 200, 9u);
        const std::map<long, Estimates> fits = fit_side_by_side(model, kernel, sets);
        // Checked first because fits.at below throws for a job that was not reported.
        ASSERT_EQ(fits.size(), sets.size());
        // One fitter serves all the scalar fits of a data set, one after another.
        NewtonFitter alone(model, scalar);
        for (std::size_t job = 0; job < sets.size(); ++job) {
            const Estimates expected = alone.fit(sets[job]);
            const Estimates& got = fits.at(static_cast<long>(job));
            ASSERT_TRUE(same_fit(got, expected)) << data.row_count() << " rows, fit " << job << ": " << got.r << " "
                                                 << got.t << " against " << expected.r << " " << expected.t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltForThisProcessor, NewtonFits, ::testing::ValuesIn(testing::runnable_lane_kernels()),
                         [](const ::testing::TestParamInfo<LaneKernels>& kernel) {
                             return std::string(kernel.param.name);
                         });

// FNV-1a over the bits of each fit's r, t, log-likelihood ratio, passes and
// ending, every NaN as one pattern.
class Checksum {
public:
    void add(std::uint64_t bits) {
        for (int byte = 0; byte < 8; ++byte) {
            // Bytes are taken by shifting, lowest first, so the hash does not depend on the
            // machine's byte order. FNV-1a needs the exclusive or before the multiplication.
            hash_ ^= (bits >> (8 * byte)) & 0xffu;
            hash_ *= 0x100000001b3ull;
        }
    }
    // The sign and payload of a NaN can differ between processors, so its own bits are not hashed.
    // Zeros keep their sign: 0.0 and -0.0 give different sums.
    void add(double value) {
        std::uint64_t bits = 0x7ff8000000000000ull;
        if (!std::isnan(value)) std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
    std::uint64_t hash() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// This value depends on the data sets and their order, the seed, the number of draws and the order
// of the add calls below. Changing any of them calls for a new value, even if the fits are
// unchanged.
constexpr std::uint64_t kCommittedFitsChecksum = 0xae3911a77a3e8297ull;

// Fixed fits, on every kernel the same: the committed checksum holds every
// platform (the scalar kernel on aarch64, the vector ones under Wine) to
// the bits of this one.
TEST(NewtonFitBits, ChecksumOfFixedFitsIsTheCommittedOne) {
    Checksum sum;
    long fits = 0;
    std::vector<DataSet> sets = shaped_data_sets();
    DataSet large;
    large.r0 = 1.0f;
    large.t0 = 1.0f;
    for (int i = 0; i < 1000; ++i) {
        DataRow row;
        // Multiples of 1/16 this small are exact in float. Row 1, for example, has x = 38/16 =
        // 2.375, y = 92/16 = 5.75 and n = 14.
        row.x = 0.0625f * static_cast<float>(1 + (i * 37) % 997);
        row.y = 0.0625f * static_cast<float>(1 + (i * 91) % 1009);
        row.n = 1 + (i * 13) % 1000;
        large.rows.push_back(row);
    }
    large.declared_rows = large.row_count();
    sets.push_back(large);
    for (const DataSet& data : sets) {
        const LikelihoodModel model(data);
        // Only the 1000-row set passes the limit of 100 rows and gets 40 draws; the 70-row set
        // still gets 100.
        const std::vector<Counts> counts = drawn_counts(data, data.row_count() > 100 ? 40 : 100, 2027u);
        // The kernel chosen for this processor does the fits, so one committed value can serve
        // everywhere only while all kernels agree to the bit.
        const std::map<long, Estimates> results = fit_side_by_side(model, chosen_lane_kernels(), counts);
        // The map yields jobs in ascending order, which the hash needs because it depends on the
        // order of its input.
        for (const auto& [job, estimates] : results) {
            sum.add(estimates.r);
            sum.add(estimates.t);
            sum.add(estimates.log_likelihood_ratio);
            // The casts pick the integer overload; a bool, for instance, would convert equally
            // well to either and not compile.
            sum.add(static_cast<std::uint64_t>(estimates.evaluations));
            sum.add(static_cast<std::uint64_t>(estimates.stopped_by_limit ? 1 : 0));
            ++fits;
        }
    }
    // Nine shaped sets of 100 fits and the large one of 40 make 940. A lost fit shows here as a
    // count and not just as a different hash.
    EXPECT_EQ(fits, 9 * 100 + 40);
    // On failure the computed hash is printed in hexadecimal, in the form of the constant above.
    EXPECT_EQ(sum.hash(), kCommittedFitsChecksum) << std::hex << "0x" << sum.hash();
}

}  // namespace
}  // namespace raffle
