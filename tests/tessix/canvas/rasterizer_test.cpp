/*
 * Exercises the Rasterizer with polygons given in 24.8 fixed point and reads back per-pixel signed
 * coverage through a recording blitter, so the rasterizer is checked without the mask it also
 * produces. Exact cases, clipped against unclipped drawing, random triangles against their
 * geometric area, a cubic lying on its chord and saturated or NaN points cover the rasterizer
 * itself. Each drawing calls initialise with a clip box, adds contours starting with moveTo, then
 * rasterize, and the reuse tests depend on that cycle leaving the rasterizer ready for the next
 * path. The last tests drive ColorBlit through doBlit_ColorBlit into an image padded past its
 * right edge and check runs, edge cells, clipping and blending.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tessix/canvas/colorblit.h"
#include "tessix/canvas/coveragewalk.h"
#include "tessix/canvas/rasterizer.h"

namespace tessix {
namespace {

constexpr int kSize = 64;

/// A blitter that keeps the signed coverage sum of every pixel (0x8000 = one full pixel), by
/// integrating every walked column (not only marked cells) so that the rasterizer's output is
/// checked independently of the mask. It also checks that no delta lies outside the walk.
struct CoverageRecorder
{
    // One signed coverage value per pixel of the 64 by 64 grid, 0x8000 being a fully covered
    // pixel.
    std::vector<int64_t> sum = std::vector<int64_t>(kSize * kSize, 0);
    int32_t walkEnd = 0;
    bool strayDelta = false;

    // Walks whole 4-pixel cells from x0 rounded down to x1 rounded up, prefix-summing deltas and
    // zeroing each one it reads; only pixels in [x0, x1) are recorded, so for x0 = 5, x1 = 10 the
    // walk covers 4 to 11 and records 5 to 9.
    static void blit(void* self, int32_t* deltas, uint64_t*, int32_t x0, int32_t x1, int32_t y)
    {
        auto& r = *static_cast<CoverageRecorder*>(self);
        int64_t s = 0;
        for (int32_t x = x0 & ~3; x < ((x1 + 3) & ~3); ++x)
        {
            s += deltas[x];
            deltas[x] = 0;
            if (x >= x0 && x < x1 && x < kSize && y < kSize)
                r.sum[size_t(y * kSize + x)] = s;
        }
        // Any nonzero delta left of the first walked cell means the rasterizer wrote outside the
        // span it reported.
        for (int32_t x = 0; x < (x0 & ~3); ++x)
            r.strayDelta |= deltas[x] != 0;
    }
    // Pairs this object with the static callback that the rasterizer invokes.
    Blitter blitter() { return Blitter{this, &CoverageRecorder::blit}; }
    int64_t at(int x, int y) const { return sum[size_t(y * kSize + x)]; }
};

struct Pt
{
    // 256 units per pixel.
    int32_t x, y;   // 24.8
};

// Rounds to the nearest 1/256 pixel, for example 2.5 gives 640.
int32_t fx(double pixels) { return int32_t(std::lround(pixels * 256.0)); }

// The contour is closed explicitly with a line back to its first point.
void addPolygon(Rasterizer& r, const std::vector<Pt>& points)
{
    r.moveTo(points[0].x, points[0].y, 0.0f, 0.0f);
    for (size_t i = 1; i < points.size(); ++i)
        r.intLineTo(points[i].x, points[i].y);
    r.intLineTo(points[0].x, points[0].y);
}

/// Anticlockwise on screen (the left edge runs down): positive coverage.
std::vector<Pt> rectangle(double x0, double y0, double x1, double y1)
{
    // Runs down the left side first, so the enclosed pixels get positive coverage.
    return {{fx(x0), fx(y0)}, {fx(x0), fx(y1)}, {fx(x1), fx(y1)}, {fx(x1), fx(y0)}};
}

CoverageRecorder drawPolygons(const std::vector<std::vector<Pt>>& polygons,
                              int32_t left = 0, int32_t top = 0, int32_t right = kSize,
                              int32_t bottom = kSize)
{
    Rasterizer r;
    r.initialise(left, top, right, bottom);
    for (const auto& p : polygons)
        addPolygon(r, p);
    CoverageRecorder rec;
    r.rasterize(rec.blitter());
    return rec;
}

// ---- exact coverage cases ------------------------------------------------------------------

struct ExactCase
{
    const char* name;
    std::vector<std::vector<Pt>> polygons;
    // Expected coverage: a function of the pixel.
    int64_t (*expected)(int x, int y);
};

// Eight by eight fully covered pixels starting at (4, 4).
int64_t squareCoverage(int x, int y)
{
    return (x >= 4 && x < 12 && y >= 4 && y < 12) ? 32768 : 0;
}

int64_t halfPixelSquare(int x, int y)
{
    // (2.5, 2.5)-(6.5, 6.5): border pixels half, corners a quarter.
    auto axis = [](int v) { return v == 2 || v == 6 ? 1 : (v > 2 && v < 6 ? 2 : 0); };
    // axis gives 1 for a half-covered border column or row and 2 for an inner one, so the product
    // times 8192 yields 32768 inside, 16384 on a border and 8192 at a corner.
    return int64_t(axis(x)) * axis(y) * 8192;
}

int64_t overlapSameDirection(int x, int y)
{
    int64_t a = (x >= 2 && x < 10 && y >= 2 && y < 10) ? 32768 : 0;
    int64_t b = (x >= 6 && x < 14 && y >= 6 && y < 14) ? 32768 : 0;
    // Coverage is signed and additive, so where both squares overlap the expected sum is two full
    // pixels, 65536.
    return a + b;
}

int64_t overlapOppositeDirection(int x, int y)
{
    int64_t a = (x >= 2 && x < 10 && y >= 2 && y < 10) ? 32768 : 0;
    int64_t b = (x >= 6 && x < 14 && y >= 6 && y < 14) ? 32768 : 0;
    // An opposite winding cancels: the overlap sums to 0 and the second square's own part is
    // negative.
    return a - b;
}

int64_t diagonalTriangle(int x, int y)
{
    // (0, 0), (16, 0), (0, 16): the diagonal's pixels are cut in half.
    if (x + y < 15)
        return 32768;
    // The edge from (0, 16) to (16, 0) is the line x + y = 16, which passes through two opposite
    // corners of each pixel with x + y = 15 and halves it.
    return x + y == 15 ? 16384 : 0;
}

// Reversing the vertex order reverses the winding and so negates the coverage.
std::vector<Pt> reversed(std::vector<Pt> p)
{
    return {p.rbegin(), p.rend()};
}

const ExactCase kExactCases[] = {
    {"square", {rectangle(4, 4, 12, 12)}, squareCoverage},
    {"squareAnticlockwise", {reversed(rectangle(4, 4, 12, 12))},
     [](int x, int y) { return -squareCoverage(x, y); }},
    {"halfPixelEdgesAndCorners", {rectangle(2.5, 2.5, 6.5, 6.5)}, halfPixelSquare},
    {"overlapSameDirection", {rectangle(2, 2, 10, 10), rectangle(6, 6, 14, 14)},
     overlapSameDirection},
    {"overlapOppositeDirection", {rectangle(2, 2, 10, 10), reversed(rectangle(6, 6, 14, 14))},
     overlapOppositeDirection},
    {"diagonal", {{{fx(0), fx(0)}, {fx(0), fx(16)}, {fx(16), fx(0)}}}, diagonalTriangle},
};

class ExactCoverage : public ::testing::TestWithParam<ExactCase>
{
};

// Every pixel of the grid is compared, including the zero ones around the shape.
TEST_P(ExactCoverage, EveryPixelMatches)
{
    const ExactCase& c = GetParam();
    CoverageRecorder rec = drawPolygons(c.polygons);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(rec.at(x, y), c.expected(x, y)) << c.name << " at " << x << "," << y;
    EXPECT_FALSE(rec.strayDelta);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactCoverage, ::testing::ValuesIn(kExactCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rasterizer, EmptyPathAndHorizontalLinesPaintNothing)
{
    CoverageRecorder none = drawPolygons({});
    // A two-point polygon, once closed, is a horizontal line out and back: it crosses no row and
    // encloses no area.
    CoverageRecorder flat = drawPolygons({{{fx(2), fx(5)}, {fx(40), fx(5)}}});
    for (int i = 0; i < kSize * kSize; ++i)
    {
        ASSERT_EQ(none.sum[size_t(i)], 0);
        ASSERT_EQ(flat.sum[size_t(i)], 0);
    }
}

// The first rectangle has fractional edges on all four sides; the second must come out exact, so
// rasterize may leave nothing behind that a later initialise and rasterize would pick up.
TEST(Rasterizer, BuffersAreCleanForTheNextPath)
{
    // A second path on the same rasterizer sees nothing of the first.
    Rasterizer r;
    r.initialise(0, 0, kSize, kSize);
    addPolygon(r, rectangle(3.3, 1.7, 50.2, 40.9));
    CoverageRecorder first;
    r.rasterize(first.blitter());
    r.initialise(0, 0, kSize, kSize);
    addPolygon(r, rectangle(4, 4, 12, 12));
    CoverageRecorder second;
    r.rasterize(second.blitter());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(second.at(x, y), squareCoverage(x, y));
}

// ---- clipping ------------------------------------------------------------------------------

/// Shapes whose edges are axis-aligned or at 45 degrees from 24.8 grid points, so that every
/// crossing with a clip line is exact; at fractional offsets.
std::vector<std::vector<Pt>> clipShapes()
{
    // Corners at multiples of 1/8 pixel with 45-degree edges keep every vertex and clip crossing
    // exact in 24.8.
    auto diamond = [](double cx, double cy, double r) {
        return std::vector<Pt>{{fx(cx), fx(cy - r)}, {fx(cx + r), fx(cy)},
                               {fx(cx), fx(cy + r)}, {fx(cx - r), fx(cy)}};
    };
    return {
        rectangle(3.25, 5.5, 40.75, 33.125),
        diamond(20.375, 18.5, 15.25),
        diamond(8.5, 30.25, 20.0),      // partly outside the image on the left
        reversed(rectangle(-10.5, 10.25, 70.5, 12.75)),
    };
}

struct ClipCase
{
    const char* name;
    int32_t left, top, right, bottom;
};

// Each case clips one side or all of them; narrow keeps only column 17.
const ClipCase kClipCases[] = {
    {"left", 13, 0, kSize, kSize},       {"top", 0, 11, kSize, kSize},
    {"right", 0, 0, 23, kSize},          {"bottom", 0, 0, kSize, 27},
    {"allSides", 5, 9, 30, 25},          {"narrow", 17, 3, 18, 60},
};

class ClippedDrawing : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(ClippedDrawing, EqualsTheSameRegionUnclipped)
{
    const ClipCase& c = GetParam();
    for (const auto& shape : clipShapes())
    {
        CoverageRecorder whole = drawPolygons({shape});
        CoverageRecorder clipped = drawPolygons({shape}, c.left, c.top, c.right, c.bottom);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Pixels inside the clip must get the full winding even when the edge responsible
                // lies left of the clip, since they are compared exactly with the unclipped
                // drawing.
                bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(clipped.at(x, y), inside ? whole.at(x, y) : 0)
                    << c.name << " at " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, ClippedDrawing, ::testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- random triangles --------------------------------------------------------------------

/// Exact area of the triangle inside pixel (px, py), by clipping it to the pixel square.
double pixelArea(const std::vector<std::pair<double, double>>& poly, int px, int py)
{
    std::vector<std::pair<double, double>> p = poly;
    auto clip = [&](auto inside, auto cross) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < p.size(); ++i)
        {
            auto a = p[i];
            auto b = p[(i + 1) % p.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        p = out;
    };
    auto atX = [](double v) {
        return [v](std::pair<double, double> a, std::pair<double, double> b) {
            // Only reached when a and b lie on opposite sides of x = v, so their x values differ
            // and the division is defined.
            double t = (v - a.first) / (b.first - a.first);
            return std::make_pair(v, a.second + t * (b.second - a.second));
        };
    };
    auto atY = [](double v) {
        return [v](std::pair<double, double> a, std::pair<double, double> b) {
            double t = (v - a.second) / (b.second - a.second);
            return std::make_pair(a.first + t * (b.first - a.first), v);
        };
    };
    clip([&](auto q) { return q.first >= px; }, atX(px));
    clip([&](auto q) { return q.first <= px + 1; }, atX(px + 1));
    clip([&](auto q) { return q.second >= py; }, atY(py));
    clip([&](auto q) { return q.second <= py + 1; }, atY(py + 1));
    double area = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        auto a = p[i];
        auto b = p[(i + 1) % p.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return area / 2;
}

TEST(Rasterizer, RandomTrianglesMatchTheirArea)
{
    // A fixed seed keeps the sixty triangles the same on every run.
    std::mt19937 rng(1234);
    // Any 24.8 point inside the 64-pixel grid, 0 to 16383.
    std::uniform_int_distribution<int32_t> coord(0, kSize * 256 - 1);
    for (int trial = 0; trial < 60; ++trial)
    {
        std::vector<Pt> tri = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                               {coord(rng), coord(rng)}};
        std::vector<std::pair<double, double>> poly;
        for (const Pt& p : tri)
            poly.emplace_back(p.x / 256.0, p.y / 256.0);
        // Shoelace area; its sign is the winding. An edge running down covers what lies to
        // its right positively, so the coverage has the opposite sign of this sum.
        double shoelace = 0;
        for (size_t i = 0; i < 3; ++i)
        {
            auto a = poly[i];
            auto b = poly[(i + 1) % 3];
            shoelace += a.first * b.second - b.first * a.second;
        }
        shoelace /= 2;
        CoverageRecorder rec = drawPolygons({tri});
        int64_t total = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                total += rec.at(x, y);
                double exact = std::fabs(pixelArea(poly, x, y)) * 32768.0;
                // Flooring x to 1/256 pixel at each row moves an edge by less than 1/256.
                ASSERT_NEAR(std::fabs(double(rec.at(x, y))), exact, 260.0)
                    << "trial " << trial << " at " << x << "," << y;
            }
        // The row total of every edge piece is exact, so the sum tracks the area closely.
        double expected = -shoelace * 32768.0;
        // Two percent of a pixel plus 0.02 percent of the area; a 500-pixel triangle gives an
        // expected 16,384,000 and a tolerance of about 3932, roughly 0.12 pixel.
        EXPECT_NEAR(double(total), expected, 32768.0 * 0.02 + 2e-4 * std::fabs(expected))
            << "trial " << trial;
    }
}

// The control points (15, 25) and (25, 45) lie on the line from (5, 5) to (30, 55), which climbs 2
// in y per 1 in x, so the curve never leaves its chord and must rasterize to exactly the same
// coverage as the straight line.
TEST(Rasterizer, CubicOnItsChordIsTheLine)
{
    auto draw = [](bool curve) {
        Rasterizer r;
        r.initialise(0, 0, kSize, kSize);
        r.moveTo(fx(5), fx(5), 5.0f, 5.0f);
        if (curve)
            r.cubicTo(15.0f, 25.0f, 25.0f, 45.0f, 30.0f, 55.0f);
        else
            r.intLineTo(fx(30), fx(55));
        r.intLineTo(fx(50), fx(5));
        r.intLineTo(fx(5), fx(5));
        CoverageRecorder rec;
        r.rasterize(rec.blitter());
        return rec.sum;
    };
    EXPECT_EQ(draw(true), draw(false));
}

// ---- hostile input -----------------------------------------------------------------------

TEST(Rasterizer, SaturatedAndNaNPointsStayBounded)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // NaN, infinities and values too large for 24.8 all map to the single value INT32_MIN rather
    // than to either extreme.
    EXPECT_EQ(toFixed248(nan), INT32_MIN);
    EXPECT_EQ(toFixed248(1e30f), INT32_MIN);
    EXPECT_EQ(toFixed248(-inf), INT32_MIN);
    EXPECT_EQ(toFixed248(1.5f), 384);
    EXPECT_EQ(toFixed248(-1.5f), -384);

    Rasterizer r;
    r.initialise(0, 0, kSize, kSize);
    r.moveTo(fx(10), fx(10), 10.0f, 10.0f);
    // Edges between the extreme corners of the int32 range; only the absence of stray deltas is
    // checked, plus sanitizer-clean execution.
    r.intLineTo(INT32_MAX, INT32_MIN);
    r.intLineTo(INT32_MIN, INT32_MAX);
    r.intLineTo(INT32_MAX, INT32_MAX);
    r.cubicTo(nan, 3.0f, 4.0f, nan, 20.0f, 20.0f);
    r.cubicTo(1e30f, -1e30f, inf, 5.0f, 7.0f, 7.0f);
    r.cubicTo(7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f);   // all points coincide
    r.cubicTo(60.0f, 0.0f, 0.0f, 60.0f, 7.0f, 7.0f); // a loop back to its start
    r.intLineTo(fx(10), fx(10));
    CoverageRecorder rec;
    r.rasterize(rec.blitter());
    EXPECT_FALSE(rec.strayDelta);

    // The rasterizer is reusable and exact afterwards.
    r.initialise(0, 0, kSize, kSize);
    addPolygon(r, rectangle(4, 4, 12, 12));
    CoverageRecorder after;
    r.rasterize(after.blitter());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(after.at(x, y), squareCoverage(x, y));
}

// ---- solid-colour blitter ------------------------------------------------------------------

struct TestImage
{
    // A wider buffer than the view so writes past the right edge show.
    static constexpr int kPitchPixels = 24;
    // 24 pixels per row whatever the view's width, so writes past the view's right edge land in
    // visible padding.
    std::vector<RGBA> buffer;
    ImageRef<RGBA> view;

    TestImage(int w, int h, RGBA fill)
        : buffer(size_t(kPitchPixels * h), fill)
    {
        view.w = w;
        view.h = h;
        view.pitch = kPitchPixels * 4;
        view.pixels = buffer.data();
    }
    RGBA at(int x, int y) const { return buffer[size_t(y * kPitchPixels + x)]; }
};

TEST(ColorBlit, OpaqueSquareRunsAndEdgeCells)
{
    TestImage image(20, 16, rgba(0, 0, 0, 255));
    ColorBlit blit;
    blit.set(image.view, rgba(255, 255, 255, 255).toPacked());
    Rasterizer r;
    r.initialise(0, 0, 20, 16);
    addPolygon(r, rectangle(4, 4, 12, 12));
    r.rasterize(Blitter{&blit, doBlit_ColorBlit});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // Columns 4 to 7 form the 4-pixel cell holding the left edge; 8 to 11 lie past it and
            // are filled as a run with the full colour, 255; from 12 the right edge has closed the
            // winding.
            bool inRows = y >= 4 && y < 12;
            // The left edge's cell integrates pixel by pixel: coverage 65534, a = 65277.
            uint8_t expected = !inRows ? 0 : (x >= 4 && x < 8 ? 253 : (x >= 8 && x < 12 ? 255 : 0));
            ASSERT_EQ(image.at(x, y), rgba(expected, expected, expected, 255))
                << x << "," << y;
        }
}

TEST(ColorBlit, NeverWritesOutsideTheClipOrTheImage)
{
    // The clip is not aligned to 4-pixel cells on either side and the image's width is not a
    // multiple of 4: the cells are walked whole but only [left, right) is painted.
    const RGBA sentinel = rgba(1, 2, 3, 4);
    struct Clip
    {
        int left, right, imageWidth;
    };
    // Each case is left, right and image width; in the last, right exceeds the width, so the
    // image's edge and not the clip must stop the painting.
    for (Clip c : {Clip{3, 10, 10}, Clip{0, 13, 13}, Clip{5, 6, 14}, Clip{1, 24, 22}})
    {
        TestImage image(c.imageWidth, 8, sentinel);
        ColorBlit blit;
        blit.set(image.view, rgba(200, 100, 50, 255).toPacked());
        Rasterizer r;
        r.initialise(c.left, 0, c.right, 8);
        addPolygon(r, rectangle(-3.5, 1.5, 30.25, 6.75));
        r.rasterize(Blitter{&blit, doBlit_ColorBlit});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < TestImage::kPitchPixels; ++x)
            {
                // The rectangle spans y 1.5 to 6.75, touching rows 1 to 6, and reaches past both
                // sides of every clip.
                bool painted = x >= c.left && x < std::min(c.right, c.imageWidth) && y >= 1 &&
                               y < 7;
                if (!painted)
                    ASSERT_EQ(image.at(x, y), sentinel) << x << "," << y;
                else
                    ASSERT_NE(image.at(x, y), sentinel) << x << "," << y;
            }
    }
}

TEST(ColorBlit, TranslucentColourBlendsByCoverageTimesAlpha)
{
    TestImage image(16, 4, rgba(100, 100, 100, 100));
    ColorBlit blit;
    blit.set(image.view, rgba(200, 0, 40, 128).toPacked());
    Rasterizer r;
    r.initialise(0, 0, 16, 4);
    addPolygon(r, rectangle(0.5, 0, 16, 4));
    r.rasterize(Blitter{&blit, doBlit_ColorBlit});
    // Cell pixels blend as dst + src * a - dst * a; with coverage 32768, a = 16384 and red gives
    // 100 + 50 - 25 = 125.
    auto cellBlend = [](int dst, int src, uint32_t coverage) {
        uint32_t a = (coverage * 128 * 256) >> 16;
        return uint8_t(dst + int((uint32_t(src) * a) >> 16) - int((a * uint32_t(dst)) >> 16));
    };
    // Runs blend as dst * (65535 - a) + src * a; full coverage gives a = 32767 and red 50 + 99 =
    // 149.
    auto runBlend = [](int dst, int src, uint32_t v) {
        uint32_t a = (v * 128 * 256) >> 16;
        return uint8_t(((uint32_t(dst) * (65535 - a)) >> 16) + ((uint32_t(src) * a) >> 16));
    };
    // Column 0 is half covered (cell walk), 1..3 fully (same cell), 4.. a run.
    EXPECT_EQ(image.at(0, 0), rgba(cellBlend(100, 200, 32768), cellBlend(100, 0, 32768),
                                   cellBlend(100, 40, 32768), cellBlend(100, 128, 32768)));
    EXPECT_EQ(image.at(2, 1), rgba(cellBlend(100, 200, 65534), cellBlend(100, 0, 65534),
                                   cellBlend(100, 40, 65534), cellBlend(100, 128, 65534)));
    EXPECT_EQ(image.at(9, 3), rgba(runBlend(100, 200, 65535), runBlend(100, 0, 65535),
                                   runBlend(100, 40, 65535), runBlend(100, 128, 65535)));
}

} // namespace
} // namespace tessix
