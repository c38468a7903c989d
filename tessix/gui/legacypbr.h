#pragma once
/// The physically based compositor and its eight passes.
///
/// Each tile is lit in a per-thread float accumulation buffer: normals and curvature from the
/// depth layer, ambient light darkened where the surface lies below its blurred surroundings,
/// a light from above that casts soft shadows along the depth, a wrapped directional light, a
/// glossy highlight whose sharpness follows roughness and curvature, reflections of a panoramic
/// skybox, the glow of emitting pixels, and finally the conversion to 8-bit pixels.
///
/// Every pass has a plain scalar form and vector forms (SSE2 in every x86 build, AVX2 where
/// the processor has it, chosen at run time); they agree within one 8-bit step.

#include <cstdint>

#include "tessix/core/vec.h"
#include "tessix/gui/compositor.h"
#include "tessix/math/vector.h"

namespace tessix
{

struct PBRKernels;
struct PBRTile;

/// The code paths of the passes.
enum class PBRInstructionSet : int32_t
{
    scalar = 0, ///< plain C++, the reference
    sse2 = 1,   ///< 4-lane vectors; every x86 and x64 build
    avx2 = 2,   ///< 8-lane vectors with fused multiply-add; chosen when the processor has them
};

/// True when this build and this processor can run `set`. [any-thread]
bool isPBRInstructionSetSupported(PBRInstructionSet set) noexcept;

/// The fastest supported path. [any-thread]
PBRInstructionSet bestPBRInstructionSet() noexcept;

/// A pass of the physically based compositor: knows its code path and checks a tile before
/// running it. A tile that is empty, lies outside the layers or the output, does not fit the
/// thread's buffers, or comes with a thread index without buffers is skipped.
class PBRPass : public CompositorPass
{
public:
    /// Starts on the fastest supported path. [ui-thread]
    explicit PBRPass(int32_t numThreads) noexcept;

    /// Switches the code path; false, changing nothing, when `set` is not supported.
    /// [ui-thread, between frames]
    bool useInstructionSet(PBRInstructionSet set) noexcept;
    PBRInstructionSet instructionSet() const noexcept { return set_; }

    void render(int32_t threadIndex, box2i tile,
                const CompositorPassBuffers& buffers) noexcept final;

protected:
    /// Runs the pass on a checked tile.
    virtual void renderTile(const PBRTile& tile) noexcept = 0;

    const PBRKernels* kernels = nullptr;

private:
    PBRInstructionSet set_ = PBRInstructionSet::scalar;
};

/// Pass 1: the surface normal of every pixel from the 3 x 3 depth neighbourhood (into the
/// thread's normal buffer) and the depth curvature (into its scratch buffer). Neighbours
/// beyond the layer's edges read the nearest edge pixel.
class PassComputeNormal : public PBRPass
{
public:
    using PBRPass::PBRPass;

protected:
    void renderTile(const PBRTile& tile) noexcept override;
};

/// Pass 2: ambient light, darkened where the depth lies below its blurred surroundings.
/// Adds to all four channels.
class PassAmbientOcclusion : public PBRPass
{
public:
    using PBRPass::PBRPass;
    float ambientLight = 0.08125f; ///< light on an unoccluded pixel, times diffuse / 255

protected:
    void renderTile(const PBRTile& tile) noexcept override;
};

/// Pass 3: light from above that the depth layer shadows along the two upward diagonals
/// (ten pixels each; the right one weighs 1, the left one 0.7). Adds to red, green, blue.
class PassObliqueShadowLight : public PBRPass
{
public:
    using PBRPass::PBRPass;
    vec3f light1Color = {0.325f, 0.325f, 0.325f};

protected:
    void renderTile(const PBRTile& tile) noexcept override;
};

/// Pass 4: a wrapped diffuse light from `light2Dir` (unit length); rough surfaces wrap
/// further. Surfaces facing away get negative light. Adds to red, green, blue.
class PassDirectionalLight : public PBRPass
{
public:
    using PBRPass::PBRPass;
    vec3f light2Dir = {0.0f, 0.99503720f, 0.09950372f};
    vec3f light2Color = {0.481f, 0.481f, 0.481f};

protected:
    void renderTile(const PBRTile& tile) noexcept override;
};

/// Pass 5: a glossy highlight from `light3Dir` seen from an eye above the interface's centre;
/// its exponent falls with roughness and with the depth curvature, which widens and dims the
/// highlight where the surface bends sharply. Adds to red, green, blue.
class PassSpecularLight : public PBRPass
{
public:
    /// Fills the exponent table. [ui-thread]
    explicit PassSpecularLight(int32_t numThreads) noexcept;

    /// Sizes the three per-thread line arrays to `width` floats (0 frees them).
    /// [ui-thread, allocates]
    void resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                       int32_t tileHeight) noexcept override;

    vec3f light3Dir = {0.0f, 0.99503720f, 0.09950372f};
    vec3f light3Color = {0.26f, 0.26f, 0.26f};
    /// exp(5.5 (1 - i / 255)) x 0.8 x 2.8, the base exponent for roughness byte i.
    float exponentTable[256];

protected:
    void renderTile(const PBRTile& tile) noexcept override;

private:
    // Per thread, three lines of lineWidth_ floats: dot, exponent, energy.
    Vec<float> lines_;
    int32_t lineWidth_ = 0;
};

/// Pass 6: reflections of a panoramic skybox, as strong as the metalness and tinted by the
/// diffuse colour; rough or bent surfaces read blurrier levels. Adds to all four channels;
/// adds nothing until a skybox is set.
class PassSkyboxReflections : public PBRPass
{
public:
    using PBRPass::PBRPass;
    ~PassSkyboxReflections() override;

    /// Takes ownership of `image` (made with `mallocNew`, e.g. by `loadOwnedImage`) and builds
    /// its mipmap: box filter for levels 1 and 2, cubic beyond, at most 13 levels. A previous
    /// skybox is destroyed first. A null or empty image leaves the pass without a skybox.
    /// [ui-thread, between frames, allocates]
    virtual void setSkybox(OwnedImage<RGBA>* image) noexcept;

    /// The skybox mipmap, or null. [ui-thread]
    const Mipmap<RGBA>* skybox() const noexcept { return skybox_; }

    float amount = 0.52f; ///< reflection strength at full metalness

protected:
    void renderTile(const PBRTile& tile) noexcept override;

private:
    Mipmap<RGBA>* skybox_ = nullptr;
};

/// Pass 7: the glow of emitting pixels, from diffuse levels 1 to 5 (colour premultiplied by
/// the emissive alpha), so it spreads over the surroundings. Adds to all four channels.
class PassEmissiveContribution : public PBRPass
{
public:
    using PBRPass::PBRPass;

protected:
    void renderTile(const PBRTile& tile) noexcept override;
};

/// Pass 8: the accumulated light x 255.99, truncated and saturated to 0 .. 255 (NaN gives 0),
/// into the output's red, green and blue, with alpha 255.
class PassClampAndConvertTo8bit : public PBRPass
{
public:
    using PBRPass::PBRPass;

protected:
    void renderTile(const PBRTile& tile) noexcept override;
};

/// The editor's compositor: the eight passes above, in that order, over per-thread float
/// buffers of one tile. The light setters write into the passes; call them between frames.
class PBRCompositor : public MultipassCompositor
{
public:
    /// Creates the per-thread buffer arrays (one entry per pool thread, empty until
    /// `resizeBuffers`) and the eight passes. [ui-thread, allocates]
    explicit PBRCompositor(CompositorCreationContext* context) noexcept;
    ~PBRCompositor() override;

    /// The passes' `resizeBuffers`, then each thread's normal, accumulation and scratch
    /// images sized to the tile (accumulation rows 16-byte aligned). [ui-thread, allocates]
    void resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                       int32_t tileHeight) noexcept override;

    /// Lights each area on the pool: clears the thread's accumulation buffer over the tile,
    /// then runs the enabled passes. Areas larger than the tile size are lit tile by tile.
    void compositeTile(ImageRef<RGBA> output, std::span<const box2i> areas,
                       const Mipmap<RGBA>& diffuse, const Mipmap<RGBA>& material,
                       const Mipmap<L16>& depth) noexcept override;

    virtual void light1Color(vec3f color) noexcept;   ///< pass 3
    virtual void light2Dir(vec3f direction) noexcept; ///< pass 4, unit length
    virtual void light2Color(vec3f color) noexcept;   ///< pass 4
    virtual void light3Dir(vec3f direction) noexcept; ///< pass 5
    virtual void light3Color(vec3f color) noexcept;   ///< pass 5
    virtual void skyboxAmount(float amount) noexcept; ///< pass 6
    virtual void ambientLight(float amount) noexcept; ///< pass 2

    /// Switches every pass of this compositor to `set`; false, changing nothing, when it is
    /// not supported. [ui-thread, between frames]
    bool useInstructionSet(PBRInstructionSet set) noexcept;

    /// The eight passes, for the lit background's skybox and for tests. [ui-thread]
    PassComputeNormal* normalPass() const noexcept { return normal_; }
    PassAmbientOcclusion* ambientPass() const noexcept { return ambient_; }
    PassObliqueShadowLight* shadowPass() const noexcept { return shadow_; }
    PassDirectionalLight* directionalPass() const noexcept { return directional_; }
    PassSpecularLight* specularPass() const noexcept { return specular_; }
    PassSkyboxReflections* skyboxPass() const noexcept { return skybox_; }
    PassEmissiveContribution* emissivePass() const noexcept { return emissive_; }
    PassClampAndConvertTo8bit* conversionPass() const noexcept { return conversion_; }

    /// Per-thread buffers, `numThreads()` entries each.
    Vec<OwnedImage<RGBf>*> normalBuffers;
    Vec<OwnedImage<RGBAf>*> accumBuffers;
    Vec<OwnedImage<Lf>*> scratchBuffers;

private:
    PassComputeNormal* normal_ = nullptr;
    PassAmbientOcclusion* ambient_ = nullptr;
    PassObliqueShadowLight* shadow_ = nullptr;
    PassDirectionalLight* directional_ = nullptr;
    PassSpecularLight* specular_ = nullptr;
    PassSkyboxReflections* skybox_ = nullptr;
    PassEmissiveContribution* emissive_ = nullptr;
    PassClampAndConvertTo8bit* conversion_ = nullptr;
};

} // namespace tessix
