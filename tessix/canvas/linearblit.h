#pragma once
/// The linear-gradient blitter: every pixel takes the lookup colour at its position along the
/// gradient's axis, ends clamped, and is blended by its coverage under the non-zero rule.

#include <cstdint>

#include "tessix/canvas/gradient.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace tessix {

/// Data of the linear-gradient blitter. [ui-thread]
struct LinearBlit
{
    RGBA* pixels = nullptr;     ///< row 0 of the target
    int64_t pitch = 0;          ///< row stride in bytes
    int32_t height = 0;
    int32_t width = 0;          ///< no pixel at or right of it is written
    Gradient* gradient = nullptr;
    float x0 = 0.0f;            ///< where the lookup index is 0
    float y0 = 0.0f;
    float xStep = 0.0f;         ///< lookup index change per pixel in x
    float yStep = 0.0f;         ///< and in y

    /// Paints row y; same protocol as `ColorBlit.color_blit`. [ui-thread]
    void linear_blit(int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                     int32_t y) noexcept;
};

/// `Blitter.doBlit` of a linear gradient: `userData` is a `LinearBlit`. [ui-thread]
void doBlit_LinearBlit(void* userData, int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                       int32_t y) noexcept;

} // namespace tessix
