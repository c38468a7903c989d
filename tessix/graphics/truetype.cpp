#include "tessix/graphics/truetype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"

namespace tessix {
namespace {

void* scratchAlloc(size_t size, void* user) noexcept;
void scratchFree(void* block, void* user) noexcept;

} // namespace
} // namespace tessix

// The parser is compiled here only, with internal linkage and our allocator hooks.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_malloc(size, user) tessix::scratchAlloc((size), (user))
#define STBTT_free(block, user) tessix::scratchFree((block), (user))
// The rasterizer's internal asserts can fail on hostile outlines through rounding alone (its
// own comments say as much): a debug build drops them as a release build does, rather than
// stopping the process over a font. Outlines the parser cannot handle are refused beforehand.
#define STBTT_assert(condition) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace tessix {
namespace {

constexpr int kMaxCompositeDepth = 8;
constexpr int kCompositeBudget = 4096;

void* scratchAlloc(size_t size, void* user) noexcept
{
    if (size == 0)
        size = 1;
    auto* s = static_cast<TrueTypeScratch*>(user);
    if (s == nullptr)
        return safeMalloc(size);
    int best = -1;
    int largestFree = -1;
    for (int i = 0; i < TrueTypeScratch::kSlots; ++i)
    {
        if (s->busy[i])
            continue;
        if (s->capacities[i] >= size && (best < 0 || s->capacities[i] < s->capacities[best]))
            best = i;
        if (largestFree < 0 || s->capacities[i] > s->capacities[largestFree])
            largestFree = i;
    }
    if (best < 0 && largestFree >= 0)
    {
        best = largestFree;
        void* grown = realloc(s->blocks[best], size);
        if (grown == nullptr)
            outOfMemory();
        s->blocks[best] = grown;
        s->capacities[best] = size;
    }
    if (best < 0)
        return safeMalloc(size);
    s->busy[best] = true;
    return s->blocks[best];
}

void scratchFree(void* block, void* user) noexcept
{
    if (block == nullptr)
        return;
    auto* s = static_cast<TrueTypeScratch*>(user);
    if (s != nullptr)
        for (int i = 0; i < TrueTypeScratch::kSlots; ++i)
            if (s->busy[i] && s->blocks[i] == block)
            {
                s->busy[i] = false;
                return;
            }
    free(block);
}

uint16_t u16(const uint8_t* p) noexcept
{
    return uint16_t(p[0] << 8 | p[1]);
}

int16_t s16(const uint8_t* p) noexcept
{
    return int16_t(u16(p));
}

uint32_t u32(const uint8_t* p) noexcept
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool tagIs(const uint8_t* p, const char tag[4]) noexcept
{
    return memcmp(p, tag, 4) == 0;
}

stbtt_fontinfo* infoOf(void* info) noexcept
{
    return static_cast<stbtt_fontinfo*>(info);
}

/// The table directory entry with `tag`, from a directory already checked to lie inside the
/// data with every table inside it.
TrueTypeTable findTable(const uint8_t* data, uint32_t fontStart, const char tag[4]) noexcept
{
    uint16_t count = u16(data + fontStart + 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* record = data + fontStart + 12 + 16 * i;
        if (tagIs(record, tag))
            return TrueTypeTable{u32(record + 8), u32(record + 12)};
    }
    return {};
}

/// Checks the directory of the font at `fontStart`: inside the data, every table inside it.
bool directoryIsSound(const uint8_t* data, size_t length, uint32_t fontStart) noexcept
{
    if (uint64_t(fontStart) + 12 > length)
        return false;
    uint32_t version = u32(data + fontStart);
    if (version != 0x00010000u && !tagIs(data + fontStart, "true"))
        return false;
    uint64_t count = u16(data + fontStart + 4);
    if (uint64_t(fontStart) + 12 + 16 * count > length)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint8_t* record = data + fontStart + 12 + 16 * i;
        if (uint64_t(u32(record + 8)) + u32(record + 12) > length)
            return false;
    }
    return true;
}

/// Checks the character map subtable the parser chose: its header and arrays inside the data
/// and a format the parser handles.
bool characterMapIsSound(const uint8_t* data, size_t length, const TrueTypeTable& cmap,
                         uint32_t indexMap) noexcept
{
    uint64_t end = uint64_t(cmap.offset) + cmap.length;
    if (indexMap < cmap.offset || uint64_t(indexMap) + 4 > end)
        return false;
    const uint8_t* m = data + indexMap;
    uint64_t room = end - indexMap;
    switch (u16(m))
    {
    case 0:
        return room >= 6 + 256;
    case 6:
        return room >= 10 && room >= 10 + 2 * uint64_t(u16(m + 8));
    case 12:
    case 13:
        return room >= 16 && room >= 16 + 12 * uint64_t(u32(m + 12));
    case 4:
    {
        if (room < 14)
            return false;
        uint64_t segCount = u16(m + 6) / 2;
        if (segCount == 0 || room < 16 + 8 * segCount)
            return false;
        // The parser's binary search starts at the header's range shift and steps by halves
        // of its search range (both in segments): the segment it lands on, at most
        // shift + max(range - 1, 0), must be one of the segments.
        uint64_t searchRange = u16(m + 8) / 2;
        uint64_t rangeShift = u16(m + 12) / 2;
        if (rangeShift + std::max<uint64_t>(searchRange, 1) > segCount)
            return false;
        // Segments that map through the glyph id array must stay inside the data.
        for (uint64_t i = 0; i < segCount; ++i)
        {
            uint64_t rangeOffsetAt = 14 + segCount * 6 + 2 + 2 * i;
            uint16_t rangeOffset = u16(m + rangeOffsetAt);
            if (rangeOffset == 0)
                continue;
            uint16_t endCode = u16(m + 14 + 2 * i);
            uint16_t startCode = u16(m + 14 + segCount * 2 + 2 + 2 * i);
            if (endCode < startCode)
                continue;
            uint64_t last = uint64_t(indexMap) + rangeOffsetAt + rangeOffset +
                            2 * uint64_t(endCode - startCode);
            if (last + 2 > length)
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

TrueTypeFace::~TrueTypeFace()
{
    for (int i = 0; i < TrueTypeScratch::kSlots; ++i)
        free(scratch_.blocks[i]);
    free(info_);
    free(damaged_);
}

bool TrueTypeFace::open(const uint8_t* data, size_t length) noexcept
{
    if (info_ != nullptr || data == nullptr || length < 12 || length > 0x7FFFFFFF)
        return false;
    uint32_t start = 0;
    if (tagIs(data, "ttcf"))
    {
        if (length < 16 || u32(data + 8) < 1)
            return false;
        start = u32(data + 12);
    }
    if (!directoryIsSound(data, length, start))
        return false;

    TrueTypeTable cmap = findTable(data, start, "cmap");
    TrueTypeTable head = findTable(data, start, "head");
    TrueTypeTable hhea = findTable(data, start, "hhea");
    TrueTypeTable hmtx = findTable(data, start, "hmtx");
    TrueTypeTable maxp = findTable(data, start, "maxp");
    TrueTypeTable loca = findTable(data, start, "loca");
    TrueTypeTable glyf = findTable(data, start, "glyf");
    if (cmap.length < 4 || head.length < 54 || hhea.length < 36 || maxp.length < 6 ||
        glyf.offset == 0 || loca.offset == 0 || hmtx.offset == 0)
        return false;
    if (cmap.length < 4 + 8 * uint64_t(u16(data + cmap.offset + 2)))
        return false;
    int16_t locaFormat = s16(data + head.offset + 50);
    uint32_t glyphs = u16(data + maxp.offset + 4);
    uint32_t metrics = u16(data + hhea.offset + 34);
    if ((locaFormat != 0 && locaFormat != 1) || glyphs == 0 || metrics == 0 ||
        hmtx.length < 4 * uint64_t(metrics))
        return false;
    bool longLoca = locaFormat == 1;
    if (loca.length < uint64_t(glyphs + 1) * (longLoca ? 4 : 2))
        return false;
    // Glyph offsets must grow and stay inside `glyf`.
    uint64_t previous = 0;
    for (uint32_t g = 0; g <= glyphs; ++g)
    {
        const uint8_t* p = data + loca.offset;
        uint64_t at = longLoca ? u32(p + 4 * g) : uint64_t(u16(p + 2 * g)) * 2;
        if (at < previous || at > glyf.length)
            return false;
        previous = at;
    }

    auto* info = static_cast<stbtt_fontinfo*>(safeMalloc(sizeof(stbtt_fontinfo)));
    memset(info, 0, sizeof(*info));
    if (stbtt_GetFontOffsetForIndex(data, 0) != int(start) ||
        !stbtt_InitFont(info, data, int(start)) ||
        !characterMapIsSound(data, length, cmap, uint32_t(info->index_map)))
    {
        free(info);
        return false;
    }
    info->userdata = &scratch_;
    // A kern table whose pairs do not fit is ignored rather than read past its end.
    if (info->kern != 0)
    {
        TrueTypeTable kern = findTable(data, start, "kern");
        const uint8_t* k = data + kern.offset;
        bool usable = kern.length >= 4 && (u16(k + 2) == 0 ||
                                           (kern.length >= 18 &&
                                            18 + 6 * uint64_t(u16(k + 10)) <= kern.length));
        if (!usable)
            info->kern = 0;
    }

    info_ = info;
    data_ = data;
    length_ = length;
    fontStart_ = start;
    glyphCount_ = int32_t(glyphs);
    longLoca_ = longLoca;
    loca_ = loca;
    glyf_ = glyf;
    // Every outline is checked once, so that measuring and drawing never meet a glyph whose
    // points or components lie outside its data.
    damaged_ = static_cast<uint8_t*>(safeMalloc(glyphs));
    for (uint32_t g = 0; g < glyphs; ++g)
    {
        int budget = kCompositeBudget;
        damaged_[g] = glyphIsSound(int32_t(g), 0, budget) ? 0 : 1;
    }
    return true;
}

TrueTypeTable TrueTypeFace::table(const char tag[4]) const noexcept
{
    if (info_ == nullptr)
        return {};
    return findTable(data_, fontStart_, tag);
}

bool TrueTypeFace::glyphRange(int32_t glyph, uint32_t& start, uint32_t& end) const noexcept
{
    if (glyph < 0 || glyph >= glyphCount_)
        return false;
    const uint8_t* p = data_ + loca_.offset;
    uint32_t g = uint32_t(glyph);
    uint32_t a = longLoca_ ? u32(p + 4 * g) : uint32_t(u16(p + 2 * g)) * 2;
    uint32_t b = longLoca_ ? u32(p + 4 * g + 4) : uint32_t(u16(p + 2 * g + 2)) * 2;
    start = glyf_.offset + a;
    end = glyf_.offset + b;
    return true;
}

bool TrueTypeFace::glyphIsSound(int32_t glyph, int depth, int& budget) const noexcept
{
    uint32_t start, end;
    if (--budget < 0 || !glyphRange(glyph, start, end))
        return false;
    if (start == end)
        return true;
    if (end - start < 10)
        return false;
    const uint8_t* d = data_;
    int32_t contours = s16(d + start);
    uint64_t p = uint64_t(start) + 10;
    if (contours > 0)
    {
        if (p + 2 * uint64_t(contours) + 2 > end)
            return false;
        uint32_t points = uint32_t(u16(d + p + 2 * (uint64_t(contours) - 1))) + 1;
        uint64_t q = p + 2 * uint64_t(contours);
        q += 2 + u16(d + q);
        // The parser looks one point ahead of a contour that starts off the curve: when that
        // contour starts at the last point it would read past its point array. Such a contour
        // is a single off-curve point, which draws nothing: the glyph counts as damaged.
        bool lastPointStartsContour = points == 1;
        for (uint64_t c = 0; c + 1 < uint64_t(contours); ++c)
            lastPointStartsContour |= uint32_t(u16(d + p + 2 * c)) + 2 == points;
        uint64_t coordinateBytes = 0;
        uint32_t counted = 0;
        uint8_t flag = 0;
        while (counted < points)
        {
            if (q >= end)
                return false;
            flag = d[q++];
            uint32_t repeat = 1;
            if (flag & 8)
            {
                if (q >= end)
                    return false;
                repeat += d[q++];
            }
            repeat = std::min(repeat, points - counted);
            uint32_t bytes = ((flag & 2) ? 1 : ((flag & 16) ? 0 : 2)) +
                             ((flag & 4) ? 1 : ((flag & 32) ? 0 : 2));
            coordinateBytes += uint64_t(bytes) * repeat;
            counted += repeat;
        }
        if (lastPointStartsContour && (flag & 1) == 0)
            return false;
        return q + coordinateBytes <= end;
    }
    if (contours == 0)
        return true;
    if (depth >= kMaxCompositeDepth)
        return false;
    for (;;)
    {
        if (p + 4 > end)
            return false;
        uint16_t flags = u16(d + p);
        uint16_t component = u16(d + p + 2);
        // Components placed by matching points (no x/y offsets) are not handled by the
        // parser, which asserts on them.
        if ((flags & 2) == 0)
            return false;
        p += 4 + ((flags & 1) ? 4 : 2);
        p += (flags & 8) ? 2 : ((flags & 0x40) ? 4 : ((flags & 0x80) ? 8 : 0));
        if (p > end || !glyphIsSound(component, depth + 1, budget))
            return false;
        if (!(flags & 0x20))
            return true;
    }
}

int32_t TrueTypeFace::glyphIndex(uint32_t codepoint) const noexcept
{
    if (info_ == nullptr || codepoint > 0x10FFFF)
        return 0;
    int32_t g = stbtt_FindGlyphIndex(infoOf(info_), int(codepoint));
    return (g < 0 || g >= glyphCount_) ? 0 : g;
}

bool TrueTypeFace::glyphBox(int32_t glyph, int32_t& x0, int32_t& y0, int32_t& x1,
                            int32_t& y1) const noexcept
{
    if (info_ == nullptr || glyph < 0 || glyph >= glyphCount_ || damaged_[glyph])
        return false;
    int ix0, iy0, ix1, iy1;
    if (!stbtt_GetGlyphBox(infoOf(info_), glyph, &ix0, &iy0, &ix1, &iy1))
        return false;
    x0 = ix0;
    y0 = iy0;
    x1 = ix1;
    y1 = iy1;
    return true;
}

int32_t TrueTypeFace::kernAdvance(uint32_t first, uint32_t second) const noexcept
{
    if (info_ == nullptr)
        return 0;
    // The `kern` table only: positioning tables are not part of this text model.
    return stbtt__GetGlyphKernInfoAdvance(infoOf(info_), glyphIndex(first), glyphIndex(second));
}

void TrueTypeFace::renderGlyph(uint8_t* out, int32_t w, int32_t h, int32_t stride, float scale,
                               float shiftX, float shiftY, int32_t glyph) noexcept
{
    if (out == nullptr || w <= 0 || h <= 0 || stride < w)
        return;
    for (int32_t y = 0; y < h; ++y)
        memset(out + int64_t(y) * stride, 0, size_t(w));
    if (info_ == nullptr || glyph < 0 || glyph >= glyphCount_ || damaged_[glyph])
        return;
    stbtt_MakeGlyphBitmapSubpixel(infoOf(info_), out, w, h, stride, scale, scale, shiftX, shiftY,
                                  glyph);
}

} // namespace tessix
