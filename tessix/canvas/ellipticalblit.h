#pragma once
/// The elliptical-gradient blitter: the lookup index is the distance from the centre in
/// normalised ellipse coordinates (index 256 on the ellipse), clamped to the table's ends.

#include <cstdint>

#include "tessix/canvas/gradient.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace tessix {

/// Data of the elliptical-gradient blitter. [ui-thread]
struct EllipticalBlit
{
    RGBA* pixels = nullptr;     ///< row 0 of the target
    int64_t pitch = 0;          ///< row stride in bytes
    int32_t height = 0;
    int32_t width = 0;          ///< no pixel at or right of it is written
    Gradient* gradient = nullptr;
    float x0 = 0.0f;            ///< centre
    float y0 = 0.0f;
    float uStepX = 0.0f;        ///< change per pixel of u (along the first axis), scaled
    float uStepY = 0.0f;
    float vStepX = 0.0f;        ///< change per pixel of v (along the second axis), scaled
    float vStepY = 0.0f;

    /// Paints row y; same protocol as `ColorBlit.color_blit`. [ui-thread]
    void color_blit(int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                    int32_t y) noexcept;
};

/// `Blitter.doBlit` of an elliptical gradient: `userData` is an `EllipticalBlit`. [ui-thread]
void doBlit_EllipticalBlit(void* userData, int32_t* deltas, uint64_t* mask, int32_t x0,
                           int32_t x1, int32_t y) noexcept;

} // namespace tessix
