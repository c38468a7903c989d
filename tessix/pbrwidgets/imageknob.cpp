/*
 * Turns one RGBA strip of square frames into a knob body that turns with the value. The
 * constructor copies the strip and takes width / 5 as the frame side, but only when that side fits
 * the height. `reflow` calls `buildLayers`, which resamples frames 0 to 3 to the element's size as
 * coverage, colour, depth and material mipmaps. `drawKnob` draws only after a successful build.
 * For each dirty pixel it samples those layers at the point rotated by the value and blends them
 * in by coverage. The trail still comes from `UIKnob::onDrawPBR`, but this `drawKnob` replaces the
 * body and LEDs.
 */
#include "tessix/pbrwidgets/imageknob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessix
{

namespace
{

// The strip is cut into five equal columns: a 500 x 100 source gives frames of side 100. Only
// frames 0 to 3 are read.
constexpr int32_t kFrameCount = 5;

// Level 0 of `m` as a view.
template <class T> ImageRef<T> levelZero(Mipmap<T>& m) noexcept
{
    return m.levels[0]->toRef();
}

// Builds level 1 from level 0 (the knob samples level 0; the second level keeps the layers
// ready for a filtered read).
template <class T> void finishLevels(Mipmap<T>& m) noexcept
{
    const ImageRef<T> base = levelZero(m);
    // A mipmap with a single level is left as it is.
    if (m.numLevels() > 1)
        m.generateNextLevel(MipmapQuality::box, base.bounds(), 1);
}

uint8_t blend8(float src, uint8_t dst, uint32_t a) noexcept
{
    // Rounds and clamps the sample to 0..255, then weights it by a / 255 with truncating division.
    // For src 200.4, dst 100 and a 128: (200 * 128 + 100 * 127) / 255 = 150.
    const auto s = uint32_t(std::clamp(std::lround(src), 0L, 255L));
    return uint8_t((s * a + uint32_t(dst) * (255 - a)) / 255);
}

} // namespace

UIImageKnob::UIImageKnob(UIContext* context, Parameter* parameter, ImageRef<RGBA> source) noexcept
    : UIKnob(context, parameter)
{
    // An empty source leaves `frameSize_` at 0, so `buildLayers` fails and no body is drawn.
    if (source.isEmpty())
        return;
    source_.size(source.w, source.h);
    for (int32_t y = 0; y < source.h; ++y)
        std::copy_n(source.scanline(y), source.w, source_.scanline(y));
    const int32_t f = source.w / kFrameCount;
    // A 4-pixel-wide strip gives f = 0, and a 500 x 80 strip gives f = 100 > 80. Both are
    // rejected.
    frameSize_ = (f > 0 && f <= source.h) ? f : 0;
}

bool UIImageKnob::buildLayers(int32_t w, int32_t h) noexcept
{
    const int32_t f = frameSize_;
    if (f <= 0 || w <= 0 || h <= 0)
        return false;
    // Frame k is the f x f square starting at x = k * f on the top row.
    auto frame = [&](int32_t k) { return source_.toRef().crop(box2i::fromSize(k * f, 0, f, f)); };
    coverage_.size(1, w, h);
    depth_.size(1, w, h);
    color_.size(1, w, h);
    material_.size(1, w, h);

    OwnedImage<L16> scratch;
    scratch.size(f, f);
    const ImageRef<RGBA> cov = frame(0);
    for (int32_t y = 0; y < f; ++y)
        for (int32_t x = 0; x < f; ++x)
            scratch.scanline(y)[x].l = uint16_t(cov.scanline(y)[x].r * 257);
    // Any failed resize returns false, which `reflow` stores in `layersReady_`.
    if (!resizer_.resizeL16(scratch.toRef(), levelZero(coverage_), 0))
        return false;
    const ImageRef<RGBA> dep = frame(2);
    for (int32_t y = 0; y < f; ++y)
        for (int32_t x = 0; x < f; ++x)
        {
            const RGBA p = dep.scanline(y)[x];
            // Mean brightness on the 16-bit scale. White gives 765 * 257 / 3 = 65535.
            const double l = double(p.r + p.g + p.b) * 257.0 / 3.0;
            scratch.scanline(y)[x].l = uint16_t(std::lround(l));
        }
    // `scratch` is reused for depth, so coverage had to be resized out of it before it was
    // overwritten.
    if (!resizer_.resizeL16(scratch.toRef(), levelZero(depth_), 13) ||
        !resizer_.resizeRGBA8(frame(1), levelZero(color_), 11) ||
        !resizer_.resizeRGBA8(frame(3), levelZero(material_), 0))
        return false;
    finishLevels(coverage_);
    finishLevels(depth_);
    finishLevels(color_);
    finishLevels(material_);
    return true;
}

void UIImageKnob::reflow()
{
    UIKnob::reflow();
    // Runs on every reflow, so the layers always match the current element size. A failed build
    // stops drawing.
    layersReady_ = buildLayers(getPosition().width(), getPosition().height());
}

void UIImageKnob::drawKnob(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                           ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    // Without layers nothing is painted, not even `UIKnob`'s body or LEDs.
    if (!layersReady_)
        return;
    for (const box2i& box : dirtyRects)
        drawBox(diffuseMap, depthMap, materialMap, box);
}

void UIImageKnob::drawBox(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                          const box2i& box) noexcept
{
    // `buildLayers` sized the level-0 layers to the element, so this is the element's width.
    const float w = float(levelZero(coverage_).w);
    const float h = float(levelZero(coverage_).h);
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    // `getValueAngle` is 3 pi / 2 plus the look angle, so adding pi / 2 makes the rotation equal
    // the look angle modulo 2 pi. With the default angles, value 0.5 gives 2 pi, and the artwork
    // is sampled unrotated.
    const double angle = double(getValueAngle()) + 0.5 * std::numbers::pi;
    const auto cosA = float(std::cos(angle));
    const auto sinA = float(std::sin(angle));
    // The same hover glow rule as `UIKnob::drawBody`.
    const uint32_t glow = (hoverOnBody() && !isDragged()) ? kHoverGlow : 0;
    for (int32_t y = box.min.y; y < box.max.y; ++y)
    {
        RGBA* d = diffuse.scanline(y);
        L16* z = depth.scanline(y);
        RGBA* m = material.scanline(y);
        // Offsets are taken from pixel centres, hence the + 0.5.
        const float dy = float(y) + 0.5f - cy;
        for (int32_t x = box.min.x; x < box.max.x; ++x)
        {
            const float dx = float(x) + 0.5f - cx;
            const float fx = cx + dx * cosA - dy * sinA;
            const float fy = cy + dx * sinA + dy * cosA;
            // Points within half a pixel of an edge are skipped, which keeps bilinear reads inside
            // the layer. The negated test also skips NaN coordinates.
            if (!(fx >= 0.5f && fx < w - 0.5f && fy >= 0.5f && fy < h - 0.5f))
                continue;
            const float coverage = coverage_.linearSample(0, fx, fy);
            if (!(coverage > 0.0f))
                continue;
            // Returns the 16-bit coverage to an 8-bit alpha: 65535 gives 255 and 32768 gives 128.
            const auto a = uint32_t(std::clamp(std::lround(coverage / 257.0f), 0L, 255L));
            if (drawsDiffuse)
            {
                vec4f c = color_.linearSample(0, fx, fy);
                // The glow raises the emissive alpha, capped at 255.
                c[3] = std::min(c[3] + float(glow), 255.0f);
                for (int k = 0; k < 4; ++k)
                    d[x][k] = blend8(c[k], d[x][k], a);
            }
            if (drawsMaterial)
            {
                const vec4f c = material_.linearSample(0, fx, fy);
                for (int k = 0; k < 4; ++k)
                    m[x][k] = blend8(c[k], m[x][k], a);
            }
            if (drawsDepth)
            {
                const auto s =
                    uint32_t(std::clamp(std::lround(depth_.linearSample(0, fx, fy)), 0L, 65535L));
                // A 16-bit blend rounded by + 128: a = 255 writes the layer's depth and a = 0
                // keeps the old one.
                z[x].l = uint16_t((a * s + (255 - a) * uint32_t(z[x].l) + 128) / 255);
            }
        }
    }
}

} // namespace tessix
