#pragma once
/// `UIKnob`: a lit rotary control for one parameter. It paints the three PBR layers: a trail
/// ring that shows the value as a lit arc, a body with a depth shape, and small LED discs that
/// orbit with the value. A vertical drag changes the value (Control or Shift for a tenth of the
/// speed, Alt for the default); a double click or an Alt click resets it. Pressing sinks the
/// body and moves the LEDs through a short glide.
///
/// Geometry (w, h: element size): the knob lives in the centred square of side S = min(w, h);
/// centre (ox + (S - 1) / 2, oy + (S - 1) / 2) with ox = (w - S) div 2, oy = (h - S) div 2;
/// half = S / 2; body radius R = `bodyRadiusRatio` * half. Every size of the drawing follows
/// S, so the knob looks the same at every editor scale.
///
/// Angles are radians clockwise from 12 o'clock for the look fields (`angleAtZero` ...), and
/// drawing angles (3 pi / 2 = up, clockwise) for `getMinAngle` and its siblings.
///
/// Threads: input, animation and drawing on the editor's threads (drawing may run on a pool
/// worker). The parameter listener calls may come from any thread, the audio thread included:
/// they only mark the knob dirty.

#include <cstdint>
#include <numbers>
#include <span>

#include "tessix/client/params.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// The depth shape of a knob's body; any other value paints no body depth.
enum class KnobShape : int32_t
{
    dish = 0,   ///< raised rim around a sunken centre; does not move when pressed
    dome = 1,   ///< soft dome that sinks when pressed
    button = 2, ///< the same profile as the dome (kept apart for styling)
    ball = 3,   ///< a steeper dome (falloff exponent 1.2)
};

/// A lit rotary control bound to a `FloatParameter` or `IntegerParameter`.
///
/// Create with `mallocNew` and hand to a parent with `appendChild`; the parameter must
/// outlive the knob. The look fields are public: set them after construction, on the UI
/// thread, before the knob is first drawn or followed by `setDirtyWhole`.
class UIKnob : public UIElement, public IParameterListener
{
public:
    /// A knob of `parameter` (not owned; null draws the value 0 and edits nothing): flags
    /// `drawsPBRFlag | animatedFlag`, the look defaults below, registered as the parameter's
    /// listener, crosspoints cleared, cursor `hidden` while dragged and `move` while hovered.
    /// [ui-thread, allocates]
    UIKnob(UIContext* context, Parameter* parameter) noexcept;
    /// Removes the knob from the parameter's listeners. [ui-thread]
    ~UIKnob() override;

    // ---- Look (public fields; colours r, g, b, a; in the diffuse layer a is emissive) ----

    float bodyRadiusRatio = 0.75f;             ///< body radius / half the square
    RGBA bodyColor{233, 235, 236, 0};          ///< alpha unused: the hover glow is used
    RGBA bodyMaterialColor{0, 255, 128, 255};  ///< roughness, metalness, specular, physical
    KnobShape bodyShape = KnobShape::dish;     ///< depth shape of the body
    int32_t ledCount = 7;                      ///< number of LEDs (0 or less: none)
    float ledSizeFactor = 0.127f;              ///< LED radius in body radii, opposite the value
    float ledSizeFactorAtValue = 0.127f;       ///< LED radius at the value angle
    RGBA ledColorPressed{255, 140, 220, 215};  ///< LED colour fully pressed
    RGBA ledColorAtRest{255, 140, 220, 40};    ///< LED colour at rest
    RGBA ledMaterialColor{128, 128, 255, 255}; ///< LED material
    float ledOrbitAtRest = 0.8f;               ///< LED distance from the centre, body radii
    float ledOrbitPressed = 0.7f;              ///< the same, fully pressed
    uint16_t ledHeight = 65000;                ///< depth of the LED discs
    bool showsTrail = true;                    ///< draw the trail ring
    RGBA trailOnColor{230, 80, 43, 192};       ///< trail between the base and the value
    RGBA trailOffColor{150, 40, 20, 8};        ///< rest of the trail
    float trailInnerRatio = 0.85f;             ///< inner trail radius / half the square
    float trailOuterRatio = 0.97f;             ///< outer trail radius / half the square
    float trailShiftX = 0.0f;                  ///< trail centre offset, body radii
    float trailShiftY = 0.0f;                  ///< trail centre offset, body radii
    float angleAtZero = -0.75f * std::numbers::pi_v<float>; ///< angle of normalized value 0
    float angleAtBase = -0.75f * std::numbers::pi_v<float>; ///< where the lit trail starts
    float angleAtOne = 0.75f * std::numbers::pi_v<float>;   ///< angle of normalized value 1
    RGBA trailOnColorBelowBase{43, 80, 230, 192}; ///< lit colour while the value is below base
    bool usesBelowBaseColor = false;              ///< use `trailOnColorBelowBase` below base
    float pressRate = 40.0f;                      ///< press glide rate, per second

    // ---- Operations ----

    /// The drag sensitivity: the normalized change for a drag of one element height.
    virtual float sensivity();
    /// Stores the drag sensitivity and returns it.
    virtual float sensivity(float sensitivity);
    /// Paints the trail ring into the diffuse layer, inside each dirty box.
    /// [ui-thread or pool worker]
    virtual void drawTrail(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                           ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects);
    /// Paints the body and the LEDs into the three layers, inside each dirty box.
    /// [ui-thread or pool worker]
    virtual void drawKnob(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                          ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects);

    /// Marks the knob dirty. [any-thread]
    void onParameterChanged(Parameter* sender) override;
    void onBeginParameterEdit(Parameter* sender) override;
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

    /// 3 pi / 2 + `angleAtZero`, the drawing angle of value 0.
    virtual float getMinAngle() const;
    /// 3 pi / 2 + `angleAtOne`.
    virtual float getMaxAngle() const;
    /// 3 pi / 2 + `angleAtBase`.
    virtual float getBaseAngle() const;
    /// The drawing angle of the current value, between the minimum and the maximum.
    virtual float getValueAngle();
    /// Forgets where the last drag ran into an end of the range.
    virtual void clearCrosspoints();

    // ---- Overrides of UIElement ----

    /// `drawTrail` (when `showsTrail`), then `drawKnob`.
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;
    /// Glides the press level towards 1 while dragged and 0 otherwise.
    void onAnimate(double dt, double time) override;
    /// Outside the inscribed disc: unhandled. Otherwise a double click or Alt resets to the
    /// default (one gesture), and any button starts a drag.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    /// Tracks whether the pointer is over the disc (the hover glow).
    void onMouseMove(int x, int y, int dx, int dy, MouseState mstate) override;
    /// Opens the drag's gesture.
    void onBeginDrag() override;
    /// Moves the value by -dy / height * sensitivity (x 0.1 with Control or Shift); Alt sends
    /// it to the default. Past an end, the value stays there until the pointer comes back to
    /// the height where the end was reached. An element of height 0 ignores the drag.
    void onMouseDrag(int x, int y, int dx, int dy, MouseState mstate) override;
    /// Closes the drag's gesture.
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;

    // ---- State, for tests and subclasses ----

    Parameter* boundParameter() const noexcept { return boundParameter_; }
    float pressLevel() const noexcept { return pressLevel_; }
    bool hoverOnBody() const noexcept { return hoverOnBody_; }
    float dragLimitLow() const noexcept { return dragLimitLow_; }
    float dragLimitHigh() const noexcept { return dragLimitHigh_; }

protected:
    /// The parameter's normalized value (0 without a parameter). [any-thread]
    double normalizedValue() const noexcept;
    /// True while this knob is the context's dragged element.
    bool isDragged() const noexcept;

private:
    struct Geometry
    {
        float cx, cy, half, radius;
    };
    Geometry geometry() const noexcept;
    void drawBody(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                  const box2i& box, const Geometry& g);
    void drawLeds(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                  const box2i& box, const Geometry& g);

    Parameter* boundParameter_ = nullptr;
    float pressLevel_ = 0.0f;
    float dragSensitivity_ = 0.25f;
    bool hoverOnBody_ = false;
    float dragLimitLow_ = 0.0f;
    float dragLimitHigh_ = 0.0f;
    float dragBaseValue_ = 0.0f;
    bool gestureOpen_ = false; // a drag's gesture is open on the parameter
};

} // namespace tessix
