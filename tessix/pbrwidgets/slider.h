#pragma once
/// `UISlider`: a lit vertical fader for one parameter: a slot sunk into the panel, a trail
/// that shows the value, and a handle with a shaped top. It is a buffered PBR element: it
/// paints its own layer buffers only when marked dirty, and the frame blends them in.
///
/// A vertical drag changes the value (Control or Shift for a tenth of the speed, Alt for the
/// default); a double click or an Alt click resets it. An integer parameter keeps the part of
/// the drag that did not reach the next step (`dragSlack`), so slow drags still step.
///
/// Threads: input, animation and drawing on the editor's threads (drawing may run on a pool
/// worker). The parameter listener calls may come from any thread, the audio thread included:
/// they only mark the slider dirty.

#include <cstdint>

#include "tessix/client/params.h"
#include "tessix/gui/bufferedelement.h"

namespace tessix
{

/// A lit vertical fader bound to a `FloatParameter` or `IntegerParameter`.
///
/// Create with `mallocNew` and hand to a parent with `appendChild`; the parameter must
/// outlive the slider. The look fields are public: set them on the UI thread before the
/// slider is first drawn, or call `setDirtyWhole` afterwards.
class UISlider : public UIBufferedElementPBR, public IParameterListener
{
public:
    /// A slider of `parameter` (not owned; null draws the value 0 and edits nothing): flags
    /// `drawsPBRFlag | animatedFlag`, the look defaults below, registered as the parameter's
    /// listener, crosspoints cleared, cursor `horizontalResize` while dragged and `move`
    /// while hovered. [ui-thread, allocates]
    UISlider(UIContext* context, Parameter* parameter) noexcept;
    /// Removes the slider from the parameter's listeners (and closes a drag's gesture that
    /// is still open). [ui-thread]
    ~UISlider() override;

    // ---- Look (public fields; colours r, g, b, a; in the diffuse layer a is emissive) ----

    uint16_t slotDepth = 30000;                     ///< depth of the slot
    RGBA trailOffColor{130, 90, 45, 5};             ///< trail over the handle's travel
    RGBA trailOnColor{240, 165, 102, 130};          ///< trail between the base and the value
    float slotWidthRatio = 0.2f;                    ///< slot width / element width
    RGBA trailOnColorBelowBase{240, 165, 102, 130}; ///< lit colour while below the base
    bool usesBelowBaseColor = false;                ///< take the colour above below the base
    float trailBaseValue = 0.0f;                    ///< normalized value where the lit trail starts
    int32_t handleShape = 0;                        ///< 0 ridged, 1 domed, 2 grooved, 3 flat
    float handleHeightShare = 0.25f;                ///< handle height / element height
    float handleWidthShare = 0.7f;                  ///< handle width / element width
    RGBA handleColor{248, 245, 233, 16};            ///< handle colour
    RGBA handleMaterialColor{0, 255, 128, 255};     ///< handle material

    // ---- Operations ----

    /// The drag sensitivity: the normalized change for a drag of one element height.
    virtual float sensivity();
    /// Stores the drag sensitivity and returns it.
    virtual float sensivity(float sensitivity);

    /// Marks the slider dirty (its content is drawn again). [any-thread]
    void onParameterChanged(Parameter* sender) override;
    void onBeginParameterEdit(Parameter* sender) override;
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

    /// Forgets where the last drag ran into an end of the range.
    virtual void clearCrosspoints();

    // ---- Overrides ----

    /// Paints the slot, the trail and the handle into the buffers.
    /// [ui-thread or pool worker]
    void onDrawBufferedPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                           ImageRef<L8> diffuseOpacity, ImageRef<L8> depthOpacity,
                           ImageRef<L8> materialOpacity) override;
    /// Glides the press level towards 1 while dragged and 0 otherwise.
    void onAnimate(double dt, double time) override;
    /// A double click or Alt resets to the default (one gesture); any button anywhere starts
    /// a drag that may move the value.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    /// Opens the drag's gesture when the drag may move the value.
    void onBeginDrag() override;
    /// Moves the value by -dy / height * sensitivity (x 0.1 with Control or Shift); Alt sends
    /// it to the default. Past an end, the value stays there until the pointer comes back to
    /// the height where the end was reached. An element of height 0 ignores the drag.
    ///
    /// Only a drag that `UISlider::onMouseClick` itself started moves the value: a subclass
    /// that answers a click on its own (a right click that flips something else) and still
    /// returns `Click::startDrag` for the press feedback gets a drag that changes nothing and
    /// opens no gesture.
    void onMouseDrag(int x, int y, int dx, int dy, MouseState mstate) override;
    /// Closes the drag's gesture, clears the crosspoints and the slack.
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;

    // ---- State, for tests and subclasses ----

    Parameter* boundParameter() const noexcept { return boundParameter_; }
    float pressLevel() const noexcept { return pressLevel_; }
    float dragSlack() const noexcept { return dragSlack_; }
    float dragLimitLow() const noexcept { return dragLimitLow_; }
    float dragLimitHigh() const noexcept { return dragLimitHigh_; }

protected:
    /// The parameter's normalized value (0 without a parameter). [any-thread]
    double normalizedValue() const noexcept;
    /// True while this slider is the context's dragged element.
    bool isDragged() const noexcept;
    /// True while this slider is the context's hovered element.
    bool isHovered() const noexcept;

private:
    Parameter* boundParameter_ = nullptr;
    float dragSensitivity_ = 1.0f;
    float pressLevel_ = 0.0f;
    float dragLimitLow_ = 0.0f;
    float dragLimitHigh_ = 0.0f;
    float dragSlack_ = 0.0f;
    bool dragArmed_ = false;   // the last click went through UISlider::onMouseClick
    bool gestureOpen_ = false; // the current drag moves the value and holds a gesture
};

} // namespace tessix
