#pragma once
// Three PBR layers of the editor's size for widget tests, filled with marker values, and the
// checks that a widget drew only where and what it should.

#include <vector>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/element.h"
#include "tessix/math/box.h"

namespace widgettest
{

constexpr tessix::RGBA kDiffuseFill{10, 20, 30, 0};
constexpr uint16_t kDepthFill = 12345;
constexpr tessix::RGBA kMaterialFill{1, 2, 3, 4};

struct Layers
{
    tessix::OwnedImage<tessix::RGBA> diffuse;
    tessix::OwnedImage<tessix::L16> depth;
    tessix::OwnedImage<tessix::RGBA> material;

    Layers(int w, int h)
    {
        diffuse.size(w, h);
        depth.size(w, h);
        material.size(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                diffuse.scanline(y)[x] = kDiffuseFill;
                depth.scanline(y)[x] = tessix::L16{kDepthFill};
                material.scanline(y)[x] = kMaterialFill;
            }
    }

    /// Draws `element` over `area` (UI coordinates) through the tree's own cropping.
    void render(tessix::UIElement& element, tessix::box2i area)
    {
        element.renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(), {&area, 1});
    }

    /// Pixels whose diffuse differs from the fill.
    int changedDiffuse(tessix::box2i box) const
    {
        int n = 0;
        for (int y = box.min.y; y < box.max.y; ++y)
            for (int x = box.min.x; x < box.max.x; ++x)
                n += !(diffuse.scanline(y)[x] == kDiffuseFill);
        return n;
    }
    int changedDepth(tessix::box2i box) const
    {
        int n = 0;
        for (int y = box.min.y; y < box.max.y; ++y)
            for (int x = box.min.x; x < box.max.x; ++x)
                n += depth.scanline(y)[x].l != kDepthFill;
        return n;
    }
    int changedMaterial(tessix::box2i box) const
    {
        int n = 0;
        for (int y = box.min.y; y < box.max.y; ++y)
            for (int x = box.min.x; x < box.max.x; ++x)
                n += !(material.scanline(y)[x] == kMaterialFill);
        return n;
    }
    tessix::box2i whole() const { return tessix::box2i::rectangle(0, 0, diffuse.width, diffuse.height); }
};

/// Pixels of `layers` outside `inside` that changed in any layer.
inline int changedOutside(const Layers& layers, tessix::box2i inside)
{
    int total = 0;
    tessix::box2i all = layers.whole();
    int changedAll = layers.changedDiffuse(all) + layers.changedDepth(all) +
                     layers.changedMaterial(all);
    int changedIn = layers.changedDiffuse(inside) + layers.changedDepth(inside) +
                    layers.changedMaterial(inside);
    total = changedAll - changedIn;
    return total;
}

} // namespace widgettest
