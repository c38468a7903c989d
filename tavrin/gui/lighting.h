#pragma once
/// The maker's light preset for the physically based compositor: a warm light from above, a
/// cool directional light from the upper left, a soft white highlight, little ambient light
/// and a stronger skybox reflection than the compositor's own defaults.

#include "tessix/gui/legacypbr.h"

namespace tavrin
{

/// Sets every light of `compositor`, scaled by `intensity` (the editor uses 1.0): light 1
/// (0.182, 0.168, 0.154) s, light 2 from the normalised (-0.5, 1, 0.23) with colour
/// (0.2952, 0.3116, 0.328) s, light 3 from the normalised (0, 1, 0.1) with colour 0.12 s,
/// ambient 0.03 s and skybox amount 0.4 s, where s = 1.4 x intensity. Null does nothing.
/// [ui-thread, between frames]
void tavrinLightingInitializeCompositor(tessix::PBRCompositor* compositor,
                                        float intensity) noexcept;

} // namespace tavrin
