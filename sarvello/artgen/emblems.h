#pragma once
/// The two pictures of the art set besides the panel: the maker's logo (a 128 x 112 RGBA
/// emblem with a transparent surround) and the skybox that the reflection pass mirrors in
/// metallic surfaces (a 1066 x 600 studio panorama).

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace sarvello::artgen {

inline constexpr int32_t kLogoWidth = 128;
inline constexpr int32_t kLogoHeight = 112;
inline constexpr int32_t kSkyboxWidth = 1066;
inline constexpr int32_t kSkyboxHeight = 600;

/// Paints the logo into `out`, which it sizes to 128 x 112. [ui-thread]
void paintLogo(tessix::OwnedImage<tessix::RGBA>& out);

/// Paints the skybox into `out`, which it sizes to 1066 x 600 (alpha 255). [ui-thread]
void paintSkybox(tessix::OwnedImage<tessix::RGBA>& out);

} // namespace sarvello::artgen
