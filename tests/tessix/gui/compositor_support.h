#pragma once
// Layers for compositor tests and benchmarks, shaped as the editor's host object keeps them:
// diffuse with 6 levels (level 1 premultiplied by the emissive alpha), depth with 5 levels and
// a border of 1 (2 on the right) around level 0, material with 1 level, and a 16-byte aligned
// output. Fillers give flat layers and a seeded, editor-like random scene.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/mipmap.h"

namespace comptest
{

using tessix::box2i;
using tessix::L16;
using tessix::Mipmap;
using tessix::MipmapQuality;
using tessix::OwnedImage;
using tessix::RGBA;

struct Layers
{
    int32_t w = 0, h = 0;
    Mipmap<RGBA> diffuse, material;
    Mipmap<L16> depth;
    OwnedImage<RGBA> output;

    Layers(int32_t width, int32_t height, bool depthBorder = true)
        : w(width)
        , h(height)
    {
        diffuse.size(5, w, h);
        depth.size(4, w, h);
        if (depthBorder)
            depth.levels[0]->size(w, h, 1, 2);
        material.size(0, w, h);
        output.size(w, h, 0, 0, 16);
        std::memset(output.buffer, 0, size_t(output.pitch) * size_t(h) + 15);
    }

    RGBA& diffuseAt(int32_t x, int32_t y) { return diffuse.levels[0]->scanline(y)[x]; }
    RGBA& materialAt(int32_t x, int32_t y) { return material.levels[0]->scanline(y)[x]; }
    uint16_t& depthAt(int32_t x, int32_t y) { return depth.levels[0]->scanline(y)[x].l; }
    RGBA outputAt(int32_t x, int32_t y) const { return output.scanline(y)[x]; }

    void fill(RGBA d, RGBA m, uint16_t z)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                diffuseAt(x, y) = d;
                materialAt(x, y) = m;
                depthAt(x, y) = z;
            }
        regenerate();
    }

    // Rebuilds every level the way the editor's frame does for a whole-interface change.
    void regenerate()
    {
        const box2i all = box2i::rectangle(0, 0, w, h);
        box2i area = all;
        for (int32_t level = 1; level < diffuse.numLevels(); ++level)
            area = diffuse.generateNextLevel(level == 1 ? MipmapQuality::boxAlphaCovIntoPremul
                                                        : MipmapQuality::cubic,
                                             area, level);
        depth.levels[0]->replicateBordersTouching(all);
        area = all;
        for (int32_t level = 1; level < depth.numLevels(); ++level)
            area = depth.generateNextLevel(level <= 2 ? MipmapQuality::box : MipmapQuality::cubic,
                                           area, level);
    }

    std::vector<RGBA> outputPixels() const
    {
        std::vector<RGBA> pixels;
        for (int32_t y = 0; y < h; ++y)
            pixels.insert(pixels.end(), output.scanline(y), output.scanline(y) + w);
        return pixels;
    }
};

// An editor-like scene: a panel with gentle relief, raised and sunken rounded blocks and discs
// of random colour and material, and a few emitting spots. With `rough` the depth also gets
// fine per-pixel noise (strong curvature everywhere, which exercises the highlight's and the
// reflections' curvature terms); without it the depth moves in the steps of an 8-bit image, as
// a depth picture loaded from a PNG does.
inline void fillScene(Layers& layers, uint32_t seed, bool rough = true)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> noise(-300, 300);
    for (int32_t y = 0; y < layers.h; ++y)
        for (int32_t x = 0; x < layers.w; ++x)
        {
            layers.diffuseAt(x, y) = RGBA{uint8_t(90 + x % 40), uint8_t(80 + y % 50), 120, 0};
            layers.materialAt(x, y) = RGBA{200, 40, 128, 255};
            const int32_t relief = 80 + (x / 23 + y / 31) % 6;
            layers.depthAt(x, y) = uint16_t(257 * relief + (rough ? noise(rng) : 0));
        }
    const int32_t shapes = std::max(4, layers.w * layers.h / 3000);
    for (int32_t s = 0; s < shapes; ++s)
    {
        const int32_t cx = int32_t(rng() % uint32_t(layers.w));
        const int32_t cy = int32_t(rng() % uint32_t(layers.h));
        const int32_t radius = 4 + int32_t(rng() % 30);
        const bool disc = (rng() & 1) != 0;
        const RGBA colour{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)),
                          uint8_t((rng() % 5 == 0) ? byte(rng) : 0)};
        const RGBA material{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), 255};
        const int32_t height = int32_t(rng() % 40000) - 15000;
        for (int32_t y = std::max(cy - radius, 0); y < std::min(cy + radius, layers.h); ++y)
            for (int32_t x = std::max(cx - radius, 0); x < std::min(cx + radius, layers.w); ++x)
            {
                const int32_t dx = x - cx, dy = y - cy;
                const int32_t d2 = dx * dx + dy * dy;
                if (disc && d2 >= radius * radius)
                    continue;
                layers.diffuseAt(x, y) = colour;
                layers.materialAt(x, y) = material;
                // Discs are domes, blocks are flat tops.
                int32_t dome = disc ? height * (radius * radius - d2) / (radius * radius) : height;
                if (!rough)
                    dome = dome / 257 * 257;
                const int32_t z = layers.depthAt(x, y) + dome;
                layers.depthAt(x, y) = uint16_t(std::clamp(z, 0, 65535));
            }
    }
    layers.regenerate();
}

// A made-up panorama: smooth colour bands with some noise. Made with mallocNew, as the skybox
// pass takes ownership.
inline OwnedImage<RGBA>* makeSkybox(int32_t w, int32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    OwnedImage<RGBA>* image = tessix::mallocNew<OwnedImage<RGBA>>();
    image->size(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->scanline(y)[x] = RGBA{uint8_t((x * 255) / w), uint8_t((y * 255) / h),
                                         uint8_t(128 + int(rng() % 64)), 255};
    return image;
}

// A uniform skybox of one colour.
inline OwnedImage<RGBA>* makeUniformSkybox(int32_t w, int32_t h, RGBA colour)
{
    OwnedImage<RGBA>* image = tessix::mallocNew<OwnedImage<RGBA>>();
    image->size(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->scanline(y)[x] = colour;
    return image;
}

// The whole interface cut into 64 x 64 tiles, as the frame pipeline hands them over.
inline std::vector<box2i> tilesOf(const box2i& area, int32_t size = 64)
{
    std::vector<box2i> tiles;
    for (int32_t y = area.min.y; y < area.max.y; y += size)
        for (int32_t x = area.min.x; x < area.max.x; x += size)
            tiles.push_back(box2i::rectangle(x, y, std::min(x + size, area.max.x),
                                             std::min(y + size, area.max.y)));
    return tiles;
}

} // namespace comptest
