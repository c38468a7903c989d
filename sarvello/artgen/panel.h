#pragma once
/// The editor's background: the panel with its bays, the wells under the knobs, the rails
/// under the sliders, the screen behind the waveform, the keyboard bed, the engraved legend
/// of every control, the title and the maker's name. Everything that the widgets do not draw
/// themselves. Painted at twice the editor's design size (666 x 638).

#include <cstdint>

#include "sarvello/artgen/paint.h"
#include "tessix/graphics/font.h"

namespace sarvello::artgen {

/// The editor's design size and the factor of the art over it.
inline constexpr int32_t kDesignWidth = 666;
inline constexpr int32_t kDesignHeight = 638;
inline constexpr float kArtScale = 2.0f;

/// The faces used for the art: the editor's text and title fonts.
struct ArtFonts
{
    tessix::Font* text = nullptr;
    tessix::Font* title = nullptr;
};

/// Paints the whole background into `layers`, which it sizes to 1332 x 1276. [ui-thread]
void paintPanel(ArtLayers& layers, const ArtFonts& fonts);

} // namespace sarvello::artgen
