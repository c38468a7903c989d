/// The maker's light preset.

#include "tavrin/gui/lighting.h"

namespace tavrin
{

// Colours, the ambient level and the skybox amount all scale with s: intensity 1.0 gives s = 1.4,
// so light 1's red is 0.182 × 1.4 = 0.2548. Directions are not scaled, and light 1's direction is
// left unchanged.
void tavrinLightingInitializeCompositor(tessix::PBRCompositor* compositor, float intensity) noexcept
{
    if (compositor == nullptr)
        return;
    const float s = 1.4f * intensity;
    compositor->light1Color({0.182f * s, 0.168f * s, 0.154f * s});
    compositor->light2Dir({-0.43804070f, 0.87608141f, 0.20149873f});
    compositor->light2Color({0.2952f * s, 0.3116f * s, 0.328f * s});
    compositor->light3Dir({0.0f, 0.99503714f, 0.09950372f});
    compositor->light3Color({0.12f * s, 0.12f * s, 0.12f * s});
    compositor->ambientLight(0.03f * s);
    compositor->skyboxAmount(0.4f * s);
}

} // namespace tavrin
