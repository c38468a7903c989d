// Mipmaps: level counts and sizes, the four filters on known blocks, dirty-rectangle
// propagation (a partial rebuild equals a full one), and the samplers at exact points.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tessix/graphics/mipmap.h"

namespace
{

using tessix::box2i;
using tessix::L16;
using tessix::Mipmap;
using tessix::MipmapQuality;
using tessix::OwnedImage;
using tessix::RGBA;

// The first three fields are the arguments given to size(); the others are the expected level
// count and the size of the last level.
struct SizeCase
{
    int maxLevel, w, h;
    int levels;
    int lastW, lastH;
};

class MipmapSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(MipmapSize, LevelCountAndHalvedSizes)
{
    const SizeCase& c = GetParam();
    Mipmap<RGBA> m;
    m.size(c.maxLevel, c.w, c.h);
    // Levels stop when halving would leave a zero dimension. For example, 1066 x 600 with maxLevel
    // 12 keeps 10 levels, because 600 >> 9 is 1 but 600 >> 10 is 0, and the last level is 1066 >>
    // 9 = 2 wide. A width of 0 or a negative maxLevel gives no levels at all.
    ASSERT_EQ(m.numLevels(), c.levels);
    for (int k = 0; k < c.levels; ++k)
    {
        EXPECT_EQ(m.levels[size_t(k)]->width, c.w >> k);
        EXPECT_EQ(m.levels[size_t(k)]->height, c.h >> k);
        // Rows are packed with no border, so the pitch is four bytes per RGBA pixel of the halved
        // width.
        EXPECT_EQ(m.levels[size_t(k)]->pitch, 4 * (c.w >> k));
        EXPECT_EQ(m.levels[size_t(k)]->border, 0);
    }
    // With no levels, back() would read an empty vector.
    if (c.levels > 0)
    {
        EXPECT_EQ(m.levels.back()->width, c.lastW);
        EXPECT_EQ(m.levels.back()->height, c.lastH);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MipmapSize,
                         ::testing::Values(SizeCase{5, 666, 638, 6, 20, 19},
                                           SizeCase{12, 1066, 600, 10, 2, 1},
                                           SizeCase{0, 8, 8, 1, 8, 8}, SizeCase{-1, 8, 8, 0, 0, 0},
                                           SizeCase{4, 1, 100, 1, 1, 100},
                                           SizeCase{4, 0, 100, 0, 0, 0}));

TEST(MipmapSize, ShrinkingTheLevelCountDestroysTheSurplus)
{
    Mipmap<L16> m;
    m.size(5, 64, 64);
    EXPECT_EQ(m.numLevels(), 6);
    // Calling size again with a smaller maxLevel and a smaller base drops the surplus levels, and
    // the levels that stay take the new halved sizes: 32 >> 2 = 8 and 16 >> 2 = 4.
    m.size(2, 32, 16);
    EXPECT_EQ(m.numLevels(), 3);
    EXPECT_EQ(m.levels[2]->width, 8);
    EXPECT_EQ(m.levels[2]->height, 4);
}

// ---------------------------------------------------------------------------------------
// impactOnNextLevel

struct ImpactCase
{
    MipmapQuality quality;
    box2i area;
    int w, h;
    // The expected area is in next-level pixels, after clipping to half the source size.
    box2i expected;
};

class Impact : public ::testing::TestWithParam<ImpactCase>
{
};

TEST_P(Impact, MatchesTheTable)
{
    const ImpactCase& c = GetParam();
    EXPECT_EQ(Mipmap<RGBA>::impactOnNextLevel(c.quality, c.area, c.w, c.h), c.expected);
}

// In the first case the box rule rounds the minimum down and the maximum up when halving: (3, 5,
// 7, 9) gives (1, 2, 4, 5). The cubic cases widen by one source pixel on each side first: (4, 4,
// 6, 6) gives (3 / 2, 3 / 2, 4, 4), that is (1, 1, 4, 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, Impact,
    ::testing::Values(ImpactCase{MipmapQuality::box, box2i::rectangle(3, 5, 7, 9), 20, 20,
                                 box2i::rectangle(1, 2, 4, 5)},
                      ImpactCase{MipmapQuality::boxAlphaCov, box2i::rectangle(0, 0, 20, 20), 20, 20,
                                 box2i::rectangle(0, 0, 10, 10)},
                      // (x0 - 1) / 2 truncates toward zero: 0, not -1.
                      ImpactCase{MipmapQuality::cubic, box2i::rectangle(0, 0, 1, 1), 10, 10,
                                 box2i::rectangle(0, 0, 1, 1)},
                      ImpactCase{MipmapQuality::cubic, box2i::rectangle(4, 4, 6, 6), 10, 10,
                                 box2i::rectangle(1, 1, 4, 4)},
                      ImpactCase{MipmapQuality::cubic, box2i::rectangle(7, 0, 10, 10), 10, 10,
                                 box2i::rectangle(3, 0, 5, 5)},
                      // The last column of an odd-width level feeds nothing: empty after clipping.
                      ImpactCase{MipmapQuality::box, box2i::rectangle(4, 0, 5, 4), 5, 4,
                                 box2i::rectangle(2, 0, 2, 2)},
                      // A level of width 1 has no next level worth of columns.
                      ImpactCase{MipmapQuality::box, box2i::rectangle(0, 0, 1, 6), 1, 6,
                                 box2i::rectangle(0, 0, 0, 3)},
                      // An input that maps to nothing comes back unclipped.
                      ImpactCase{MipmapQuality::box, box2i::rectangle(40, 2, 40, 4), 10, 10,
                                 box2i::rectangle(20, 1, 20, 2)}));

// Every destination pixel whose source footprint meets the changed area lies inside the
// impact; brute force over random areas.
TEST(Impact, CoversEveryDependentPixel)
{
    std::mt19937 rng(77);
    for (MipmapQuality q : {MipmapQuality::box, MipmapQuality::cubic})
        for (int trial = 0; trial < 400; ++trial)
        {
            // Levels are 2 to 31 pixels on a side. The area is never empty and stays inside the
            // level.
            int w = 2 + int(rng() % 30), h = 2 + int(rng() % 30);
            int x0 = int(rng() % w), y0 = int(rng() % h);
            box2i area = box2i::rectangle(x0, y0, x0 + 1 + int(rng() % (w - x0)),
                                          y0 + 1 + int(rng() % (h - y0)));
            box2i impact = Mipmap<RGBA>::impactOnNextLevel(q, area, w, h);
            // Only destination pixels are visited, that is w / 2 by h / 2. The check is one-way: a
            // pixel outside the footprint test may still lie inside the impact.
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x)
                {
                    // A box destination pixel reads source pixels 2x and 2x + 1. A cubic one reads
                    // 2x - 1 to 2x + 2, so it reaches one more pixel on each side.
                    int reach = q == MipmapQuality::cubic ? 1 : 0;
                    // The footprint is clipped to the level, because reads beyond the edge repeat
                    // the border pixel and so depend only on pixels inside.
                    box2i footprint = box2i::rectangle(
                        std::max(2 * x - reach, 0), std::max(2 * y - reach, 0),
                        std::min(2 * x + 2 + reach, w), std::min(2 * y + 2 + reach, h));
                    if (footprint.intersects(area))
                    {
                        ASSERT_TRUE(impact.contains(x, y)) << x << "," << y;
                    }
                }
        }
}

// ---------------------------------------------------------------------------------------
// Filters on known blocks

RGBA builtPixel(MipmapQuality q, RGBA a, RGBA b, RGBA c, RGBA d)
{
    Mipmap<RGBA> m;
    // A 2 x 2 level 0 with maxLevel 1 gives a single 1 x 1 level 1, whose one pixel is returned.
    m.size(1, 2, 2);
    m.levels[0]->scanline(0)[0] = a;
    m.levels[0]->scanline(0)[1] = b;
    m.levels[0]->scanline(1)[0] = c;
    m.levels[0]->scanline(1)[1] = d;
    box2i built = m.generateNextLevel(q, box2i::rectangle(0, 0, 2, 2), 1);
    EXPECT_EQ(built, box2i::rectangle(0, 0, 1, 1));
    return m.levels[1]->scanline(0)[0];
}

struct BlockCase
{
    MipmapQuality quality;
    RGBA in[4];
    RGBA expected;
};

class Block : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(Block, GivesTheExpectedPixel)
{
    const BlockCase& c = GetParam();
    EXPECT_EQ(builtPixel(c.quality, c.in[0], c.in[1], c.in[2], c.in[3]), c.expected);
}

// Transparent black is the filler, and it is also the expected result when no pixel has alpha.
constexpr RGBA kClear{0, 0, 0, 0};
// In the one-red case, alpha is (255 + 0 + 0 + 0 + 2) >> 2 = 64. The alpha-weighted case gets
// alpha (255 + 85 + 2) >> 2 = 85. The last premultiplied case scales white by the same 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, Block,
    ::testing::Values(
        // (sum + 2) >> 2 per channel.
        BlockCase{MipmapQuality::box,
                  {{1, 0, 255, 0}, {2, 1, 255, 1}, {3, 1, 254, 1}, {4, 1, 254, 2}},
                  {3, 1, 255, 1}},
        // Four transparent pixels: transparent black whatever their colours.
        BlockCase{MipmapQuality::boxAlphaCov,
                  {{200, 10, 30, 0}, {1, 2, 3, 0}, {255, 255, 255, 0}, {9, 9, 9, 0}},
                  kClear},
        // One opaque red pixel among transparent ones keeps its colour.
        BlockCase{MipmapQuality::boxAlphaCov,
                  {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}},
                  {255, 0, 0, 64}},
        // Alpha-weighted: (255 * 100 + 85 * 0 ...) / (255 + 85) + 0.5.
        BlockCase{MipmapQuality::boxAlphaCov,
                  {{100, 0, 0, 255}, {0, 0, 0, 85}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                  {75, 0, 0, 85}},
        // Premultiplied: four opaque (200, 100, 0) give (199, 100, 0, 254).
        BlockCase{MipmapQuality::boxAlphaCovIntoPremul,
                  {{200, 100, 0, 255}, {200, 100, 0, 255}, {200, 100, 0, 255}, {200, 100, 0, 255}},
                  {199, 100, 0, 254}},
        BlockCase{MipmapQuality::boxAlphaCovIntoPremul,
                  {{255, 255, 255, 255}, kClear, kClear, kClear},
                  {64, 64, 64, 64}}));

// Cubic on an impulse: the weights 1, 3, 3, 1 per axis show directly.
TEST(Cubic, ImpulseResponseL16)
{
    Mipmap<L16> m;
    // An 8 x 8 level 0 gives a 4 x 4 level 1, and the impulse sits at source (3, 3).
    m.size(1, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            m.levels[0]->scanline(y)[x].l = 0;
    m.levels[0]->scanline(3)[3].l = 6400;
    m.generateNextLevel(MipmapQuality::cubic, box2i::rectangle(0, 0, 8, 8), 1);
    const OwnedImage<L16>& next = *m.levels[1];
    // Destination (x, y) reads source columns 2x-1 .. 2x+2: (3, 3) is tap 2 for x = 1 and tap
    // 0 for x = 2.
    EXPECT_EQ(next.scanline(1)[1].l, (9 * 6400 + 32) >> 6);
    // Pixel (2, 1) takes weight 3 on the row axis and weight 1 on the column axis.
    EXPECT_EQ(next.scanline(1)[2].l, (3 * 6400 + 32) >> 6);
    EXPECT_EQ(next.scanline(2)[2].l, (1 * 6400 + 32) >> 6);
    // Pixel (0, 0) reads source columns -1 to 2, and pixel (3, 3) reads 5 to 8, so neither reaches
    // the impulse.
    EXPECT_EQ(next.scanline(0)[0].l, 0);
    EXPECT_EQ(next.scanline(3)[3].l, 0);
}

TEST(Cubic, EdgesRepeatTheBorderPixel)
{
    Mipmap<RGBA> m;
    m.size(1, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            m.levels[0]->scanline(y)[x] = kClear;
    m.levels[0]->scanline(0)[0] = RGBA{64, 128, 192, 255};
    // With all 64 of the weight applied to the corner, alpha 255 becomes (255 * 16 + 32) >> 6 =
    // 64, and blue 192 becomes 48.
    m.generateNextLevel(MipmapQuality::cubic, box2i::rectangle(0, 0, 4, 4), 1);
    // Column and row 0 are read twice (weights 1 + 3): 16 / 64 of the corner pixel.
    EXPECT_EQ(m.levels[1]->scanline(0)[0], (RGBA{16, 32, 48, 64}));
}

TEST(Filters, ConstantImageStaysConstant)
{
    // All three filters have weights summing to one, and no rounding drift is allowed on any
    // level. The 37 x 23 base with maxLevel 4 has five levels, and each area is chained into the
    // next.
    for (MipmapQuality q : {MipmapQuality::box, MipmapQuality::cubic, MipmapQuality::boxAlphaCov})
    {
        Mipmap<RGBA> m;
        m.size(4, 37, 23);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                m.levels[0]->scanline(y)[x] = RGBA{17, 99, 250, 255};
        box2i area = box2i::rectangle(0, 0, 37, 23);
        for (int k = 1; k < m.numLevels(); ++k)
            area = m.generateNextLevel(q, area, k);
        for (int k = 1; k < m.numLevels(); ++k)
            for (int y = 0; y < m.levels[size_t(k)]->height; ++y)
                for (int x = 0; x < m.levels[size_t(k)]->width; ++x)
                    ASSERT_EQ(m.levels[size_t(k)]->scanline(y)[x], (RGBA{17, 99, 250, 255}));
    }
}

TEST(Filters, QualityAndLevelOutsideTheirRangesBuildNothing)
{
    Mipmap<L16> m;
    m.size(2, 8, 8);
    // L16 has no alpha, so the alpha-coverage filter builds nothing. Level 0 has no level above
    // it, and level 3 is past the three levels that exist.
    EXPECT_TRUE(
        m.generateNextLevel(MipmapQuality::boxAlphaCov, box2i::rectangle(0, 0, 8, 8), 1).empty());
    EXPECT_TRUE(m.generateNextLevel(MipmapQuality::box, box2i::rectangle(0, 0, 8, 8), 0).empty());
    EXPECT_TRUE(m.generateNextLevel(MipmapQuality::box, box2i::rectangle(0, 0, 8, 8), 3).empty());
    EXPECT_TRUE(
        Mipmap<RGBA>::impactOnNextLevel(MipmapQuality(9), box2i::rectangle(0, 0, 8, 8), 8, 8)
            .empty());
}

// ---------------------------------------------------------------------------------------
// Dirty rebuild

template <class T> void fillRandom(OwnedImage<T>& image, box2i area, std::mt19937& rng)
{
    // The area's maximum is exclusive on both axes.
    for (int y = area.min.y; y < area.max.y; ++y)
        for (int x = area.min.x; x < area.max.x; ++x)
        {
            T& p = image.scanline(y)[x];
            for (int c = 0; c < T::kChannels; ++c)
                p[c] = typename T::Component(rng());
            // Clearing alpha on about a quarter of RGBA pixels exercises the alpha-weighted
            // filters on zero coverage.
            if constexpr (T::kChannels == 4)
                if (rng() % 4 == 0)
                    p.a = 0;
        }
}

template <class T> void rebuildAll(Mipmap<T>& m, MipmapQuality q)
{
    // Each generateNextLevel result becomes the area for the level after it.
    box2i area = box2i::rectangle(0, 0, m.levels[0]->width, m.levels[0]->height);
    for (int k = 1; k < m.numLevels(); ++k)
        area = m.generateNextLevel(q, area, k);
}

template <class T> void checkDirtyRebuild(MipmapQuality q, int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    Mipmap<T> partial, full;
    // Both mipmaps have the same size. Only partial is built incrementally, while full is rebuilt
    // from its copy of level 0.
    partial.size(5, w, h);
    full.size(5, w, h);
    fillRandom(*partial.levels[0], box2i::rectangle(0, 0, w, h), rng);
    rebuildAll(partial, q);

    for (int round = 0; round < 6; ++round)
    {
        int x0 = int(rng() % w), y0 = int(rng() % h);
        // Each dirty rectangle is 1 to 9 pixels on a side, and it is clipped so that it ends
        // inside level 0.
        box2i dirty = box2i::rectangle(x0, y0, x0 + 1 + int(rng() % std::min(9, w - x0)),
                                       y0 + 1 + int(rng() % std::min(9, h - y0)));
        fillRandom(*partial.levels[0], dirty, rng);
        // The impact returned for each level is the only area rebuilt in the next level. Any
        // under-reporting leaves stale pixels, and the comparison below then catches them.
        for (int k = 1; k < partial.numLevels(); ++k)
            dirty = partial.generateNextLevel(q, dirty, k);
    }

    // Rows are copied one by one and only for w pixels, so the copy does not depend on the pitch.
    for (int y = 0; y < h; ++y)
        memcpy(full.levels[0]->scanline(y), partial.levels[0]->scanline(y), sizeof(T) * size_t(w));
    rebuildAll(full, q);
    for (int k = 1; k < full.numLevels(); ++k)
        for (int y = 0; y < full.levels[size_t(k)]->height; ++y)
            ASSERT_EQ(memcmp(full.levels[size_t(k)]->scanline(y),
                             partial.levels[size_t(k)]->scanline(y),
                             sizeof(T) * size_t(full.levels[size_t(k)]->width)),
                      0)
                << "level " << k << " row " << y;
}

// The seed changes for every size, filter and type, so each case gets its own random data and
// dirty rectangles.
TEST(DirtyRebuild, EqualsAFullRebuild)
{
    uint32_t seed = 1;
    for (auto [w, h] : {std::pair{64, 64}, std::pair{37, 23}, std::pair{101, 66}})
    {
        for (MipmapQuality q : {MipmapQuality::box, MipmapQuality::cubic,
                                MipmapQuality::boxAlphaCov, MipmapQuality::boxAlphaCovIntoPremul})
            checkDirtyRebuild<RGBA>(q, w, h, seed++);
        // L16 is tested only with box and cubic, because the alpha filters build nothing for it.
        for (MipmapQuality q : {MipmapQuality::box, MipmapQuality::cubic})
            checkDirtyRebuild<L16>(q, w, h, seed++);
    }
}

// ---------------------------------------------------------------------------------------
// Samplers

struct SamplerFixture : ::testing::Test
{
    Mipmap<RGBA> m;
    void SetUp() override
    {
        // Four levels, 8, 4, 2 and 1 pixels wide. Red and green encode x and y, and blue encodes
        // the level as 50 per level.
        m.size(3, 8, 8);
        for (int k = 0; k < m.numLevels(); ++k)
        {
            OwnedImage<RGBA>& level = *m.levels[size_t(k)];
            for (int y = 0; y < level.height; ++y)
                for (int x = 0; x < level.width; ++x)
                    level.scanline(y)[x] =
                        RGBA{uint8_t(10 * x), uint8_t(10 * y), uint8_t(50 * k), 255};
        }
    }
};

TEST_F(SamplerFixture, PixelCentresReturnThePixel)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Pixel x has its centre at x + 0.5 in level-0 coordinates.
            tessix::vec4f s = m.linearSample(0, x + 0.5f, y + 0.5f);
            EXPECT_EQ(s, (tessix::vec4f{10.0f * x, 10.0f * y, 0.0f, 255.0f}));
        }
    // Level 1 pixel (1, 2) has its centre at level-0 coordinates (3, 5).
    EXPECT_EQ(m.linearSample(1, 3.0f, 5.0f), (tessix::vec4f{10.0f, 20.0f, 50.0f, 255.0f}));
}

TEST_F(SamplerFixture, MidpointsAverageAndEdgesClamp)
{
    // Column centres 1.5 and 2.5 give red 10 and 20, hence 15. y = 4.5 is row 4's centre, so green
    // is exactly 40.
    tessix::vec4f mid = m.linearSample(0, 2.0f, 4.5f); // between columns 1 and 2
    EXPECT_FLOAT_EQ(mid.x, 15.0f);
    EXPECT_FLOAT_EQ(mid.y, 40.0f);
    // Coordinates far outside the level clamp to the nearest edge pixel. Here that is (0, 0).
    EXPECT_EQ(m.linearSample(0, -100.0f, -3.0f), (tessix::vec4f{0.0f, 0.0f, 0.0f, 255.0f}));
    // x clamps to column 7. y = 7.9 lies past the last row's centre, 7.5, and clamps to row 7 as
    // well.
    EXPECT_EQ(m.linearSample(0, 1e30f, 7.9f), (tessix::vec4f{70.0f, 70.0f, 0.0f, 255.0f}));
    // A NaN coordinate gives pixel (0, 0).
    EXPECT_EQ(m.linearSample(0, NAN, NAN), (tessix::vec4f{0.0f, 0.0f, 0.0f, 255.0f}));
}

TEST_F(SamplerFixture, LevelIndexIsClamped)
{
    // Level 100 clamps to 3, the last level, and -4 clamps to 0.
    EXPECT_EQ(m.linearSample(100, 1.0f, 1.0f), m.linearSample(3, 1.0f, 1.0f));
    EXPECT_EQ(m.linearSample(-4, 1.5f, 1.5f), m.linearSample(0, 1.5f, 1.5f));
}

TEST_F(SamplerFixture, TrilinearBlendsNeighbouringLevels)
{
    const float x = 3.0f, y = 5.0f;
    // An integral level reads that one level alone.
    EXPECT_EQ(m.linearMipmapSample(2.0f, x, y), m.linearSample(2, x, y));
    tessix::vec4f half = m.linearMipmapSample(2.5f, x, y);
    tessix::vec4f a = m.linearSample(2, x, y), b = m.linearSample(3, x, y);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(half[c], 0.5f * (a[c] + b[c]));
    EXPECT_EQ(m.linearMipmapSample(9.75f, x, y), m.linearSample(3, x, y));
    // A NaN level falls back to level 0.
    tessix::vec4f nan = m.linearMipmapSample(NAN, x, y);
    EXPECT_EQ(nan, m.linearSample(0, x, y));
}

TEST(Sampler, EmptyMipmapGivesZero)
{
    Mipmap<L16> m;
    // With no levels, both samplers return zero.
    EXPECT_EQ(m.linearSample(0, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(m.linearMipmapSample(1.5f, 1.0f, 1.0f), 0.0f);
}

TEST(Sampler, L16ReturnsTheLuminance)
{
    Mipmap<L16> m;
    m.size(0, 2, 1);
    m.levels[0]->scanline(0)[0].l = 1000;
    m.levels[0]->scanline(0)[1].l = 3000;
    // x = 1.0 is halfway between the centres 0.5 and 1.5. x = 0.75 is a quarter of the way, so the
    // result is 1000 + 0.25 * 2000 = 1500.
    EXPECT_FLOAT_EQ(m.linearSample(0, 1.0f, 0.5f), 2000.0f);
    EXPECT_FLOAT_EQ(m.linearSample(0, 0.75f, 0.5f), 1500.0f);
}

} // namespace
