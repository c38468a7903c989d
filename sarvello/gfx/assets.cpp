/*
 * Looks up an embedded asset by its file name in a fixed table of name and accessor pairs, and
 * returns the bytes of the matching accessor.
 */
#include "sarvello/gfx/assets.h"

namespace sarvello::assets {

std::span<const uint8_t> byName(std::string_view name) noexcept
{
    struct Entry
    {
        std::string_view name;
        std::span<const uint8_t> (*bytes)() noexcept;
    };
    static constexpr Entry kEntries[] = {
        {"basecolor.jpg", basecolorJpg}, {"emissive.png", emissivePng},
        {"material.jpg", materialJpg},   {"depth.png", depthPng},
        {"skybox.jpg", skyboxJpg},       {"logo.png", logoPng},
        {"text.ttf", textFontTtf},       {"title.ttf", titleFontTtf},
    };
    for (const Entry& entry : kEntries)
        if (entry.name == name)
            return entry.bytes();
    // Names must match exactly, case included; any other name gives an empty span.
    return {};
}

} // namespace sarvello::assets
