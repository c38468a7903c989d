/*
 * A meter element that turns values set from any thread into LED rectangles in the PBR maps.
 * `setValues` normalizes and stores the values under `valueMutex_` and then raises `changed_`.
 * `onAnimate` consumes that flag on the UI timer to ask for one redraw, and `onDrawPBR` reads each
 * bar through `getValue` and shades every LED by `unlitAmount`. The counts, and with them the
 * sizes of `values_` and `ledColors_`, are set only in the constructor.
 */
#include "tessix/pbrwidgets/bargraph.h"

#include <algorithm>
#include <cmath>

#include "tessix/graphics/draw.h"

namespace tessix
{

namespace
{

constexpr uint16_t kLEDDepth = 16000;
constexpr RGBA kLEDMaterial{0, 128, 255, 255};

} // namespace

UIBargraph::UIBargraph(UIContext* context, int32_t numBars, int32_t numLEDs, float minValue,
                       float maxValue) noexcept
    : UIElement(context, drawsPBRFlag | animatedFlag)
    , numBars_(std::clamp(numBars, 0, kMaxCount))
    , numLEDs_(std::clamp(numLEDs, 0, kMaxCount))
    , minValue_(minValue)
    , maxValue_(maxValue)
{
    // The lock is prepared here, before any caller can reach `setValues` or `getValue`.
    valueMutex_.lazyThreadSafeInitialization();
    ledColors_.resize(size_t(numLEDs_));
    std::fill(ledColors_.begin(), ledColors_.end(), RGBA{255, 255, 255, 255});
    values_.resize(size_t(numBars_));
    std::fill(values_.begin(), values_.end(), 0.0f);
}

void UIBargraph::setLEDColor(int32_t row, RGBA color) noexcept
{
    if (row >= 0 && row < numLEDs_)
        ledColors_[size_t(row)] = color;
}

float UIBargraph::normalize(float v) const noexcept
{
    if (std::isnan(v))
        return 0.0f;
    const float range = maxValue_ - minValue_;
    // An empty range would divide by zero; it becomes a step at the minimum.
    if (!(range > 0.0f) || !std::isfinite(range))
        return v > minValue_ ? 1.0f : 0.0f;
    // Example: with the range [-60, 0], a value of -15 stores (-15 + 60) / 60 = 0.75, and +6
    // clamps to 1.
    return std::clamp((v - minValue_) / range, 0.0f, 1.0f);
}

void UIBargraph::setValues(std::span<const float> values) noexcept
{
    {
        MutexLock lock(valueMutex_);
        // Values beyond `numBars_` are ignored, and bars past the end of a short span keep their
        // previous value.
        const size_t n = std::min(values.size(), size_t(numBars_));
        for (size_t i = 0; i < n; ++i)
            values_[i] = normalize(values[i]);
    }
    // The flag is raised after the lock is released, so a tick that sees the flag finds the new
    // values already stored.
    changed_.exchange(1, std::memory_order_acq_rel);
}

float UIBargraph::getValue(int32_t index) noexcept
{
    if (index < 0 || index >= numBars_)
        return 0.0f;
    MutexLock lock(valueMutex_);
    return values_[size_t(index)];
}

void UIBargraph::onAnimate(double, double)
{
    int32_t expected = 1;
    // The flag is cleared only if it is set, which folds any number of updates between ticks into
    // one redraw. An update that lands after the exchange sets the flag again for the next tick.
    if (changed_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        setDirtyWhole();
}

float UIBargraph::unlitAmount(float t, int32_t led, int32_t numLEDs) noexcept
{
    if (numLEDs <= 0)
        return 1.0f;
    // w is the LED's threshold, 1 for the top LED and 0 for the bottom one. The LED is dark while
    // t <= w and fully lit once t reaches w + 1/numLEDs. Example with 4 LEDs and t = 0.9: LED 1
    // has w ≈ 0.667, c = 0.65 and s ≈ 0.067, so it returns ≈ 0.013 and is almost lit, while LED 0
    // (w = 1) stays dark.
    const float c = t - 1.0f / float(numLEDs);
    // A single LED has no spacing between thresholds: it lights over the whole range.
    const float w = numLEDs > 1 ? 1.0f - float(led) / float(numLEDs - 1) : 0.0f;
    if (c >= w)
        return 0.0f;
    if (t <= w)
        return 1.0f;
    const float s = (w - c) / (t - c); // t - c = 1 / numLEDs > 0
    return (3.0f - 2.0f * s) * s * s;
}

void UIBargraph::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                           ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    const float width = float(getPosition().width());
    const float height = float(getPosition().height());
    if (numBars_ <= 0 || numLEDs_ <= 0 || !(width > 0.0f) || !(height > 0.0f))
        return;
    // m is a margin of 6 % of the width on every side. p and q are the sizes of a bar's slot and
    // an LED's slot; each LED rectangle covers 70 % by 80 % of its slot and starts 15 % and 10 %
    // in.
    const float m = 0.06f * width;
    const float p = (width - 2.0f * m) / float(numBars_);
    const float q = (height - 2.0f * m) / float(numLEDs_);
    for (int32_t i = 0; i < numBars_; ++i)
    {
        const float t = getValue(i);
        const float x = (float(i) + 0.15f) * p + m;
        for (int32_t j = 0; j < numLEDs_; ++j)
        {
            const float y = (float(j) + 0.1f) * q + m;
            const float d = unlitAmount(t, j, numLEDs_);
            // Emission e runs from 0 (dark) to 160 (lit), and each diffuse channel is colour × (e
            // + 255) / 510, rounded. A 255 channel therefore gives 128 when dark and 208 when lit,
            // and e itself is stored in alpha.
            const int32_t e = int32_t(std::lround((1.0f - d) * 160.0f));
            const RGBA led = ledColors_[size_t(j)];
            RGBA diffuse;
            for (int c = 0; c < 3; ++c)
                diffuse[c] = uint8_t((int32_t(led[c]) * (e + 255) + 255) / 510);
            diffuse.a = uint8_t(e);
            for (const box2i& box : dirtyRects)
            {
                // The rectangle is moved into the coordinates of the cropped views, whose origin
                // is the dirty box's min corner.
                const float x1 = x - float(box.min.x), y1 = y - float(box.min.y);
                const float x2 = x1 + 0.7f * p, y2 = y1 + 0.8f * q;
                ImageRef<RGBA> dv = diffuseMap.crop(box);
                ImageRef<L16> zv = depthMap.crop(box);
                ImageRef<RGBA> mv = materialMap.crop(box);
                aaFillRectFloat<false>(zv, x1, y1, x2, y2, L16{kLEDDepth}, 1.0f);
                aaFillRectFloat<false>(dv, x1, y1, x2, y2, diffuse, 1.0f);
                aaFillRectFloat<false>(mv, x1, y1, x2, y2, kLEDMaterial, 1.0f);
            }
        }
    }
}

} // namespace tessix
