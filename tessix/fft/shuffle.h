#pragma once
/// The data permutations of the real FFT: `deinterleave` moves the even-indexed samples of a
/// real array to its first half and the odd-indexed ones to its second half (so the array
/// reads as a complex sequence of n/2 points in split format); `interleave` undoes it. Both run
/// in place. From n = 128 on, the split happens inside each group of 64 floats and the blocks
/// of 32 floats are then moved to their places by following the cycles of the block
/// permutation from the leaders that the interleave table marks.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessix::fftimpl {

/// Bytes of the interleave table for real size n (0 below 128). [any-thread]
size_t interleaveTableBytes(size_t n) noexcept;

/// Marks with 1 the leader (smallest block index) of every cycle longer than one of the block
/// permutation of size n; the other entries are 0. [main-thread]
void buildInterleaveTable(uint8_t* table, size_t n) noexcept;

template <class Lanes>
struct Shuffle
{
    using V = typename Lanes::V;
    static constexpr size_t kBlock = 32;

    // Where the even/odd block split sends block c (of `blocks`), and where block p comes from.
    static size_t blockDestination(size_t c, size_t blocks) noexcept
    {
        return (c % 2 == 0) ? c / 2 : c / 2 + blocks / 2;
    }
    static size_t blockSource(size_t p, size_t blocks) noexcept
    {
        return p < blocks / 2 ? 2 * p : 2 * (p - blocks / 2) + 1;
    }

    // Even elements of the `count` vectors at p to p[0 .. 2count), odd ones to
    // p[half .. half + 2count).
    static void splitVectors(float* p, size_t count, size_t half) noexcept
    {
        V v[16];
        for (size_t i = 0; i < count; ++i)
            v[i] = Lanes::load(p + 4 * i);
        for (size_t i = 0; i < count / 2; ++i)
        {
            V even, odd;
            Lanes::uninterleave(v[2 * i], v[2 * i + 1], even, odd);
            Lanes::store(p + 4 * i, even);
            Lanes::store(p + half + 4 * i, odd);
        }
    }

    static void joinVectors(float* p, size_t count, size_t half) noexcept
    {
        V even[8], odd[8];
        for (size_t i = 0; i < count / 2; ++i)
        {
            even[i] = Lanes::load(p + 4 * i);
            odd[i] = Lanes::load(p + half + 4 * i);
        }
        for (size_t i = 0; i < count / 2; ++i)
        {
            V a, b;
            Lanes::interleave(even[i], odd[i], a, b);
            Lanes::store(p + 8 * i, a);
            Lanes::store(p + 8 * i + 4, b);
        }
    }

    // Moves every block p to the place the permutation gives, one cycle at a time from its
    // leader; `source(p)` names the block whose contents end up at p.
    template <class Source>
    static void permuteBlocks(float* data, size_t blocks, const uint8_t* leaders,
                              Source source) noexcept
    {
        alignas(16) float saved[kBlock];
        for (size_t leader = 0; leader < blocks; ++leader)
        {
            if (leaders[leader] == 0)
                continue;
            memcpy(saved, data + kBlock * leader, sizeof(saved));
            size_t p = leader;
            for (size_t q = source(p); q != leader; q = source(q))
            {
                memcpy(data + kBlock * p, data + kBlock * q, sizeof(saved));
                p = q;
            }
            memcpy(data + kBlock * p, saved, sizeof(saved));
        }
    }

    /// Even-indexed samples to the first half, odd-indexed to the second. [audio-thread]
    static void deinterleave(float* data, size_t n, const uint8_t* table) noexcept
    {
        if (n <= 2)
            return;
        if (n == 4)
        {
            const float t = data[1];
            data[1] = data[2];
            data[2] = t;
            return;
        }
        if (n <= 64)
        {
            splitVectors(data, n / 4, n / 2);
            return;
        }
        for (size_t g = 0; g < n; g += 64)
            splitVectors(data + g, 16, 32);
        const size_t blocks = n / kBlock;
        permuteBlocks(data, blocks, table, [blocks](size_t p) { return blockSource(p, blocks); });
    }

    /// The inverse of `deinterleave`. [audio-thread]
    static void interleave(float* data, size_t n, const uint8_t* table) noexcept
    {
        if (n <= 2)
            return;
        if (n == 4)
        {
            const float t = data[1];
            data[1] = data[2];
            data[2] = t;
            return;
        }
        if (n <= 64)
        {
            joinVectors(data, n / 4, n / 2);
            return;
        }
        const size_t blocks = n / kBlock;
        permuteBlocks(data, blocks, table,
                      [blocks](size_t c) { return blockDestination(c, blocks); });
        for (size_t g = 0; g < n; g += 64)
            joinVectors(data + g, 16, 32);
    }
};

} // namespace tessix::fftimpl
