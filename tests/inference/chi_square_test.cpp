#include "inference/chi_square.h"

#include <gtest/gtest.h>

#include <cmath>

namespace raffle {
namespace {

// Upper tails computed apart from the program, with R 4.2.2 (Debian's
// r-base-core): for k in c(1,2,3,6,25,1000), for x in
// c(1e-8,0.5,3.841458820694124,10,100,334,1500):
//     sprintf("%.17g", pchisq(x, k, lower.tail = FALSE))
// The table crosses the line z = a + 1 between the series and the continued
// fraction, and reaches far into the tail (down to 1e-300 and below).
TEST(ChiSquare, UpperTailsAgreeWithAnIndependentComputation) {
    const struct {
        double x;
        int k;
        double tail;
    } cases[] = {
        {1e-08, 1, 0.99992021154405275},
        {0.5, 1, 0.47950012218695348},
        {3.841458820694124, 1, 0.049999999999999975},
        {10, 1, 0.0015654022580025519},
        {100, 1, 1.5239706048321054e-23},
        {334, 1, 1.2929974228223938e-74},
        {1500, 1, 0},
        {1e-08, 2, 0.99999999500000003},
        {0.5, 2, 0.77880078307140488},
        {3.841458820694124, 2, 0.14650006448608432},
        {10, 2, 0.006737946999085467},
        {100, 2, 1.9287498479639178e-22},
        {334, 2, 2.9704450455206908e-73},
        {1500, 2, 0},
        {1e-08, 3, 0.99999999999973399},
        {0.5, 3, 0.91889141165467592},
        {3.841458820694124, 3, 0.27910046378359754},
        {10, 3, 0.018566135463043233},
        {100, 3, 1.5541594313896051e-21},
        {334, 3, 4.3443950497740999e-72},
        {1500, 3, 0},
        {1e-08, 6, 1},
        {0.5, 6, 0.99783850331023749},
        {3.841458820694124, 6, 0.69812117342763769},
        {10, 6, 0.12465201948308116},
        {100, 6, 2.5093035522010571e-19},
        {334, 6, 4.1920405704910745e-69},
        {1500, 6, 5.360612257377525e-321},
        {1e-08, 25, 1},
        {0.5, 25, 1},
        {3.841458820694124, 25, 0.99999965174605532},
        {10, 25, 0.99665264073373905},
        {100, 25, 6.2742662013762573e-11},
        {334, 25, 8.4843693076468599e-56},
        {1500, 25, 1.6323789523406922e-301},
        {1e-08, 1000, 1},
        {0.5, 1000, 1},
        {3.841458820694124, 1000, 1},
        {10, 1000, 1},
        {100, 1000, 1},
        {334, 1000, 1},
        {1500, 1000, 1.0454640385979652e-22},
    };
    for (const auto& c : cases) {
        const double tail = chi_square_upper_tail(c.x, c.k);
        if (c.tail == 0.0) {
            EXPECT_LT(tail, 1e-300) << c.x << " " << c.k;
        } else {
            EXPECT_NEAR(tail / c.tail, 1.0, 1e-12) << c.x << " " << c.k << " " << tail;
        }
    }
}

TEST(ChiSquare, EdgesOfTheArguments) {
    EXPECT_EQ(chi_square_upper_tail(0.0, 3), 1.0);
    EXPECT_EQ(chi_square_upper_tail(-2.0, 3), 1.0);
    EXPECT_EQ(chi_square_upper_tail(INFINITY, 3), 0.0);
    EXPECT_TRUE(std::isnan(chi_square_upper_tail(NAN, 3)));
    EXPECT_TRUE(std::isnan(chi_square_upper_tail(1.0, 0)));
    // Two degrees of freedom: exactly e^(-x/2).
    for (const double x : {0.1, 1.0, 3.0, 7.5, 40.0})
        EXPECT_NEAR(chi_square_upper_tail(x, 2) / std::exp(-0.5 * x), 1.0, 1e-14) << x;
}

}  // namespace
}  // namespace raffle
