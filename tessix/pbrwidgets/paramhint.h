#pragma once
/// `UIParamHint`: a small lit box that rises and shows a parameter's value while the user edits
/// it, stays a moment after the gesture ends, then fades away. It follows the value only while
/// an editor gesture is open, so host automation never pops it up.

#include <atomic>
#include <cstdint>

#include "tessix/client/params.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/font.h"
#include "tessix/gui/bufferedelement.h"

namespace tessix
{

/// The hint of one parameter (flags PBR and animated). Registers itself as the parameter's
/// listener and removes itself when destroyed; the parameter and the font must outlive it.
/// Listener calls may come from any thread and only set atomic flags; everything else runs on
/// the editor's threads. [ui-thread]
class UIParamHint : public UIBufferedElementPBR, public IParameterListener
{
public:
    /// A hidden hint of `parameter` (not owned, not null) written with `font` (not owned; null
    /// draws no text).
    UIParamHint(UIContext* context, Parameter* parameter, Font* font) noexcept;
    ~UIParamHint() override;

    /// Box depth while rising and when risen (the editor gives depth - 10000 and depth).
    void setBoxDepths(uint16_t from, uint16_t to) noexcept;
    /// Text size at full size in pixels (the editor scales 9.5 with the editor's size); a
    /// value that is not finite and positive draws no text.
    void setTextSize(float size) noexcept;
    void setFont(Font* font) noexcept { font_ = font; }

    /// 0 hidden .. 1 shown.
    float visibility() const noexcept { return visibility_; }
    /// The text shown: value, a space and the unit.
    const char* displayText() const noexcept { return textBuffer_; }
    /// The parameter's current value text, a space and its unit label, truncated to fit.
    const char* paramString() noexcept;

    /// Follows the gesture flags, glides the visibility (in 0.15 s, out in 0.3 s, shown until
    /// 0.85 s after the gesture) and marks itself dirty while anything changes.
    void onAnimate(double dt, double time) override;
    void onDrawBufferedPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                           ImageRef<L8> diffuseOpacity, ImageRef<L8> depthOpacity,
                           ImageRef<L8> materialOpacity) override;

    /// [any-thread]
    void onParameterChanged(Parameter* sender) override;
    /// [any-thread]
    void onBeginParameterEdit(Parameter* sender) override;
    /// [any-thread]
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

private:
    static constexpr int kTextBufferLength = 256;

    double fadeInTime_ = 0.15;
    double fadeOutTime_ = 0.3;
    double displayTime_ = 0.85;
    float textSize_ = 9.5f;
    RGBA backgroundDiffuse_{90, 90, 90, 0};
    RGBA textColorFrom_{90, 90, 90, 0};
    RGBA textColorTo_{42, 42, 42, 0};
    RGBA boxDiffuseFrom_{90, 90, 90, 0};
    RGBA boxDiffuseTo_{245, 245, 245, 30};
    RGBA boxMaterial_{0, 255, 192, 255};
    RGBA hiddenMaterial_{155, 240, 69, 255};
    float hiddenMaterialAlpha_ = 0.05f;
    uint16_t boxDepthFrom_ = 0;
    uint16_t boxDepthTo_ = 50000;
    Parameter* parameter_;
    std::atomic<bool> isEditing_{false};
    std::atomic<bool> parameterChanged_{false};
    float visibility_ = 0.0f;
    double timeSinceEdit_;
    Font* font_;
    char textBuffer_[kTextBufferLength] = {};
};

} // namespace tessix
