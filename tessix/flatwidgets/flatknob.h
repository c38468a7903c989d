#pragma once
/// `UIFilmstripKnob`: a rotary control drawn from a pre-rendered filmstrip, a vertical strip of
/// equally tall frames, frame 0 for the lowest value. It paints the raw layer over the lit
/// image: the frame chosen by the parameter's value, resized once to the element's size and
/// kept in a cache, alpha-blended onto what lies below. A vertical drag changes the value as
/// the lit knob does (Control or Shift for a tenth of the speed, Alt for the default); a double
/// click or an Alt click resets it.
///
/// Also the pieces the other filmstrip and image widgets of this folder share: choosing a
/// frame, resizing or copying an image into an element-sized copy, the raw-layer blend and the
/// editor-side parameter edits.
///
/// Threads: input, reflow and drawing on the editor's threads (drawing may run on a pool
/// worker, one element at a time). Parameter listener calls may come from any thread: they only
/// mark the element dirty.

#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/core/vec.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// The frame of a filmstrip of `numFrames` frames that shows `normalized`:
/// round((numFrames - 1) * normalized), limited to [0, numFrames - 1]. A value outside [0, 1]
/// or not finite counts as the nearest end (NaN as 0); fewer than one frame gives 0.
/// [any-thread]
int32_t filmstripFrameIndex(double normalized, int32_t numFrames) noexcept;

/// Height of one frame when `imageHeight` rows hold `numFrames` frames: the whole rows each
/// frame gets (rows left over at the bottom belong to no frame). 0 when there is no frame.
/// [any-thread]
int32_t filmstripFrameHeight(int32_t imageHeight, int32_t numFrames) noexcept;

/// Fills `dst` from `src`: a copy of the rows when both have the same size, otherwise the
/// 8-bit sRGB resize (filter 11) with `alphaIndex` 3 or -1. False, with `dst` untouched, when
/// either is empty or the resize cannot run. [ui-thread or pool worker, allocates]
bool resizeOrCopySRGB(ImageResizer& resizer, ImageRef<RGBA> src, ImageRef<RGBA> dst,
                      int32_t alphaIndex) noexcept;

/// Blends `src` onto `dst` inside `box` (coordinates of both, clipped to both): with a the
/// source pixel's alpha, every channel, alpha included, becomes
/// (src * a + dst * (255 - a)) / 255, truncated. [any-thread]
void blendRawImage(ImageRef<RGBA> dst, ImageRef<RGBA> src, box2i box) noexcept;

/// Sets a `FloatParameter` or `IntegerParameter` from the editor to `normalized` (the
/// parameter tells the host and its listeners). A null parameter, another kind or a value that
/// is not finite changes nothing. [ui-thread]
void setFlatParameterFromGUI(Parameter* parameter, double normalized) noexcept;

/// Resets a `FloatParameter` or `IntegerParameter` to its default inside a gesture of its own
/// (begin, set, end). Null does nothing. [ui-thread]
void resetFlatParameterFromGUI(Parameter* parameter) noexcept;

/// A filmstrip knob bound to a `FloatParameter` or an `IntegerParameter` (other kinds are
/// shown but never edited). Create with `mallocNew` and hand to a parent with `appendChild`;
/// the parameter must outlive the knob. Flags: `drawsRawFlag`.
class UIFilmstripKnob : public UIElement, public IParameterListener
{
public:
    /// A knob of `parameter` (not owned; null shows frame 0 and edits nothing) showing
    /// `filmstrip` (copied), whose rows hold `numFrames` frames of equal height. A frame count
    /// below 1 counts as 1 and one above the image's height as that height, so every frame has
    /// at least one row; an empty image draws nothing. Sensitivity 0.25 (one element height of
    /// drag covers a quarter of the range), crosspoints cleared. [ui-thread, allocates]
    UIFilmstripKnob(UIContext* context, Parameter* parameter, ImageRef<RGBA> filmstrip,
                    int32_t numFrames) noexcept;
    /// Removes the knob from the parameter's listeners, closing a drag's gesture still open.
    /// [ui-thread]
    ~UIFilmstripKnob() override;

    /// The drag sensitivity: the normalized change for a drag of one element height.
    virtual float sensivity();
    /// Stores the drag sensitivity and returns it.
    virtual float sensivity(float sensitivity);
    /// Drags are ignored from now on (clicks still reset to the default).
    virtual void disable();
    /// Euclidean distance between (x1, y1) and (x2, y2).
    virtual float distance(float x1, float x2, float y1, float y2);
    /// Chooses the frame of the current value and makes sure it is cached.
    /// [ui-thread or pool worker]
    virtual void setCurrentImage();

    /// Marks the knob dirty. [any-thread]
    void onParameterChanged(Parameter* sender) override;
    void onBeginParameterEdit(Parameter* sender) override;
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

    /// Forgets where the last drag ran into an end of the range.
    virtual void clearCrosspoints();
    /// Resizes (or copies) frame `index` of the filmstrip into its place in the cache, once;
    /// an index outside the frames does nothing. [ui-thread or pool worker]
    virtual void cacheImage(int32_t index);

    // ---- Overrides of UIElement ----

    /// Sizes the cache for the element's size (width x height * frames) when that changed,
    /// and forgets every cached frame.
    void reflow() override;
    /// Blends the current frame onto the raw layer inside each dirty box.
    void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects) override;
    /// Outside the inscribed disc: unhandled. Otherwise a double click or Alt resets to the
    /// default (one gesture) and a drag starts.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    /// Moves the value by -dy / height * sensitivity (x 0.1 with Control or Shift); Alt sends
    /// it to the default. Past an end, the value stays there until the pointer comes back to
    /// the row where the end was reached. Nothing while disabled or at height 0.
    void onMouseDrag(int x, int y, int dx, int dy, MouseState mstate) override;
    void onMouseMove(int x, int y, int dx, int dy, MouseState mstate) override;
    /// Opens the drag's gesture.
    void onBeginDrag() override;
    /// Closes the drag's gesture.
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;

    // ---- State, for tests ----

    int32_t numFrames() const noexcept { return numFrames_; }
    int32_t currentFrame() const noexcept { return currentFrame_; }
    bool isFrameCached(int32_t index) const noexcept;
    bool isDisabled() const noexcept { return disabled_; }
    float dragLimitLow() const noexcept { return dragLimitLow_; }
    float dragLimitHigh() const noexcept { return dragLimitHigh_; }
    const OwnedImage<RGBA>& cache() const noexcept { return cache_; }

private:
    double normalizedValue() const noexcept;

    Parameter* boundParameter_ = nullptr;
    OwnedImage<RGBA> filmstrip_;
    OwnedImage<RGBA> cache_;
    int32_t numFrames_ = 1;
    int32_t currentX_ = 0;
    int32_t currentWidth_ = 0;
    int32_t currentTop_ = 0;
    int32_t currentBottom_ = 0;
    int32_t currentFrame_ = 0;
    float dragSensitivity_ = 0.25f;
    float dragLimitLow_ = 0.0f;
    float dragLimitHigh_ = 0.0f;
    float dragBaseValue_ = 0.0f;
    bool disabled_ = false;
    bool gestureOpen_ = false;
    ImageResizer resizer_;
    Vec<uint8_t> frameCached_;
};

} // namespace tessix
