#pragma once
// What the flat widget tests share: small filmstrips generated here (every frame one flat colour
// that names its index, or a half-transparent one), a raw layer filled with a marker colour, and
// the raw dirty list of the stub editor.

#include <cstdint>
#include <vector>

#include "tessix/graphics/image.h"
#include "tests/tessix/pbrwidgets/widget_test_support.h"

namespace flattest
{

using tessix::box2i;
using tessix::ImageRef;
using tessix::OwnedImage;
using tessix::RGBA;

// What the raw layer holds before a widget draws.
inline constexpr RGBA kRawBack{200, 100, 50, 255};

// The colour of frame i: distinct for i < 32, opaque unless `alpha` says otherwise.
inline RGBA frameColor(int i, uint8_t alpha = 255)
{
    return RGBA{uint8_t(7 * i + 10), uint8_t(250 - 7 * i), uint8_t((37 * i) % 256), alpha};
}

// A filmstrip of `frames` frames of w x h, plus `extraRows` rows of another colour below the
// last frame (a strip whose height is not a multiple of its frame count).
inline OwnedImage<RGBA> makeFilmstrip(int w, int h, int frames, int extraRows = 0,
                                      uint8_t alpha = 255)
{
    OwnedImage<RGBA> image;
    image.size(w, h * frames + extraRows);
    for (int y = 0; y < image.height; ++y)
    {
        const int frame = y / h;
        const RGBA c = frame < frames ? frameColor(frame, alpha) : RGBA{1, 2, 3, 255};
        for (int x = 0; x < w; ++x)
            image.scanline(y)[x] = c;
    }
    return image;
}

// A raw layer of w x h filled with `kRawBack`.
struct RawLayer
{
    OwnedImage<RGBA> image;

    RawLayer(int w, int h)
    {
        image.size(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanline(y)[x] = kRawBack;
    }

    RGBA at(int x, int y) const { return image.scanline(y)[x]; }

    // Draws `e` over `area` (UI coordinates), as a frame does.
    void render(tessix::UIElement* e, box2i area)
    {
        const box2i areas[] = {area};
        e->renderRaw(image.toRef(), areas);
    }
};

// The boxes on the raw dirty list (emptied).
inline std::vector<box2i> pullRawDirty(widgettest::Editor& ed)
{
    tessix::Vec<box2i> boxes;
    ed.context().dirtyListRaw.pullAllRectangles(boxes, box2i{});
    return std::vector<box2i>(boxes.begin(), boxes.end());
}

// The blend the raw widgets use, channel by channel.
inline RGBA blendExpected(RGBA src, RGBA dst)
{
    RGBA out;
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t((src[c] * src.a + dst[c] * (255 - src.a)) / 255);
    return out;
}

} // namespace flattest
