/*
 * Vector forms of the eight compositor passes, built on whatever `Lanes` and `TESSIX_PBR_FN` the
 * including file defines and gathered in kSimdKernels. Each pass walks the tile's rows and
 * 64-column spans. It computes a per-pixel factor for N pixels at a time into a stack line sized
 * kSpan + N, then hands that line and a colour to addLitPixels, which adds into the per-thread
 * accumulation buffer. The passes share only the PBRTile's buffers: computeNormalSimd fills
 * normals and curvature, the directional, specular and skybox passes read them, and convertSimd
 * turns the accumulated floats into output bytes. A group of N may run past a span's last pixel;
 * its extra lanes land in the lines' spare slots and in the buffers' padding up to paddedWidth.
 */
#pragma once
/// Internal to the physically based compositor: the vector form of the eight passes, written
/// once over a lane type and compiled once per instruction set. A file that includes this
/// defines, before the include:
///  - `TESSIX_PBR_TARGET`: the function attribute of its instruction set (may be empty);
///  - `Lanes`: `N` float lanes `F` and 32-bit integer lanes `I` with the operations used below.
/// Everything here has internal linkage, so the copies of the two files never mix.
///
/// Layout of the work: per-pixel factors (shadow, wrap, highlight, occlusion, skybox
/// coordinates) are computed N pixels at a time; colours are then added one pixel per 4-lane
/// vector, which is the layout of the RGBAf accumulation buffer. Mipmap samples are split into
/// a vertical blend into a short line per level and row, then a horizontal blend per pixel, so
/// that each texel is converted once per row instead of once per sample. Tiles are worked in
/// spans of 64 columns so that every line lives on the stack.

#include "tessix/gui/legacypbr_simdops.h"

namespace tessix
{

namespace
{

// ---------------------------------------------------------------------------------------
// Pass 1: normals and curvature

TESSIX_PBR_FN void normalGroup(const float* up, const float* mid, const float* down, RGBf* normal,
                               float* curvature)
{
    // The lines begin one column left of the group, so lane j of up, up + 1 and up + 2 holds the
    // left, centre and right depths in the row above pixel j; mid and down do the same for the
    // pixel's own row and the row below.
    const F D00 = Lanes::load(up), D01 = Lanes::load(up + 1), D02 = Lanes::load(up + 2);
    const F D10 = Lanes::load(mid), D11 = Lanes::load(mid + 1), D12 = Lanes::load(mid + 2);
    const F D20 = Lanes::load(down), D21 = Lanes::load(down + 1), D22 = Lanes::load(down + 2);
    const F s = splat(kDepthToHeight);
    const F d00 = D00 * s, d01 = D01 * s, d02 = D02 * s;
    const F d10 = D10 * s, d11 = D11 * s, d12 = D12 * s;
    const F d20 = D20 * s, d21 = D21 * s, d22 = D22 * s;
    // This is the scalar computeNormal's arithmetic lane by lane; the normal's x is negated by
    // subtracting it from zero.
    const F m = splat(kCentreWeight) * d11 + splat(kEdgeWeight) * (d10 + d12 + d01 + d21) +
                splat(kCornerWeight) * (d00 + d02 + d20 + d22);
    const F e00 = d00 - m, e01 = d01 - m, e02 = d02 - m, e10 = d10 - m, e12 = d12 - m;
    const F e20 = d20 - m, e21 = d21 - m, e22 = d22 - m;
    const F gx = splat(kEdgeWeight) * (e12 - e10) + splat(kCornerWeight) * (e02 + e22 - e00 - e20);
    const F gy = splat(kEdgeWeight) * (e21 - e01) + splat(kCornerWeight) * (e20 + e22 - e00 - e02);
    const F inv = rsqrtNewton(gx * gx + gy * gy + splat(kNormalZSquared));
    storeNormals<Lanes>(normal, Lanes::zero() - gx * inv, gy * inv, splat(kNormalZ) * inv);

    const F two = splat(2.0f);
    // Curvature is taken from the unscaled depths D, as in the scalar pass.
    const F syy = ((D00 + D20 - two * D10) + (D01 + D21 - two * D11) + (D02 + D22 - two * D12)) *
                  splat(kCurvatureScale);
    const F sxx = ((D00 - two * D01 + D02) + (D10 - two * D11 + D12) + (D20 - two * D21 + D22)) *
                  splat(kCurvatureScale);
    Lanes::store(curvature, syy * syy + sxx * sxx);
}

// Three depth lines slide down the tile as a window: two are read when a span starts and one more
// per output row, so each depth row is read once per span. Lines start at sx - 1 and are groups *
// N + 2 long. With N = 8, a full span needs 8 groups and 66 depths; a last span of 20 columns
// needs 3 groups and 26 depths, and writes 24 results, the extra 4 going into the rows' padding.
TESSIX_PBR_FN void computeNormalSimd(const PBRTile& t) noexcept
{
    float lines[3][kSpan + 2 + N];
    for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
    {
        const int32_t groups = (minInt(kSpan, t.tile.max.x - sx) + N - 1) / N;
        const int32_t length = groups * N + 2;
        float* up = lines[0];
        float* mid = lines[1];
        float* down = lines[2];
        depthLine(up, t.depth0, t.tile.min.y - 1, sx - 1, length);
        depthLine(mid, t.depth0, t.tile.min.y, sx - 1, length);
        for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
        {
            depthLine(down, t.depth0, y + 1, sx - 1, length);
            RGBf* normal = normalRow(t, y, sx);
            float* curvature = curvatureRow(t, y, sx);
            for (int32_t i = 0; i < groups * N; i += N)
                normalGroup(up + i, mid + i, down + i, normal + i, curvature + i);
            // The old middle line becomes the upper one, and the oldest line is reused for the
            // next row below.
            float* oldest = up;
            up = mid;
            mid = down;
            down = oldest;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 2: ambient occlusion

constexpr int32_t kOcclusionLevels = 4;

// Each of depth levels 1 to 4 yields its level image and sampling factor once. Per span,
// mapColumns fixes which texels feed each column; per row, blendRows names two texel rows and a
// weight. rows[k].get returns one texel row as a line of `lanes` values through that map, and the
// loop below blends the two lines by ty before applying the scalar pass's occlusion formula.
TESSIX_PBR_FN void ambientOcclusionSimd(const PBRTile& t, float ambientLight) noexcept
{
    ColumnMap maps[kOcclusionLevels];
    BlendedRows<1> rows[kOcclusionLevels];
    const OwnedImage<L16>* levels[kOcclusionLevels];
    float factors[kOcclusionLevels];
    float centre[kSpan + N];
    float factor[kSpan + N];
    // kInv255 in all four lanes turns the diffuse bytes into fractions and, as in the scalar pass,
    // adds to alpha as well.
    const __m128 colour = _mm_set1_ps(kInv255);
    for (int32_t k = 0; k < kOcclusionLevels; ++k)
        levels[k] = sampledLevel(*t.depthMap, k + 1, factors[k]);

    for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
    {
        const int32_t count = minInt(kSpan, t.tile.max.x - sx);
        const int32_t lanes = (count + N - 1) / N * N;
        for (int32_t k = 0; k < kOcclusionLevels; ++k)
        {
            mapColumns(maps[k], levels[k], factors[k], sx, lanes);
            // The cached rows were taken through the previous span's column map, so they are
            // dropped when the span changes.
            rows[k].forget();
        }
        for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
        {
            const float* top[kOcclusionLevels];
            const float* bottom[kOcclusionLevels];
            float weight[kOcclusionLevels];
            for (int32_t k = 0; k < kOcclusionLevels; ++k)
            {
                const RowBlend b = blendRows(levels[k], factors[k], y);
                top[k] = rows[k].get(levels[k], maps[k], lanes, b.y0, 1.0f);
                bottom[k] = rows[k].get(levels[k], maps[k], lanes, b.y1, 1.0f);
                weight[k] = b.ty;
            }
            depthLine(centre, t.depth0, y, sx, lanes);
            for (int32_t i = 0; i < lanes; i += N)
            {
                F sum = Lanes::zero();
                for (int32_t k = 0; k < kOcclusionLevels; ++k)
                {
                    const F ty = splat(weight[k]);
                    sum = sum + (ty * Lanes::load(bottom[k] + i) +
                                 (splat(1.0f) - ty) * Lanes::load(top[k] + i));
                }
                const F occlusion = clamp01(
                    (Lanes::load(centre + i) - sum * splat(0.25f) + splat(kOcclusionRange)) /
                    splat(kOcclusionRange));
                Lanes::store(factor + i, occlusion * splat(ambientLight));
            }
            addLitPixels(accumRow(t, y, sx), t.diffuse0->scanline(y) + sx, factor, count, colour);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 3: oblique shadow light

TESSIX_PBR_FN void obliqueShadowSimd(const PBRTile& t, vec3f color) noexcept
{
    // Rows y - 10 .. y of depth, each from 10 columns left of the span to 10 right of it.
    constexpr int32_t kMargin = kShadowSteps;
    // Twelve line slots, addressed by row modulo kRing, hold rows y - 10 to y; reading row y
    // overwrites the slot of row y - 12, which no step needs any more.
    constexpr int32_t kRing = kShadowSteps + 2;
    // Each line starts kMargin columns left of the span and is lanes + 20 long, so the furthest
    // taps stay inside it: the left tap of step 9 at lane 0 reads index 0, and the right tap of
    // step 9 in the last group reads index lanes + 19.
    float ring[kRing][kSpan + 2 * kMargin + N];
    float light[kSpan + N];
    const __m128 colour = colourOf(color, 0.0f);
    for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
    {
        const int32_t count = minInt(kSpan, t.tile.max.x - sx);
        const int32_t lanes = (count + N - 1) / N * N;
        // built is the last row read so far. It starts just above the first row any step needs,
        // clamped at row 0: a tile top of 40 gives 29, so the first output row reads rows 30 to
        // 40, and a tile top of 5 gives -1, so rows 0 to 5 are read.
        int32_t built = maxInt(t.tile.min.y - kShadowSteps, 0) - 1;
        for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
        {
            while (built < y)
            {
                ++built;
                depthLine(ring[built % kRing], t.depth0, built, sx - kMargin, lanes + 2 * kMargin);
            }
            const float* height = ring[y % kRing] + kMargin;
            const float* rows[kShadowSteps];
            for (int32_t k = 0; k < kShadowSteps; ++k)
                rows[k] = ring[maxInt(y - 1 - k, 0) % kRing] + kMargin;
            for (int32_t i = 0; i < lanes; i += N)
            {
                const F h = Lanes::load(height + i);
                F sum = Lanes::zero();
                for (int32_t k = 0; k < kShadowSteps; ++k)
                {
                    // h + k + 1 - sample + 15360, in whole numbers that floats hold exactly.
                    const F base = h + splat(float(k + kShadowSoftness));
                    // Step k reads row y - 1 - k, k + 1 columns right and k + 1 columns left of
                    // each pixel.
                    const F right = Lanes::load(rows[k] + i + 1 + k);
                    const F left = Lanes::load(rows[k] + i - 1 - k);
                    const F vr = clamp01((base - right) * splat(kShadowSlope));
                    const F vl = clamp01((base - left) * splat(kShadowSlope));
                    sum = sum + splat(kShadowWeights[k]) * (vr + splat(kShadowLeftWeight) * vl);
                }
                Lanes::store(light + i, sum * splat(kShadowNormalisation));
            }
            addLitPixels(accumRow(t, y, sx), t.diffuse0->scanline(y) + sx, light, count, colour);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 4: directional light

TESSIX_PBR_FN void directionalSimd(const PBRTile& t, vec3f direction, vec3f color) noexcept
{
    // Rows are the outer loop and spans the inner one, because this pass keeps no lines from one
    // row to the next.
    float wrap[kSpan + N];
    RGBA temp[N];
    const __m128 colour = colourOf(color, 0.0f);
    const F lx = splat(direction.x), ly = splat(direction.y), lz = splat(direction.z);
    const int32_t width = t.material0->width;
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* material = t.material0->scanline(y);
        for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
        {
            const int32_t count = minInt(kSpan, t.tile.max.x - sx);
            const RGBf* normal = normalRow(t, y, sx);
            for (int32_t i = 0; i < count; i += N)
            {
                F nx, ny, nz;
                loadNormals<Lanes>(normal + i, nx, ny, nz);
                // groupPixels gets the material row's width and temp, which has room for N pixels;
                // channel 0 is the red byte that the scalar form reads as material.r.
                const F rough = Lanes::channel<0>(groupPixels(material, sx + i, width, temp));
                const F w = splat(0.24f) - splat(0.5f) * (rough * splat(kInv255));
                const F facing = (nx * lx + ny * ly + nz * lz) * splat(0.5f) + splat(0.5f);
                // The wrap formula matches the scalar pass. The last group may write up to N - 1
                // values past count, into wrap's spare slots.
                Lanes::store(wrap + i, (facing - w) / (splat(1.0f) - w));
            }
            addLitPixels(accumRow(t, y, sx), t.diffuse0->scanline(y) + sx, wrap, count, colour);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 5: specular light

TESSIX_PBR_FN F pixelColumns(int32_t x)
{
    return Lanes::iota() + splat(float(x));
}

// Per group, this builds the view vector from the pixels' columns and the row's ey, the half
// vector between view and light, and the exponent looked up by roughness and softened by
// curvature. It then takes the power through logLanes and expLanes. The result follows the scalar
// pass but stays in registers instead of the caller's line arrays.
TESSIX_PBR_FN void specularSimd(const PBRTile& t, const PBRSpecularParams& p) noexcept
{
    float highlight[kSpan + N];
    RGBA temp[N];
    const __m128 colour = colourOf(p.color, 0.0f);
    const float invW = 1.0f / float(t.diffuse0->width);
    const float invH = 1.0f / float(t.diffuse0->height);
    const F lx = splat(p.direction.x), ly = splat(p.direction.y), lz = splat(p.direction.z);
    const int32_t width = t.material0->width;
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* materialRow = t.material0->scanline(y);
        const F ey = splat(float(y) * invH - 0.5f);
        for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
        {
            const int32_t count = minInt(kSpan, t.tile.max.x - sx);
            const RGBf* normal = normalRow(t, y, sx);
            const float* curvature = curvatureRow(t, y, sx);
            for (int32_t i = 0; i < count; i += N)
            {
                const RGBA* material = groupPixels(materialRow, sx + i, width, temp);
                const F rough = Lanes::channel<0>(material);
                const F spec = Lanes::channel<2>(material);
                // Roughness 255 or no specular amount: the highlight is exactly 0.
                const F gain = (splat(255.0f) - rough) * splat(kInv255) * (spec * splat(kInv255));
                // A group whose gain is zero in every lane stores zeros and skips the vectors, the
                // table lookup and the power.
                if (!Lanes::anyNonZero(gain))
                {
                    Lanes::store(highlight + i, Lanes::zero());
                    continue;
                }
                const F metal = Lanes::channel<1>(material);
                const F ex = splat(0.5f) - pixelColumns(sx + i) * splat(invW);
                const F eInv = rsqrtNewton(ex * ex + ey * ey + splat(1.0f));
                // hInv scales only the dot product, which equals dotting the normal with the
                // normalised half vector.
                const F hx = ex * eInv + lx, hy = ey * eInv + ly, hz = eInv + lz;
                const F hInv = rsqrtNewton(hx * hx + hy * hy + hz * hz);
                F nx, ny, nz;
                loadNormals<Lanes>(normal + i, nx, ny, nz);
                const F s =
                    Lanes::max(splat(kMinSpecularDot), (hx * nx + hy * ny + hz * nz) * hInv);
                // The roughness byte, truncated to an integer from 0 to 255, indexes the 256-entry
                // exponent table.
                const F e0 = Lanes::gatherTable(p.exponentTable, Lanes::cvtt(rough));
                const F exponent =
                    e0 /
                    (Lanes::load(curvature + i) * e0 * splat(kCurvatureSoftening) + splat(1.0f));
                const F energy = (exponent + splat(1.0f)) / (e0 + splat(1.0f));
                const F power = expLanes(exponent * logLanes(s));
                const F k = (splat(1.0f) - splat(0.5f) * (metal * splat(kInv255))) * gain *
                            splat(kSpecularGain) * power * energy;
                Lanes::store(highlight + i, k);
            }
            addLitPixels(accumRow(t, y, sx), t.diffuse0->scanline(y) + sx, highlight, count,
                         colour);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 6: skybox reflections

// The taps of N pixels on skybox level `n` (whole numbers in floats, at most the last level)
// at level-0 position (u, v). Level k holds (Sw >> k) x (Sh >> k) texels and is sampled with
// the factor 2^-k, built here from the exponent bits.
TESSIX_PBR_FN void skyTaps(SkyTaps& taps, int32_t i, F n, F u, F v, F sw, F sh)
{
    // Example: n = 3 gives exponent bits 124 and a factor of 0.125. With Sw = 1024, level 3 has
    // 128 columns and lastX = 127; u = 600 then gives fx = 74.5, so x0 = 74, x1 = 75 and tx = 0.5.
    // Because n is at most 13, 127 - n stays a normal exponent.
    const I level = Lanes::cvtt(n);
    const F factor = Lanes::castToFloat(Lanes::slli23(Lanes::subi(Lanes::set1i(127), level)));
    const F lastX = Lanes::cvt(Lanes::cvtt(sw * factor)) - splat(1.0f);
    const F lastY = Lanes::cvt(Lanes::cvtt(sh * factor)) - splat(1.0f);
    // max first: NaN becomes 0, as in the mipmap sampler.
    const F fx =
        Lanes::min(Lanes::max(u * factor - splat(0.5f), Lanes::zero()), splat(16777216.0f));
    const F fy =
        Lanes::min(Lanes::max(v * factor - splat(0.5f), Lanes::zero()), splat(16777216.0f));
    // The upper bound 2^24 on fx and fy is where floats stop holding every integer, and it keeps
    // cvtt within int32.
    const F ix = Lanes::cvt(Lanes::cvtt(fx));
    const F iy = Lanes::cvt(Lanes::cvtt(fy));
    const F x0 = Lanes::min(ix, lastX);
    const F y0 = Lanes::min(iy, lastY);
    // At the right or bottom edge, x1 = x0 or y1 = y0, so pair becomes 0 and the sample reads a
    // single column.
    const F x1 = Lanes::min(x0 + splat(1.0f), lastX);
    const F y1 = Lanes::min(y0 + splat(1.0f), lastY);
    Lanes::storei(taps.level + i, level);
    Lanes::storei(taps.x0 + i, Lanes::cvtt(x0));
    Lanes::storei(taps.pair + i, Lanes::cvtt(x1 - x0));
    Lanes::storei(taps.y0 + i, Lanes::cvtt(y0));
    Lanes::storei(taps.y1 + i, Lanes::cvtt(y1));
    Lanes::store(taps.tx + i, fx - ix);
    Lanes::store(taps.ty + i, fy - iy);
}

// The bilinear sample of tap i.
TESSIX_PBR_FN __m128 skySample(const SkyTaps& taps, int32_t i, const SkyLevels& levels)
{
    const RGBA* r0 = levels.texel(taps, i, taps.y0[i]);
    const RGBA* r1 = levels.texel(taps, i, taps.y1[i]);
    __m128 p00, p10, p01, p11;
    // pair decides whether two adjacent texels are loaded or one texel serves both columns, so a
    // tap on a row's last texel reads nothing beyond it.
    if (taps.pair[i] != 0)
    {
        pixelPairToFloat(r0, p00, p10);
        pixelPairToFloat(r1, p01, p11);
    }
    else
    {
        p00 = p10 = pixelToFloat(*r0);
        p01 = p11 = pixelToFloat(*r1);
    }
    const __m128 tx = _mm_set1_ps(taps.tx[i]), ty = _mm_set1_ps(taps.ty[i]);
    const __m128 top = p00 + tx * (p10 - p00);
    const __m128 bottom = p01 + tx * (p11 - p01);
    return top + ty * (bottom - top);
}

TESSIX_PBR_FN void skyboxSimd(const PBRTile& t, const Mipmap<RGBA>& sky, float amount) noexcept
{
    // Taps on level int(lod) and on the next one, blended by the fraction (trilinear, with the
    // levels clamped to the pyramid as `Mipmap.linearMipmapSample` does).
    SkyTaps taps[2];
    SkyLevels levels;
    float blend[kSpan + N], strength[kSpan + N];
    RGBA temp[N];
    // SkyLevels has 16 slots, but only levels 0 to 13 are recorded, and lastLevel caps the taps at
    // 13, or at the pyramid's last level if it is shorter.
    for (int32_t k = 0; k < minInt(sky.numLevels(), 14); ++k)
    {
        levels.pixels[k] = reinterpret_cast<const uint8_t*>(sky.levels[size_t(k)]->pixels);
        levels.pitch[k] = sky.levels[size_t(k)]->pitch;
    }
    const OwnedImage<RGBA>* sky0 = sky.levels[0];
    const float sw = float(sky0->width), sh = float(sky0->height);
    const F swLanes = splat(sw), shLanes = splat(sh);
    const F lastLevel = splat(float(minInt(sky.numLevels() - 1, 13)));
    const float invW = 1.0f / float(t.diffuse0->width);
    const float invH = 1.0f / float(t.diffuse0->height);
    const int32_t width = t.material0->width;
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBA* materialRow = t.material0->scanline(y);
        const F vy = splat(float(y) * invH - 0.5f);
        for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
        {
            const int32_t count = minInt(kSpan, t.tile.max.x - sx);
            const RGBf* normal = normalRow(t, y, sx);
            const float* curvature = curvatureRow(t, y, sx);
            for (int32_t i = 0; i < count; i += N)
            {
                const RGBA* material = groupPixels(materialRow, sx + i, width, temp);
                const F metal = Lanes::channel<1>(material);
                // strength is stored for every lane before the skip, so the adding loop can tell
                // from a zero strength which pixels got no taps.
                const F k = metal * splat(kInv255) * splat(amount) * splat(kInv255);
                Lanes::store(strength + i, k);
                if (!Lanes::anyNonZero(k))
                    continue;
                const F rough = Lanes::channel<0>(material);
                const F vx = splat(0.5f) - pixelColumns(sx + i) * splat(invW);
                const F inv = rsqrtNewton(vx * vx + vy * vy + splat(1.0f));
                const F ux = vx * inv, uy = vy * inv, uz = inv;
                F nx, ny, nz;
                loadNormals<Lanes>(normal + i, nx, ny, nz);
                const F twoD = splat(2.0f) * (nx * ux + ny * uy + nz * uz);
                const F rx = ux - twoD * nx, ry = uy - twoD * ny;
                const F u = (splat(0.5f) - splat(0.5f) * rx) * splat(sw - 1.0f) + splat(0.5f);
                const F v = (splat(0.5f) + splat(0.5f) * ry) * splat(sh - 1.0f) + splat(0.5f);
                const F spread =
                    Lanes::load(curvature + i) * swLanes * shLanes * splat(kSkyboxCurvatureScale);
                // Never negative: roughness >= 0 and 1 + spread >= 1.
                F lod = rough * splat(kRoughnessToLevel) +
                        splat(0.5f) * cheapLog2Lanes(splat(1.0f) + spread);
                // lod is capped at 64 so the truncation stays in range. Roughness 128 with no
                // curvature gives lod 3.01: taps on levels 3 and 4 with blend 0.01. Past the last
                // level, both taps name the same level.
                lod = Lanes::min(Lanes::max(lod, Lanes::zero()), splat(64.0f));
                const F whole = Lanes::cvt(Lanes::cvtt(lod));
                Lanes::store(blend + i, lod - whole);
                skyTaps(taps[0], i, Lanes::min(whole, lastLevel), u, v, swLanes, shLanes);
                skyTaps(taps[1], i, Lanes::min(whole + splat(1.0f), lastLevel), u, v, swLanes,
                        shLanes);
            }
            RGBAf* acc = accumRow(t, y, sx);
            const RGBA* diffuse = t.diffuse0->scanline(y) + sx;
            for (int32_t i = 0; i < count;)
            {
                // Wide lanes take two pixels at once where both have both columns.
                if (i + 1 < count &&
                    Lanes::skyPair(&acc[i].r, diffuse + i, taps, levels, blend, strength, i))
                {
                    i += 2;
                    continue;
                }
                if (strength[i] != 0.0f)
                {
                    __m128 sample = skySample(taps[0], i, levels);
                    // The two levels blend as level (whole + 1) x blend + level whole x (1 -
                    // blend); a blend of 0 reads only one level.
                    if (blend[i] != 0.0f)
                    {
                        const __m128 b = _mm_set1_ps(blend[i]);
                        sample =
                            skySample(taps[1], i, levels) * b + sample * (_mm_set1_ps(1.0f) - b);
                    }
                    // strength already holds metal / 255 x amount / 255. The further 1/255 makes
                    // the product the scalar form's k x sample x diffuse / 255 when pixelToFloat
                    // gives byte values.
                    const __m128 k = _mm_set1_ps(strength[i] * kInv255);
                    float* a = &acc[i].r;
                    _mm_storeu_ps(a, _mm_loadu_ps(a) + sample * k * pixelToFloat(diffuse[i]));
                }
                ++i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 7: emissive glow

TESSIX_PBR_FN void emissiveSimd(const PBRTile& t) noexcept
{
    // Works like the occlusion pass, but over four channels and five diffuse levels. Each level's
    // weight is folded into its cached rows, so the inner loop only blends and adds.
    ColumnMap maps[kEmissiveLevels];
    BlendedRows<4> rows[kEmissiveLevels];
    const OwnedImage<RGBA>* levels[kEmissiveLevels];
    float factors[kEmissiveLevels];
    for (int32_t k = 0; k < kEmissiveLevels; ++k)
        levels[k] = sampledLevel(*t.diffuseMap, k + 1, factors[k]);
    for (int32_t sx = t.tile.min.x; sx < t.tile.max.x; sx += kSpan)
    {
        const int32_t count = minInt(kSpan, t.tile.max.x - sx);
        const int32_t lanes = (count + N - 1) / N * N;
        for (int32_t k = 0; k < kEmissiveLevels; ++k)
        {
            mapColumns(maps[k], levels[k], factors[k], sx, lanes);
            rows[k].forget();
        }
        for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
        {
            const float* top[kEmissiveLevels];
            const float* bottom[kEmissiveLevels];
            float weight[kEmissiveLevels];
            for (int32_t k = 0; k < kEmissiveLevels; ++k)
            {
                // Each level's rows come already multiplied by the level's weight.
                const RowBlend b = blendRows(levels[k], factors[k], y);
                top[k] = rows[k].get(levels[k], maps[k], lanes, b.y0, kEmissiveWeights[k]);
                bottom[k] = rows[k].get(levels[k], maps[k], lanes, b.y1, kEmissiveWeights[k]);
                weight[k] = b.ty;
            }
            // Channels of consecutive pixels are consecutive floats, in the blended rows and in
            // the accumulation buffer alike; the row's padding takes what runs past `count`.
            float* acc = &accumRow(t, y, sx)->r;
            // Example: with N = 8 and a span of 63 pixels, 252 floats are due. The last load
            // covers floats 248 to 255, which are pixel 62 and one pixel of padding.
            for (int32_t j = 0; j < 4 * count; j += N)
            {
                F sum = Lanes::load(acc + j);
                for (int32_t k = 0; k < kEmissiveLevels; ++k)
                {
                    const F ty = splat(weight[k]);
                    sum = sum + (ty * Lanes::load(bottom[k] + j) +
                                 (splat(1.0f) - ty) * Lanes::load(top[k] + j));
                }
                Lanes::store(acc + j, sum);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pass 8: conversion to 8 bits

TESSIX_PBR_FN __m128i pixelToInt(const RGBAf* acc)
{
    // Scales by 255.99, clamps to [0, 255] and truncates, as the scalar toByte does.
    const __m128 v = _mm_loadu_ps(&acc->r) * _mm_set1_ps(kToByte);
    // max first: it answers its second operand (0) for NaN.
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

TESSIX_PBR_FN void convertSimd(const PBRTile& t) noexcept
{
    // Sets the fourth byte of each pixel, which in x86's little-endian order is alpha, so every
    // output pixel gets alpha 255.
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    const int32_t width = t.tile.width();
    for (int32_t y = t.tile.min.y; y < t.tile.max.y; ++y)
    {
        const RGBAf* acc = t.accum->scanline(y - t.tile.min.y);
        RGBA* out = t.output.scanline(y) + t.tile.min.x;
        for (int32_t i = 0; i < width; i += 4)
        {
            // The values already lie in 0 to 255, so neither pack saturates; together the packs
            // bring four pixels of four int32 channels down to 16 bytes.
            const __m128i lo = _mm_packs_epi32(pixelToInt(acc + i), pixelToInt(acc + i + 1));
            const __m128i hi = _mm_packs_epi32(pixelToInt(acc + i + 2), pixelToInt(acc + i + 3));
            const __m128i bytes = _mm_or_si128(_mm_packus_epi16(lo, hi), alpha);
            // A tail narrower than four pixels goes through a stack copy, so the output past the
            // tile is not written. With width 10, pixels 0 to 3 and 4 to 7 are stored directly and
            // 2 pixels are copied at i = 8. The accumulation row is still read up to i + 3, within
            // its padding.
            if (i + 4 <= width)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
            else
            {
                RGBA four[4];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(four), bytes);
                std::memcpy(out + i, four, size_t(width - i) * sizeof(RGBA));
            }
        }
    }
}

// The initialisation is positional, so the order must follow the members of PBRKernels.
constexpr PBRKernels kSimdKernels = {computeNormalSimd, ambientOcclusionSimd, obliqueShadowSimd,
                                     directionalSimd,   specularSimd,         skyboxSimd,
                                     emissiveSimd,      convertSimd};

} // namespace

} // namespace tessix

#undef TESSIX_PBR_FN
