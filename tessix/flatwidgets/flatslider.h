#pragma once
/// `UIFilmstripSlider`: a linear control drawn from a pre-rendered filmstrip, like the
/// filmstrip knob (tessix/flatwidgets/flatknob.h). A click anywhere on it starts a drag along
/// its axis: upwards raises the value, or, for a horizontal slider, rightwards. Control or Shift
/// slow the drag to a tenth, Alt sends the default; a double click or an Alt click first resets
/// the value to its default. Only a `FloatParameter` can be dragged.
///
/// Threads: as the filmstrip knob.

#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/core/vec.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// A filmstrip slider. Create with `mallocNew` and hand to a parent with `appendChild`; the
/// parameter must outlive the slider. Flags: `drawsRawFlag`.
class UIFilmstripSlider : public UIElement, public IParameterListener
{
public:
    /// A slider of `parameter` (not owned; null shows frame 0 and edits nothing) showing
    /// `filmstrip` (copied) of `numFrames` frames stacked vertically (limited as the knob's).
    /// `horizontal` selects the drag axis. Sensitivity 1 (one element height, or width, of
    /// drag covers the range). [ui-thread, allocates]
    UIFilmstripSlider(UIContext* context, Parameter* parameter, ImageRef<RGBA> filmstrip,
                      int32_t numFrames, bool horizontal = false) noexcept;
    /// Removes the slider from the parameter's listeners, closing a drag's gesture still open.
    /// [ui-thread]
    ~UIFilmstripSlider() override;

    /// The drag sensitivity: the normalized change for a drag of the element's length.
    virtual float sensivity();
    /// Stores the drag sensitivity and returns it.
    virtual float sensivity(float sensitivity);

    /// Marks the slider dirty. [any-thread]
    void onParameterChanged(Parameter* sender) override;
    void onBeginParameterEdit(Parameter* sender) override;
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

    /// Drags are ignored from now on (clicks still reset to the default).
    virtual void disable();
    /// Forgets where the last drag ran into an end of the range.
    virtual void clearCrosspoints();
    /// Resizes (or copies) frame `index` into the cache once, alpha-weighted; an index outside
    /// the frames does nothing. [ui-thread or pool worker]
    virtual void cacheImage(int32_t index);

    // ---- Overrides of UIElement ----

    /// Sizes the cache for the element's size when that changed, forgetting cached frames.
    void reflow() override;
    /// Blends the frame of the current value onto the raw layer inside each dirty box.
    void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects) override;
    /// Any point: a double click or Alt first resets to the default (one gesture); then a drag
    /// starts.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    /// Moves a `FloatParameter` by -dy / height (or dx / width when horizontal) times the
    /// sensitivity (x 0.1 with Control or Shift); Alt sends the default. Past an end the value
    /// waits for the pointer to come back. Nothing while disabled or at length 0.
    void onMouseDrag(int x, int y, int dx, int dy, MouseState mstate) override;
    void onMouseMove(int x, int y, int dx, int dy, MouseState mstate) override;
    /// Opens the drag's gesture.
    void onBeginDrag() override;
    /// Closes the drag's gesture and forgets the drag's offset.
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;

    // ---- State, for tests ----

    int32_t numFrames() const noexcept { return numFrames_; }
    int32_t currentFrame() const noexcept { return currentFrame_; }
    bool isHorizontal() const noexcept { return horizontal_; }

private:
    double normalizedValue() const noexcept;
    void setCurrentImage() noexcept;

    Parameter* boundParameter_ = nullptr;
    OwnedImage<RGBA> filmstrip_;
    OwnedImage<RGBA> cache_;
    int32_t numFrames_ = 1;
    int32_t currentTop_ = 0;
    int32_t currentBottom_ = 0;
    int32_t currentFrame_ = 0;
    float dragSensitivity_ = 1.0f;
    float dragLimitLow_ = 0.0f;
    float dragLimitHigh_ = 0.0f;
    float accumulatedOffset_ = 0.0f;
    bool horizontal_ = false;
    bool disabled_ = false;
    bool gestureOpen_ = false;
    ImageResizer resizer_;
    Vec<uint8_t> frameCached_;
};

} // namespace tessix
