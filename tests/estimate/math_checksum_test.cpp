// The program's own exponential, logarithms, softplus and deviance sum on a
// fixed grid of some 100000 arguments, folded into one checksum of their bit
// patterns. The committed value is what every platform, compiler and kernel
// must reproduce: it changes only when the functions are changed on purpose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "estimate/deterministic_math.h"

namespace raffle {
namespace {

constexpr std::uint64_t kCommittedChecksum = 0x303382ef07e89333ull;

// FNV-1a over the 64-bit patterns; every NaN counts as one pattern, since
// payloads are not part of the functions' contract.
class Checksum {
public:
    void add(double value) {
        std::uint64_t bits = 0x7ff8000000000000ull;
        if (!std::isnan(value)) std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            hash_ ^= (bits >> (8 * byte)) & 0xffu;
            hash_ *= 0x100000001b3ull;
        }
        ++count_;
    }
    std::uint64_t hash() const { return hash_; }
    long count() const { return count_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
    long count_ = 0;
};

// `count` evenly spaced points from low to high, ends included.
std::vector<double> grid(double low, double high, int count) {
    std::vector<double> points;
    for (int i = 0; i < count; ++i) {
        const double x = low + (high - low) * static_cast<double>(i) / static_cast<double>(count - 1);
        points.push_back(x);
    }
    return points;
}

// `count` positive doubles whose bit patterns are evenly spaced from low's to
// high's, ends included: nearly evenly spaced in the logarithm, and formed in
// integers, so that no function of the C runtime (whose exp2, say, differs
// between runtimes in the last bit) decides the arguments.
std::vector<double> bit_pattern_grid(double low, double high, int count) {
    std::uint64_t low_bits = 0;
    std::uint64_t high_bits = 0;
    std::memcpy(&low_bits, &low, sizeof low_bits);
    std::memcpy(&high_bits, &high, sizeof high_bits);
    const std::uint64_t steps = static_cast<std::uint64_t>(count - 1);
    const std::uint64_t span = high_bits - low_bits;
    std::vector<double> points;
    for (std::uint64_t i = 0; i <= steps; ++i) {
        const std::uint64_t bits = low_bits + span / steps * i + span % steps * i / steps;
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        points.push_back(x);
    }
    return points;
}

std::uint64_t checksum_of_functions(long& values) {
    Checksum sum;
    for (double a : grid(-760.0, 0.0, 20001)) sum.add(deterministic_exp_nonpositive(a));
    for (double w : grid(0.0, 1.0, 20001)) sum.add(deterministic_log1p(w));
    for (double x :
         bit_pattern_grid(std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 20001))
        sum.add(deterministic_log(x));
    for (double z : grid(-800.0, 800.0, 20001)) sum.add(deterministic_softplus(z));
    // Deviance sums of 1 to 40 rows at a grid of (t, ln r).
    std::vector<double> log_ratio, trials, successes, failures, saturated;
    for (int i = 0; i < 40; ++i) {
        const double n = 1.0 + (i * 37) % 200;
        const double k = std::floor(n * ((i * 13) % 17) / 16.0);
        log_ratio.push_back(-3.0 + 0.15 * i);
        trials.push_back(n);
        successes.push_back(k);
        failures.push_back(n - k);
        saturated.push_back(0.25 * n);
    }
    for (int rows = 1; rows <= 40; ++rows) {
        const DevianceRows view{log_ratio.data(), trials.data(),    successes.data(),
                                failures.data(),  saturated.data(), rows};
        for (double t : grid(0.0, 40.0, 25))
            for (double log_r : grid(-30.0, 30.0, 20)) sum.add(binomial_deviance_sum(view, t, log_r));
    }
    values = sum.count();
    return sum.hash();
}

TEST(DeterministicFunctions, ChecksumOfAFixedGridIsTheCommittedOne) {
    long values = 0;
    const std::uint64_t checksum = checksum_of_functions(values);
    EXPECT_EQ(values, 100004);
    EXPECT_EQ(checksum, kCommittedChecksum) << std::hex << "0x" << checksum;
}

}  // namespace
}  // namespace raffle
