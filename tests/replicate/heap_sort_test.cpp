/*
 * Checks the in-place `heap_sort` from three sides: sizes at and below two, agreement with
 * `std::sort` on NaN-free input, and the exact order that input with NaNs ends in. The last pins
 * positions rather than sortedness, so a change to how elements are compared can fail it while the
 * others still pass.
 */
#include "replicate/heap_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace raffle {
namespace {

TEST(HeapSort, ShortArraysAreLeftAlone) {
    std::vector<double> values = {3, 1};
    // The array holds two elements out of order, so reading past the given size would show as a
    // swap.
    heap_sort(0, values.data());
    heap_sort(1, values.data());
    EXPECT_EQ(values, (std::vector<double>{3, 1}));
    heap_sort(2, values.data());
    EXPECT_EQ(values, (std::vector<double>{1, 3}));
}

TEST(HeapSort, AgreesWithAReferenceSortOnManyShapes) {
    std::mt19937 engine(5);
    std::uniform_int_distribution<int> small(0, 5);
    for (std::uint32_t size : {3u, 4u, 5u, 17u, 64u, 1000u, 4099u}) {
        std::vector<std::vector<double>> inputs(4, std::vector<double>(size));
        for (std::uint32_t i = 0; i < size; ++i) {
            inputs[0][i] = i;                    // sorted
            // Unsigned, but i stays below size, so the values run from size down to 1 without
            // wrapping.
            inputs[1][i] = size - i;             // reversed
            inputs[2][i] = 2.5;                  // equal
            // Six possible values, -0.5 to 4.5, so 1000 elements must repeat.
            inputs[3][i] = small(engine) - 0.5;  // many ties
        }
        for (auto values : inputs) {
            std::vector<double> expected = values;
            std::sort(expected.begin(), expected.end());
            heap_sort(size, values.data());
            EXPECT_EQ(values, expected) << "size " << size;
        }
    }
}

TEST(HeapSort, NaNsFollowTheFixedComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double four[] = {3, 1, nan, 2};
    // 2, 1, 3 stay unsorted around the NaN, since every `<` or `>` against it is false.
    heap_sort(4, four);
    EXPECT_EQ(four[0], 2);
    EXPECT_TRUE(std::isnan(four[1]));
    EXPECT_EQ(four[2], 1);
    EXPECT_EQ(four[3], 3);
    // Both pairs come out swapped, whether the other value is -1 or 5: position decides, not size.
    for (double other : {-1.0, 5.0}) {
        double pair[] = {nan, other};
        heap_sort(2, pair);
        EXPECT_EQ(pair[0], other);
        EXPECT_TRUE(std::isnan(pair[1]));
        double reversed[] = {other, nan};
        heap_sort(2, reversed);
        EXPECT_TRUE(std::isnan(reversed[0]));
        EXPECT_EQ(reversed[1], other);
    }
}

}  // namespace
}  // namespace raffle
