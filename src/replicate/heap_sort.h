// Heapsort of an array of doubles, ascending, in place, with 1-based heap
// positions (position k is element k - 1).
//
// The heap is built by sifting down from position n / 2 to 1, then the
// largest value is moved to the end and the heap shrinks by one until one
// value is left. In a sift, the right child is taken when the left one is not
// greater than or equal to it, and a child moves up only when it is strictly
// greater than the held value. These tests fix the outcome for equal values
// and for NaNs (a comparison with a NaN counts as false in both): with a NaN
// among the values the result is not sorted in general, but it is always the
// same; 3, 1, NaN, 2 gives 2, NaN, 1, 3.
#pragma once

#include <cstdint>

namespace raffle {

void heap_sort(std::uint32_t count, double* values);

}  // namespace raffle
