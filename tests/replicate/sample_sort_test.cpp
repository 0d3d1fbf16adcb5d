/*
 * Checks sort_sample against heap_sort, taking heap_sort's output as the reference and comparing
 * bit patterns rather than values. One test runs both on separate copies of a range of generated
 * samples. The other, built only off Windows and without address or thread sanitizers, caps the
 * address space of a child process before sorting there, and reads the outcome from its exit
 * status. The random inputs come from fixed seeds, so a failure repeats from run to run.
 */
#include "replicate/sample_sort.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#endif

#include "replicate/heap_sort.h"

namespace raffle {
namespace {

// Comparing doubles with == would call 0.0 and -0.0 equal and a NaN unequal to itself; the integer
// patterns tell the zeros apart and let identical NaNs match.
std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    for (double value : values) bits.push_back(std::bit_cast<std::uint64_t>(value));
    return bits;
}

struct Shape {
    std::string name;
    std::vector<double> values;
};

// Samples whose order among equal values shows: zeros of both signs, NaNs,
// and ties, besides plain ones.
std::vector<Shape> shapes() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The generators below share this engine, and add draws its values at once, so moving,
    // resizing or inserting a shape changes the random values of those after it.
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> statistic(0.0, 30.0);
    std::uniform_int_distribution<int> few(0, 3);
    std::vector<Shape> result;
    auto add = [&](std::string name, auto value_at, int count) {
        Shape shape{std::move(name), {}};
        for (int i = 0; i < count; ++i) shape.values.push_back(value_at(i));
        result.push_back(std::move(shape));
    };
    add(
        "statistics", [&](int) { return statistic(engine); }, 100000);
    add(
        "ties", [&](int) { return static_cast<double>(few(engine)); }, 5000);
    // The range reaches both ends of double: near -1070 results are subnormal or round to zero,
    // while at 1020 a statistic of 16 or more gives 2^1024 and overflows to infinity.
    std::uniform_int_distribution<int> exponent(-1070, 1020);
    add(
        "both signs, every scale",
        [&](int i) { return std::ldexp(i % 2 == 0 ? statistic(engine) : -statistic(engine), exponent(engine)); },
        20000);
    add(
        "negative zeros alone", [&](int i) { return i % 3 == 0 ? -0.0 : statistic(engine); }, 4000);
    add(
        "both zeros", [&](int i) { return i % 3 == 0   ? -0.0
                                          : i % 3 == 1 ? 0.0
                                                       : statistic(engine); }, 4000);
    // Index 17 is odd and would otherwise give 1.0, so a single -0.0 sits among 2000 positive
    // zeros.
    add(
        "both zeros, one of them once", [&](int i) { return i == 17      ? -0.0
                                                            : i % 2 == 0 ? 0.0
                                                                         : 1.0; }, 4000);
    add(
        "a NaN", [&](int i) { return i == 100 ? nan : statistic(engine); }, 4000);
    add(
        "NaNs and ties", [&](int i) { return i % 7 == 0 ? nan : static_cast<double>(few(engine)); }, 4000);
    add(
        "infinities", [&](int i) { return i % 5 == 0   ? infinity
                                          : i % 5 == 1 ? -infinity
                                                       : statistic(engine); }, 4000);
    add(
        "two", [](int i) { return i == 0 ? 0.0 : -0.0; }, 2);
    add(
        "one", [](int) { return 1.0; }, 1);
    // A count of 0 leaves the vector empty, so both sorts get length 0 and a data pointer that may
    // be null.
    add(
        "none", [](int) { return 0.0; }, 0);
    return result;
}

TEST(SortSample, GivesHeapSortsBitsOnEveryShape) {
    for (const Shape& shape : shapes()) {
        std::vector<double> expected = shape.values;
        heap_sort(static_cast<std::uint32_t>(expected.size()), expected.data());
        std::vector<double> sorted = shape.values;
        sort_sample(static_cast<std::uint32_t>(sorted.size()), sorted.data());
        EXPECT_EQ(bits_of(sorted), bits_of(expected)) << shape.name;
    }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Where the spare array cannot be had (an address-space limit leaves no room
// for it), the sample is still sorted, to heapsort's bits, and nothing throws.
// In a child process, whose limit leaves the test's own alone: its exit
// status tells what it found.
[[noreturn]] void sort_with_no_room_to_spare(std::vector<double> values, const std::vector<double>& expected) {
    // The first field of statm is the process's total virtual size in pages. The by-value copy of
    // the sample already exists here, so it is counted in that size.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const auto held = static_cast<rlim_t>(pages * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE)));
    // Leaves 4 MiB of growth, too little for a 16 MiB spare array.
    const rlimit limit{held + (rlim_t{4} << 20), held + (rlim_t{4} << 20)};
    // A page count still 0 means statm could not be read; status 2 marks a failed setup, apart
    // from 3 for an exception and 4 for wrong bits.
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    try {
        sort_sample(static_cast<std::uint32_t>(values.size()), values.data());
    } catch (...) {
        std::_Exit(3);
    }
    const bool same = std::memcmp(values.data(), expected.data(), values.size() * sizeof(double)) == 0;
    std::_Exit(same ? 0 : 4);
}

TEST(SampleSort, WithoutMemoryForTheSpareArrayHeapsortSortsInItsPlace) {
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> statistic(0.0, 30.0);
    std::vector<double> values(std::size_t{1} << 21);  // 16 MiB, as large again for the spare
    for (double& value : values) value = statistic(engine);
    std::vector<double> expected = values;
    // The reference is sorted in the parent, before any limit applies.
    heap_sort(static_cast<std::uint32_t>(expected.size()), expected.data());
    EXPECT_EXIT(sort_with_no_room_to_spare(values, expected), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace raffle
