#pragma once
/// Internal to the physically based compositor: what a pass kernel receives, the table of
/// kernels of each code path, and the constants that every path shares.

#include <bit>
#include <cstdint>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/mipmap.h"
#include "tessix/math/box.h"
#include "tessix/math/vector.h"

namespace tessix
{

/// One checked tile on one thread: the tile lies inside level 0 of the three layers and the
/// output, and fits the thread's buffers, whose rows hold at least `paddedWidth` pixels.
struct PBRTile
{
    box2i tile;
    ImageRef<RGBA> output;
    const Mipmap<RGBA>* diffuseMap = nullptr;
    const Mipmap<RGBA>* materialMap = nullptr;
    const Mipmap<L16>* depthMap = nullptr;
    const OwnedImage<RGBA>* diffuse0 = nullptr; ///< level 0 of each layer
    const OwnedImage<RGBA>* material0 = nullptr;
    const OwnedImage<L16>* depth0 = nullptr;
    OwnedImage<RGBf>* normals = nullptr; ///< the thread's buffers, tile coordinates
    OwnedImage<RGBAf>* accum = nullptr;
    OwnedImage<Lf>* scratch = nullptr;
    int32_t paddedWidth = 0; ///< tile width rounded up to 8: per-thread rows may be written
                             ///< that far
    int32_t threadIndex = 0;
};

/// The specular pass's settings and the calling thread's line arrays (UI width).
struct PBRSpecularParams
{
    vec3f direction;
    vec3f color;
    const float* exponentTable = nullptr; ///< 256 entries
    float* dotLine = nullptr;
    float* exponentLine = nullptr;
    float* energyLine = nullptr;
};

/// The kernels of one code path, one per pass.
struct PBRKernels
{
    void (*computeNormal)(const PBRTile& t) noexcept;
    void (*ambientOcclusion)(const PBRTile& t, float ambientLight) noexcept;
    void (*obliqueShadow)(const PBRTile& t, vec3f color) noexcept;
    void (*directional)(const PBRTile& t, vec3f direction, vec3f color) noexcept;
    void (*specular)(const PBRTile& t, const PBRSpecularParams& p) noexcept;
    void (*skybox)(const PBRTile& t, const Mipmap<RGBA>& skybox, float amount) noexcept;
    void (*emissive)(const PBRTile& t) noexcept;
    void (*convert)(const PBRTile& t) noexcept;
};

/// The plain form, the reference for the others. [any-thread]
const PBRKernels* scalarPBRKernels() noexcept;
/// The SSE2 form; null in a build without SSE2. [any-thread]
const PBRKernels* sse2PBRKernels() noexcept;
/// The AVX2 form; null when the build or the processor lacks AVX2 and FMA. [any-thread]
const PBRKernels* avx2PBRKernels() noexcept;

namespace pbr
{

// Normals: depth units to height, and the 3 x 3 weights of the smoothed gradient.
inline constexpr float kDepthToHeight = 0.00021482276f;
inline constexpr float kCentreWeight = 0.3811101f;
inline constexpr float kEdgeWeight = 0.11811553f;
inline constexpr float kCornerWeight = 0.03660695f;
inline constexpr float kNormalZ = 0.38265884f;
inline constexpr float kNormalZSquared = 0.14642778f;
inline constexpr float kCurvatureScale = 1.0f / 256.0f;

// Ambient occlusion: depth difference that takes a pixel from lit to fully occluded.
inline constexpr float kOcclusionRange = 23040.0f;

// Oblique shadow: ten steps along each upward diagonal, weights 0.78^(k+1), normalised so
// that an unshadowed pixel gets 1; the left diagonal counts 0.7.
inline constexpr int32_t kShadowSteps = 10;
inline constexpr float kShadowWeights[kShadowSteps] = {
    0.78f,      0.6084f,     0.474552f,   0.37015057f, 0.28871745f,
    0.2251996f, 0.17565569f, 0.13701144f, 0.10686892f, 0.08335776f};
inline constexpr float kShadowNormalisation = 0.18100029f;
inline constexpr float kShadowLeftWeight = 0.7f;
inline constexpr int32_t kShadowSoftness = 15361;    // visibility 0 at t <= -15361
inline constexpr float kShadowSlope = 6.510417e-05f; // 1 / 15360

// Specular: curvature softening of the exponent, and the highlight's gain.
inline constexpr float kCurvatureSoftening = 0.00004f;
inline constexpr float kSpecularGain = 10.0f;
inline constexpr float kMinSpecularDot = 0.001f;
// exp's argument is kept where 2^n stays a normal float.
inline constexpr float kExpMin = -87.0f;
inline constexpr float kExpMax = 88.3f;

// Skybox: roughness byte to level (6 / 255) and the curvature term's scale.
inline constexpr float kRoughnessToLevel = 0.023529412f;
inline constexpr float kSkyboxCurvatureScale = 0.00001f;

// Emissive glow: weights of diffuse levels 1 to 5, already divided by 255.
inline constexpr int32_t kEmissiveLevels = 5;
inline constexpr float kEmissiveWeights[kEmissiveLevels] = {0.00117647f, 0.00176471f, 0.00147059f,
                                                            0.00088235f, 0.00058823f};

inline constexpr float kToByte = 255.99f;
inline constexpr float kInv255 = 1.0f / 255.0f;

// The vector forms work through tiles in spans of this many columns, at most 8 lanes wide.
inline constexpr int32_t kSpan = 64;
inline constexpr int32_t kMaxLanes = 8;

/// Where each pixel of a span samples one skybox level: the level, its texel column and rows,
/// whether the next column exists (1) or not (0, at the right edge), and the blend weights.
struct SkyTaps
{
    int32_t level[kSpan + kMaxLanes];
    int32_t x0[kSpan + kMaxLanes];
    int32_t pair[kSpan + kMaxLanes];
    int32_t y0[kSpan + kMaxLanes];
    int32_t y1[kSpan + kMaxLanes];
    float tx[kSpan + kMaxLanes];
    float ty[kSpan + kMaxLanes];
};

/// The skybox levels' first pixels and pitches.
struct SkyLevels
{
    const uint8_t* pixels[16];
    int64_t pitch[16];

    /// Texel (x0, y) of tap i's level.
    const RGBA* texel(const SkyTaps& taps, int32_t i, int32_t y) const noexcept
    {
        const int32_t k = taps.level[i];
        return reinterpret_cast<const RGBA*>(pixels[k] + int64_t(y) * pitch[k]) + taps.x0[i];
    }
};

/// log2(v) for v >= 1 by the float's own bits: exponent plus mantissa minus 1 (exact at powers
/// of two, linear between).
inline float cheapLog2(float v) noexcept
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127;
    const float mantissa = std::bit_cast<float>((bits & 0x7FFFFF) | 0x3F800000);
    return float(exponent) + mantissa - 1.0f;
}

} // namespace pbr

} // namespace tessix
