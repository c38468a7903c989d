/*
 * Paints shapes, text and strokes into the four same-sized ArtLayers images: colour, emissive,
 * material and depth. Shapes are rounded rectangles described by a signed distance. forEachPixel
 * visits pixels near a shape and passes each one's distance to a painter, which turns it into
 * anti-aliased coverage. Colour-like layers are blended by coverage, and depth is raised, lowered
 * or set through a bevel profile. reset must size the layers before any painter runs.
 */
#include "sarvello/artgen/paint.h"

#include <algorithm>
#include <cmath>

namespace sarvello::artgen {

using tessix::box2i;
using tessix::L8;
using tessix::Lf;
using tessix::RGBA;

namespace {

float clamp01(float v) noexcept
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Anti-aliased coverage of a pixel whose centre lies `distance` from an outline.
float coverageAt(float distance) noexcept
{
    // Distance -0.5 (half a pixel inside) gives full coverage 1, the outline gives 0.5, and +0.5
    // gives 0.
    return clamp01(0.5f - distance);
}

float bevelProfile(float t, Bevel bevel) noexcept
{
    t = clamp01(t);
    // Chamfer is linear; otherwise smoothstep 3t² - 2t³ is used. For example, t = 0.25 gives 0.25
    // as a chamfer and 0.156 as smoothstep.
    return bevel == Bevel::chamfer ? t : t * t * (3.0f - 2.0f * t);
}

uint8_t mixByte(uint8_t from, uint8_t to, float amount) noexcept
{
    // Rounds to nearest; mixing 0 toward 255 by 0.5 gives 127.5, which becomes 128.
    return uint8_t(std::lround(float(from) + (float(to) - float(from)) * amount));
}

RGBA mixRGBA(RGBA from, RGBA to, float amount) noexcept
{
    return RGBA{mixByte(from.r, to.r, amount), mixByte(from.g, to.g, amount),
                mixByte(from.b, to.b, amount), mixByte(from.a, to.a, amount)};
}

// Calls f(x, y, distance) for every pixel near the shape, with pixel centres at +0.5.
template <class F> void forEachPixel(const ArtLayers& layers, const Shape& shape, float margin,
                                     F&& f)
{
    // The box is clipped to the layers, so f only sees valid pixel indices.
    box2i box = shape.pixelBounds(margin, layers.width(), layers.height());
    for (int32_t y = box.min.y; y < box.max.y; ++y)
        for (int32_t x = box.min.x; x < box.max.x; ++x)
            f(x, y, shape.distance(float(x) + 0.5f, float(y) + 0.5f));
}

} // namespace

// All four layers get the same size, and emissive always starts at 0.
void ArtLayers::reset(int32_t w, int32_t h, RGBA baseColor, RGBA baseMaterial, float baseDepth)
{
    color.size(w, h);
    emissive.size(w, h);
    material.size(w, h);
    depth.size(w, h);
    for (int32_t y = 0; y < h; ++y)
    {
        std::fill_n(color.scanline(y), w, baseColor);
        std::fill_n(emissive.scanline(y), w, L8{0});
        std::fill_n(material.scanline(y), w, baseMaterial);
        std::fill_n(depth.scanline(y), w, Lf{baseDepth});
    }
}

// The corner radius is capped at half the shorter side. For example, rect(0, 0, 100, 40, 30) gives
// radius 20, halfW 30, halfH 0 and centre (50, 20).
Shape Shape::rect(float x0, float y0, float x1, float y1, float cornerRadius) noexcept
{
    Shape s;
    s.cx = (x0 + x1) * 0.5f;
    s.cy = (y0 + y1) * 0.5f;
    s.radius = std::min({cornerRadius, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f});
    s.halfW = (x1 - x0) * 0.5f - s.radius;
    s.halfH = (y1 - y0) * 0.5f - s.radius;
    return s;
}

Shape Shape::circle(float cx, float cy, float r) noexcept
{
    Shape s;
    s.cx = cx;
    s.cy = cy;
    s.radius = r;
    return s;
}

// The result is negative inside and zero on the outline. For the rect example, the centre (50, 20)
// gives -20, and (100, 20) gives qx = 20, qy = 0, so 20 - 20 = 0.
float Shape::distance(float x, float y) const noexcept
{
    // Rounded box: distance to the inner rectangle, minus the corner radius.
    float qx = std::fabs(x - cx) - halfW;
    float qy = std::fabs(y - cy) - halfH;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    float inside = std::min(std::max(qx, qy), 0.0f);
    return outside + inside - radius;
}

box2i Shape::pixelBounds(float margin, int32_t w, int32_t h) const noexcept
{
    // The extent covers the shape, the margin and one extra pixel; floor and ceil round outward.
    float ex = halfW + radius + margin + 1.0f;
    float ey = halfH + radius + margin + 1.0f;
    box2i box = box2i::rectangle(int32_t(std::floor(cx - ex)), int32_t(std::floor(cy - ey)),
                                 int32_t(std::ceil(cx + ex)), int32_t(std::ceil(cy + ey)));
    return box.intersection(box2i::rectangle(0, 0, w, h));
}

Shape Shape::grown(float d) const noexcept
{
    Shape s = *this;
    // For example, radius 4, halfW 10 and d = -6 give radius 0, rest -2 and halfW 8.
    s.radius = std::max(0.0f, radius + d);
    // A shrink beyond the corner radius eats into the straight part.
    float rest = radius + d - s.radius;
    s.halfW = std::max(0.0f, halfW + rest);
    s.halfH = std::max(0.0f, halfH + rest);
    return s;
}

void paintFinish(ArtLayers& layers, const Shape& shape, const Finish& finish, float opacity)
{
    forEachPixel(layers, shape, 1.0f, [&](int32_t x, int32_t y, float d) {
        float c = coverageAt(d) * opacity;
        // Pixels with no coverage are left untouched in every layer.
        if (c <= 0.0f)
            return;
        RGBA& color = layers.color.scanline(y)[x];
        // Colour, material and emissive blend by the same coverage; depth is not changed.
        color = mixRGBA(color, finish.color, c);
        RGBA& material = layers.material.scanline(y)[x];
        material = mixRGBA(material, finish.material, c);
        L8& e = layers.emissive.scanline(y)[x];
        e.l = mixByte(e.l, finish.emissive, c);
    });
}

void paintColor(ArtLayers& layers, const Shape& shape, RGBA color, float opacity)
{
    forEachPixel(layers, shape, 1.0f, [&](int32_t x, int32_t y, float d) {
        float c = coverageAt(d) * opacity;
        if (c > 0.0f)
            layers.color.scanline(y)[x] = mixRGBA(layers.color.scanline(y)[x], color, c);
    });
}

void shapeDepth(ArtLayers& layers, const Shape& shape, float target, float bevelWidth,
                Bevel bevel)
{
    // The 0.5 floor keeps the bevel at least half a pixel wide even for zero or negative widths.
    const float width = std::max(bevelWidth, 0.5f);
    forEachPixel(layers, shape, 1.0f, [&](int32_t x, int32_t y, float d) {
        // The profile starts at the outline (with the half-pixel of edge coverage).
        float t = bevelProfile((0.5f - d) / (width + 0.5f), bevel);
        if (t <= 0.0f)
            return;
        float& v = layers.depth.scanline(y)[x].l;
        // Depth moves toward the absolute target by t, so a full profile replaces it. offsetDepth
        // below adds instead, so repeated calls accumulate.
        v += (target - v) * t;
    });
}

void offsetDepth(ArtLayers& layers, const Shape& shape, float delta, float bevelWidth,
                 Bevel bevel)
{
    const float width = std::max(bevelWidth, 0.5f);
    forEachPixel(layers, shape, 1.0f, [&](int32_t x, int32_t y, float d) {
        float t = bevelProfile((0.5f - d) / (width + 0.5f), bevel);
        if (t > 0.0f)
            layers.depth.scanline(y)[x].l += delta * t;
    });
}

box2i paintText(ArtLayers& layers, tessix::Font& font, std::string_view text, float sizePx,
                float letterSpacingPx, float x, float y, Align align, const TextStyle& style)
{
    box2i measured = font.measureText(text, sizePx, letterSpacingPx);
    // Text that measures empty paints nothing and returns the empty box.
    if (measured.empty())
        return measured;
    constexpr int32_t kPad = 2;
    int32_t penX = int32_t(std::lround(x));
    int32_t penY = int32_t(std::lround(y));
    // Centring moves the pen left by the middle of the measured box; right alignment moves it by
    // the box's right edge.
    if (align == Align::center)
        penX -= (measured.min.x + measured.max.x) / 2;
    else if (align == Align::right)
        penX -= measured.max.x;
    // Render white text on black into a mask just large enough, then use its coverage.
    tessix::OwnedImage<RGBA> mask;
    // The mask is the measured box plus a kPad margin on each side.
    mask.size(measured.width() + 2 * kPad, measured.height() + 2 * kPad);
    for (int32_t my = 0; my < mask.height; ++my)
        std::fill_n(mask.scanline(my), mask.width, RGBA{0, 0, 0, 0});
    // The offsets put the measured box's top-left corner at (kPad, kPad) inside the mask.
    tessix::fillText(mask.toRef(), font, text, sizePx, letterSpacingPx, RGBA{255, 255, 255, 255},
                     float(kPad - measured.min.x), float(kPad - measured.min.y));
    // The mask is placed so that its glyphs land where they would if drawn at the pen position.
    const int32_t left = penX + measured.min.x - kPad;
    const int32_t top = penY + measured.min.y - kPad;
    for (int32_t my = 0; my < mask.height; ++my)
    {
        int32_t ly = top + my;
        if (ly < 0 || ly >= layers.height())
            continue;
        for (int32_t mx = 0; mx < mask.width; ++mx)
        {
            int32_t lx = left + mx;
            // White on black makes the red channel the glyph coverage.
            float c = float(mask.scanline(my)[mx].r) / 255.0f;
            if (lx < 0 || lx >= layers.width() || c <= 0.0f)
                continue;
            RGBA& color = layers.color.scanline(ly)[lx];
            color = mixRGBA(color, style.color, c);
            L8& e = layers.emissive.scanline(ly)[lx];
            e.l = mixByte(e.l, style.emissive, c);
            // Depth is offset by coverage, and material is blended only when the style asks for
            // it.
            layers.depth.scanline(ly)[lx].l += style.depthDelta * c;
            if (style.setsMaterial)
            {
                RGBA& m = layers.material.scanline(ly)[lx];
                m = mixRGBA(m, style.material, c);
            }
        }
    }
    // The returned rectangle is the whole mask in layer coordinates, not clipped to the layers.
    return box2i::rectangle(left, top, left + mask.width, top + mask.height);
}

void paintCapsule(ArtLayers& layers, float x0, float y0, float x1, float y1, float halfWidth,
                  const Finish& finish, float depthDelta)
{
    // The rectangle, with corner radius 0, only bounds the pixel loop. The lambda ignores its
    // distance and measures to the segment instead.
    Shape bounds = Shape::rect(std::min(x0, x1) - halfWidth, std::min(y0, y1) - halfWidth,
                               std::max(x0, x1) + halfWidth, std::max(y0, y1) + halfWidth, 0.0f);
    const float dx = x1 - x0, dy = y1 - y0;
    // The floor stops a zero-length segment from dividing by zero; such a segment then paints a
    // round dot.
    const float lengthSquared = std::max(dx * dx + dy * dy, 1e-6f);
    forEachPixel(layers, bounds, 1.0f, [&](int32_t x, int32_t y, float) {
        float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
        // Clamping the projection to the segment's ends gives the stroke round caps.
        float t = clamp01((px * dx + py * dy) / lengthSquared);
        float d = std::hypot(px - t * dx, py - t * dy) - halfWidth;
        float c = coverageAt(d);
        if (c <= 0.0f)
            return;
        RGBA& color = layers.color.scanline(y)[x];
        color = mixRGBA(color, finish.color, c);
        RGBA& material = layers.material.scanline(y)[x];
        material = mixRGBA(material, finish.material, c);
        L8& e = layers.emissive.scanline(y)[x];
        e.l = mixByte(e.l, finish.emissive, c);
        layers.depth.scanline(y)[x].l += depthDelta * c;
    });
}

float latticeNoise(int32_t x, int32_t y, uint32_t seed) noexcept
{
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // The low 16 bits map 0..65535 onto -1..1: 0 gives -1 and 65535 gives 1. The same x, y and
    // seed always give the same value.
    return float(h & 0xFFFFu) / 32767.5f - 1.0f;
}

} // namespace sarvello::artgen
