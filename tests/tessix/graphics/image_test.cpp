// OwnedImage geometry (pitch, rows, borders, alignment), border replication and views.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "tessix/graphics/image.h"

namespace
{

using tessix::box2i;
using tessix::L16;
using tessix::OwnedImage;
using tessix::RGBA;

// One parameter set: pixelBytes picks the pixel type, the next five fields go straight to size(),
// and expectedPitch is the byte pitch the test demands. In the cases below that pitch is
// pixelBytes * (w + border + borderRight), rounded up to the alignment.
struct GeometryCase
{
    int pixelBytes; // 2 = L16, 4 = RGBA
    int w, h, border, borderRight, alignment;
    int expectedPitch;
};

class OwnedImageGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

// Sizes an image and checks its fields. It then writes every pixel of every row, borders included,
// with that row's y value, and reads back the first byte of each row. Rows are written top to
// bottom, so if one row ran into the next, the later write would have changed an earlier row's
// byte.
template <class T> void checkGeometry(const GeometryCase& c)
{
    OwnedImage<T> image;
    image.size(c.w, c.h, c.border, c.borderRight, c.alignment);
    EXPECT_EQ(image.width, c.w);
    EXPECT_EQ(image.height, c.h);
    EXPECT_EQ(image.pitch, c.expectedPitch);
    EXPECT_EQ(image.border, c.border);
    EXPECT_EQ(image.borderRight, c.borderRight);
    ASSERT_NE(image.buffer, nullptr);
    // With alignment 16 only the 16-byte alignment of pixels is checked. Otherwise the first pixel
    // must sit exactly border rows down and border pixels right of the buffer start, for example 1
    // * 26 + 1 * 2 = 28 bytes in the L16 case with pitch 26.
    if (c.alignment == 16)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.pixels) % 16, 0u);
    else
        EXPECT_EQ(reinterpret_cast<uint8_t*>(image.pixels), static_cast<uint8_t*>(image.buffer) +
                                                                c.border * c.expectedPitch +
                                                                c.border * int(sizeof(T)));
    // Every pixel of every row, borders included, lies in the allocation (ASan checks the
    // writes); rows do not overlap.
    for (int y = -c.border; y < c.h + c.border; ++y)
    {
        // scanline takes negative y for the top border rows, and row + x with negative x reaches
        // the left border pixels.
        T* row = image.scanline(y);
        for (int x = -c.border; x < c.w + c.borderRight; ++x)
            memset(static_cast<void*>(row + x), y & 0xFF, sizeof(T));
    }
    // When a row holds no pixel at all, as in the two empty cases, there is no first byte to read
    // back.
    if (c.w + c.border + c.borderRight > 0)
    {
        for (int y = -c.border; y < c.h + c.border; ++y)
            EXPECT_EQ(reinterpret_cast<uint8_t*>(image.scanline(y))[0], uint8_t(y & 0xFF));
    }
}

TEST_P(OwnedImageGeometry, PitchRowsAndFirstPixel)
{
    const GeometryCase& c = GetParam();
    // pixelBytes 2 selects L16, and any other value selects RGBA.
    if (c.pixelBytes == 2)
        checkGeometry<L16>(c);
    else
        checkGeometry<RGBA>(c);
}

// Worked pitches: 2 * (10 + 1 + 2) = 26; 4 * 10 = 40, rounded up to 48; 4 * (10 + 3) = 52, rounded
// up to 64; 2 * (1 + 1 + 2) = 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnedImageGeometry,
    ::testing::Values(GeometryCase{4, 10, 4, 0, 0, 1, 40},  // mipmap level: packed
                      GeometryCase{2, 10, 4, 1, 2, 1, 26},  // depth level 0 after a resize: 2w + 6
                      GeometryCase{4, 10, 4, 0, 0, 16, 48}, // composited image: 4w rounded up to 16
                      GeometryCase{4, 10, 4, 0, 3, 16,
                                   64}, // rendered image: 4(w + 3) rounded up to 16
                      GeometryCase{4, 8, 3, 0, 0, 16, 32}, // already a multiple of 16
                      GeometryCase{2, 1, 1, 1, 2, 1, 8},
                      GeometryCase{4, 0, 0, 0, 0, 1, 0}, // empty: no pixel, still a valid buffer
                      GeometryCase{4, 0, 0, 0, 0, 16, 0}));

// A default image holds no buffer. Resizing large, then small with alignment 16, then larger again
// must leave the last geometry in force.
TEST(OwnedImage, StartsZeroedAndResizesRepeatedly)
{
    OwnedImage<L16> image;
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.buffer, nullptr);
    EXPECT_EQ(image.pixels, nullptr);
    image.size(100, 50, 1, 2, 1);
    image.size(3, 2, 0, 0, 16);
    image.size(300, 200, 1, 2, 1);
    // 606 = 2 bytes * (300 pixels + 1 left + 2 right border pixels).
    EXPECT_EQ(image.pitch, 2 * 300 + 6);
    // Row 200 is the single bottom border row and x = 301 is the second of the two right border
    // pixels, so this write is the last pixel of the allocation's last row.
    image.scanline(200)[301].l = 7; // bottom border, right border: inside the buffer
}

// Negative width, height and border are all taken as zero, giving an empty image.
TEST(OwnedImage, NegativeSizesCountAsEmpty)
{
    OwnedImage<RGBA> image;
    image.size(-5, -3, -1, -2, 1);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.border, 0);
    EXPECT_EQ(image.pitch, 0);
}

// Move construction leaves the source without a buffer. Move assignment gives c the moved block
// and the width of a, in place of its own 2 x 2 block.
TEST(OwnedImage, MoveHandsOverTheBuffer)
{
    OwnedImage<RGBA> a;
    a.size(4, 4);
    void* block = a.buffer;
    OwnedImage<RGBA> b(std::move(a));
    EXPECT_EQ(b.buffer, block);
    EXPECT_EQ(a.buffer, nullptr);
    OwnedImage<RGBA> c;
    c.size(2, 2);
    c = std::move(b);
    EXPECT_EQ(c.buffer, block);
    EXPECT_EQ(c.width, 4);
}

// adoptPacked takes a malloc block as a packed 3 x 2 image: pitch 6 = 3 pixels * 2 bytes, no
// border, and pixels equal to buffer. The test never frees the block, so the image owns it. A null
// block empties the image.
TEST(OwnedImage, AdoptPackedTakesAMallocBlockOrBecomesEmpty)
{
    OwnedImage<L16> image;
    image.size(5, 5, 1, 1, 1);
    auto* block = static_cast<L16*>(malloc(3 * 2 * sizeof(L16)));
    image.adoptPacked(block, 3, 2);
    EXPECT_EQ(image.buffer, block);
    EXPECT_EQ(image.pixels, block);
    EXPECT_EQ(image.pitch, 6);
    EXPECT_EQ(image.border, 0);
    image.adoptPacked(nullptr, 3, 2);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.buffer, nullptr);
}

// Each pixel stores its own x and y in r and g. Cropping to min (2,3), max (7,5), with the max
// exclusive, gives a 5 x 2 view whose pixel (x, y) must hold (x + 2, y + 3).
TEST(ImageRef, CropKeepsPitchAndMovesTheFirstPixel)
{
    OwnedImage<RGBA> image;
    image.size(8, 6, 0, 0, 16);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            image.scanline(y)[x] = RGBA{uint8_t(x), uint8_t(y), 0, 255};
    tessix::ImageRef<RGBA> view = image.toRef();
    EXPECT_EQ(view.pitch, image.pitch);
    tessix::ImageRef<RGBA> crop = view.crop(box2i::rectangle(2, 3, 7, 5));
    EXPECT_EQ(crop.w, 5);
    EXPECT_EQ(crop.h, 2);
    EXPECT_EQ(crop.pitch, view.pitch);
    for (int y = 0; y < crop.h; ++y)
        for (int x = 0; x < crop.w; ++x)
            EXPECT_EQ(crop.scanline(y)[x], (RGBA{uint8_t(x + 2), uint8_t(y + 3), 0, 255}));
}

// ---------------------------------------------------------------------------------------
// replicateBordersTouching

constexpr uint16_t kSentinel = 0xBEEF;
// Image size kW x kH, a border of kB pixels on the top, left and bottom, and kR pixels on the
// right.
constexpr int kW = 7, kH = 5, kB = 2, kR = 3;

// Each interior pixel gets a distinct value, for example (2,3) -> 403. The largest is 507, far
// below kSentinel, so a replicated value can never be mistaken for an untouched one.
uint16_t imageValue(int x, int y)
{
    return uint16_t(100 * (y + 1) + x + 1);
}

// The caller owns the result. Every border pixel is set to kSentinel, so any border pixel that
// replication leaves alone still shows it.
OwnedImage<L16>* makeDepthImage()
{
    auto* image = new OwnedImage<L16>();
    image->size(kW, kH, kB, kR, 1);
    for (int y = -kB; y < kH + kB; ++y)
        for (int x = -kB; x < kW + kR; ++x)
        {
            bool inside = x >= 0 && x < kW && y >= 0 && y < kH;
            image->scanline(y)[x].l = inside ? imageValue(x, y) : kSentinel;
        }
    return image;
}

// Which border pixels a box refreshes: those next to the part of an image edge that the box
// covers (corners need both of their edges touched).
bool refreshed(const box2i& box, int x, int y)
{
    // Left border columns count only when the box starts at x = 0, right border columns only when
    // it ends at kW, and other columns only when they lie in the box's x range; rows follow the
    // same rule. With box (0,1)-(3,3), pixel (-1,2) is refreshed, but (-1,0) and the corner
    // (-1,-1) are not.
    bool columnOk =
        (x < 0) ? box.min.x == 0 : (x >= kW ? box.max.x == kW : x >= box.min.x && x < box.max.x);
    bool rowOk =
        (y < 0) ? box.min.y == 0 : (y >= kH ? box.max.y == kH : y >= box.min.y && y < box.max.y);
    return columnOk && rowOk;
}

// Interior pixels must never change. A border pixel must equal its nearest edge pixel when
// refreshed() says the box reaches it, and must still hold kSentinel otherwise.
void checkBorders(const OwnedImage<L16>& image, const box2i& box)
{
    for (int y = -kB; y < kH + kB; ++y)
        for (int x = -kB; x < kW + kR; ++x)
        {
            bool inside = x >= 0 && x < kW && y >= 0 && y < kH;
            uint16_t got = image.scanline(y)[x].l;
            if (inside)
            {
                ASSERT_EQ(got, imageValue(x, y));
                continue;
            }
            // Clamping finds the nearest edge pixel, for example (-2, 6) -> (0, 4).
            int cx = std::clamp(x, 0, kW - 1), cy = std::clamp(y, 0, kH - 1);
            uint16_t expected = refreshed(box, x, y) ? imageValue(cx, cy) : kSentinel;
            ASSERT_EQ(got, expected) << "pixel " << x << "," << y << " box " << box.min.x << ","
                                     << box.min.y << "-" << box.max.x << "," << box.max.y;
        }
}

// A box covering the whole image touches all four edges, so every border pixel, corners included,
// takes the value of its clamped edge pixel.
TEST(ReplicateBorders, WholeImageFillsEveryBorderPixelFromTheNearestEdge)
{
    std::unique_ptr<OwnedImage<L16>> image(makeDepthImage());
    image->replicateBordersTouching(box2i::rectangle(0, 0, kW, kH));
    for (int y = -kB; y < kH + kB; ++y)
        for (int x = -kB; x < kW + kR; ++x)
            ASSERT_EQ(image->scanline(y)[x].l,
                      imageValue(std::clamp(x, 0, kW - 1), std::clamp(y, 0, kH - 1)));
}

// This box touches only the left edge, for rows 1 and 2. It starts at row 1, ends at row 3 of 5
// and column 3 of 7, so the top, bottom and right borders must keep the sentinel.
TEST(ReplicateBorders, LeftEdgeOnlyFillsTheBoxRows)
{
    std::unique_ptr<OwnedImage<L16>> image(makeDepthImage());
    box2i box = box2i::rectangle(0, 1, 3, 3);
    image->replicateBordersTouching(box);
    for (int y = -kB; y < kH + kB; ++y)
        for (int x = -kB; x < 0; ++x)
            EXPECT_EQ(image->scanline(y)[x].l, (y == 1 || y == 2) ? imageValue(0, y) : kSentinel);
    checkBorders(*image, box);
}

// A box that reaches no image edge refreshes no border pixel.
TEST(ReplicateBorders, InteriorBoxChangesNothing)
{
    std::unique_ptr<OwnedImage<L16>> image(makeDepthImage());
    box2i box = box2i::rectangle(1, 1, kW - 1, kH - 1);
    image->replicateBordersTouching(box);
    checkBorders(*image, box);
}

TEST(ReplicateBorders, RandomBoxesRefreshExactlyTheTouchedEdges)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial)
    {
        std::unique_ptr<OwnedImage<L16>> image(makeDepthImage());
        // x0 lies in [0, kW) and x1 in (x0, kW], and the same for y, so every box is non-empty and
        // inside the image. The fixed seed makes failures repeatable.
        int x0 = int(rng() % kW), y0 = int(rng() % kH);
        int x1 = x0 + 1 + int(rng() % (kW - x0)), y1 = y0 + 1 + int(rng() % (kH - y0));
        box2i box = box2i::rectangle(x0, y0, x1, y1);
        image->replicateBordersTouching(box);
        checkBorders(*image, box);
    }
}

// These cover a never-sized image and images of zero width or zero height that still have borders;
// the test only requires that nothing crashes.
TEST(ReplicateBorders, EmptyImageDoesNothing)
{
    OwnedImage<L16> image;
    image.replicateBordersTouching(box2i::rectangle(0, 0, 0, 0));
    image.size(0, 3, 1, 2, 1);
    image.replicateBordersTouching(box2i::rectangle(0, 0, 0, 3));
    image.size(4, 0, 1, 2, 1);
    image.replicateBordersTouching(box2i::rectangle(0, 0, 4, 0));
    SUCCEED();
}

} // namespace
