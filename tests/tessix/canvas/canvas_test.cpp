/*
 * Tests the Canvas through small RGBA surfaces: the arc sweep and segment arithmetic and filled
 * circles, rectangles through the transform stack, hostile path input inside a padded buffer,
 * Gradient lookup tables, the canvas gradient pool, and linear and elliptical gradient fills. Most
 * drawing tests paint opaque white over opaque black, so a pixel's red value divided by 255 reads
 * as its coverage. Each test builds its own Canvas and calls initialize with a view before it
 * draws, and the pool test depends on a later initialize handing back the same gradient objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessix/canvas/canvas.h"
#include "tessix/core/math.h"

namespace tessix {
namespace {

// Pixels are stored contiguously, so the pitch is exactly w * 4 and at() indexes row-major with no
// padding.
struct Surface
{
    std::vector<RGBA> pixels;
    ImageRef<RGBA> view;
    Surface(int w, int h, RGBA fill) : pixels(size_t(w * h), fill)
    {
        view.w = w;
        view.h = h;
        view.pitch = int64_t(w) * 4;
        view.pixels = pixels.data();
    }
    RGBA at(int x, int y) const { return pixels[size_t(y * view.w + x)]; }
};

// ---- arcs ----------------------------------------------------------------------------------

struct SweepCase
{
    // sweep and segments are the expected results of arcSweep and of arcSegmentCount on that
    // sweep.
    float a0, a1;
    bool anticlockwise;
    float sweep;
    int segments;
};

TEST(CanvasArc, SweepsAndSegmentCounts)
{
    // Clockwise sweeps wrap forward into (0, 2π] and anticlockwise ones backward, with a full turn
    // as the cap; the segment count grows by one per quarter turn, with a slack that lets π/2 +
    // 0.005 stay at 1 while π/2 + 0.02 needs 2.
    const SweepCase cases[] = {
        {0.0f, kTwoPiF, false, kTwoPiF, 4},
        {0.0f, 10.0f, false, kTwoPiF, 4},             // more than a turn stays one turn
        {1.0f, 1.0f + kPiF, false, kPiF, 2},
        {0.0f, 0.5f, false, 0.5f, 1},
        {0.0f, -0.5f, false, kTwoPiF - 0.5f, 4},
        {0.0f, -kTwoPiF, true, -kTwoPiF, 4},
        {0.0f, 0.5f, true, 0.5f - kTwoPiF, 4},
        {0.0f, -kPiF / 2.0f, true, -kPiF / 2.0f, 1},
        {0.0f, kPiF / 2.0f + 0.005f, false, kPiF / 2.0f + 0.005f, 1},   // within the slack
        {0.0f, kPiF / 2.0f + 0.02f, false, kPiF / 2.0f + 0.02f, 2},
    };
    for (const SweepCase& c : cases)
    {
        float sweep = Canvas::arcSweep(c.a0, c.a1, c.anticlockwise);
        EXPECT_NEAR(sweep, c.sweep, 1e-5f) << c.a0 << " " << c.a1;
        EXPECT_EQ(Canvas::arcSegmentCount(sweep), c.segments) << c.a0 << " " << c.a1;
    }
    // A NaN end angle gives an empty sweep instead of propagating NaN.
    EXPECT_EQ(Canvas::arcSweep(0.0f, std::nanf(""), false), 0.0f);
}

// Over a black background painted white, red / 255 is the covered fraction, so the sum
// approximates the painted area in pixels.
double coverageSum(const Surface& s)
{
    double sum = 0;
    for (RGBA p : s.pixels)
        sum += p.r / 255.0;
    return sum;
}

TEST(CanvasArc, FullCircleCoversItsArea)
{
    for (float r : {5.0f, 17.5f, 40.0f})
    {
        Surface s(100, 100, rgba(0, 0, 0, 255));
        Canvas canvas;
        canvas.initialize(s.view);
        canvas.fillStyle(rgba(255, 255, 255, 255));
        canvas.beginPath();
        // Starting at angle 0's point, (cx + r, cy), means the arc adds no connecting line and
        // only the disc is filled.
        canvas.moveTo(50.0f + r, 50.0f);
        canvas.arc(50.0f, 50.0f, r, 0.0f, kTwoPiF);
        canvas.fill();
        double area = kPi * r * r;
        // One percent plus two pixels; for r = 40 the area is about 5026.5, allowing about 52.3.
        EXPECT_NEAR(coverageSum(s), area, 0.01 * area + 2.0) << r;
    }
}

// An arc whose radius is far below a pixel must contribute only the straight line to its starting
// point, (cx + r, cy).
TEST(CanvasArc, TinyRadiusAddsOnlyTheLineToItsStart)
{
    auto draw = [](bool withArc) {
        Surface s(40, 40, rgba(0, 0, 0, 255));
        Canvas canvas;
        canvas.initialize(s.view);
        canvas.fillStyle(rgba(255, 255, 255, 255));
        canvas.beginPath();
        canvas.moveTo(5.0f, 5.0f);
        if (withArc)
            canvas.arc(30.0f, 12.0f, 5e-5f, 0.0f, kTwoPiF);
        else
            canvas.lineTo(30.0f + 5e-5f, 12.0f);
        canvas.lineTo(10.0f, 35.0f);
        canvas.fill();
        return s.pixels;
    };
    // Compares every pixel exactly, so any stray sliver from the tiny arc fails the test.
    EXPECT_EQ(draw(true), draw(false));
}

// ---- transform and rectangles ---------------------------------------------------------------

TEST(Canvas, FillRectThroughTheTransform)
{
    Surface s(32, 32, rgba(0, 0, 0, 255));
    Canvas canvas;
    canvas.initialize(s.view);
    canvas.fillStyle(rgba(255, 255, 255, 255));
    canvas.save();
    canvas.translate(4.0f, 2.0f);
    canvas.scale(2.0f);
    // Under translate then scale, a point maps to 2x + 4, 2y + 2; corner (1, 1) lands on (6, 4)
    // and (5, 3) on (14, 8).
    canvas.fillRect(box2i::rectangle(1, 1, 5, 3));   // pixels (6, 4) to (14, 8)
    canvas.restore();
    canvas.restore();   // one too many: ignored
    // After the restores this rectangle is drawn untransformed.
    canvas.fillRect(box2i::rectangle(20, 20, 24, 24));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            bool inFirst = x >= 6 && x < 14 && y >= 4 && y < 8;
            bool inSecond = x >= 20 && x < 24 && y >= 20 && y < 24;
            // Any nonzero red counts as painted, so edge pixels need no exact value.
            EXPECT_EQ(s.at(x, y).r != 0, inFirst || inSecond) << x << "," << y;
        }
}

// The view is 13 by 11 at offset (7, 5) in a 40-pixel-wide buffer; the padding on every side
// exposes writes past any edge.
TEST(Canvas, HostilePathsStayInsideTheImage)
{
    // A view inside a larger buffer: nothing outside the view may change.
    const RGBA sentinel = rgba(1, 2, 3, 4);
    std::vector<RGBA> buffer(size_t(40 * 30), sentinel);
    ImageRef<RGBA> view;
    view.w = 13;
    view.h = 11;
    view.pitch = 40 * 4;
    view.pixels = buffer.data() + 40 * 5 + 7;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Canvas canvas;
    canvas.initialize(view);
    canvas.fillStyle(rgba(200, 100, 50, 255));
    canvas.beginPath();
    canvas.moveTo(-1e30f, 5.0f);
    canvas.lineTo(1e30f, 1e20f);
    canvas.lineTo(nan, 3.0f);
    canvas.bezierCurveTo(inf, -inf, nan, nan, 6.0f, 6.0f);
    canvas.arc(6.0f, 5.0f, 1e25f, 0.0f, 1e30f);
    canvas.arc(nan, 5.0f, 3.0f, nan, 2.0f, true);
    canvas.lineTo(-5.0f, 40.0f);
    canvas.fill();
    // This rectangle covers the whole view, so whatever the hostile path did, every view pixel
    // must end with exactly the fill's red and green.
    canvas.fillRect(box2i::rectangle(-100, -100, 100, 100));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            bool inView = x >= 7 && x < 20 && y >= 5 && y < 16;
            RGBA p = buffer[size_t(y * 40 + x)];
            if (!inView)
            {
                ASSERT_EQ(p, sentinel) << x << "," << y;
            }
            else
            {
                ASSERT_EQ(p.r, 200) << x << "," << y;
                ASSERT_EQ(p.g, 100) << x << "," << y;
            }
        }
}

// ---- gradients -----------------------------------------------------------------------------

TEST(Gradient, RedToBlueTable)
{
    Gradient g;
    g.addStop(1.0f, rgba(0, 0, 255, 255).toPacked());
    g.addStop(0.0f, rgba(255, 0, 0, 255).toPacked());   // out of order: sorted
    // The table has 256 entries; reading it builds it, which is why hasChanged is false just
    // after.
    const uint32_t* lut = g.getLookup();
    EXPECT_EQ(RGBA::fromPacked(lut[0]), rgba(255, 0, 0, 255));
    // Entry 128 is about halfway between the stops, giving 127 for both red and blue.
    EXPECT_EQ(RGBA::fromPacked(lut[128]), rgba(127, 0, 127, 255));
    EXPECT_EQ(RGBA::fromPacked(lut[255]), rgba(0, 0, 254, 255));
    EXPECT_FALSE(g.hasChanged());
    EXPECT_EQ(g.lutLength(), 256);
}

// Stop offsets outside [0, 1] are clamped, so -1 and 2 give a table identical byte for byte, 256
// entries of 4 bytes, to one built from 0 and 1.
TEST(Gradient, StopsClampAndDegenerateTables)
{
    Gradient clamped;
    clamped.addStop(-1.0f, rgba(255, 0, 0, 255).toPacked());
    clamped.addStop(2.0f, rgba(0, 0, 255, 255).toPacked());
    Gradient plain;
    plain.addStop(0.0f, rgba(255, 0, 0, 255).toPacked());
    plain.addStop(1.0f, rgba(0, 0, 255, 255).toPacked());
    EXPECT_EQ(0, memcmp(clamped.getLookup(), plain.getLookup(), 256 * 4));

    Gradient none;
    Gradient one;
    one.addStop(0.3f, 0x80402010u);
    // A stop in the middle: flat before it, interpolated after it.
    Gradient middle;
    middle.addStop(0.5f, rgba(0, 0, 0, 255).toPacked());
    middle.addStop(1.0f, rgba(255, 255, 255, 255).toPacked());
    // With no stops every entry is 0; a single stop fills all 256 entries with its colour.
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(none.getLookup()[i], 0u);
        EXPECT_EQ(one.getLookup()[i], 0x80402010u);
    }
    EXPECT_EQ(middle.getLookup()[127], rgba(0, 0, 0, 255).toPacked());
    // Entry 192 is (192 - 128) / 128 = 0.5 of the way from the 0.5 stop to the 1.0 stop, hence
    // 127.
    EXPECT_EQ(RGBA::fromPacked(middle.getLookup()[192]), rgba(127, 127, 127, 255));
    // reset empties the stops and marks the table changed, so the next lookup is rebuilt as all
    // zeros.
    middle.reset();
    EXPECT_TRUE(middle.hasChanged());
    EXPECT_EQ(middle.getLookup()[0], 0u);
}

// The fifth argument of createEllipticalGradient lands in r2, and each new gradient starts with no
// stops.
TEST(CanvasGradients, PoolHandsOutDistinctGradientsAndReusesThem)
{
    Surface s(8, 8, rgba(0, 0, 0, 255));
    Canvas canvas;
    canvas.initialize(s.view);
    CanvasGradient* a = canvas.createEllipticalGradient(4, 4, 8, 4, 2);
    CanvasGradient* b = canvas.createEllipticalGradient(4, 4, 4, 8, 3);
    ASSERT_NE(a, b);
    a->addColorStop(0.0f, rgba(255, 0, 0, 255));
    EXPECT_EQ(a->gradient->length(), 1);
    EXPECT_EQ(b->gradient->length(), 0);
    EXPECT_EQ(a->type, CanvasGradient::kElliptical);
    EXPECT_FLOAT_EQ(a->r2, 2.0f);
    // The next draw gets the same objects back, in order, emptied.
    canvas.initialize(s.view);
    EXPECT_EQ(canvas.newOrReuseGradient(), a);
    EXPECT_EQ(a->gradient->length(), 0);
    EXPECT_EQ(canvas.createEllipticalGradient(0, 0, 1, 0, 1), b);
}

// A linear gradient from x = 10 to x = 20 along a row: pixels before the start take the first
// colour and pixels past the end the last.
TEST(CanvasGradients, LinearEndsTakeTheEndColours)
{
    Surface s(40, 4, rgba(0, 0, 0, 255));
    Canvas canvas;
    canvas.initialize(s.view);
    CanvasGradient* g = canvas.newOrReuseGradient();
    g->type = CanvasGradient::kLinear;
    g->x0 = 10.0f;
    g->y0 = 0.0f;
    g->x1 = 20.0f;
    g->y1 = 0.0f;
    g->addColorStop(0.0f, rgba(255, 0, 0, 255));
    g->addColorStop(1.0f, rgba(0, 0, 255, 255));
    canvas.fillStyle(g);
    canvas.fillRect(box2i::rectangle(0, 0, 40, 4));
    // Full coverage 0xFFFF in a run or 0xFFFE in the edge's cell, times alpha 255 * 256:
    // a = 65279 or 65277; over black a channel becomes (C * a) >> 16: red 255 gives 254 in a
    // run and 253 in the cell, blue 254 (the table's last entry) 253 in both.
    EXPECT_EQ(s.at(0, 1).r, 253);
    for (int x : {5, 9})
        EXPECT_EQ(s.at(x, 1).r, 254) << x;
    for (int x : {20, 30, 39})
    {
        EXPECT_EQ(s.at(x, 2).b, 253) << x;
        EXPECT_EQ(s.at(x, 2).r, 0) << x;
    }
    // Halfway along, both ends' colours are mixed in.
    EXPECT_GT(s.at(15, 0).r, 0);
    EXPECT_GT(s.at(15, 0).b, 0);
}

// The centre is (32, 32); the point (52, 32) sets a 20-pixel axis along x and the last argument a
// 10-pixel axis along y.
TEST(CanvasGradients, EllipticalCentreAndOutside)
{
    Surface s(64, 64, rgba(0, 0, 0, 255));
    Canvas canvas;
    canvas.initialize(s.view);
    CanvasGradient* g = canvas.createEllipticalGradient(32, 32, 52, 32, 10);
    g->addColorStop(0.0f, rgba(0, 255, 0, 255));
    g->addColorStop(1.0f, rgba(0, 0, 255, 255));
    canvas.fillStyle(g);
    canvas.fillRect(box2i::rectangle(0, 0, 64, 64));
    // At the centre the first stop's colour appears, reduced by the run blend to 254.
    EXPECT_EQ(s.at(32, 32).g, 254);
    EXPECT_EQ(s.at(32, 32).b, 0);
    // Beyond the ellipse (20 along x, 10 along y): the last colour.
    EXPECT_EQ(s.at(55, 32).b, 253);
    EXPECT_EQ(s.at(32, 45).b, 253);
    // Inside along the short axis it has moved further than along the long axis.
    EXPECT_GT(s.at(32, 38).b, s.at(38, 32).b);
}

TEST(CanvasGradients, NoStopsLeaveTheImageUnchanged)
{
    // A translucent, non-black background, so any blend at all would change some channel.
    Surface s(16, 16, rgba(30, 60, 90, 120));
    Canvas canvas;
    canvas.initialize(s.view);
    CanvasGradient* g = canvas.createEllipticalGradient(8, 8, 12, 8, 4);
    canvas.fillStyle(g);
    canvas.fillRect(box2i::rectangle(0, 0, 16, 16));
    // A gradient of an unknown type paints nothing either.
    CanvasGradient* odd = canvas.newOrReuseGradient();
    odd->type = 1;
    odd->addColorStop(0.0f, rgba(255, 255, 255, 255));
    canvas.fillStyle(odd);
    canvas.fillRect(box2i::rectangle(0, 0, 16, 16));
    for (RGBA p : s.pixels)
        EXPECT_EQ(p, rgba(30, 60, 90, 120));
}

} // namespace
} // namespace tessix
