/*
 * Paints one row of an elliptical gradient. Each column's offset from the centre is mapped through
 * the u/v step rates into ellipse coordinates, and their length picks the lookup index. Coverage
 * walking and blending are left to gradientRow. doBlit_EllipticalBlit is the plain-function
 * callback that forwards to color_blit.
 */
#include "tessix/canvas/ellipticalblit.h"

#include <algorithm>
#include <cmath>

#include "tessix/canvas/coveragewalk.h"

namespace tessix {

void EllipticalBlit::color_blit(int32_t* deltas, uint64_t* mask, int32_t clipX0,
                                int32_t clipX1, int32_t y) noexcept
{
    bool visible = y >= 0 && y < height && pixels != nullptr && gradient != nullptr;
    uint8_t* row = visible ? reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * pitch : nullptr;
    static const uint32_t kTransparent[256] = {};
    const uint32_t* lookup = visible ? gradient->getLookup() : kTransparent;
    // u and v are linear in x and y, so the row's share is computed once and each pixel adds only
    // its dx terms.
    const float dy = float(y) - y0;
    const float uRow = dy * uStepY;
    const float vRow = dy * vStepY;
    auto indexOf = [&](int32_t x) {
        float dx = float(x) - x0;
        float u = dx * uStepX + uRow;
        float v = dx * vStepX + vRow;
        return lookupIndex(std::sqrt(u * u + v * v));
    };
    // Takes both the full clip range and the part inside 0..width. For example, clip -5..300 with
    // width 256 writes only columns 0..255.
    gradientRow(row, lookup, deltas, mask, clipX0, clipX1, std::max(clipX0, 0),
                std::min(clipX1, width), indexOf);
}

void doBlit_EllipticalBlit(void* userData, int32_t* deltas, uint64_t* mask, int32_t x0,
                           int32_t x1, int32_t y) noexcept
{
    static_cast<EllipticalBlit*>(userData)->color_blit(deltas, mask, x0, x1, y);
}

} // namespace tessix
