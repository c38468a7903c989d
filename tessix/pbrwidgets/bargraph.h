#pragma once
/// `UIBargraph`: a level meter of the lit image. It shows bars of LEDs side by side; each bar
/// lights its LEDs from the bottom up to its value, the topmost lit LED fading in smoothly.
/// Values may be set from any thread (the audio thread included): they are stored under a lock
/// and the next animation tick asks for a redraw.

#include <atomic>
#include <cstdint>
#include <span>

#include "tessix/core/sync.h"
#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// A bar graph. Created with `mallocNew`, owned by the element tree. Flags:
/// `drawsPBRFlag | animatedFlag`.
class UIBargraph : public UIElement
{
public:
    /// Largest number of bars or LEDs a graph takes.
    static constexpr int32_t kMaxCount = 1024;

    /// `numBars` bars of `numLEDs` LEDs each (each limited to [0, kMaxCount]), every value 0,
    /// shown over [minValue, maxValue]; every LED row white until `setLEDColor`.
    /// [ui-thread, allocates]
    UIBargraph(UIContext* context, int32_t numBars, int32_t numLEDs, float minValue,
               float maxValue) noexcept;

    int32_t numBars() const noexcept { return numBars_; }
    int32_t numLEDs() const noexcept { return numLEDs_; }
    /// The colour of LED row `row` (0 = top); another row is ignored. [ui-thread]
    void setLEDColor(int32_t row, RGBA color) noexcept;

    /// Stores the first min(count, numBars) values, each as
    /// clamp((v - min) / (max - min), 0, 1), and asks for a redraw. NaN stores 0; with an empty
    /// or reversed range a value above the minimum stores 1, any other 0. [any-thread]
    void setValues(std::span<const float> values) noexcept;
    /// The stored value of bar `index`, in [0, 1]; 0 for another index. [any-thread]
    float getValue(int32_t index) noexcept;

    /// Redraws once after values changed. [ui-thread: timer]
    void onAnimate(double dt, double time) override;
    /// Paints every LED: depth 16000, material (0, 128, 255, 255), and a diffuse colour whose
    /// emission grows with how lit the LED is. Between LEDs nothing is painted.
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;

    /// How unlit LED `led` (0 = top) is for bar value `t` in [0, 1]: 0 lit, 1 dark, between
    /// them a smooth step over the LED just above the value. [any-thread]
    static float unlitAmount(float t, int32_t led, int32_t numLEDs) noexcept;

private:
    float normalize(float v) const noexcept;

    int32_t numBars_ = 0;
    int32_t numLEDs_ = 0;
    Vec<RGBA> ledColors_;
    UncheckedMutex valueMutex_;
    Vec<float> values_;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    std::atomic<int32_t> changed_{0};
};

} // namespace tessix
