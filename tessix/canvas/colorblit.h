#pragma once
/// The solid-colour blitter: paints a rasterized row with one colour under the non-zero
/// winding rule, blending every channel (alpha included) by the coverage times the colour's
/// alpha.

#include <cstdint>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace tessix {

/// Data of the solid-colour blitter. Fill it with `set`. [ui-thread]
struct ColorBlit
{
    RGBA* pixels = nullptr;     ///< row 0 of the target
    int64_t pitch = 0;          ///< row stride in bytes
    int32_t height = 0;
    int32_t width = 0;          ///< no pixel at or right of it is written
    uint32_t color = 0;         ///< packed A<<24 | B<<16 | G<<8 | R
    uint16_t colorLanes[8] = {};    ///< r, g, b, a, r, g, b, a
    uint16_t alphaLanes[8] = {};    ///< alpha * 256 in every lane

    /// Targets `image` with the packed colour. [ui-thread]
    void set(const ImageRef<RGBA>& image, uint32_t packedColor) noexcept;

    /// Paints row y from the row's deltas and cell mask; [x0, x1) is the clip's column range
    /// (see `Blitter`). Rows outside the image are consumed without painting. [ui-thread]
    void color_blit(int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                    int32_t y) noexcept;
};

/// `Blitter.doBlit` of a solid colour: `userData` is a `ColorBlit`. [ui-thread]
void doBlit_ColorBlit(void* userData, int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                      int32_t y) noexcept;

} // namespace tessix
