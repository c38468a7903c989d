/*
 * Sizes and fills the interleave table, one byte per 32-float block, marking the block that starts
 * each cycle of the even/odd block permutation that `permuteBlocks` walks.
 */
#include "tessix/fft/shuffle.h"

#include "tessix/core/heap.h"

namespace tessix::fftimpl {

size_t interleaveTableBytes(size_t n) noexcept
{
    return n >= 128 ? n / 32 : 0;
}

void buildInterleaveTable(uint8_t* table, size_t n) noexcept
{
    const size_t blocks = interleaveTableBytes(n);
    if (blocks == 0)
        return;
    uint8_t* visited = static_cast<uint8_t*>(safeMalloc(blocks));
    memset(visited, 0, blocks);
    memset(table, 0, blocks);
    for (size_t c = 0; c < blocks; ++c)
    {
        if (visited[c] != 0)
            continue;
        size_t length = 0;
        size_t p = c;
        do
        {
            visited[p] = 1;
            // With 8 blocks, block 1 goes to 4, 4 to 2 and 2 back to 1, so only block 1 of that
            // cycle is marked.
            p = (p % 2 == 0) ? p / 2 : p / 2 + blocks / 2;
            ++length;
        } while (p != c);
        table[c] = length > 1 ? 1 : 0;
    }
    free(visited);
}

} // namespace tessix::fftimpl
