/// The resampler: filter geometry, contributor weights, row decoding and encoding, and the
/// two vertical loops (one for enlarging, one for shrinking). See stb_image_resize.h.

#include "tessix/graphics/stb_image_resize.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace tessix
{

namespace
{

// 2^-80: added to every decoded alpha so that colour survives premultiplication by a zero
// alpha and comes back when the resampled alpha is divided out.
constexpr float kSmallFloat = 8.27180613e-25f;

// Per-axis sizes derived from the filter support. `taps` is how many weights one contributor
// holds, `span` is the reach of one pixel's kernel in source pixels, `margin` is the padding on
// each side of a decoded source line, and `contributors` is how many weight sets the axis needs.
struct AxisGeometry
{
    int64_t taps;
    int64_t span;
    int64_t margin;
    int64_t contributors;
};

bool filterValid(int32_t filter) noexcept
{
    // Filter 0 passes this check and is replaced later by defaultFilter.
    return filter >= 0 && filter < kStbirFilterCount;
}

int32_t defaultFilter(int32_t filter, float ratio) noexcept
{
    // An explicit filter is kept. Filter 0 becomes 4 when the axis enlarges and 5 otherwise, so a
    // ratio of exactly 1 takes 5.
    if (filter != 0)
        return filter;
    return ratio > 1.0f ? 4 : 5;
}

// The support, taps, span and margin of one axis. Filter 0 counts as its default here too.
AxisGeometry axisGeometry(int32_t filter, float ratio, int32_t srcSize, int32_t dstSize) noexcept
{
    const stbir__filter_info& info = stbir__filter_info_table[defaultFilter(filter, ratio)];
    AxisGeometry g;
    // When enlarging, the kernel is evaluated at 1/ratio and spans `taps` source pixels, and there
    // is one contributor per destination pixel.
    if (ratio > 1.0f)
    {
        const float support = info.support(1.0f / ratio);
        g.taps = int64_t(std::ceil(2.0f * support));
        g.span = g.taps;
        g.margin = g.span / 2;
        g.contributors = dstSize;
    }
    else
    {
        // When shrinking, the kernel widens by 1/ratio in source pixels, and there is one
        // contributor per source pixel, margins included. For example, a support of 2 at ratio 0.5
        // gives 4 taps, a span of 8, a margin of 4 and src + 8 contributors.
        const float support = info.support(ratio);
        g.taps = int64_t(std::ceil(2.0f * support));
        g.span = int64_t(std::ceil(2.0f * support / ratio));
        g.margin = g.span / 2;
        g.contributors = int64_t(srcSize) + 2 * g.margin;
    }
    return g;
}

// The geometry inputs of `info` are usable: sizes, channels, filters and finite ratios.
bool geometryInputsValid(const stbir__info* info) noexcept
{
    if (info->src_w < 1 || info->src_h < 1 || info->dst_w < 1 || info->dst_h < 1)
        return false;
    if (info->nchan < 1 || info->nchan > 4)
        return false;
    if (!filterValid(info->filter_x) || !filterValid(info->filter_y))
        return false;
    // The ratios are tested separately because the setup stores 0 for a non-positive source size,
    // and they drive every size computed from them.
    return std::isfinite(info->ratio_x) && std::isfinite(info->ratio_y) && info->ratio_x > 0 &&
           info->ratio_y > 0;
}

// ---------------------------------------------------------------------------------------
// Contributors and weights

// Removes trailing zero weights of one contributor.
void trimTrailingZeros(stbir__contributors* c, const float* w) noexcept
{
    // Walks back from the last weight. With first 4, last 7 and weights {0.5, 0.5, 0, 0}, last
    // becomes 5. With all weights zero, last ends at first - 1, which leaves the contributor
    // empty.
    for (int32_t i = c->last - c->first; i >= 0; --i)
    {
        if (w[i] != 0.0f)
            break;
        c->last = c->first + i - 1;
    }
}

// Enlarging: one contributor per destination pixel, reaching source pixels, weights
// normalised to sum 1. `lowest` and `highest` bound the source pixels the line buffer holds.
void calculateFiltersUpsample(stbir__contributors* contributors, float* coefficients, int32_t taps,
                              int32_t filter, float ratio, float shift, int32_t dstSize,
                              int32_t lowest, int32_t highest) noexcept
{
    const stbir__filter_info& f = stbir__filter_info_table[filter];
    const float inverse = 1.0f / ratio;
    // The radius is in destination pixels; dividing the bounds below by `ratio` maps them to
    // source coordinates.
    const float radius = f.support(inverse) * ratio;
    for (int32_t n = 0; n < dstSize; ++n)
    {
        const float centre = float(n) + 0.5f;
        const float lower = (centre - radius + shift) / ratio;
        const float upper = (centre + radius + shift) / ratio;
        const float sourceCentre = (centre + shift) / ratio;
        // Pixel i has its centre at i + 0.5, so the bounds round to the pixels whose centres fall
        // inside. For example, lower 3.2 gives first 3 and upper 7.9 gives last 7.
        int32_t first = int32_t(std::floor(double(lower) + 0.5));
        int32_t last = int32_t(std::floor(double(upper) - 0.5));
        // Clamping to [lowest, highest] keeps every index inside the line buffer, whose margins
        // repeat the edge pixels.
        if (first < lowest)
            first = lowest;
        if (last > highest)
            last = highest;

        float* w = coefficients + int64_t(n) * taps;
        float total = 0.0f;
        int32_t i = 0;
        while (first + i <= last)
        {
            // A range wider than `taps` is cut short so the weights stay inside this contributor's
            // slots of `coefficients`.
            if (i >= taps)
            {
                last = first + taps - 1;
                break;
            }
            const float pixelCentre = float(first + i) + 0.5f;
            const float weight = f.kernel(sourceCentre - pixelCentre, inverse);
            // A zero weight at the front moves `first` on without using a slot, so w[0] always
            // belongs to `first`.
            if (i == 0 && weight == 0.0f)
            {
                ++first;
                continue;
            }
            w[i] = weight;
            total += weight;
            ++i;
        }
        contributors[n].first = first;
        contributors[n].last = last;
        // Normalising to a sum of 1 keeps flat areas at their value. A total of 0 leaves the
        // weights as they are rather than dividing by zero.
        if (total != 0.0f)
        {
            const float scale = 1.0f / total;
            for (int32_t k = 0; k <= last - first; ++k)
                w[k] *= scale;
        }
        // Trailing zeros are trimmed so the horizontal and vertical loops skip them.
        trimTrailingZeros(&contributors[n], w);
    }
}

// Shrinking: one contributor per source pixel (margins included), reaching destination
// pixels, then normalised so that each destination pixel's weights sum to 1.
void calculateFiltersDownsample(stbir__contributors* contributors, float* coefficients,
                                int32_t taps, int32_t filter, float ratio, float shift,
                                int32_t margin, int32_t count, int32_t dstSize) noexcept
{
    const stbir__filter_info& f = stbir__filter_info_table[filter];
    // The radius is in source pixels: the kernel stretched by 1/ratio.
    const float radius = f.support(ratio) / ratio;
    for (int32_t n = 0; n < count; ++n)
    {
        // Contributor n belongs to line buffer pixel n, which is source pixel n - margin.
        const float centre = float(n - margin) + 0.5f;
        const float lower = (centre - radius) * ratio - shift;
        const float upper = (centre + radius) * ratio - shift;
        const float dstCentre = centre * ratio - shift;
        const int32_t first = int32_t(std::floor(double(lower) + 0.5));
        int32_t last = int32_t(std::floor(double(upper) - 0.5));
        if (last - first + 1 > taps)
            last = first + taps - 1;

        float* w = coefficients + int64_t(n) * taps;
        for (int32_t i = 0; i <= last - first; ++i)
        {
            const float pixelCentre = float(first + i) + 0.5f;
            // The scale by `ratio` keeps the widened kernel near a unit sum; the pass below makes
            // each destination pixel's sum exact.
            w[i] = f.kernel(pixelCentre - dstCentre, ratio) * ratio;
        }
        contributors[n].first = first;
        contributors[n].last = last;
        trimTrailingZeros(&contributors[n], w);
    }

    // Every destination pixel's weights sum to 1. Contributors are ordered by `first`;
    // `start` skips those that end before the current pixel, which adds nothing to a sum.
    int32_t start = 0;
    for (int32_t p = 0; p < dstSize; ++p)
    {
        // Because contributors are ordered by `first`, a contributor that has already ended can
        // never reach a later destination pixel.
        while (start < count && contributors[start].last < p && contributors[start].first <= p)
            ++start;
        float total = 0.0f;
        for (int32_t j = start; j < count; ++j)
        {
            const stbir__contributors& c = contributors[j];
            if (c.first > p)
                break;
            if (p <= c.last)
                total += coefficients[int64_t(j) * taps + (p - c.first)];
        }
        // A destination pixel with no weight is left alone, which avoids dividing by zero.
        if (total == 0.0f)
            continue;
        const float scale = 1.0f / total;
        for (int32_t j = start; j < count; ++j)
        {
            const stbir__contributors& c = contributors[j];
            if (c.first > p)
                break;
            if (p <= c.last)
                coefficients[int64_t(j) * taps + (p - c.first)] *= scale;
        }
    }

    // Drop leading zero weights and weights for destination pixels left of the image.
    for (int32_t j = 0; j < count; ++j)
    {
        stbir__contributors& c = contributors[j];
        float* w = coefficients + int64_t(j) * taps;
        const int32_t weights = c.last - c.first + 1;
        // Leading zeros are dropped so that w[0] lines up with `first` again.
        int32_t skip = 0;
        while (skip < weights && w[skip] == 0.0f)
            ++skip;
        c.first += skip;
        // Weights for destination pixels left of 0 are skipped as well. For example, first -2 with
        // no zeros gives skip 2 and first 0.
        if (c.first < 0)
        {
            skip += -c.first;
            c.first = 0;
        }
        const int32_t range = c.last - c.first + 1;
        // At most `taps` weights move, and none is read past the contributor's slots.
        const int32_t moved = range < taps ? range : taps;
        for (int32_t i = 0; i < moved; ++i)
        {
            if (i + skip >= taps)
                break;
            w[i] = w[i + skip];
        }
        // Weights for destination pixels past the right edge are cut off by lowering `last`.
        if (c.last > dstSize - 1)
            c.last = dstSize - 1;
    }
}

// Picks one axis's fields from `info` and fills its contributors and weights.
void calculateFilters(stbir__info* info, bool horizontal) noexcept
{
    const float ratio = horizontal ? info->ratio_x : info->ratio_y;
    const float shift = horizontal ? info->shift_x : info->shift_y;
    const int32_t filter = horizontal ? info->filter_x : info->filter_y;
    const int32_t srcSize = horizontal ? info->src_w : info->src_h;
    const int32_t dstSize = horizontal ? info->dst_w : info->dst_h;
    const int32_t taps = horizontal ? info->taps_x : info->taps_y;
    const int32_t margin = horizontal ? info->margin_x : info->margin_y;
    const int32_t count = horizontal ? info->ncontrib_x : info->ncontrib_y;
    stbir__contributors* contributors = horizontal ? info->contrib_x : info->contrib_y;
    float* coefficients = horizontal ? info->coeff_x : info->coeff_y;
    // Enlarging clamps its reach to the line buffer range [-margin, src + margin - 1]. A ratio of
    // exactly 1 takes the shrinking path.
    if (ratio > 1.0f)
        calculateFiltersUpsample(contributors, coefficients, taps, filter, ratio, shift, dstSize,
                                 -margin, srcSize + margin - 1);
    else
        calculateFiltersDownsample(contributors, coefficients, taps, filter, ratio, shift, margin,
                                   count, dstSize);
}

// ---------------------------------------------------------------------------------------
// Rows

// Decodes source row y (clamped) into `line_buf`, margins repeating the edge pixels, then
// premultiplies by alpha unless the source is premultiplied already.
void decodeScanline(stbir__info* info, int32_t y) noexcept
{
    const int32_t c = info->nchan;
    const int32_t w = info->src_w;
    const int32_t margin = info->margin_x;
    // Rows above and below the image repeat the edge rows, which is the clamp edge mode.
    if (y < 0)
        y = 0;
    if (y > info->src_h - 1)
        y = info->src_h - 1;
    const uint8_t* row = static_cast<const uint8_t*>(info->src) + int64_t(y) * info->src_pitch;
    float* line = info->line_buf + int64_t(margin) * c;
    const int32_t alpha = info->alpha_index;
    const bool alphaLinear = (info->mode_flags & kStbirFlagAlphaUsesColorspace) == 0;

    // 16-bit samples are always linear: stbir__resize_allocated refuses 16-bit samples with sRGB
    // encoding.
    if (info->sample_type == 1)
    {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(row);
        for (int64_t i = 0; i < int64_t(w) * c; ++i)
            line[i] = float(s[i]) / 65535.0f;
    }
    else if (info->encoding == kStbirColorspaceSRGB)
    {
        for (int64_t x = 0; x < w; ++x)
            for (int32_t k = 0; k < c; ++k)
            {
                const uint8_t v = row[x * c + k];
                // Alpha stays linear unless kStbirFlagAlphaUsesColorspace is set; every other
                // channel goes through the sRGB-to-linear table.
                line[x * c + k] = (k == alpha && alphaLinear)
                                      ? float(v) / 255.0f
                                      : stbir__srgb_uchar_to_linear_float[v];
            }
    }
    else
    {
        for (int64_t i = 0; i < int64_t(w) * c; ++i)
            line[i] = float(row[i]) / 255.0f;
    }

    // The left and right margins copy the first and last pixel, so filters that reach past the
    // edge see clamped values.
    for (int32_t x = -margin; x < 0; ++x)
        memcpy(line + int64_t(x) * c, line, sizeof(float) * size_t(c));
    for (int32_t x = w; x < w + margin; ++x)
        memcpy(line + int64_t(x) * c, line + int64_t(w - 1) * c, sizeof(float) * size_t(c));

    // Premultiplication covers all line_pixels, margins included, so each edge copy is
    // premultiplied like the pixel it repeats.
    if ((info->mode_flags & kStbirFlagAlphaPremultiplied) == 0 && alpha >= 0)
    {
        float* all = info->line_buf;
        for (int64_t x = 0; x < info->line_pixels; ++x)
        {
            float* px = all + x * c;
            px[alpha] += kSmallFloat;
            for (int32_t k = 0; k < c; ++k)
                if (k != alpha)
                    px[k] *= px[alpha];
        }
    }
}

uint8_t encodeLinear8(float v) noexcept
{
    // The negated test also sends NaN to 0. For example, 0.5 gives 0.5 * 255 + 0.5 = 128.
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(int32_t(v * 255.0f + 0.5f));
}

uint16_t encodeLinear16(float v) noexcept
{
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return 65535;
    return uint16_t(int32_t(v * 65535.0f + 0.5f));
}

uint8_t encodeSRGB8(float v) noexcept
{
    // The value is handled through its bit pattern and clamped to [2^-13, just below 1]; NaN fails
    // the first test and takes the minimum.
    constexpr uint32_t kAlmostOneBits = 0x3F7FFFFFu;
    constexpr uint32_t kMinBits = 0x39000000u; // 2^-13
    uint32_t u;
    memcpy(&u, &v, 4);
    float minValue, almostOne;
    memcpy(&minValue, &kMinBits, 4);
    memcpy(&almostOne, &kAlmostOneBits, 4);
    if (!(v > minValue))
        u = kMinBits;
    else if (v > almostOne)
        u = kAlmostOneBits;
    // The upper bits above the minimum select a table entry, and the entry's halves give a base
    // and a slope.
    const uint32_t entry = fp32_to_srgb8_tab4[(u - kMinBits) >> 20];
    const uint32_t bias = (entry >> 16) << 9;
    const uint32_t scale = entry & 0xFFFFu;
    // The next 8 mantissa bits interpolate linearly within that entry's interval.
    const uint32_t t = (u >> 12) & 0xFFu;
    return uint8_t((bias + scale * t) >> 16);
}

// Writes a float row (destination width) into destination row y. Divides the colour by the
// resampled alpha first unless the source was premultiplied.
void encodeScanline(stbir__info* info, float* values, int32_t y) noexcept
{
    const int32_t c = info->nchan;
    const int32_t w = info->dst_w;
    const int32_t alpha = info->alpha_index;
    // The resampled alpha is divided out of the colour. A zero alpha uses a reciprocal of 0, which
    // gives black instead of infinities.
    if ((info->mode_flags & kStbirFlagAlphaPremultiplied) == 0 && alpha >= 0)
    {
        for (int64_t x = 0; x < w; ++x)
        {
            float* px = values + x * c;
            const float a = px[alpha];
            const float reciprocal = a != 0.0f ? 1.0f / a : 0.0f;
            for (int32_t k = 0; k < c; ++k)
                if (k != alpha)
                    px[k] *= reciprocal;
        }
    }
    uint8_t* row = static_cast<uint8_t*>(info->dst) + int64_t(y) * info->dst_pitch;
    const int64_t n = int64_t(w) * c;
    if (info->sample_type == 1)
    {
        uint16_t* d = reinterpret_cast<uint16_t*>(row);
        for (int64_t i = 0; i < n; ++i)
            d[i] = encodeLinear16(values[i]);
    }
    else if (info->encoding == kStbirColorspaceSRGB)
    {
        // Alpha follows the same rule as in decodeScanline, so decoding and encoding stay
        // symmetric.
        const bool alphaLinear = (info->mode_flags & kStbirFlagAlphaUsesColorspace) == 0;
        for (int64_t x = 0; x < w; ++x)
            for (int32_t k = 0; k < c; ++k)
            {
                const float v = values[x * c + k];
                row[x * c + k] = (k == alpha && alphaLinear) ? encodeLinear8(v) : encodeSRGB8(v);
            }
    }
    else
    {
        for (int64_t i = 0; i < n; ++i)
            row[i] = encodeLinear8(values[i]);
    }
}

// Horizontal filtering of `line_buf` into `out` (destination width, accumulated: the caller
// clears it). Written per channel count so the inner loops stay simple.
template <int C> void resampleHorizontal(const stbir__info* info, float* out) noexcept
{
    const float* line = info->line_buf;
    const int32_t taps = info->taps_x;
    const int32_t margin = info->margin_x;
    // When enlarging, each destination pixel gathers from the line buffer. Source index k sits at
    // k + margin because k can reach down to -margin.
    if (info->ratio_x > 1.0f)
    {
        for (int32_t n = 0; n < info->dst_w; ++n)
        {
            const stbir__contributors& ct = info->contrib_x[n];
            const float* w = info->coeff_x + int64_t(n) * taps;
            float* o = out + int64_t(n) * C;
            for (int32_t k = ct.first; k <= ct.last; ++k)
            {
                const float weight = w[k - ct.first];
                const float* s = line + int64_t(k + margin) * C;
                for (int32_t ch = 0; ch < C; ++ch)
                    o[ch] += weight * s[ch];
            }
        }
    }
    else
    {
        // When shrinking, each line buffer pixel n spreads into the destination pixels first..last
        // of its contributor.
        for (int32_t n = 0; n < info->ncontrib_x; ++n)
        {
            const stbir__contributors& ct = info->contrib_x[n];
            const float* w = info->coeff_x + int64_t(n) * taps;
            const float* s = line + int64_t(n) * C;
            for (int32_t k = ct.first; k <= ct.last; ++k)
            {
                const float weight = w[k - ct.first];
                float* o = out + int64_t(k) * C;
                for (int32_t ch = 0; ch < C; ++ch)
                    o[ch] += weight * s[ch];
            }
        }
    }
}

void resampleHorizontalAny(const stbir__info* info, float* out) noexcept
{
    // nchan is already checked to be 1 to 4, so the default case handles 4.
    switch (info->nchan)
    {
    case 1:
        resampleHorizontal<1>(info, out);
        break;
    case 2:
        resampleHorizontal<2>(info, out);
        break;
    case 3:
        resampleHorizontal<3>(info, out);
        break;
    default:
        resampleHorizontal<4>(info, out);
        break;
    }
}

float* ringLine(stbir__info* info, int32_t line) noexcept
{
    const int32_t slot = (info->ring_start + (line - info->ring_first)) % info->ring_entries;
    return info->ring + int64_t(slot) * (info->ring_entry_bytes / int32_t(sizeof(float)));
}

// Appends line `line` to the ring as a cleared slot and returns it.
float* ringAppend(stbir__info* info, int32_t line) noexcept
{
    // An empty ring (start -1) starts again at slot 0 with `line` as its oldest line.
    if (info->ring_start < 0)
    {
        info->ring_start = 0;
        info->ring_first = line;
    }
    info->ring_last = line;
    float* slot = ringLine(info, line);
    // Clearing is needed because both vertical loops add into the slot.
    memset(slot, 0, size_t(info->ring_entry_bytes));
    return slot;
}

// Drops the oldest ring line.
void ringPop(stbir__info* info) noexcept
{
    // Popping the only line leaves the ring empty again.
    if (info->ring_first == info->ring_last)
    {
        info->ring_start = -1;
        return;
    }
    ++info->ring_first;
    info->ring_start = (info->ring_start + 1) % info->ring_entries;
}

void loopUpsample(stbir__info* info) noexcept
{
    const stbir__filter_info& f = stbir__filter_info_table[info->filter_y];
    const float ratio = info->ratio_y;
    // The radius is in destination rows; the source rows come from dividing by `ratio`, as in
    // calculateFiltersUpsample.
    const float radius = f.support(1.0f / ratio) * ratio;
    const int64_t rowFloats = int64_t(info->dst_w) * info->nchan;
    for (int32_t y = 0; y < info->dst_h; ++y)
    {
        const float centre = float(y) + 0.5f;
        const int32_t first =
            int32_t(std::floor(double((centre - radius + info->shift_y) / ratio) + 0.5));
        int32_t last = int32_t(std::floor(double((centre + radius + info->shift_y) / ratio) - 0.5));
        // The range is capped at the ring's size so every row in it can be held at once.
        if (last - first + 1 > info->ring_entries)
            last = first + info->ring_entries - 1;

        // The first needed source row only grows with y, so the rows below it will not be used
        // again.
        while (info->ring_start >= 0 && info->ring_first < first)
            ringPop(info);
        // Seeds an empty ring with `first`; decodeScanline clamps the row index, including
        // negative ones.
        if (info->ring_start < 0)
        {
            decodeScanline(info, first);
            resampleHorizontalAny(info, ringAppend(info, first));
        }
        // Each new source row is decoded and filtered horizontally straight into its cleared ring
        // slot.
        while (info->ring_last < last)
        {
            const int32_t next = info->ring_last + 1;
            decodeScanline(info, next);
            resampleHorizontalAny(info, ringAppend(info, next));
        }

        const stbir__contributors& ct = info->contrib_y[y];
        const float* w = info->coeff_y + int64_t(y) * info->taps_y;
        float* out = info->out_buf;
        // out_buf is cleared because the weighted rows are added into it.
        memset(out, 0, size_t(info->size_out_buf));
        for (int32_t k = ct.first; k <= ct.last; ++k)
        {
            // Contributor rows outside the ring are skipped, which can happen after the cap above.
            if (k < info->ring_first || k > info->ring_last)
                continue;
            const float weight = w[k - ct.first];
            const float* line = ringLine(info, k);
            for (int64_t i = 0; i < rowFloats; ++i)
                out[i] += weight * line[i];
        }
        encodeScanline(info, out, y);
    }
}

// Encodes the oldest ring line when it is a destination row, then drops it.
void flushOldest(stbir__info* info) noexcept
{
    const int32_t line = info->ring_first;
    // Ring lines for destination rows outside the image collect only margin contributions and are
    // dropped without being written.
    if (line >= 0 && line < info->dst_h)
        encodeScanline(info, ringLine(info, line), line);
    ringPop(info);
}

void loopDownsample(stbir__info* info) noexcept
{
    const stbir__filter_info& f = stbir__filter_info_table[info->filter_y];
    const float ratio = info->ratio_y;
    const float radius = f.support(ratio) / ratio;
    const int64_t rowFloats = int64_t(info->dst_w) * info->nchan;
    // Source rows run through the margins too, matching contributor index y + margin_y.
    for (int32_t y = -info->margin_y; y < info->src_h + info->margin_y; ++y)
    {
        const float centre = float(y) + 0.5f;
        const int32_t first =
            int32_t(std::floor(double((centre - radius) * ratio - info->shift_y) + 0.5));
        int32_t last = int32_t(std::floor(double((centre + radius) * ratio - info->shift_y) - 0.5));
        // A source row that reaches no destination row inside the image is skipped.
        if (last < 0 || first >= info->dst_h)
            continue;

        // Later source rows start at or after `first`, so the destination rows before it are
        // complete and can be written.
        while (info->ring_start >= 0 && info->ring_first < first)
            flushOldest(info);

        decodeScanline(info, y);
        // row_buf is cleared because resampleHorizontal adds into it.
        memset(info->row_buf, 0, size_t(info->size_row_buf));
        resampleHorizontalAny(info, info->row_buf);

        if (info->ring_start < 0)
            ringAppend(info, first);
        // The cap keeps the ring from wrapping onto lines that are still accumulating.
        if (last - info->ring_first + 1 > info->ring_entries)
            last = info->ring_first + info->ring_entries - 1;
        while (info->ring_last < last)
            ringAppend(info, info->ring_last + 1);

        const stbir__contributors& ct = info->contrib_y[y + info->margin_y];
        const float* w = info->coeff_y + int64_t(y + info->margin_y) * info->taps_y;
        for (int32_t k = ct.first; k <= ct.last; ++k)
        {
            if (k < info->ring_first || k > info->ring_last)
                continue;
            const float weight = w[k - ct.first];
            float* line = ringLine(info, k);
            for (int64_t i = 0; i < rowFloats; ++i)
                line[i] += weight * info->row_buf[i];
        }
    }
    // After the last source row, every remaining destination row is complete.
    while (info->ring_start >= 0)
        flushOldest(info);
}

} // namespace

void stbir__info_setup(stbir__info* info, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                       int32_t nchan, int32_t filterX, int32_t filterY) noexcept
{
    // Zeroing leaves every pointer, size and ring field empty until stbir__calculate_memory and
    // stbir__resize_allocated fill them.
    memset(info, 0, sizeof(*info));
    info->src_w = srcW;
    info->src_h = srcH;
    info->dst_w = dstW;
    info->dst_h = dstH;
    info->nchan = nchan;
    info->region[0] = 0.0f;
    info->region[1] = 0.0f;
    info->region[2] = 1.0f;
    info->region[3] = 1.0f;
    info->shift_x = 0.0f;
    info->shift_y = 0.0f;
    // A non-positive source size stores a ratio of 0, which geometryInputsValid later refuses.
    info->ratio_x = srcW > 0 ? float(dstW) / float(srcW) : 0.0f;
    info->ratio_y = srcH > 0 ? float(dstH) / float(srcH) : 0.0f;
    info->filter_x = defaultFilter(filterX, info->ratio_x);
    info->filter_y = defaultFilter(filterY, info->ratio_y);
}

uint32_t stbir__calculate_memory(stbir__info* info) noexcept
{
    if (!geometryInputsValid(info))
        return 0;
    const AxisGeometry gx = axisGeometry(info->filter_x, info->ratio_x, info->src_w, info->dst_w);
    const AxisGeometry gy = axisGeometry(info->filter_y, info->ratio_y, info->src_h, info->dst_h);
    const int64_t c = info->nchan;
    const bool upY = info->ratio_y > 1.0f;
    // One more entry than the span, so a full kernel's rows fit alongside the row being added.
    const int64_t ringEntries = gy.span + 1;
    // lineBytes is one destination row of floats: dst_w * channels * 4 bytes.
    const int64_t lineBytes = int64_t(info->dst_w) * c * 4;

    // Every factor is below 2^31, so each product of two fits 64 bits; anything above 2^31
    // is refused before it is multiplied again.
    const int64_t sizes[8] = {
        gx.contributors * 8,
        gx.contributors * gx.taps * 4,
        gy.contributors * 8,
        gy.contributors * gy.taps * 4,
        (int64_t(info->src_w) + 2 * gx.margin) * c * 4,
        upY ? 0 : lineBytes,
        ringEntries > INT32_MAX ? INT64_MAX : lineBytes * ringEntries,
        upY ? lineBytes : 0,
    };
    int64_t total = 0;
    for (int64_t s : sizes)
    {
        // Capping each part at INT32_MAX lets the int32_t size fields below hold it.
        if (s < 0 || s > INT32_MAX)
            return 0;
        total += s;
    }
    if (total > int64_t(UINT32_MAX) || ringEntries > INT32_MAX || gx.contributors > INT32_MAX ||
        gy.contributors > INT32_MAX)
        return 0;

    // These counts and sizes are what stbir__resize_allocated uses to split the scratch.
    info->ncontrib_x = int32_t(gx.contributors);
    info->ncontrib_y = int32_t(gy.contributors);
    info->ring_entries = int32_t(ringEntries);
    info->size_contrib_x = int32_t(sizes[0]);
    info->size_coeff_x = int32_t(sizes[1]);
    info->size_contrib_y = int32_t(sizes[2]);
    info->size_coeff_y = int32_t(sizes[3]);
    info->size_line_buf = int32_t(sizes[4]);
    info->size_row_buf = int32_t(sizes[5]);
    info->size_ring = int32_t(sizes[6]);
    info->size_out_buf = int32_t(sizes[7]);
    return uint32_t(total);
}

int32_t stbir__resize_allocated(stbir__info* info, const void* src, int32_t srcPitch, void* dst,
                                int32_t dstPitch, int32_t alphaIndex, uint32_t flags,
                                int32_t sampleType, int32_t edgeX, int32_t edgeY, int32_t encoding,
                                void* scratch, size_t scratchSize) noexcept
{
    // Returns 0 on any refusal and 1 once the image is written.
    if (info == nullptr || src == nullptr || dst == nullptr || scratch == nullptr)
        return 0;
    // The region is always the whole image and there is no shift, so the ratios follow from
    // the sizes; recomputing them keeps every index inside the buffers sized from them.
    if (info->src_w < 1 || info->src_h < 1 || info->dst_w < 1 || info->dst_h < 1)
        return 0;
    info->ratio_x = float(info->dst_w) / float(info->src_w);
    info->ratio_y = float(info->dst_h) / float(info->src_h);
    info->shift_x = 0.0f;
    info->shift_y = 0.0f;
    // Filters are defaulted again in case the caller changed `info` after stbir__info_setup.
    info->filter_x = defaultFilter(info->filter_x, info->ratio_x);
    info->filter_y = defaultFilter(info->filter_y, info->ratio_y);

    // Recomputing also refreshes the size fields used for the layout, so a scratch sized for other
    // geometry is refused.
    const uint32_t required = stbir__calculate_memory(info);
    if (required == 0 || scratchSize < required)
        return 0;
    if (alphaIndex >= info->nchan)
        return 0;
    if (sampleType != 0 && sampleType != 1)
        return 0;
    if (encoding != kStbirColorspaceLinear && encoding != kStbirColorspaceSRGB)
        return 0;
    // 16-bit samples have only the linear decode and encode paths.
    if (sampleType == 1 && encoding != kStbirColorspaceLinear)
        return 0;
    if (edgeX != kStbirEdgeClamp || edgeY != kStbirEdgeClamp)
        return 0;
    const int64_t srcRow = int64_t(info->nchan) * info->src_w * stbir__type_size[sampleType];
    const int64_t dstRow = int64_t(info->nchan) * info->dst_w * stbir__type_size[sampleType];
    if (srcRow > INT32_MAX || dstRow > INT32_MAX)
        return 0;
    // A pitch of 0 means packed rows of exactly the row bytes.
    if (srcPitch == 0)
        srcPitch = int32_t(srcRow);
    if (dstPitch == 0)
        dstPitch = int32_t(dstRow);
    if (srcPitch < srcRow || dstPitch < dstRow)
        return 0;
    // Any negative alpha index becomes -1, and the flags turn off both premultiplying steps.
    if (alphaIndex < 0)
    {
        alphaIndex = -1;
        flags |= kStbirFlagAlphaPremultiplied | kStbirFlagAlphaUsesColorspace;
    }

    // The scratch is zeroed so every weight slot that is never filled reads as 0.
    memset(scratch, 0, required);
    info->src = src;
    info->src_pitch = srcPitch;
    info->dst = dst;
    info->dst_pitch = dstPitch;
    info->alpha_index = alphaIndex;
    info->mode_flags = flags;
    info->sample_type = sampleType;
    info->edge_x = edgeX;
    info->edge_y = edgeY;
    info->encoding = encoding;

    const AxisGeometry gx = axisGeometry(info->filter_x, info->ratio_x, info->src_w, info->dst_w);
    const AxisGeometry gy = axisGeometry(info->filter_y, info->ratio_y, info->src_h, info->dst_h);
    info->taps_x = int32_t(gx.taps);
    info->taps_y = int32_t(gy.taps);
    info->span_x = int32_t(gx.span);
    info->span_y = int32_t(gy.span);
    info->margin_x = int32_t(gx.margin);
    info->margin_y = int32_t(gy.margin);
    // Each ring entry holds one destination row of floats.
    info->ring_entry_bytes = info->dst_w * info->nchan * 4;
    info->line_pixels = info->src_w + 2 * info->margin_x;

    uint8_t* p = static_cast<uint8_t*>(scratch);
    info->contrib_x = reinterpret_cast<stbir__contributors*>(p);
    p += info->size_contrib_x;
    info->coeff_x = reinterpret_cast<float*>(p);
    p += info->size_coeff_x;
    info->contrib_y = reinterpret_cast<stbir__contributors*>(p);
    p += info->size_contrib_y;
    info->coeff_y = reinterpret_cast<float*>(p);
    p += info->size_coeff_y;
    info->line_buf = reinterpret_cast<float*>(p);
    p += info->size_line_buf;
    // The enlarging path needs a ring and out_buf; the shrinking path needs row_buf and a ring
    // whose lines accumulate destination rows.
    if (info->ratio_y > 1.0f)
    {
        info->ring = reinterpret_cast<float*>(p);
        p += info->size_ring;
        info->out_buf = reinterpret_cast<float*>(p);
        info->row_buf = nullptr;
    }
    else
    {
        info->row_buf = reinterpret_cast<float*>(p);
        p += info->size_row_buf;
        info->ring = reinterpret_cast<float*>(p);
        info->out_buf = nullptr;
    }
    // The ring starts empty.
    info->ring_start = -1;
    info->ring_first = 0;
    info->ring_last = 0;

    // Both axes' weights must be ready before either vertical loop runs, because each source row
    // is filtered horizontally as it is decoded.
    calculateFilters(info, true);
    calculateFilters(info, false);
    if (info->ratio_y > 1.0f)
        loopUpsample(info);
    else
        loopDownsample(info);
    return 1;
}

} // namespace tessix
