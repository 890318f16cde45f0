#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The preset browser's random numbers: the 48-bit linear congruential generator of POSIX
// drand48, so a seed gives the same shuffle everywhere.
namespace morvel
{
struct PresetRandom
{
    std::uint64_t seed = 0; // only the low 48 bits are used

    // Advances the state: seed := (seed x 0x5DEECE66D + 11) mod 2^48.
    void advance() noexcept { seed = (seed * 0x5DEECE66Dull + 11u) & ((1ull << 48) - 1); }

    // A number in [0, m) for m >= 1: (m x (seed >> 16)) >> 32 after one advance.
    int draw (int m) noexcept
    {
        advance();
        return (int) (((std::uint64_t) m * (seed >> 16)) >> 32);
    }
};

// 0..n-1 shuffled from the last index down: for i = n-1 .. 1, i swaps with a draw in [0, i + 1).
inline std::vector<int> shuffledPresetOrder (int n, PresetRandom& random)
{
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        order.push_back (i);
    for (int i = n - 1; i >= 1; --i)
        std::swap (order[(size_t) i], order[(size_t) random.draw (i + 1)]);
    return order;
}
} // namespace morvel
