/*
 * A clickable logo image that glows. The constructor decodes the bytes once, and reflow rescales
 * that image to the element's size into resizedLogo_. onAnimate eases glow_ toward 1 while the
 * logo is hovered or dragged and toward 0 otherwise, marking it dirty as it moves. onDrawPBR
 * blends the rescaled logo over the diffuse layer, with an alpha that carries the emissive amount
 * for the current glow. Drawing is clipped to the rescaled image, so reflow must have run for a
 * size before drawing covers it.
 */
#include "tessix/pbrwidgets/logo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/gui/context.h"

namespace tessix
{

UILogo::UILogo(UIContext* context, const void* imageData, size_t imageLength) noexcept
    : UIElement(context, UIElement::drawsPBRFlag | UIElement::animatedFlag)
{
    // Starts as the empty string, so targetURL() never returns null.
    targetURL_ = static_cast<char*>(safeMalloc(1));
    targetURL_[0] = 0;
    logoImage_ = loadOwnedImage(imageData, imageLength);
}

UILogo::~UILogo()
{
    destroyFree(logoImage_);
    free(targetURL_);
}

void UILogo::setTargetURL(const char* url) noexcept
{
    const char* kept = isLinkAddress(url) ? url : "";
    size_t length = strlen(kept);
    auto* copy = static_cast<char*>(safeMalloc(length + 1));
    memcpy(copy, kept, length + 1);
    free(targetURL_);
    targetURL_ = copy;
}

void UILogo::reflow()
{
    const int32_t w = getPosition().width();
    const int32_t h = getPosition().height();
    // Resized first, even to an empty size, so the clip in onDrawPBR matches the current target.
    resizedLogo_.size(w, h);
    if (w <= 0 || h <= 0)
        return;
    ImageRef<RGBA> dst = resizedLogo_.toRef();
    ImageRef<RGBA> src = logoImage_->toRef();
    bool done = false;
    if (!src.isEmpty())
    {
        // Same size: a row-by-row copy, no resampling.
        if (src.w == w && src.h == h)
        {
            for (int32_t y = 0; y < h; ++y)
                memcpy(dst.scanline(y), src.scanline(y), static_cast<size_t>(w) * sizeof(RGBA));
            done = true;
        }
        else if (UIContext* context = getContext())
        {
            // Without a context, or when the resizer reports failure, done stays false and the
            // logo is cleared below.
            done = context->globalImageResizer()->resizeRGBA8(src, dst, 11);
        }
    }
    if (!done)
    {
        // Nothing to show (undecodable bytes, or no scratch memory for the resize): a fully
        // transparent logo leaves the panel as it is.
        for (int32_t y = 0; y < h; ++y)
            memset(static_cast<void*>(dst.scanline(y)), 0, static_cast<size_t>(w) * sizeof(RGBA));
    }
}

void UILogo::onAnimate(double dt, double time)
{
    (void)time;
    UIContext* context = getContext();
    bool lit = context != nullptr && (context->mouseOver == this || context->dragged == this);
    float target = lit ? 1.0f : 0.0f;
    // A negative, zero or non-finite dt counts as no time, so glow_ stays put.
    double step = std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
    // k = 1 − exp(−rate·dt): with the rate of 30 and dt of 1/60 s, k ≈ 0.39, so from idle the glow
    // reaches about 0.39 on the first hovered frame.
    auto k = static_cast<float>(1.0 - std::exp(-static_cast<double>(animationTimeConstant_) * step));
    float next = glow_ * (1.0f - k) + target * k;
    // Tiny steps are dropped, so a settled logo stops asking for redraws.
    if (std::fabs(next - glow_) > 0.001f)
    {
        glow_ = next;
        setDirtyWhole(UILayer::byFlags);
    }
}

void UILogo::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                       ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    (void)depthMap;
    (void)materialMap;
    // The resized logo may lag a size change by one reflow: draw only where both exist.
    const box2i area = diffuseMap.bounds().intersection(
        box2i::rectangle(0, 0, resizedLogo_.width, resizedLogo_.height));
    // Mixes the idle and hovered emissive amounts by the glow and rounds; e.g. idle 0, hovered 40
    // and glow 0.5 give 20.
    const auto emissive = static_cast<uint32_t>(
        static_cast<float>(emissiveIdle_) * (1.0f - glow_) +
        static_cast<float>(emissiveHovered_) * glow_ + 0.5f) & 0xFFu;
    for (const box2i& dirty : dirtyRects)
    {
        box2i box = dirty.intersection(area);
        for (int32_t y = box.min.y; y < box.max.y; ++y)
        {
            const RGBA* logo = resizedLogo_.scanline(y);
            RGBA* out = diffuseMap.scanline(y);
            for (int32_t x = box.min.x; x < box.max.x; ++x)
            {
                const RGBA l = logo[x];
                RGBA& d = out[x];
                const uint32_t la = l.a;
                auto blend = [la](uint32_t top, uint32_t under) {
                    // x / 255 as a multiply by 32897 and a shift by 23, exact for these sums.
                    uint32_t v = ((top * la + under * (255 - la)) * 32897u) >> 23;
                    return static_cast<uint8_t>(v > 255 ? 255 : v);
                };
                d.r = blend(l.r, d.r);
                d.g = blend(l.g, d.g);
                d.b = blend(l.b, d.b);
                uint32_t alpha = blend(l.a, d.a);
                // The blended alpha scales the emissive amount, and emissiveBase_ is added,
                // rounded by the +128. Alpha 255 with emissive 40 and base 0 gives (10200 + 128)
                // >> 8 = 40, while fully transparent pixels keep only the base.
                uint32_t lit = (alpha * emissive + emissiveBase_ * 256u + 128u) >> 8;
                d.a = static_cast<uint8_t>(lit > 255 ? 255 : lit);
            }
        }
    }
}

Click UILogo::onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate)
{
    (void)x;
    (void)y;
    (void)button;
    (void)isDoubleClick;
    (void)mstate;
    // A click always starts a drag, even when the address is empty and nothing opens.
    openLinkAddress(targetURL_, opener_);
    return Click::startDrag;
}

} // namespace tessix
