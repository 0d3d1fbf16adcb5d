/*
 * Sorts in place with one loop for both phases: l falls to 1 while the heap is built, then ir
 * falls as the largest values go to the end.
 */
#include "replicate/heap_sort.h"

namespace raffle {

void heap_sort(std::uint32_t count, double* values) {
    // With count 1, ir would drop to 0 and miss the exit test.
    if (count < 2) return;
    auto position = [values](std::uint32_t k) -> double& { return values[k - 1]; };
    // One past the last parent: for count 5, l starts at 3 and positions 2 and 1 are sifted.
    std::uint32_t l = count / 2 + 1;
    std::uint32_t ir = count;
    for (;;) {
        double held;
        if (l > 1) {
            --l;
            held = position(l);
        } else {
            held = position(ir);
            position(ir) = position(1);
            if (--ir == 1) {
                position(1) = held;
                return;
            }
        }
        std::uint32_t i = l;
        std::uint32_t j = l + l;
        while (j <= ir) {
            if (j < ir && !(position(j) >= position(j + 1))) ++j;
            if (position(j) > held) {
                position(i) = position(j);
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        position(i) = held;
    }
}

}  // namespace raffle
