// Sorts a reference sample ascending, in place, with exactly the outcome of
// heap_sort (replicate/heap_sort.h), bit for bit.
//
// Two ascending orders of the same values can differ only among values that
// compare equal but have different bits: here +0 and -0, since NaNs compare
// equal to nothing and heap_sort's outcome with a NaN is its own. So where the
// sample holds no NaN and not both signs of zero, every ascending order has
// the same bits, and the sample is sorted by a radix sort on keys whose
// unsigned order is the doubles' order (least significant 11 bits first, six
// stable counting passes at most), several times faster than heapsort
// (bench/sort_bench.cpp); otherwise by heap_sort. Telling the two apart costs
// one pass over the values; the radix sort takes one more array as large as
// the sample, and where that cannot be had, heapsort sorts in its place.
#pragma once

#include <cstdint>

namespace raffle {

void sort_sample(std::uint32_t count, double* values);

}  // namespace raffle
