// Whether powers, success probabilities and thresholds agree across
// platforms. Prints an FNV-1a checksum of the program's deterministic_pow and
// deterministic_exp on the grid that tests/estimate/deterministic_power_test.cpp
// holds (0x7cc325d7db661c87), a checksum of the C library's pow on the same
// grid, and, for a million random float x, y, r in [1e-3, 1e4] (r up to 1e3)
// and t in [0, 6), how many thresholds (draws d with d / 32767.0000000001 < p)
// differ between p from the program's power and p from the C library's pow.
// Every argument is formed from integers, so no library function decides them.
// With a file name it writes the C library's grid values and probabilities
// there as raw doubles, to compare two platforms value by value.
//
// Not part of the build (it is small enough to compile by hand for each
// target); from the source folder:
//   S="src/estimate/deterministic_math.cpp src/estimate/deterministic_math_scalar.cpp
//      src/estimate/deterministic_power.cpp src/estimate/log_likelihood.cpp bench/power_platforms.cpp"
//   F="-std=c++20 -O2 -ffp-contract=off -fno-fast-math -Isrc"
//   g++ $F $S -o /tmp/pp && /tmp/pp /tmp/linux.bin
//   aarch64-linux-gnu-g++ $F $S -static -o /tmp/pp-arm && qemu-aarch64 /tmp/pp-arm /tmp/arm.bin
//   x86_64-w64-mingw32-g++-posix $F $S -static -o /tmp/pp.exe && wine /tmp/pp.exe 'Z:\tmp\win.bin'
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "estimate/deterministic_power.h"

using namespace raffle;

namespace {

struct Checksum {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    void add(double value) {
        std::uint64_t bits = 0x7ff8000000000000ull;  // every NaN alike
        if (!std::isnan(value)) std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
};

int threshold(double p) {
    int low = 0, high = 32768;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (!(middle / 32767.0000000001 >= p))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

using Power = double (*)(double, double);
double library_pow(double x, double t) { return std::pow(x, t); }
double probability(Power power, double x, double y, double r, double t) {
    const double x_power = power(x, t);
    return x_power / (x_power + r * power(y, t));
}

std::uint64_t bits_of(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
double from_bits(std::uint64_t b) {
    double v = 0.0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* out = argc > 1 ? std::fopen(argv[1], "wb") : nullptr;
    const auto write = [out](double v) {
        if (out != nullptr) std::fwrite(&v, sizeof v, 1, out);
    };
    Checksum ours, library, library_probabilities;
    const std::uint64_t low = bits_of(1e-3), high = bits_of(1e4);
    for (std::uint64_t i = 0; i < 400; ++i) {
        const double x = from_bits(low + (high - low) / 399 * i);
        for (int k = -40; k <= 40; ++k) {
            for (const double t : {k / 8.0, k / 7.0}) {
                ours.add(deterministic_pow(x, t));
                library.add(std::pow(x, t));
                write(std::pow(x, t));
            }
        }
    }
    for (int i = -2000; i <= 45430; ++i) ours.add(deterministic_exp(i / 64.0));
    std::printf("program's power %016llx, C library's pow %016llx\n", static_cast<unsigned long long>(ours.hash),
                static_cast<unsigned long long>(library.hash));

    std::mt19937_64 engine(7);
    const auto single = [&engine](double from, double to) {
        const std::uint64_t a = bits_of(from), b = bits_of(to);
        return static_cast<double>(static_cast<float>(from_bits(a + engine() % (b - a))));
    };
    long thresholds_differ = 0, probabilities_differ = 0;
    const long cases = 1000000;
    for (long i = 0; i < cases; ++i) {
        const double x = single(1e-3, 1e4), y = single(1e-3, 1e4), r = single(1e-3, 1e3);
        const double t = static_cast<double>(engine() >> 11) * 0x1p-53 * 6.0;
        const double by_power = probability(&deterministic_pow, x, y, r, t);
        const double by_pow = probability(&library_pow, x, y, r, t);
        library_probabilities.add(by_pow);
        write(by_pow);
        if (threshold(by_power) != threshold(by_pow)) ++thresholds_differ;
        if (by_power != by_pow) ++probabilities_differ;
    }
    if (out != nullptr) std::fclose(out);
    std::printf("%ld random rows: thresholds differ %ld, probabilities differ %ld; C library's p %016llx\n", cases,
                thresholds_differ, probabilities_differ, static_cast<unsigned long long>(library_probabilities.hash));
    return 0;
}
