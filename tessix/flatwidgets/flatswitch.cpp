/*
 * Implements an on/off switch that is bound to a BoolParameter and drawn from two images. The
 * constructor copies both images, and reflow resizes each of them into an element-sized copy and
 * records whether that worked. Each raw draw reads the parameter and blends the matching sized
 * image, or draws nothing if that image is not ready. A click flips the value inside one gesture;
 * with Alt held, it flips only when that brings the value to its default.
 */
#include "tessix/flatwidgets/flatswitch.h"

#include <algorithm>

#include "tessix/flatwidgets/flatknob.h"

namespace tessix
{

namespace
{

void copyImage(ImageRef<RGBA> src, OwnedImage<RGBA>& dst) noexcept
{
    // An empty source leaves dst as it was, so resizeOne later finds no source rows and that state
    // is never marked ready.
    if (src.isEmpty())
        return;
    dst.size(src.w, src.h);
    for (int32_t y = 0; y < src.h; ++y)
        std::copy_n(src.scanline(y), src.w, dst.scanline(y));
}

} // namespace

UIImageSwitch::UIImageSwitch(UIContext* context, BoolParameter* parameter, ImageRef<RGBA> onImage,
                             ImageRef<RGBA> offImage) noexcept
    : UIElement(context, drawsRawFlag)
    , boundParameter_(parameter)
{
    copyImage(onImage, onImage_);
    copyImage(offImage, offImage_);
    if (boundParameter_ != nullptr)
        boundParameter_->addListener(this);
}

UIImageSwitch::~UIImageSwitch()
{
    if (boundParameter_ != nullptr)
        boundParameter_->removeListener(this);
}

bool UIImageSwitch::getState()
{
    // An unbound switch reads as off.
    return boundParameter_ != nullptr && boundParameter_->value();
}

bool UIImageSwitch::hasSizedImage(bool on) const noexcept
{
    return on ? onReady_ : offReady_;
}

void UIImageSwitch::resizeOne(const OwnedImage<RGBA>& source, OwnedImage<RGBA>& sized,
                              bool& ready) noexcept
{
    // Cleared first so that a skipped or failed resize never leaves an image of the old size
    // drawn.
    ready = false;
    const int32_t w = getPosition().width();
    const int32_t h = getPosition().height();
    if (w <= 0 || h <= 0 || source.width <= 0 || source.height <= 0)
        return;
    sized.size(w, h);
    ready = resizeOrCopySRGB(resizer_, source.toRef(), sized.toRef(), 3);
}

void UIImageSwitch::reflow()
{
    // Both images are resized on every reflow, with no check that the size changed.
    resizeOne(onImage_, onSized_, onReady_);
    resizeOne(offImage_, offSized_, offReady_);
}

void UIImageSwitch::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    const bool on = getState();
    if (!hasSizedImage(on))
        return;
    // The sized images match the element, and blendRawImage clips each box to them.
    const ImageRef<RGBA> image = on ? onSized_.toRef() : offSized_.toRef();
    for (const box2i& box : dirtyRects)
        blendRawImage(rawMap, image, box);
}

Click UIImageSwitch::onMouseClick(int, int, int, bool, MouseState mstate)
{
    if (boundParameter_ == nullptr)
        return Click::startDrag;
    // Begin and end bracket the toggle, so the host sees a gesture even when Alt finds the value
    // already at its default and nothing changes.
    boundParameter_->beginParamEdit();
    // The flip itself reads and stores under the parameter's lock; the default is reached by
    // a flip only when the value is not already there.
    if (!mstate.alt || boundParameter_->value() != boundParameter_->defaultValue())
        boundParameter_->toggleFromGUI();
    boundParameter_->endParamEdit();
    return Click::startDrag;
}

void UIImageSwitch::onMouseEnter()
{
    if (boundParameter_ != nullptr)
        boundParameter_->beginParamHover();
    setDirtyWhole();
}

void UIImageSwitch::onMouseExit()
{
    if (boundParameter_ != nullptr)
        boundParameter_->endParamHover();
    setDirtyWhole();
}

void UIImageSwitch::onParameterChanged(Parameter*)
{
    // Only marks the switch dirty; the state is read again at the next draw.
    setDirtyWhole();
}

void UIImageSwitch::onBeginParameterEdit(Parameter*) {}

void UIImageSwitch::onEndParameterEdit(Parameter*) {}

void UIImageSwitch::onBeginParameterHover(Parameter*) {}

void UIImageSwitch::onEndParameterHover(Parameter*) {}

} // namespace tessix
