#pragma once
/// `UIColorCorrection`: a raw-layer element over the whole editor that maps the red, green and
/// blue of the final image through three 256-entry tables built from lift, gamma, gain and
/// contrast. Placed last on the raw layer, it grades everything beneath it: the lit image and
/// the raw widgets alike.

#include <cstdint>
#include <span>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// Builds one channel's table, for i = 0..255 with x = i / 255 (single precision):
/// v = clamp(((1 - x) lift + x) gain, 0, 1); v = clamp(v^(1/gamma), 0, 1);
/// s = smoothstep(v) = (3 - 2v) v^2; table[i] = trunc((v (1 - contrast) + s contrast) 255 + 0.5).
/// Out-of-range input is made safe rather than trusted: gamma is floored at `kMinGamma` (no
/// division by zero, no infinite power), contrast is limited to [-1, 1], and a result that is
/// not a number becomes 0. [any-thread]
void buildColorCorrectionTable(float lift, float gamma, float gain, float contrast,
                               std::span<uint8_t, 256> table) noexcept;

/// The grading element (flag raw only; never takes the mouse). Starts as the identity.
/// Created with `mallocNew`, owned by the element tree. [ui-thread]
class UIColorCorrection : public UIElement
{
public:
    /// The smallest gamma the tables use; smaller (or not-a-number) values count as this.
    static constexpr float kMinGamma = 1e-3f;

    explicit UIColorCorrection(UIContext* context) noexcept;

    /// Builds the three tables from per-channel lift, gamma, gain and contrast, then marks
    /// the whole element dirty.
    void setLiftGammaGainContrastRGB(float liftR, float gammaR, float gainR, float contrastR,
                                     float liftG, float gammaG, float gainG, float contrastG,
                                     float liftB, float gammaB, float gainB,
                                     float contrastB) noexcept;
    /// The same from a 3 x 4 matrix: rows red, green, blue; columns lift, gamma, gain,
    /// contrast.
    void setLiftGammaGainContrastRGB(const float (&matrix)[3][4]) noexcept;
    /// The same values for all three channels.
    void setLiftGammaGainContrast(float lift, float gamma, float gain, float contrast) noexcept;
    /// Per-channel lift, gamma and gain with contrast 0.
    void setLiftGammaGainRGB(float liftR, float gammaR, float gainR, float liftG, float gammaG,
                             float gainG, float liftB, float gammaB, float gainB) noexcept;

    /// The table of channel 0 (red), 1 (green) or 2 (blue); any other index gives red.
    std::span<const uint8_t, 256> table(int channel) const noexcept;

    /// Maps red, green and blue of every pixel in the dirty boxes through the tables; alpha
    /// is kept.
    void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects) override;
    /// Always false: the element never takes the mouse.
    bool contains(int x, int y) override;

private:
    alignas(32) uint8_t tableStorage_[768];
    uint8_t* redTable_ = tableStorage_;
    uint8_t* greenTable_ = tableStorage_ + 256;
    uint8_t* blueTable_ = tableStorage_ + 512;
};

} // namespace tessix
