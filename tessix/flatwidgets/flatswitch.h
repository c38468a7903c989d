#pragma once
/// `UIImageSwitch`: an on/off control drawn from two pre-rendered images. It paints the raw
/// layer: the "on" image while its `BoolParameter` is on, else the "off" image, both resized
/// once to the element's size and alpha-blended onto what lies below. A click toggles the
/// value in one gesture; an Alt click sets the default instead.
///
/// Threads: as the filmstrip knob (tessix/flatwidgets/flatknob.h).

#include <span>

#include "tessix/client/params.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// A two-image switch. Create with `mallocNew` and hand to a parent with `appendChild`; the
/// parameter must outlive the switch. Flags: `drawsRawFlag`.
class UIImageSwitch : public UIElement, public IParameterListener
{
public:
    /// A switch of `parameter` (not owned; null shows "off" and edits nothing) with the
    /// images `onImage` and `offImage` (copied; an empty image draws nothing in that state).
    /// [ui-thread, allocates]
    UIImageSwitch(UIContext* context, BoolParameter* parameter, ImageRef<RGBA> onImage,
                  ImageRef<RGBA> offImage) noexcept;
    /// Removes the switch from the parameter's listeners. [ui-thread]
    ~UIImageSwitch() override;

    /// The parameter's value (false without one). [any-thread]
    virtual bool getState();

    /// Marks the switch dirty. [any-thread]
    void onParameterChanged(Parameter* sender) override;
    void onBeginParameterEdit(Parameter* sender) override;
    void onEndParameterEdit(Parameter* sender) override;
    void onBeginParameterHover(Parameter* sender) override;
    void onEndParameterHover(Parameter* sender) override;

    // ---- Overrides of UIElement ----

    /// Resizes (or copies) both images to the element's size. A size of 0 keeps no copy.
    void reflow() override;
    /// Blends the image of the current state onto the raw layer inside each dirty box.
    void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects) override;
    /// One gesture: Alt sets the default, any other click inverts the value. Starts a drag
    /// (which does nothing) so that the release ends on this switch.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    void onMouseEnter() override;
    void onMouseExit() override;

    /// True when the element-sized copy of the "on" (or "off") image is ready.
    bool hasSizedImage(bool on) const noexcept;

private:
    void resizeOne(const OwnedImage<RGBA>& source, OwnedImage<RGBA>& sized, bool& ready) noexcept;

    BoolParameter* boundParameter_ = nullptr;
    OwnedImage<RGBA> onImage_;
    OwnedImage<RGBA> offImage_;
    OwnedImage<RGBA> onSized_;
    OwnedImage<RGBA> offSized_;
    bool onReady_ = false;
    bool offReady_ = false;
    ImageResizer resizer_;
};

} // namespace tessix
