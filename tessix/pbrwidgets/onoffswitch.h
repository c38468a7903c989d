#pragma once
/// `UIOnOffSwitch`: a lit rocker for an on/off parameter. Any click toggles it (Alt sets the
/// default); the rocker tilts and changes colour through a short glide, and glows a little
/// more while hovered or held.
///
/// Threads: input, animation and drawing on the editor's threads (drawing may run on a pool
/// worker). The parameter listener calls may come from any thread, the audio thread included:
/// they only mark the switch dirty; the glide reads the value atomically on the next tick.

#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// A lit rocker bound to a `BoolParameter`.
///
/// Create with `mallocNew` and hand to a parent with `appendChild`; the parameter must
/// outlive the switch. The look fields are public: set them on the UI thread before the
/// switch is first drawn, or call `setDirtyWhole` afterwards.
class UIOnOffSwitch : public UIElement, public IParameterListener
{
public:
    /// A switch of `parameter` (not owned; null shows "off" and edits nothing): flags
    /// `drawsPBRFlag | animatedFlag`, registered as the parameter's listener, `onLevel` 0.
    /// [ui-thread, allocates]
    UIOnOffSwitch(UIContext* context, BoolParameter* parameter) noexcept;
    /// Removes the switch from the parameter's listeners. [ui-thread]
    ~UIOnOffSwitch() override;

    // ---- Look (public fields; colours r, g, b, a; in the diffuse layer a is emissive) ----

    RGBA offColor{230, 80, 43, 0};         ///< colour when off
    RGBA onColor{230, 80, 43, 200};        ///< colour when on
    RGBA materialColor{192, 10, 128, 255}; ///< material of the rocker
    float pressRate = 10.0f;               ///< glide rate, per second
    uint16_t lowEndDepth = 0;              ///< depth of the lowered end
    uint16_t highEndDepth = 30000;         ///< depth of the raised end
    int32_t rockerOrientation = 0;         ///< 0: vertical rocker; any other value: horizontal

    /// Marks the switch dirty. [any-thread]
    void onParameterChanged(Parameter* sender) override;
    void onBeginParameterEdit(Parameter* sender) override;
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

    /// Paints the rocker (the inner 80 % of the element) into the three layers, inside each
    /// dirty box. [ui-thread or pool worker]
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;
    /// Glides `onLevel` towards 1 while the parameter is on, 0 while off.
    void onAnimate(double dt, double time) override;
    /// Any button anywhere: one gesture that toggles the value (Alt: sets the default), then
    /// `Click::startDrag`, so the switch glows while the button is held. Each click of a
    /// double click toggles.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    void onMouseEnter() override;
    void onMouseExit() override;

    BoolParameter* boundParameter() const noexcept { return boundParameter_; }
    /// 0 off, 1 on, gliding between.
    float onLevel() const noexcept { return onLevel_; }

private:
    BoolParameter* boundParameter_ = nullptr;
    float onLevel_ = 0.0f;
};

} // namespace tessix
