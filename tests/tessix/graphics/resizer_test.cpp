// The image resizer: kernel values, properties that hold for every filter (constant images,
// identities, mirror symmetry, sums), exact small cases, the sRGB tables, agreement with
// stb_image_resize (libstb-dev, used here only as an oracle) on filters 0 to 5, and the
// failure paths (the destination stays untouched).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tessix/graphics/resizer.h"
#include "tessix/graphics/stb_image_resize.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{

using tessix::ImageResizer;

// ---------------------------------------------------------------------------------------
// Kernels

struct KernelCase
{
    int filter;
    // Both are passed straight to kernel(). The filter 1 cases use scale 0.5 as well as 1, because
    // that kernel's values change with the scale.
    float x, scale;
    float expected;
};

class Kernel : public ::testing::TestWithParam<KernelCase>
{
};

// Evaluates the kernel at x and at -x against the same expected value, so every case also asserts
// that the kernel is even. The 2e-7 tolerance leaves room only for float rounding.
TEST_P(Kernel, ValueAtAPoint)
{
    const KernelCase& c = GetParam();
    const auto& f = tessix::stbir__filter_info_table[c.filter];
    EXPECT_NEAR(f.kernel(c.x, c.scale), c.expected, 2e-7f) << "filter " << c.filter;
    EXPECT_NEAR(f.kernel(-c.x, c.scale), c.expected, 2e-7f) << "filter " << c.filter;
}

// Worked checks on these values: filter 3 gives 2/3 at 0 and 1/6 at 1 and -1, which sum to 1.
// Filter 4 gives 0.5625 at ±0.5 and -0.0625 at ±1.5, which also sum to 1. The filter 11 value at 0
// is written as 0.86 of filter 12's value there (1.0625) plus 0.14 of filter 10's (0.75).
INSTANTIATE_TEST_SUITE_P(
    Table, Kernel,
    ::testing::Values(KernelCase{1, 0.0f, 1.0f, 1.0f}, KernelCase{1, 0.3f, 1.0f, 0.7f},
                      KernelCase{1, 0.2f, 0.5f, 1.0f}, KernelCase{1, 0.6f, 0.5f, 0.3f},
                      KernelCase{1, 0.75f, 0.5f, 0.0f}, KernelCase{2, 0.25f, 1.0f, 0.75f},
                      KernelCase{2, 1.0f, 1.0f, 0.0f}, KernelCase{3, 0.0f, 1.0f, 2.0f / 3.0f},
                      KernelCase{3, 1.0f, 1.0f, 1.0f / 6.0f}, KernelCase{3, 2.0f, 1.0f, 0.0f},
                      KernelCase{4, 0.5f, 1.0f, 0.5625f}, KernelCase{4, 0.0f, 1.0f, 1.0f},
                      KernelCase{4, 1.5f, 1.0f, -0.0625f}, KernelCase{5, 0.0f, 1.0f, 8.0f / 9.0f},
                      KernelCase{5, 1.0f, 1.0f, 1.0f / 18.0f}, KernelCase{6, 0.0f, 1.0f, 1.0f},
                      // 3 sin(pi/2) sin(pi/6) / (pi/2)^2
                      KernelCase{8, 0.5f, 1.0f, 0.60792710f}, KernelCase{9, 4.0f, 1.0f, 0.0f},
                      KernelCase{7, 2.6f, 1.0f, 0.0f}, KernelCase{10, 0.0f, 1.0f, 0.75f},
                      KernelCase{10, 1.0f, 1.0f, 0.125f}, KernelCase{10, 1.5f, 1.0f, 0.0f},
                      KernelCase{11, 0.0f, 1.0f, 0.86f * 1.0625f + 0.14f * 0.75f},
                      KernelCase{12, 0.0f, 1.0f, 1.0625f}, KernelCase{12, 1.0f, 1.0f, 0.0f},
                      KernelCase{12, 2.0f, 1.0f, -0.03125f},
                      KernelCase{13, 0.0f, 1.0f, 577.0f / 576.0f},
                      KernelCase{13, 4.0f, 1.0f, -1.0f / 1152.0f},
                      KernelCase{13, 4.5f, 1.0f, 0.0f}));

TEST(Kernel, Supports)
{
    // Expected support radius of each filter at scale 0.5. Entry 1 is skipped in the loop, because
    // the box support depends on the scale and is checked separately below.
    const float expected[14] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 3, 3, 3, 5};
    for (int f = 0; f < 14; ++f)
    {
        if (f == 1)
            continue;
        EXPECT_EQ(tessix::stbir__filter_info_table[f].support(0.5f), expected[f]) << f;
    }
    // The box support is 1 at scale 1 but 0.75 at scale 0.5, so it is the one filter whose support
    // follows the scale.
    EXPECT_EQ(tessix::stbir__filter_info_table[1].support(1.0f), 1.0f);
    EXPECT_EQ(tessix::stbir__filter_info_table[1].support(0.5f), 0.75f);
}

// The smooth kernels are partitions of unity: their values at integer spacing sum to 1
// wherever the grid sits.
TEST(Kernel, IntegerShiftsSumToOne)
{
    // Only these filters are checked. With k from -6 to 6 and an offset below 1, the samples cover
    // ±5, the widest support in Supports (filter 13), so no non-zero tap is left out.
    for (int f : {2, 3, 4, 5, 10, 11, 12, 13})
        for (float offset : {0.0f, 0.25f, 0.5f, 0.8f})
        {
            // The sum is kept in double so that accumulation error stays well inside the 2e-6
            // tolerance.
            double sum = 0.0;
            for (int k = -6; k <= 6; ++k)
                sum += tessix::stbir__filter_info_table[f].kernel(float(k) + offset, 1.0f);
            EXPECT_NEAR(sum, 1.0, 2e-6) << "filter " << f << " offset " << offset;
        }
}

TEST(Tables, SrgbDecodingEntries)
{
    // The decoding table from 8-bit sRGB codes to linear floats. Entries are compared with
    // EXPECT_EQ, so they must match these floats exactly, not just nearly.
    const float* t = tessix::stbir__srgb_uchar_to_linear_float;
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.000304f);
    EXPECT_EQ(t[2], 0.000607f);
    EXPECT_EQ(t[10], 0.003035f);
    EXPECT_EQ(t[64], 0.051269f);
    EXPECT_EQ(t[128], 0.215861f);
    EXPECT_EQ(t[192], 0.527115f);
    EXPECT_EQ(t[254], 0.991102f);
    EXPECT_EQ(t[255], 1.0f);
    // Every neighbouring pair must strictly increase, so no two codes decode to the same linear
    // value.
    for (int i = 1; i < 256; ++i)
        EXPECT_GT(t[i], t[i - 1]);
}

// ---------------------------------------------------------------------------------------
// Helpers

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    // Seeded, so each test sees the same bytes on every run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// A smooth picture with some detail: random values filtered a little, so that the filters
// see gradients as well as edges.
std::vector<uint8_t> naturalBytes(int w, int h, int c, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * h * c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
            {
                // A sine across x (phase-shifted per channel) times a cosine down y, with
                // amplitude 100 around 127. Noise from -20 to 19 is then added and the result
                // clamped to 0..255. At x=y=k=0 the base is 127, so that byte lands in 107..146.
                double base = 127 + 100 * std::sin(0.3 * x + 0.7 * k) * std::cos(0.2 * y);
                v[(size_t(y) * w + x) * c + k] =
                    uint8_t(std::clamp(base + int(rng() % 40) - 20, 0.0, 255.0));
            }
    return v;
}

// Resets dst to exactly dw*dh*c zero bytes, passes 0 for both strides as every packed call in
// these tests does, and returns the resizer's status; 1 is success throughout.
int resize8(const std::vector<uint8_t>& src, int sw, int sh, std::vector<uint8_t>& dst, int dw,
            int dh, int c, int filter, ImageResizer& r)
{
    dst.assign(size_t(dw) * dh * c, 0);
    return tessix::stbir_resize_uint8(src.data(), sw, sh, 0, dst.data(), dw, dh, 0, c, filter, &r);
}

// ---------------------------------------------------------------------------------------
// Properties over every filter

struct SizePair
{
    int sw, sh, dw, dh;
};

// Covers shrinking, enlarging, axes that go opposite ways, 1x1 sources and destinations, and one
// axis that keeps its size (13 to 13).
const SizePair kSizes[] = {{16, 16, 5, 7}, {5, 7, 16, 16},  {9, 4, 23, 3},  {1, 1, 4, 3},
                           {6, 6, 1, 1},   {13, 11, 13, 5}, {40, 3, 7, 12}, {3, 40, 12, 7}};

// For filters 0 to 13 and every size pair, a constant RGBA image must come back exactly, including
// the extremes 0 and 255. Kernels with negative lobes therefore must not drift or wrap on flat
// input.
TEST(AllFilters, SingleColourStaysThatColour8Bit)
{
    ImageResizer r;
    const uint8_t colour[4] = {0, 77, 200, 255};
    for (int filter = 0; filter < 14; ++filter)
        for (const SizePair& s : kSizes)
        {
            std::vector<uint8_t> src(size_t(s.sw) * s.sh * 4);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = colour[i % 4];
            std::vector<uint8_t> dst;
            ASSERT_EQ(resize8(src, s.sw, s.sh, dst, s.dw, s.dh, 4, filter, r), 1);
            for (size_t i = 0; i < dst.size(); ++i)
                ASSERT_EQ(dst[i], colour[i % 4]) << "filter " << filter << " " << s.sw << "x"
                                                 << s.sh << "->" << s.dw << "x" << s.dh;
        }
}

TEST(AllFilters, SingleColourStaysThatColour16Bit)
{
    ImageResizer r;
    for (int filter = 0; filter < 14; ++filter)
        for (const SizePair& s : kSizes)
            for (uint16_t value : {uint16_t(0), uint16_t(1), uint16_t(40000), uint16_t(65535)})
            {
                std::vector<uint16_t> src(size_t(s.sw) * s.sh, value);
                // Prefilled with 12345, which is none of the tested values, so any sample left
                // unwritten fails the check.
                std::vector<uint16_t> dst(size_t(s.dw) * s.dh, 12345);
                ASSERT_EQ(tessix::stbir_resize_uint16(src.data(), s.sw, s.sh, 0, dst.data(), s.dw,
                                                      s.dh, 0, 1, filter, &r),
                          1);
                for (uint16_t v : dst)
                    ASSERT_EQ(v, value) << "filter " << filter;
            }
}

// Reversing the rows of the source must reverse the rows of the result, to within 2 steps of
// rounding. This holds only if each output pixel's weights mirror those of the pixel opposite it.
TEST(AllFilters, MirroredSourceGivesMirroredResult)
{
    ImageResizer r;
    const int sw = 17, sh = 9, dw = 7, dh = 20;
    // mirrored holds src with every row reversed.
    std::vector<uint16_t> src(size_t(sw) * sh), mirrored(src.size());
    std::mt19937 rng(5);
    for (auto& v : src)
        v = uint16_t(rng());
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            mirrored[size_t(y) * sw + (sw - 1 - x)] = src[size_t(y) * sw + x];
    for (int filter = 0; filter < 14; ++filter)
    {
        std::vector<uint16_t> a(size_t(dw) * dh), b(a.size());
        ASSERT_EQ(
            tessix::stbir_resize_uint16(src.data(), sw, sh, 0, a.data(), dw, dh, 0, 1, filter, &r),
            1);
        ASSERT_EQ(tessix::stbir_resize_uint16(mirrored.data(), sw, sh, 0, b.data(), dw, dh, 0, 1,
                                              filter, &r),
                  1);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_NEAR(a[size_t(y) * dw + x], b[size_t(y) * dw + (dw - 1 - x)], 2)
                    << "filter " << filter;
    }
}

// Extreme ratios on either axis: every filter still succeeds and keeps a constant image
// (to one step of 16 bits: a shrink by 1000 sums over a thousand float products).
TEST(AllFilters, ExtremeRatiosKeepAConstantImage)
{
    ImageResizer r;
    // Ratios up to 3000 on one axis: enlarging 1 to 3000, shrinking 3000 to 1, and widths such as
    // 4096 and 4099.
    const SizePair extremes[] = {{1, 1, 3000, 2}, {3000, 2, 1, 1}, {2, 2500, 3, 1},
                                 {1, 2, 1, 2500}, {4096, 1, 3, 5}, {7, 1, 4099, 1}};
    for (int filter = 0; filter < 14; ++filter)
        for (const SizePair& s : extremes)
        {
            std::vector<uint16_t> src(size_t(s.sw) * s.sh, 31337);
            std::vector<uint16_t> dst(size_t(s.dw) * s.dh, 0);
            ASSERT_EQ(tessix::stbir_resize_uint16(src.data(), s.sw, s.sh, 0, dst.data(), s.dw, s.dh,
                                                  0, 1, filter, &r),
                      1)
                << "filter " << filter;
            // One 16-bit step of tolerance, for the float sums described above.
            for (uint16_t v : dst)
                ASSERT_NEAR(v, 31337, 1) << "filter " << filter << " " << s.sw << "x" << s.sh
                                         << "->" << s.dw << "x" << s.dh;
        }
}

// Interpolating kernels (zero at every non-zero integer) leave a same-size image unchanged,
// although a ratio of 1 goes through the shrinking path.
TEST(AllFilters, InterpolatingKernelsAtRatioOneAreTheIdentity)
{
    ImageResizer r;
    std::vector<uint8_t> src = randomBytes(size_t(11) * 6 * 3, 9);
    // Filters 1, 2 and 4 must reproduce the source exactly. Filters 6 and 8 may be off by one
    // step.
    for (int filter : {1, 2, 4, 6, 8})
    {
        std::vector<uint8_t> dst;
        ASSERT_EQ(resize8(src, 11, 6, dst, 11, 6, 3, filter, r), 1);
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_NEAR(dst[i], src[i], filter >= 6 ? 1 : 0) << "filter " << filter;
    }
}

// Non-negative kernels keep the mean brightness when shrinking.
TEST(AllFilters, ShrinkingKeepsTheMean)
{
    ImageResizer r;
    const int sw = 60, sh = 48;
    std::vector<uint8_t> src = naturalBytes(sw, sh, 1, 3);
    double srcMean = 0;
    for (uint8_t v : src)
        srcMean += v;
    srcMean /= double(src.size());
    // Only the filters the comment above calls non-negative are checked. The 2.5 levels of slack
    // cover rounding and the repeated edge pixels, over halving, thirds, and the uneven 60/13 by
    // 48/7 shrink.
    for (int filter : {1, 2, 3, 5, 10})
        for (auto [dw, dh] : {std::pair{30, 24}, std::pair{20, 16}, std::pair{13, 7}})
        {
            std::vector<uint8_t> dst;
            ASSERT_EQ(resize8(src, sw, sh, dst, dw, dh, 1, filter, r), 1);
            double mean = 0;
            for (uint8_t v : dst)
                mean += v;
            mean /= double(dst.size());
            EXPECT_NEAR(mean, srcMean, 2.5) << "filter " << filter << " to " << dw << "x" << dh;
        }
}

// ---------------------------------------------------------------------------------------
// Exact small cases (one channel, 8-bit linear; the other axis keeps its size with the box
// filter, which is the identity there)

struct ExactCase
{
    int filter;
    std::vector<uint8_t> src;
    std::vector<uint8_t> expected;
};

class Exact : public ::testing::TestWithParam<ExactCase>
{
};

TEST_P(Exact, RowResize)
{
    const ExactCase& c = GetParam();
    ImageResizer r;
    std::vector<uint8_t> dst;
    // The row is resized once as a 1-pixel-high image and again below as a 1-pixel-wide column.
    // Both must give the same bytes, so both axes must weight and round alike.
    ASSERT_EQ(resize8(c.src, int(c.src.size()), 1, dst, int(c.expected.size()), 1, 1, c.filter, r),
              1);
    EXPECT_EQ(dst, c.expected);
    // The same along the vertical axis.
    std::vector<uint8_t> column;
    ASSERT_EQ(
        resize8(c.src, 1, int(c.src.size()), column, 1, int(c.expected.size()), 1, c.filter, r), 1);
    EXPECT_EQ(column, c.expected);
}

// Traced: triangle halving gives (0·1 + 0·3 + 104·3 + 200·1)/8 = 64 with pixel 0 repeated at the
// left, and (104 + 600 + 720 + 240)/8 = 208 with 240 repeated at the right. Triangle doubling
// gives 3/4·40 + 1/4·200 = 80. Box to one pixel gives (10+20+30+41)/4 = 25.25, which becomes 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, Exact,
    ::testing::Values(
        // Box halving averages pairs.
        ExactCase{1, {0, 100, 200, 250}, {50, 225}},
        // Triangle halving: weights 1/8, 3/8, 3/8, 1/8 with the edge pixel repeated.
        ExactCase{2, {0, 104, 200, 240}, {64, 208}},
        // Triangle doubling: 3/4 and 1/4 of the neighbours, edges repeated.
        ExactCase{2, {40, 200}, {40, 80, 160, 200}},
        // Box doubling repeats each pixel.
        ExactCase{1, {9, 50, 201}, {9, 9, 50, 50, 201, 201}},
        // One pixel to many: all the same.
        ExactCase{5, {123}, {123, 123, 123, 123, 123}},
        // Everything to one pixel with a box: the mean (rounded).
        ExactCase{1, {10, 20, 30, 41}, {25}}));

TEST(Exact, SameSizeThroughTheResizerCopiesWithPitches)
{
    ImageResizer r;
    tessix::OwnedImage<tessix::RGBA> a, b;
    // The two images get different size() arguments, so their row layouts differ. Rows are
    // compared over 20 bytes, five RGBA pixels, so any padding is ignored.
    a.size(5, 3, 0, 0, 16);
    b.size(5, 3, 1, 2, 1);
    std::mt19937 rng(4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            a.scanline(y)[x] =
                tessix::RGBA{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // At the same size, each of these filters must copy the pixels exactly.
    for (int filter : {0, 5, 11, 13})
    {
        EXPECT_TRUE(r.resizeRGBA8(a.toRef(), b.toRef(), filter));
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(memcmp(a.scanline(y), b.scanline(y), 20), 0);
    }
    EXPECT_TRUE(r.resizeSRGBA8(a.toRef(), b.toRef(), 3));
    // After every same-size resize, linear and sRGB, capacity is still 0, so none of them
    // allocated scratch.
    EXPECT_EQ(r.capacity, 0u); // copies need no scratch
}

// ---------------------------------------------------------------------------------------
// sRGB

TEST(Srgb, RoundTripsEveryValue)
{
    // A 256 x 1 image of every value, same size with the box filter: the weights are exactly
    // one, so only the decoding table and the encoding table act.
    ImageResizer r;
    // Alpha is 255 in every pixel.
    std::vector<uint8_t> src(256 * 4), dst(256 * 4, 0);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            src[size_t(i) * 4 + k] = uint8_t(k == 3 ? 255 : i);
    // Runs once with channel 3 as alpha and once with no alpha channel. Since alpha is 255
    // throughout, both must give back the source exactly.
    for (int alpha : {3, -1})
    {
        ASSERT_EQ(tessix::stbir_resize_uint8_srgb(src.data(), 256, 1, 0, dst.data(), 256, 1, 0, 4,
                                                  alpha, 0, &r, 1),
                  1);
        EXPECT_EQ(dst, src) << "alpha " << alpha;
    }
}

// A fully transparent image, resized with filter 11 and channel 3 as alpha, must keep its colour
// within one step and its alpha at exactly 0, even though every weight-carrying alpha is zero.
TEST(Srgb, TransparentAreaKeepsItsColourAndZeroAlpha)
{
    ImageResizer r;
    const int sw = 12, sh = 10, dw = 5, dh = 17;
    std::vector<uint8_t> src(size_t(sw) * sh * 4);
    for (size_t i = 0; i < src.size(); i += 4)
    {
        src[i] = 200;
        src[i + 1] = 100;
        src[i + 2] = 50;
        src[i + 3] = 0;
    }
    std::vector<uint8_t> dst(size_t(dw) * dh * 4);
    ASSERT_EQ(tessix::stbir_resize_uint8_srgb(src.data(), sw, sh, 0, dst.data(), dw, dh, 0, 4, 3, 0,
                                              &r, 11),
              1);
    for (size_t i = 0; i < dst.size(); i += 4)
    {
        EXPECT_NEAR(dst[i], 200, 1);
        EXPECT_NEAR(dst[i + 1], 100, 1);
        EXPECT_NEAR(dst[i + 2], 50, 1);
        EXPECT_EQ(dst[i + 3], 0);
    }
}

// ---------------------------------------------------------------------------------------
// 16-bit range

TEST(Range16, SharpeningSaturatesWithoutWrapping)
{
    ImageResizer r;
    // A hard step from 0 to 65535 at the middle, enlarged from 8 to 29 pixels, gives kernels with
    // negative lobes room to overshoot.
    const int sw = 8, dw = 29;
    std::vector<uint16_t> src(sw);
    for (int x = 0; x < sw; ++x)
        src[size_t(x)] = x < sw / 2 ? 0 : 65535;
    // The kernel table shows negative values for filters 4 (-0.0625) and 12 (-0.03125).
    for (int filter : {4, 6, 7, 8, 9, 12, 13})
    {
        std::vector<uint16_t> dst(dw);
        ASSERT_EQ(
            tessix::stbir_resize_uint16(src.data(), sw, 1, 0, dst.data(), dw, 1, 0, 1, filter, &r),
            1);
        // Overshoot saturates instead of wrapping around: the dark quarter stays dark and the
        // bright quarter bright (a wrapped undershoot would read near 65535).
        for (int x = 0; x < dw / 4; ++x)
            EXPECT_LT(dst[size_t(x)], 8192) << "filter " << filter;
        // With dw = 29: dw/4 = 7, so pixels 0..6 must stay below 8192, and 3·29/4 + 1 = 22, so
        // pixels 22..28 must stay above 57343.
        for (int x = 3 * dw / 4 + 1; x < dw; ++x)
            EXPECT_GT(dst[size_t(x)], 65535 - 8192) << "filter " << filter;
        // The exact ends 0 and 65535 must still appear, so overshoot is clamped at the limits
        // rather than pulling the whole range inward.
        EXPECT_EQ(*std::min_element(dst.begin(), dst.end()), 0) << filter;
        EXPECT_EQ(*std::max_element(dst.begin(), dst.end()), 65535) << filter;
    }
}

// ---------------------------------------------------------------------------------------
// Agreement with stb_image_resize on filters 0 to 5

struct OracleCase
{
    int sw, sh, dw, dh, channels;
};

class Oracle : public ::testing::TestWithParam<OracleCase>
{
};

// Every sample must lie within the tolerance, and at least 99% must match exactly. An ASSERT
// failure here returns from this helper only; the calling test goes on.
template <class T>
void compareClose(const std::vector<T>& ours, const std::vector<T>& theirs, int tolerance,
                  const char* what, int filter)
{
    ASSERT_EQ(ours.size(), theirs.size());
    size_t exact = 0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        ASSERT_NEAR(int(ours[i]), int(theirs[i]), tolerance)
            << what << " filter " << filter << " at " << i;
        exact += ours[i] == theirs[i];
    }
    // With 32·24·4 = 3072 samples, at least 3042 must be exact, so at most 30 may differ.
    EXPECT_GE(double(exact), 0.99 * double(ours.size())) << what << " filter " << filter;
}

TEST_P(Oracle, Linear8AndSrgbAndLinear16)
{
    const OracleCase& c = GetParam();
    ImageResizer r;
    // The seed comes from the case's sizes, so each case gets its own picture.
    std::vector<uint8_t> src = naturalBytes(c.sw, c.sh, c.channels, uint32_t(c.sw * 31 + c.dh));
    const size_t dstCount = size_t(c.dw) * c.dh * c.channels;
    for (int filter = 0; filter <= 5; ++filter)
    {
        std::vector<uint8_t> ours(dstCount), theirs(dstCount);
        ASSERT_EQ(tessix::stbir_resize_uint8(src.data(), c.sw, c.sh, 0, ours.data(), c.dw, c.dh, 0,
                                             c.channels, filter, &r),
                  1);
        // The reference call uses clamped edges, no alpha and a null context. The filter index is
        // cast straight to stbir_filter, so indices 0 to 5 are compared one to one.
        ASSERT_EQ(::stbir_resize_uint8_generic(src.data(), c.sw, c.sh, 0, theirs.data(), c.dw, c.dh,
                                               0, c.channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                                               STBIR_EDGE_CLAMP, stbir_filter(filter),
                                               STBIR_COLORSPACE_LINEAR, nullptr),
                  1);
        compareClose(ours, theirs, 1, "linear 8-bit", filter);

        // -1 means no alpha channel; otherwise the last channel holds alpha.
        for (int alpha : {-1, c.channels - 1})
        {
            // With one channel, channels - 1 is 0, which is skipped.
            if (alpha == 0)
                continue; // one channel holding only alpha says nothing about colour
            ASSERT_EQ(tessix::stbir_resize_uint8_srgb(src.data(), c.sw, c.sh, 0, ours.data(), c.dw,
                                                      c.dh, 0, c.channels, alpha, 0, &r, filter),
                      1);
            ASSERT_EQ(::stbir_resize_uint8_generic(src.data(), c.sw, c.sh, 0, theirs.data(), c.dw,
                                                   c.dh, 0, c.channels, alpha, 0, STBIR_EDGE_CLAMP,
                                                   stbir_filter(filter), STBIR_COLORSPACE_SRGB,
                                                   nullptr),
                      1);
            compareClose(ours, theirs, 1, alpha < 0 ? "sRGB no alpha" : "sRGB alpha", filter);
        }

        std::vector<uint16_t> src16(src.size());
        // Scales each byte by 257 and adds i mod 251, so the 16-bit input has varying low bits
        // instead of a copied byte.
        for (size_t i = 0; i < src.size(); ++i)
            src16[i] = uint16_t(src[i] * 257 + (i % 251));
        std::vector<uint16_t> ours16(dstCount), theirs16(dstCount);
        ASSERT_EQ(tessix::stbir_resize_uint16(src16.data(), c.sw, c.sh, 0, ours16.data(), c.dw,
                                              c.dh, 0, c.channels, filter, &r),
                  1);
        ASSERT_EQ(::stbir_resize_uint16_generic(src16.data(), c.sw, c.sh, 0, theirs16.data(), c.dw,
                                                c.dh, 0, c.channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                                                STBIR_EDGE_CLAMP, stbir_filter(filter),
                                                STBIR_COLORSPACE_LINEAR, nullptr),
                  1);
        compareClose(ours16, theirs16, 1, "linear 16-bit", filter);
    }
}

// Covers shrinking, enlarging, axes going opposite ways, every channel count from 1 to 4, a tiny
// 5x5 to 6x4, and the near-identity 200 to 199.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Oracle,
    ::testing::Values(OracleCase{64, 48, 32, 24, 4}, OracleCase{37, 29, 100, 77, 4},
                      OracleCase{50, 20, 17, 60, 3}, OracleCase{9, 70, 33, 13, 2},
                      OracleCase{128, 96, 41, 96, 1}, OracleCase{5, 5, 6, 4, 4},
                      OracleCase{200, 3, 199, 2, 4}));

// ---------------------------------------------------------------------------------------
// Failures leave the destination untouched

struct FailureCase
{
    const char* name;
    int sw, sh, dw, dh, channels, filter;
};

class Failure : public ::testing::TestWithParam<FailureCase>
{
};

// Each invalid call must return 0 and leave all 4096 destination bytes at 0xAB, so every check
// runs before anything is written.
TEST_P(Failure, ReturnsZeroAndKeepsTheDestination)
{
    const FailureCase& c = GetParam();
    ImageResizer r;
    std::vector<uint8_t> src(4096, 7);
    std::vector<uint8_t> dst(4096, 0xAB);
    EXPECT_EQ(tessix::stbir_resize_uint8(src.data(), c.sw, c.sh, 0, dst.data(), c.dw, c.dh, 0,
                                         c.channels, c.filter, &r),
              0)
        << c.name;
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xAB; }));
}

// The failing inputs: a filter past either end of the range, 0 or 5 channels, a zero source width,
// a zero destination height, and a negative source height.
INSTANTIATE_TEST_SUITE_P(Cases, Failure,
                         ::testing::Values(FailureCase{"filter 14", 4, 4, 2, 2, 4, 14},
                                           FailureCase{"filter -1", 4, 4, 2, 2, 4, -1},
                                           FailureCase{"5 channels", 4, 4, 2, 2, 5, 0},
                                           FailureCase{"0 channels", 4, 4, 2, 2, 0, 0},
                                           FailureCase{"empty source", 0, 4, 2, 2, 4, 0},
                                           FailureCase{"empty destination", 4, 4, 2, 0, 4, 0},
                                           FailureCase{"negative size", 4, -4, 2, 2, 4, 0}));

// An alpha index equal to the channel count (4 of 4) is refused, and so is a null resizer in the
// linear call. Neither touches dst.
TEST(Failure, AlphaIndexMustBeBelowTheChannelCount)
{
    ImageResizer r;
    std::vector<uint8_t> src(64, 7), dst(64, 0xAB);
    EXPECT_EQ(
        tessix::stbir_resize_uint8_srgb(src.data(), 4, 4, 0, dst.data(), 2, 2, 0, 4, 4, 0, &r, 11),
        0);
    EXPECT_EQ(tessix::stbir_resize_uint8(src.data(), 4, 4, 0, dst.data(), 2, 2, 0, 4, 0, nullptr),
              0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xAB; }));
}

// Stands in for realloc when the test needs allocation to fail.
void* failingRealloc(void*, size_t)
{
    return nullptr;
}

int g_reallocCalls = 0;
// Counts calls but still allocates through realloc, so OnlyGrows can see how often the scratch
// grows.
void* countingRealloc(void* p, size_t n)
{
    ++g_reallocCalls;
    return realloc(p, n);
}

TEST(Scratch, FailedGrowthReturnsZeroAndKeepsEverything)
{
    ImageResizer r;
    tessix::OwnedImage<tessix::RGBA> small, big, dst;
    small.size(8, 8);
    big.size(64, 64);
    dst.size(3, 3);
    memset(small.buffer, 50, size_t(small.pitch) * 8);
    memset(big.buffer, 60, size_t(big.pitch) * 64);
    // The first resize sizes the scratch for the 8x8 source. Its buffer pointer and capacity are
    // saved to show that a failed growth leaves them as they were.
    ASSERT_TRUE(r.resizeRGBA8(small.toRef(), dst.toRef(), 0));
    void* buffer = r.buffer;
    size_t capacity = r.capacity;
    memset(dst.buffer, 0xCD, size_t(dst.pitch) * 3);

    r.reallocFunction = failingRealloc;
    // The 64x64 source needs more scratch. With realloc failing, the call returns false, keeps the
    // old buffer and capacity, and writes nothing into dst, which still holds 0xCD.
    EXPECT_FALSE(r.resizeRGBA8(big.toRef(), dst.toRef(), 0));
    EXPECT_EQ(r.buffer, buffer);
    EXPECT_EQ(r.capacity, capacity);
    const uint8_t* d = static_cast<const uint8_t*>(dst.buffer);
    EXPECT_TRUE(std::all_of(d, d + dst.pitch * 3, [](uint8_t v) { return v == 0xCD; }));
    // A resize that fits the scratch already needs no growth and still works.
    EXPECT_TRUE(r.resizeRGBA8(small.toRef(), dst.toRef(), 0));
    // An 8x8 image of 50 shrunk to 3x3 stays 50 in every channel.
    EXPECT_EQ(dst.scanline(1)[1], (tessix::RGBA{50, 50, 50, 50}));
}

TEST(Scratch, OnlyGrows)
{
    ImageResizer r;
    r.reallocFunction = countingRealloc;
    g_reallocCalls = 0;
    std::vector<uint8_t> big(size_t(100) * 100 * 4, 1), small(size_t(10) * 10 * 4, 1), out;
    // The large resize grows the scratch once. A smaller resize and a repeat of the large one must
    // call realloc no further and leave capacity unchanged.
    ASSERT_EQ(resize8(big, 100, 100, out, 33, 40, 4, 0, r), 1);
    size_t capacity = r.capacity;
    EXPECT_EQ(g_reallocCalls, 1);
    ASSERT_EQ(resize8(small, 10, 10, out, 7, 3, 4, 0, r), 1);
    ASSERT_EQ(resize8(big, 100, 100, out, 33, 40, 4, 0, r), 1);
    EXPECT_EQ(g_reallocCalls, 1);
    EXPECT_EQ(r.capacity, capacity);
}

TEST(Scratch, MemoryNeedMatchesTheLayout)
{
    tessix::stbir__info info;
    // 10 x 8 -> 5 x 4, 4 channels, Mitchell both axes: support 2, taps 4, span 8, margin 4.
    tessix::stbir__info_setup(&info, 10, 8, 5, 4, 4, 0, 0);
    uint32_t need = tessix::stbir__calculate_memory(&info);
    // Each axis gets its input size plus 8 contributor entries: 18 for x and 16 for y.
    EXPECT_EQ(info.ncontrib_x, 10 + 8);
    EXPECT_EQ(info.ncontrib_y, 8 + 8);
    EXPECT_EQ(info.ring_entries, 9);
    // The last term multiplies by 9, the ring_entries checked above, so the row ring is part of
    // the total. Any change to the scratch layout has to change this sum.
    const uint32_t expected = 18 * 8 + 18 * 4 * 4 + 16 * 8 + 16 * 4 * 4 + (10 + 8) * 4 * 4 +
                              5 * 4 * 4 + 5 * 4 * 4 * 9 + 0;
    EXPECT_EQ(need, expected);
    // A scratch one byte short is refused.
    std::vector<uint8_t> scratch(need);
    std::vector<uint8_t> src(10 * 8 * 4, 3), dst(5 * 4 * 4, 0xAB);
    // Given one byte less than the computed need, the call returns 0 and leaves dst at 0xAB. With
    // exactly need it succeeds, and a constant 3 source gives all 3s.
    EXPECT_EQ(tessix::stbir__resize_allocated(&info, src.data(), 0, dst.data(), 0, -1, 0, 0, 1, 1,
                                              0, scratch.data(), need - 1),
              0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xAB; }));
    EXPECT_EQ(tessix::stbir__resize_allocated(&info, src.data(), 0, dst.data(), 0, -1, 0, 0, 1, 1,
                                              0, scratch.data(), need),
              1);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 3; }));
}

TEST(Scratch, OversizedNeedIsRefusedNotOverflowed)
{
    tessix::stbir__info info;
    // Shrinking 2^30 rows to one needs a ring far beyond 32 bits of scratch.
    tessix::stbir__info_setup(&info, 1 << 16, 1 << 30, 1 << 16, 1, 4, 0, 0);
    // A need beyond 32 bits comes back as 0, not as a wrapped small size that would pass for a
    // valid buffer.
    EXPECT_EQ(tessix::stbir__calculate_memory(&info), 0u);
}

} // namespace
