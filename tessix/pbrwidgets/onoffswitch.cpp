/*
 * A rocker switch bound to a BoolParameter. The constructor registers it as the parameter's
 * listener and the destructor removes it. Parameter callbacks only mark it dirty, while onAnimate
 * reads the value each tick and glides onLevel_ toward it. onDrawPBR turns onLevel_ into a mixed
 * colour and a depth slope whose raised end moves from one side to the other. Clicks toggle the
 * parameter (Alt resets it to the default) inside a begin/end edit gesture.
 */
#include "tessix/pbrwidgets/onoffswitch.h"

#include <algorithm>
#include <cmath>

#include "tessix/graphics/draw.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/paramedit.h"

namespace tessix
{

namespace
{

// Extra emissive while hovered or held.
constexpr int kHoverGlow = 40;

// Clips to the image first, so a box reaching outside a cropped view is filled only where it
// overlaps.
template <class P> void fillBox(ImageRef<P>& image, box2i box, P value) noexcept
{
    box = box.intersection(image.bounds());
    for (int32_t y = box.min.y; y < box.max.y; ++y)
        std::fill(image.scanline(y) + box.min.x, image.scanline(y) + box.max.x, value);
}

} // namespace

UIOnOffSwitch::UIOnOffSwitch(UIContext* context, BoolParameter* parameter) noexcept
    : UIElement(context, drawsPBRFlag | animatedFlag)
    , boundParameter_(parameter)
{
    if (boundParameter_ != nullptr)
        boundParameter_->addListener(this);
}

UIOnOffSwitch::~UIOnOffSwitch()
{
    if (boundParameter_ != nullptr)
        boundParameter_->removeListener(this);
}

void UIOnOffSwitch::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                              ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    const float w = float(getPosition().width());
    const float h = float(getPosition().height());
    // The rocker is the inner 80 %: a 50 × 100 element gives the box (5, 10)–(45, 90).
    const box2i inner = box2i::rectangle(int32_t(w * 0.1f + 0.5f), int32_t(h * 0.1f + 0.5f),
                                         int32_t(w * 0.9f + 0.5f), int32_t(h * 0.9f + 0.5f));
    if (inner.empty())
        return;
    const float a = std::clamp(onLevel_, 0.0f, 1.0f);
    RGBA color;
    for (int c = 0; c < 4; ++c)
        color[c] = uint8_t(float(offColor[c]) * (1.0f - a) + float(onColor[c]) * a);
    const UIContext* context = getContext();
    if (context != nullptr && (context->mouseOver == this || context->dragged == this))
        color.a = uint8_t(std::min(255, int(color.a) + kHoverGlow));
    // Off, the first end (top or left) is raised; on, the second one.
    const L16 first{uint16_t((1.0f - a) * float(highEndDepth) + a * float(lowEndDepth))};
    const L16 second{uint16_t((1.0f - a) * float(lowEndDepth) + a * float(highEndDepth))};

    for (const box2i& box : dirtyRects)
    {
        // inner is in element coordinates and each crop starts at its dirty box's corner, so the
        // rocker is moved by minus that corner.
        const box2i local = inner.translate({-box.min.x, -box.min.y});
        ImageRef<RGBA> diffuse = diffuseMap.crop(box);
        ImageRef<L16> depth = depthMap.crop(box);
        ImageRef<RGBA> material = materialMap.crop(box);
        fillBox(diffuse, local, color);
        if (rockerOrientation == 0)
            verticalSlope(depth, local, first, second);
        else
            horizontalSlope(depth, local, first, second);
        fillBox(material, local, materialColor);
    }
}

void UIOnOffSwitch::onAnimate(double dt, double)
{
    // Also rejects NaN, since any comparison with NaN is false.
    if (!(dt >= 0.0) || !std::isfinite(dt))
        return;
    // An atomic read: the host may change the value on another thread at any time.
    const double target = (boundParameter_ != nullptr && boundParameter_->value()) ? 1.0 : 0.0;
    // An exponential glide: with pressRate 10 and dt 0.1 s, e ≈ 0.37, so moving from 0 toward on,
    // the level reaches about 0.63.
    const double e = std::exp(-double(pressRate) * dt);
    const double next = double(onLevel_) * e + target * (1.0 - e);
    if (std::isfinite(next) && std::fabs(next - double(onLevel_)) > 0.001)
    {
        onLevel_ = float(next);
        setDirtyWhole();
    }
}

Click UIOnOffSwitch::onMouseClick(int, int, int, bool, MouseState mstate)
{
    if (boundParameter_ != nullptr)
    {
        boundParameter_->beginParamEdit();
        // Alt routes the default through setParameterFromGUI, which toggles only when the default
        // lies on the other side of 0.5.
        if (mstate.alt)
            setParameterFromGUI(boundParameter_, boundParameter_->getNormalizedDefault());
        else
            boundParameter_->toggleFromGUI();
        boundParameter_->endParamEdit();
    }
    return Click::startDrag;
}

void UIOnOffSwitch::onMouseEnter()
{
    // Hover is passed on to the parameter, and the redraw picks up the added glow.
    if (boundParameter_ != nullptr)
        boundParameter_->beginParamHover();
    setDirtyWhole();
}

void UIOnOffSwitch::onMouseExit()
{
    if (boundParameter_ != nullptr)
        boundParameter_->endParamHover();
    setDirtyWhole();
}

void UIOnOffSwitch::onParameterChanged(Parameter*)
{
    setDirtyWhole();
}

void UIOnOffSwitch::onBeginParameterEdit(Parameter*) {}

void UIOnOffSwitch::onEndParameterEdit(Parameter*) {}

void UIOnOffSwitch::onBeginParameterHover(Parameter*) {}

void UIOnOffSwitch::onEndParameterHover(Parameter*) {}

} // namespace tessix
