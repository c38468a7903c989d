// ShortTermReconstruction: segments play from their delay across calls, overlapping ones add,
// finished ones free their slot, and an exhausted pool stops the process.

#include <gtest/gtest.h>

#include <vector>

#include "tessix/dsp/reconstruction.h"

namespace tessix {
namespace {

TEST(Reconstruction, NoActiveSegmentWritesZeros)
{
    ShortTermReconstruction ola;
    ola.initialize(4, 16);
    std::vector<float> out(10, 7.0f);
    ola.nextBuffer(out.data(), 10);
    EXPECT_EQ(out, std::vector<float>(10, 0.0f));
}

struct PlayCase
{
    int length;
    int delay;
    int block;
};

class ReconstructionPlay : public ::testing::TestWithParam<PlayCase>
{
};

// A segment of length L started with delay d covers output frames d .. d + L - 1, counted
// across successive calls of any size.
TEST_P(ReconstructionPlay, SegmentCoversItsFramesAcrossCalls)
{
    const PlayCase c = GetParam();
    ShortTermReconstruction ola;
    ola.initialize(2, 64);
    float* buffer = ola.startSegment(c.length, c.delay);
    for (int j = 0; j < c.length; ++j)
        buffer[j] = float(j + 1);
    std::vector<float> out;
    std::vector<float> chunk(static_cast<size_t>(c.block));
    while (out.size() < size_t(c.delay + c.length + 2 * c.block))
    {
        ola.nextBuffer(chunk.data(), c.block);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    for (size_t t = 0; t < out.size(); ++t)
    {
        const long j = long(t) - c.delay;
        const float expected = (j >= 0 && j < c.length) ? float(j + 1) : 0.0f;
        ASSERT_EQ(out[t], expected) << "frame " << t;
    }
    EXPECT_EQ(ola.activeSegments(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconstructionPlay,
                         ::testing::Values(PlayCase{10, 0, 4}, PlayCase{10, 3, 4},
                                           PlayCase{64, 5, 7}, PlayCase{1, 0, 1},
                                           PlayCase{33, 31, 32}, PlayCase{20, 9, 100}));

TEST(Reconstruction, OverlappingSegmentsAreSummed)
{
    ShortTermReconstruction ola;
    ola.initialize(3, 8);
    float* a = ola.startSegment(8, 0);
    float* b = ola.startSegment(8, 4);
    for (int j = 0; j < 8; ++j)
    {
        a[j] = 1.0f;
        b[j] = 10.0f;
    }
    std::vector<float> out(16);
    ola.nextBuffer(out.data(), 16);
    const std::vector<float> expected = {1, 1, 1, 1, 11, 11, 11, 11, 10, 10, 10, 10, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST(Reconstruction, FinishedSegmentsFreeTheirSlot)
{
    ShortTermReconstruction ola;
    ola.initialize(2, 4);
    float* first = ola.startSegment(4, 0);
    float* second = ola.startSegment(4, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(ola.activeSegments(), 2);
    std::vector<float> out(4);
    ola.nextBuffer(out.data(), 4); // the first has played out, the second has 2 left
    EXPECT_EQ(ola.activeSegments(), 1);
    EXPECT_EQ(ola.startSegment(4, 0), first);
    // A length above the maximum is clamped to it.
    ola.nextBuffer(out.data(), 4);
    ola.nextBuffer(out.data(), 4);
    EXPECT_EQ(ola.activeSegments(), 0);
    float* big = ola.startSegment(1000, 0);
    for (int j = 0; j < 4; ++j)
        big[j] = 2.0f;
    std::vector<float> longer(8);
    ola.nextBuffer(longer.data(), 8);
    EXPECT_EQ(longer, (std::vector<float>{2, 2, 2, 2, 0, 0, 0, 0}));
}

TEST(ReconstructionDeathTest, NoFreeSegmentStopsTheProcess)
{
    ShortTermReconstruction ola;
    ola.initialize(2, 4);
    ola.startSegment(4, 0);
    ola.startSegment(4, 0);
    EXPECT_DEATH(ola.startSegment(4, 0), "no free segment");
}

} // namespace
} // namespace tessix
