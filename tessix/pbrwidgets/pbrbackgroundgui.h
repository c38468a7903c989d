#pragma once
/// `PBRBackgroundGUI`: an editor host object whose own drawing is a pre-rendered, lit
/// background. Four encoded images give the diffuse colour, the emissive amount, the material
/// and the depth of the whole editor; a fifth, a panorama, becomes the skybox of every
/// skybox-reflection pass of the compositor. Effects derive their editor from it and add their
/// widgets on top.
///
/// The layer images are painted at the largest editor size. They are decoded and scaled only
/// when the editor's size changes (and on the first frame); between resizes only the scaled
/// layers stay in memory.

#include <cstdint>
#include <span>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/graphics.h"
#include "tessix/gui/sizeconstraints.h"

namespace tessix
{

/// The encoded files a lit background is made of. Each span views bytes that must stay valid
/// and unchanged for the whole life of the editor (embedded data does): the layers are decoded
/// again on every resize. [any-thread]
struct BackgroundImageBytes
{
    std::span<const uint8_t> basecolor; ///< diffuse colour; RGB (JPEG, PNG or QOI)
    std::span<const uint8_t> emissive;  ///< emissive amount as grey, same size as `basecolor`
    std::span<const uint8_t> material;  ///< red roughness, green metalness, blue specular
    std::span<const uint8_t> depth;     ///< depth, larger = nearer; decoded to 16 bits
    std::span<const uint8_t> skybox;    ///< panorama for the reflection pass; any size
};

/// The editor's root with a lit background (flags PBR and animated). Not copyable.
class PBRBackgroundGUI : public GUIGraphics
{
public:
    /// Layer values painted where an image cannot be decoded: a dark, flat, rough and
    /// non-metallic panel, so a broken image shows as a plain surface and never as stale memory.
    static constexpr RGBA kFallbackDiffuse{24, 24, 28, 0};
    static constexpr uint16_t kFallbackDepth = 0;
    static constexpr RGBA kFallbackMaterial{255, 0, 0, 255};

    /// A `GUIGraphics` with `constraints` and flags `drawsPBRFlag | animatedFlag`, whose
    /// background comes from `images` (the spans are kept, not copied; see
    /// `BackgroundImageBytes`). Decodes the skybox into every `PassSkyboxReflections` of the
    /// compositor (each pass owns its own copy). `poolThreads` as for `GUIGraphics`.
    /// [ui-thread, allocates]
    PBRBackgroundGUI(SizeConstraints constraints, const BackgroundImageBytes& images,
                     int poolThreads = 0) noexcept;

    /// Closes the window first (the window's threads draw through this object), then frees the
    /// decoded and the scaled layers. [ui-thread]
    ~PBRBackgroundGUI() override;

    /// Decodes the four layer images into the full-size images (replacing any held):
    /// `basecolor` to RGBA with the `emissive` grey copied into its alpha, `material` to RGBA
    /// (alpha 255), `depth` to 16 bits. An image that fails to decode leaves its full-size
    /// image empty (it is then painted with the fallback value); an emissive image whose size
    /// differs from the base colour's gives alpha 0 (no glow). [ui-thread, allocates]
    void loadBackgroundImages(std::span<const uint8_t> basecolor, std::span<const uint8_t> emissive,
                              std::span<const uint8_t> material,
                              std::span<const uint8_t> depth) noexcept;

    /// Frees the three full-size images. [ui-thread]
    void freeBackgroundImages() noexcept;

    /// Decodes the skybox bytes given at construction into every `PassSkyboxReflections` of
    /// the compositor (when it is a `MultipassCompositor`). The constructor calls it; a
    /// subclass that replaces the compositor (`rebuildCompositor`) calls it again afterwards.
    /// [ui-thread, between frames, allocates]
    void applySkybox() noexcept;

    /// Makes the next frame decode and scale the layers again even if the size is unchanged.
    /// [ui-thread]
    void forceBackgroundReload() noexcept { forceResize = true; }

    /// The root's own drawing: scales the layers to the element's size when that changed (or
    /// a reload is forced), then copies the scaled layers into every dirty box of the three
    /// layers (the background is opaque and replaces what they held). An empty element draws
    /// nothing. [ui-thread or pool worker; alone, being the lowest element]
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;

    /// Does nothing: the background has no children of its own to place.
    void reflow() override;

    // ---- Read access to the layers, for subclasses and tests. [ui-thread] ----

    /// The background at the current interface size (0 x 0 before the first frame).
    const OwnedImage<RGBA>& backgroundDiffuse() const noexcept { return resizedDiffuse; }
    const OwnedImage<RGBA>& backgroundMaterial() const noexcept { return resizedMaterial; }
    const OwnedImage<L16>& backgroundDepth() const noexcept { return resizedDepth; }
    /// True while decoded full-size images are held (only during a resize).
    bool holdsFullSizeImages() const noexcept
    {
        return fullDiffuse != nullptr || fullMaterial != nullptr || fullDepth != nullptr;
    }

protected:
    OwnedImage<RGBA>* fullDiffuse = nullptr;  ///< decoded base colour + emissive alpha, or null
    OwnedImage<RGBA>* fullMaterial = nullptr; ///< decoded material, or null
    OwnedImage<L16>* fullDepth = nullptr;     ///< decoded depth, or null
    OwnedImage<RGBA> resizedDiffuse;          ///< layers at the interface size
    OwnedImage<RGBA> resizedMaterial;
    OwnedImage<L16> resizedDepth;
    bool forceResize = false;

private:
    // Decodes and scales the layers to w x h (both > 0), then drops the decoded images.
    void rebuildScaledLayers(int32_t w, int32_t h) noexcept;

    BackgroundImageBytes images_;
};

} // namespace tessix
