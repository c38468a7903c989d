/*
 * Grades the finished raw image through three per-channel byte tables. Every setter funnels into
 * the twelve-value `setLiftGammaGainContrastRGB`, which rebuilds each table with
 * `buildColorCorrectionTable` and then marks the element dirty. `onDrawRaw` looks up every pixel
 * of the dirty boxes in the tables and rewrites red, green and blue in place.
 */
#include "tessix/pbrwidgets/colorcorrection.h"

#include <algorithm>
#include <cmath>

namespace tessix
{

namespace
{

// [0, 1], with not-a-number sent to 0 (std::clamp would let it through).
float clamp01(float v) noexcept
{
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

void buildColorCorrectionTable(float lift, float gamma, float gain, float contrast,
                               std::span<uint8_t, 256> table) noexcept
{
    // A NaN gamma fails the comparison and also falls back to `kMinGamma`, so the exponent is at
    // most 1000. Example: gamma 2 gives an exponent of 0.5, that is v^0.5.
    const float safeGamma =
        gamma >= UIColorCorrection::kMinGamma ? gamma : UIColorCorrection::kMinGamma;
    const float exponent = 1.0f / safeGamma;
    // A NaN contrast fails both comparisons and becomes 0.
    const float c =
        contrast >= -1.0f ? std::min(contrast, 1.0f) : (contrast < -1.0f ? -1.0f : 0.0f);
    for (int i = 0; i < 256; ++i)
    {
        const float x = float(i) / 255.0f;
        // Lift sets the output for x = 0, and gain scales the whole line. Example: lift 0.2 with
        // gain 1 gives table[0] = trunc(0.2 × 255 + 0.5) = 51, while x = 1 still maps to 255.
        float v = clamp01(((1.0f - x) * lift + x) * gain);
        v = clamp01(std::pow(v, exponent));
        const float s = v <= 0.0f ? 0.0f : (v >= 1.0f ? 1.0f : (3.0f - 2.0f * v) * v * v);
        // Within [0, 1] for contrast in [-1, 1]; clamped anyway so the byte cast stays defined.
        const float out = clamp01(v * (1.0f - c) + s * c) * 255.0f + 0.5f;
        // Adding 0.5 before truncating rounds to the nearest byte. Example for v = 0.25: contrast
        // 1 gives the smoothstep 0.15625, stored as 40, and contrast -1 gives 2v - s = 0.34375,
        // stored as 88. Lift 0, gamma 1, gain 1 and contrast 0 map every i to itself.
        table[size_t(i)] = uint8_t(out);
    }
}

UIColorCorrection::UIColorCorrection(UIContext* context) noexcept
    : UIElement(context, drawsRawFlag)
{
    // Until a setter runs, these identity tables map each byte to itself.
    for (int i = 0; i < 256; ++i)
        redTable_[i] = greenTable_[i] = blueTable_[i] = uint8_t(i);
}

void UIColorCorrection::setLiftGammaGainContrastRGB(float liftR, float gammaR, float gainR,
                                                    float contrastR, float liftG, float gammaG,
                                                    float gainG, float contrastG, float liftB,
                                                    float gammaB, float gainB,
                                                    float contrastB) noexcept
{
    buildColorCorrectionTable(liftR, gammaR, gainR, contrastR,
                              std::span<uint8_t, 256>(redTable_, 256));
    buildColorCorrectionTable(liftG, gammaG, gainG, contrastG,
                              std::span<uint8_t, 256>(greenTable_, 256));
    buildColorCorrectionTable(liftB, gammaB, gainB, contrastB,
                              std::span<uint8_t, 256>(blueTable_, 256));
    // All three tables are complete before the element is marked dirty, so the next raw draw
    // grades with the new values throughout.
    setDirtyWhole(UILayer::byFlags);
}

void UIColorCorrection::setLiftGammaGainContrastRGB(const float (&m)[3][4]) noexcept
{
    setLiftGammaGainContrastRGB(m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2],
                                m[1][3], m[2][0], m[2][1], m[2][2], m[2][3]);
}

void UIColorCorrection::setLiftGammaGainContrast(float lift, float gamma, float gain,
                                                 float contrast) noexcept
{
    setLiftGammaGainContrastRGB(lift, gamma, gain, contrast, lift, gamma, gain, contrast, lift,
                                gamma, gain, contrast);
}

void UIColorCorrection::setLiftGammaGainRGB(float liftR, float gammaR, float gainR, float liftG,
                                            float gammaG, float gainG, float liftB, float gammaB,
                                            float gainB) noexcept
{
    setLiftGammaGainContrastRGB(liftR, gammaR, gainR, 0.0f, liftG, gammaG, gainG, 0.0f, liftB,
                                gammaB, gainB, 0.0f);
}

std::span<const uint8_t, 256> UIColorCorrection::table(int channel) const noexcept
{
    const uint8_t* t = channel == 1 ? greenTable_ : (channel == 2 ? blueTable_ : redTable_);
    return std::span<const uint8_t, 256>(t, 256);
}

void UIColorCorrection::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    // The boxes are in raw-map coordinates, since rows come from `scanline(y)` and are indexed by
    // x directly.
    for (const box2i& box : dirtyRects)
        for (int32_t y = box.min.y; y < box.max.y; ++y)
        {
            RGBA* row = rawMap.scanline(y);
            for (int32_t x = box.min.x; x < box.max.x; ++x)
            {
                RGBA& p = row[x];
                p.r = redTable_[p.r];
                p.g = greenTable_[p.g];
                p.b = blueTable_[p.b];
            }
        }
}

bool UIColorCorrection::contains(int, int)
{
    return false;
}

} // namespace tessix
