/// The plain form of the compositor's passes: one pixel at a time, written the way the
/// lighting reads, with the mipmaps' own samplers. It is the reference that the vector forms
/// are checked against, and the path of builds without vector instructions.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessix/gui/legacypbr_kernels.h"

namespace tessix
{

namespace
{

using namespace pbr;

// Depth at (x, y) with the coordinates clamped into the layer, as a replicated border reads.
inline float depthAt(const OwnedImage<L16>* depth, int32_t x, int32_t y) noexcept
{
    // std::clamp needs its low bound not above its high one, so the layer must have at least one
    // column and one row. A neighbour at x = -1 then reads column 0, and one at x = width reads
    // column width - 1.
    x = std::clamp(x, 0, depth->width - 1);
    y = std::clamp(y, 0, depth->height - 1);
    return float(depth->scanline(y)[x].l);
}

// The per-thread buffers are addressed in tile coordinates: with the tile's minimum at (64, 32),
// image pixel (70, 33) lives in row 1, column 6.
inline RGBAf* accumAt(const PBRTile& t, int32_t x, int32_t y) noexcept
{
    return t.accum->scanline(y - t.tile.min.y) + (x - t.tile.min.x);
}

// Reads what computeNormal stored, so that pass must have run on this tile before directional,
// specular or skybox read normals or curvature.
inline vec3f normalAt(const PBRTile& t, int32_t x, int32_t y) noexcept
{
    const RGBf& n = t.normals->scanline(y - t.tile.min.y)[x - t.tile.min.x];
    return {n.r, n.g, n.b};
}

inline float curvatureAt(const PBRTile& t, int32_t x, int32_t y) noexcept
{
    return t.scratch->scanline(y - t.tile.min.y)[x - t.tile.min.x].l;
}

// Adds colour x diffuse (as fractions) x k to red, green and blue.
inline void addLitColor(RGBAf* acc, const RGBA& diffuse, vec3f color, float k) noexcept
{
    // Alpha is left unchanged here; only the occlusion, skybox and emissive passes add to it, and
    // convert writes 255 for alpha in any case.
    acc->r += color.x * (float(diffuse.r) * kInv255) * k;
    acc->g += color.y * (float(diffuse.g) * kInv255) * k;
    acc->b += color.z * (float(diffuse.b) * kInv255) * k;
}

// Depths are scaled to heights, and m is their weighted mean, since the weights add up to 1. gx
// and gy are weighted differences across columns and across rows. On flat depth gx = gy = 0, so
// inv = 1 / kNormalZ and the normal is (0, 0, 1). Because kNormalZSquared is kNormalZ squared, the
// normal has unit length.
void computeNormal(const PBRTile& t) noexcept
{
    const OwnedImage<L16>* depth = t.depth0;
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        RGBf* normals = t.normals->scanline(y - t.tile.min.y);
        Lf* curvature = t.scratch->scanline(y - t.tile.min.y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            float D[3][3]; // [row][column], centre at [1][1]
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    D[j][i] = depthAt(depth, x + i - 1, y + j - 1);
            float d[3][3];
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    d[j][i] = D[j][i] * kDepthToHeight;
            const float m = kCentreWeight * d[1][1] +
                            kEdgeWeight * (d[1][0] + d[1][2] + d[0][1] + d[2][1]) +
                            kCornerWeight * (d[0][0] + d[0][2] + d[2][0] + d[2][2]);
            float e[3][3];
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    e[j][i] = d[j][i] - m;
            const float gx = kEdgeWeight * (e[1][2] - e[1][0]) +
                             kCornerWeight * (e[0][2] + e[2][2] - e[0][0] - e[2][0]);
            const float gy = kEdgeWeight * (e[2][1] - e[0][1]) +
                             kCornerWeight * (e[2][0] + e[2][2] - e[0][0] - e[0][2]);
            const float inv = 1.0f / std::sqrt(gx * gx + gy * gy + kNormalZSquared);
            normals[x - t.tile.min.x] = RGBf{-gx * inv, gy * inv, kNormalZ * inv};

            // Curvature uses the raw depths: syy sums the second difference down the three
            // columns, and sxx the second difference across the three rows. Example: all depths 0
            // except a centre of 256 gives syy = sxx = -2 and curvature 8; any plane gives 0.
            float syy = 0.0f, sxx = 0.0f;
            for (int32_t i = 0; i < 3; ++i)
                syy += D[0][i] + D[2][i] - 2.0f * D[1][i];
            for (int32_t j = 0; j < 3; ++j)
                sxx += D[j][0] - 2.0f * D[j][1] + D[j][2];
            syy *= kCurvatureScale;
            sxx *= kCurvatureScale;
            curvature[x - t.tile.min.x].l = syy * syy + sxx * sxx;
        }
    }
}

// Compares the pixel's depth with the mean of linear samples of depth levels 1 to 4. Example:
// depth 1000 and mean 12520 give (1000 - 12520 + 23040) / 23040 = 0.5. A depth above the mean
// clamps to 1. Alpha is raised too.
void ambientOcclusion(const PBRTile& t, float ambientLight) noexcept
{
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* diffuse = t.diffuse0->scanline(y);
        const L16* depth = t.depth0->scanline(y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            float sum = 0.0f;
            for (int32_t level = 1; level <= 4; ++level)
                sum += t.depthMap->linearSample(level, float(x) + 0.5f, float(y) + 0.5f);
            float occlusion = (float(depth[x].l) - sum * 0.25f + kOcclusionRange) / kOcclusionRange;
            occlusion = std::clamp(occlusion, 0.0f, 1.0f);
            const float k = occlusion * ambientLight;
            RGBAf* acc = accumAt(t, x, y);
            acc->r += float(diffuse[x].r) * kInv255 * k;
            acc->g += float(diffuse[x].g) * kInv255 * k;
            acc->b += float(diffuse[x].b) * kInv255 * k;
            acc->a += float(diffuse[x].a) * kInv255 * k;
        }
    }
}

// Visibility is 1 while sample <= h + k + 1 and falls linearly to 0 at h + k + 15361. Example: h =
// 1000, k = 0 and sample = 8681 give 7680 / 15360 = 0.5.
inline float visibility(int32_t h, int32_t k, int32_t sample) noexcept
{
    const float v = float(h + k - sample + kShadowSoftness) * kShadowSlope;
    return std::clamp(v, 0.0f, 1.0f);
}

// Step k reads row y - 1 - k, k + 1 columns to each side, clamped to row 0 and to the first and
// last columns, so depths outside the tile come from the whole level-0 layer.
void obliqueShadow(const PBRTile& t, vec3f color) noexcept
{
    const OwnedImage<L16>* depth = t.depth0;
    const int32_t lastColumn = depth->width - 1;
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* diffuse = t.diffuse0->scanline(y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const int32_t h = depth->scanline(y)[x].l;
            float sum = 0.0f;
            for (int32_t k = 0; k < kShadowSteps; ++k)
            {
                const L16* row = depth->scanline(std::max(y - 1 - k, 0));
                const int32_t a = row[std::min(x + 1 + k, lastColumn)].l;
                const int32_t b = row[std::max(x - 1 - k, 0)].l;
                sum += kShadowWeights[k] *
                       (visibility(h, k, a) + kShadowLeftWeight * visibility(h, k, b));
            }
            addLitColor(accumAt(t, x, y), diffuse[x], color, kShadowNormalisation * sum);
        }
    }
}

// The half-Lambert term is remapped so that 1 stays 1 and w becomes 0. With red 0, w = 0.24; with
// red 255, w = -0.26, so a normal facing away still gets 0.26 / 1.26, about 0.21. Nothing clamps
// f.
void directional(const PBRTile& t, vec3f direction, vec3f color) noexcept
{
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* diffuse = t.diffuse0->scanline(y);
        const RGBA* material = t.material0->scanline(y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const float w = 0.24f - 0.5f * (float(material[x].r) * kInv255);
            const float f = ((dot(normalAt(t, x, y), direction) * 0.5f + 0.5f) - w) / (1.0f - w);
            addLitColor(accumAt(t, x, y), diffuse[x], color, f);
        }
    }
}

inline vec3f normalize3(vec3f v) noexcept
{
    return v * (1.0f / std::sqrt(dot(v, v)));
}

void specular(const PBRTile& t, const PBRSpecularParams& p) noexcept
{
    const float invW = 1.0f / float(t.diffuse0->width);
    const float invH = 1.0f / float(t.diffuse0->height);
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* diffuse = t.diffuse0->scanline(y);
        const RGBA* material = t.material0->scanline(y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const vec3f eye = normalize3({0.5f - float(x) * invW, float(y) * invH - 0.5f, 1.0f});
            const vec3f half = normalize3(eye + p.direction);
            const float s = std::max(kMinSpecularDot, dot(half, normalAt(t, x, y)));
            const float e0 = p.exponentTable[material[x].r];
            // Example: e0 = 100 and curvature 250 give ex = 100 / 2 = 50 and energy 51 / 101,
            // about 0.505; zero curvature keeps ex = e0 and energy 1.
            const float ex = e0 / (curvatureAt(t, x, y) * e0 * kCurvatureSoftening + 1.0f);
            p.dotLine[x] = s;
            p.exponentLine[x] = ex;
            p.energyLine[x] = (ex + 1.0f) / (e0 + 1.0f);
        }
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const float arg =
                std::clamp(p.exponentLine[x] * std::log(p.dotLine[x]), kExpMin, kExpMax);
            p.dotLine[x] = std::exp(arg);
        }
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const RGBA m = material[x];
            // 1 - roughness, as (255 - byte) / 255 so that roughness 255 gives exactly 0.
            const float k = (1.0f - 0.5f * (float(m.g) * kInv255)) * (float(255 - m.r) * kInv255) *
                            kSpecularGain * p.dotLine[x] * p.energyLine[x] * (float(m.b) * kInv255);
            addLitColor(accumAt(t, x, y), diffuse[x], p.color, k);
        }
    }
}

// The view vector is mirrored about the normal, and r.x, r.y in [-1, 1] map to level-0 skybox
// coordinates with x flipped. With curvature 0, only the red byte sets the level: 128 gives about
// 3.01.
void skybox(const PBRTile& t, const Mipmap<RGBA>& sky, float amount) noexcept
{
    const OwnedImage<RGBA>* sky0 = sky.levels[0];
    const float sw = float(sky0->width), sh = float(sky0->height);
    const float invW = 1.0f / float(t.diffuse0->width);
    const float invH = 1.0f / float(t.diffuse0->height);
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* diffuse = t.diffuse0->scanline(y);
        const RGBA* material = t.material0->scanline(y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const vec3f n = normalAt(t, x, y);
            const vec3f v = normalize3({0.5f - float(x) * invW, float(y) * invH - 0.5f, 1.0f});
            const float d = dot(n, v);
            const vec3f r = v - n * (2.0f * d);
            const float u = (0.5f - 0.5f * r.x) * (sw - 1.0f) + 0.5f;
            const float s = (0.5f + 0.5f * r.y) * (sh - 1.0f) + 0.5f;
            const float c = curvatureAt(t, x, y);
            const float level = float(material[x].r) * kRoughnessToLevel +
                                0.5f * cheapLog2(1.0f + c * sw * sh * kSkyboxCurvatureScale);
            const vec4f sample = sky.linearMipmapSample(level, u, s);
            const float k = float(material[x].g) * kInv255 * amount * kInv255;
            RGBAf* acc = accumAt(t, x, y);
            acc->r += k * sample.x * (float(diffuse[x].r) * kInv255);
            acc->g += k * sample.y * (float(diffuse[x].g) * kInv255);
            acc->b += k * sample.z * (float(diffuse[x].b) * kInv255);
            acc->a += k * sample.w * (float(diffuse[x].a) * kInv255);
        }
    }
}

// Glow reads neither level 0 nor the material layer, and it adds to all four channels.
void emissive(const PBRTile& t) noexcept
{
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            vec4f sum = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t i = 0; i < kEmissiveLevels; ++i)
                sum += t.diffuseMap->linearSample(i + 1, float(x) + 0.5f, float(y) + 0.5f) *
                       kEmissiveWeights[i];
            RGBAf* acc = accumAt(t, x, y);
            acc->r += sum.x;
            acc->g += sum.y;
            acc->b += sum.z;
            acc->a += sum.w;
        }
}

// value x 255.99 truncated and saturated; NaN gives 0.
inline uint8_t toByte(float value) noexcept
{
    // Example: 0.5 gives 127.995, truncated to 127; 1.0 gives 255.99, which saturates to 255.
    const float v = value * kToByte;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(v);
}

// Alpha is written as 255 whatever has been accumulated; the output is addressed in image
// coordinates, the buffer in tile coordinates.
void convert(const PBRTile& t) noexcept
{
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        RGBA* out = t.output.scanline(y);
        for (int32_t x = t.tile.min.x; x < t.tile.max.x; ++x)
        {
            const RGBAf* acc = accumAt(t, x, y);
            out[x] = RGBA{toByte(acc->r), toByte(acc->g), toByte(acc->b), 255};
        }
    }
}

// The initialisation is positional, so the order must follow the members of PBRKernels.
constexpr PBRKernels kScalarKernels = {computeNormal, ambientOcclusion, obliqueShadow, directional,
                                       specular,      skybox,           emissive,      convert};

} // namespace

// The table has static storage, so the pointer is never null.
const PBRKernels* scalarPBRKernels() noexcept
{
    return &kScalarKernels;
}

} // namespace tessix
