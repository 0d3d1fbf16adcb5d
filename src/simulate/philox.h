// Philox4x32-10, the counter-based generator of Salmon, Moraes, Dror and
// Shaw ("Parallel random numbers: as easy as 1, 2, 3", SC 2011): a keyed
// bijection of a 128-bit counter, so the n-th block of a stream is computed
// from (key, n) alone, with no state to carry and none to jump.
//
// The counter is four 32-bit words (x0, x1, x2, x3), the key two (k0, k1).
// Each of the ten rounds multiplies x0 and x2 by fixed odd constants into
// 64-bit products and mixes their halves with the other words and the key:
//     (hi0, lo0) = M0 x0,  (hi1, lo1) = M1 x2,
//     x <- (hi1 ^ x1 ^ k0, lo1, hi0 ^ x3 ^ k1, lo0),
// M0 = 0xD2511F53, M1 = 0xCD9E8D57, and the key is bumped by the Weyl
// constants (0x9E3779B9, 0xBB67AE85) between rounds. Everything is integer
// arithmetic modulo 2^32 and 2^64: every platform gives the same bits.
//
// PhiloxUniforms reads one stream as uniform numbers: word 0 of the counter
// counts the blocks, words 1 to 3 name the stream. A block's four words make
// two 64-bit numbers w = (word 1 : word 0) and (word 3 : word 2), and each
// gives the double (floor(w / 2^12) + 1/2) 2^-52, exact: the midpoints of
// 2^52 equal cells of (0, 1), never 0 or 1, symmetric about 1/2.
#pragma once

#include <array>
#include <cstdint>

namespace raffle {

using PhiloxCounter = std::array<std::uint32_t, 4>;
using PhiloxKey = std::array<std::uint32_t, 2>;

inline PhiloxCounter philox4x32(PhiloxCounter x, PhiloxKey key) {
    constexpr std::uint64_t M0 = 0xD2511F53u;
    constexpr std::uint64_t M1 = 0xCD9E8D57u;
    constexpr std::uint32_t W0 = 0x9E3779B9u;
    constexpr std::uint32_t W1 = 0xBB67AE85u;
    for (int round = 0; round < 10; ++round) {
        if (round > 0) {
            key[0] += W0;
            key[1] += W1;
        }
        const std::uint64_t product0 = M0 * x[0];
        const std::uint64_t product1 = M1 * x[2];
        x = {static_cast<std::uint32_t>(product1 >> 32) ^ x[1] ^ key[0], static_cast<std::uint32_t>(product1),
             static_cast<std::uint32_t>(product0 >> 32) ^ x[3] ^ key[1], static_cast<std::uint32_t>(product0)};
    }
    return x;
}

class PhiloxUniforms {
public:
    PhiloxUniforms() = default;
    PhiloxUniforms(PhiloxKey key, std::uint32_t word1, std::uint32_t word2, std::uint32_t word3)
        : key_(key), counter_{0u, word1, word2, word3} {}

    // The same stream, its first block made now: a caller that starts many
    // streams can make their first blocks side by side, before its branches.
    static PhiloxUniforms first_block_made(PhiloxKey key, std::uint32_t word1, std::uint32_t word2,
                                           std::uint32_t word3) {
        PhiloxUniforms uniforms(key, word1, word2, word3);
        uniforms.ready_[0] = uniforms.next();  // and next() keeps the block's second number
        uniforms.waiting_ = 2;
        return uniforms;
    }

    double next() {
        if (waiting_ > 0) return ready_[2 - waiting_--];
        const PhiloxCounter block = philox4x32(counter_, key_);
        ++counter_[0];
        ready_[1] = uniform(block[2], block[3]);
        waiting_ = 1;
        return uniform(block[0], block[1]);
    }

private:
    static double uniform(std::uint32_t low, std::uint32_t high) {
        const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32 | low) >> 12;
        return (static_cast<double>(bits) + 0.5) * 0x1p-52;
    }

    PhiloxKey key_{};
    PhiloxCounter counter_{};
    std::array<double, 2> ready_{};  // a block's two numbers, of which the last waiting_ are unread
    std::size_t waiting_ = 0;
};

}  // namespace raffle
