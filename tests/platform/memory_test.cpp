/*
 * Checks how one memory limit is chosen out of several and how much of it is left. The first test
 * feeds made-up limits to the choice; the others read the real ones through memory_limit(), the
 * last after lowering the process's own address-space limit for the length of one call.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace raffle {
namespace {

constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

TEST(MemoryLimitTest, TheSmallestLimitLeftCountsAndUnknownOnesDoNot) {
    // Left over are 24 - 1 = 23, 8 - 2 = 6 and 7 - 1 = 6 GiB, so what is still available decides,
    // not the size of the limit.
    const MemoryLimit physical{24 * GIB, MemoryLimitKind::physical, 1 * GIB, 0};
    const MemoryLimit address{8 * GIB, MemoryLimitKind::address_space, 2 * GIB, 72 << 20};
    const MemoryLimit group{7 * GIB, MemoryLimitKind::control_group, 1 * GIB, 0};
    EXPECT_EQ(smallest_memory_limit(physical, address, {}).kind, MemoryLimitKind::address_space);
    EXPECT_EQ(smallest_memory_limit(physical, address, group).kind,
              MemoryLimitKind::address_space);  // 6 left each: the first kept
    EXPECT_EQ(smallest_memory_limit(physical, {}, group).kind, MemoryLimitKind::control_group);
    EXPECT_EQ(smallest_memory_limit({}, {}, {}).bytes, 0u);
    EXPECT_EQ(address.available(), 6 * GIB);
    // More held than the limit allows gives 0; a plain unsigned subtraction would wrap to a huge
    // number.
    EXPECT_EQ((MemoryLimit{GIB, MemoryLimitKind::physical, 2 * GIB, 0}).available(), 0u);
}

TEST(MemoryLimitTest, TheMachineHasPhysicalMemoryAndTheProcessHoldsSome) {
    const MemoryLimit limit = memory_limit();
    EXPECT_GT(limit.bytes, std::uint64_t{64} << 20);
    EXPECT_GT(limit.held, 0u);
    EXPECT_LT(limit.held, limit.bytes);
}

#ifndef _WIN32
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// An address-space limit below the physical memory is the one that counts,
// with the address space each thread takes.
TEST(MemoryLimitTest, AnAddressSpaceLimitCountsWhereItIsSmaller) {
    rlimit earlier{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &earlier), 0);
    rlimit lower = earlier;
    // Only the soft limit changes: with the hard limit kept, an unprivileged process can raise the
    // soft one again.
    lower.rlim_cur = static_cast<rlim_t>(16 * GIB);
    if (earlier.rlim_max != RLIM_INFINITY && earlier.rlim_max < lower.rlim_cur) GTEST_SKIP() << "a lower hard limit";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lower), 0);
    const MemoryLimit limit = memory_limit();
    // Put back before any check or skip can leave the test, so later tests don't run under the
    // lowered limit.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &earlier), 0);
    if (limit.kind == MemoryLimitKind::physical && limit.bytes < 16 * GIB) GTEST_SKIP() << "less physical memory";
    EXPECT_EQ(limit.kind, MemoryLimitKind::address_space);
    EXPECT_EQ(limit.bytes, 16 * GIB);
    EXPECT_GE(limit.per_thread, std::uint64_t{64} << 20);
}
#endif
#endif

}  // namespace
}  // namespace raffle
