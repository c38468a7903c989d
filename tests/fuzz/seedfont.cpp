/*
 * Builds a small TrueType font in memory, one table at a time. Each glyph outline is encoded into
 * its own record; the records are concatenated into `glyf` with a `loca` offset index. Fixed
 * `head`, `hhea`, `hmtx`, `maxp`, `cmap` and optional `kern` tables are added, then a table
 * directory with checksums and 4-aligned offsets is written in front of them. Every byte passes
 * through the big-endian `Bytes` writer. The options change the loca width, the character map
 * format, whether kerning is present and how many glyphs get an advance width, and each choice is
 * written consistently into every table that depends on it.
 */
#include "seedfont.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace fuzz
{

namespace
{

// Big-endian writer.
struct Bytes
{
    // The output so far; multi-byte values are appended most significant byte first.
    std::vector<uint8_t> b;

    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    // Negative values are written as their low 16 bits in two's complement, so -1 becomes FF FF
    // and -80 becomes FF B0.
    void s16(int32_t v) { u16(uint32_t(v) & 0xFFFF); }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v);
    }
    // Copies exactly four characters and no terminator, so the tag must be at least four
    // characters long.
    void tag(const char* t) { b.insert(b.end(), t, t + 4); }
    void append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
    // Appends zero bytes until the size is a multiple of `multiple`: a size of 13 padded to 4
    // gains three zeros.
    void padTo(size_t multiple)
    {
        while (b.size() % multiple != 0)
            u8(0);
    }
    // Overwrites two bytes that were already written, to fill in a length that is known only at
    // the end; `at + 1` must be inside `b`.
    void put16(size_t at, uint32_t v)
    {
        b[at] = uint8_t(v >> 8);
        b[at + 1] = uint8_t(v);
    }
};

struct Point
{
    int32_t x, y;
    bool onCurve;
};

// Point flag bits; `kXSame` and `kYSame` mean "positive" together with the matching short bit, and
// "delta is zero, no bytes" without it.
constexpr uint8_t kOnCurve = 1, kXShort = 2, kYShort = 4, kRepeat = 8, kXSame = 16, kYSame = 32;

// A simple glyph: the contours' points in font units, flags compressed the usual way (short
// deltas where they fit, repeated flags folded).
std::vector<uint8_t> simpleGlyph(const std::vector<std::vector<Point>>& contours)
{
    int32_t xMin = 32767, yMin = 32767, xMax = -32768, yMax = -32768;
    std::vector<Point> points;
    Bytes g;
    g.s16(int32_t(contours.size()));
    for (const auto& c : contours)
        for (const Point& p : c)
        {
            points.push_back(p);
            xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
            yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
        }
    g.s16(xMin), g.s16(yMin), g.s16(xMax), g.s16(yMax);
    // Contour end indices count points across all contours: contours of 3 and 3 points give 2 and
    // 5.
    int32_t last = -1;
    for (const auto& c : contours)
        g.u16(uint32_t(last += int32_t(c.size())));
    g.u16(0); // no instructions

    std::vector<uint8_t> flags;
    Bytes xs, ys;
    // Coordinates are stored as deltas from the previous point, and the first point's delta is
    // taken from the origin.
    int32_t px = 0, py = 0;
    for (const Point& p : points)
    {
        const int32_t dx = p.x - px, dy = p.y - py;
        uint8_t f = p.onCurve ? kOnCurve : 0;
        // Each delta takes one of three forms: zero costs only the flag, a magnitude under 256
        // costs one byte with its sign in the flag, and anything larger costs a signed 16-bit
        // word. For example, (50,0) then (50,700) gives dx 0 (flag only) and dy 700 (bytes 02 BC).
        if (dx == 0)
            f |= kXSame;
        else if (std::abs(dx) < 256)
        {
            f |= kXShort | (dx > 0 ? kXSame : 0);
            xs.u8(uint32_t(std::abs(dx)));
        }
        else
            xs.s16(dx);
        if (dy == 0)
            f |= kYSame;
        else if (std::abs(dy) < 256)
        {
            f |= kYShort | (dy > 0 ? kYSame : 0);
            ys.u8(uint32_t(std::abs(dy)));
        }
        else
            ys.s16(dy);
        flags.push_back(f);
        px = p.x, py = p.y;
    }
    // Equal consecutive flags are written once with `kRepeat` and a count of extra copies, e.g.
    // three equal flags become `f | kRepeat`, 2; a run stops at 255 so the count fits a byte.
    for (size_t i = 0; i < flags.size();)
    {
        size_t run = 1;
        while (i + run < flags.size() && flags[i + run] == flags[i] && run < 255)
            ++run;
        if (run > 1)
        {
            g.u8(flags[i] | kRepeat);
            g.u8(uint32_t(run - 1));
        }
        else
            g.u8(flags[i]);
        i += run;
    }
    // All x deltas precede all y deltas, after the flags.
    g.append(xs.b);
    g.append(ys.b);
    return g.b;
}

// A composite glyph: `first` at (dx1, dy1) with byte offsets, `second` at (dx2, dy2) with word
// offsets and a uniform scale of one half.
std::vector<uint8_t> compositeGlyph(uint16_t first, int8_t dx1, int8_t dy1, uint16_t second,
                                    int16_t dx2, int16_t dy2)
{
    // Component flag bits: 16-bit arguments, arguments as x/y offsets, one 2.14 scale follows,
    // another component follows.
    constexpr uint16_t kWords = 1, kXY = 2, kScale = 8, kMore = 0x20;
    Bytes g;
    // A contour count of -1 marks a composite glyph; its bounding box is written as constants, not
    // derived from the components.
    g.s16(-1);
    g.s16(0), g.s16(0), g.s16(900), g.s16(700);
    g.u16(kXY | kMore);
    g.u16(first);
    g.u8(uint8_t(dx1)), g.u8(uint8_t(dy1));
    // Without `kMore`, this second component ends the glyph.
    g.u16(kWords | kXY | kScale);
    g.u16(second);
    g.s16(dx2), g.s16(dy2);
    g.u16(0x2000); // 0.5 in 2.14
    return g.b;
}

struct Table
{
    const char* tag;
    std::vector<uint8_t> bytes;
};

// Sums the table as big-endian 32-bit words with wrap-around, with a short tail padded by zeros:
// bytes 01 02 03 04 05 give 0x01020304 + 0x05000000.
uint32_t checksum(const std::vector<uint8_t>& t)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 4)
    {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? t[i + k] : 0);
        sum += word;
    }
    return sum;
}

std::vector<uint8_t> characterMapFormat4()
{
    // Segments: A -> 1; V..X through the glyph id array (V 2, W none, X 3); x -> 3;
    // U+00E9 -> 4; and the closing U+FFFF.
    struct Segment
    {
        uint16_t start, end;
        int16_t delta;
        bool viaArray;
    };
    // Each delta is the glyph id minus the code, so the id is code + delta mod 65536: 0x41 + (1 -
    // 0x41) = 1 for A.
    const Segment segments[] = {{0x41, 0x41, int16_t(1 - 0x41), false},
                                {0x56, 0x58, 0, true},
                                {0x78, 0x78, int16_t(3 - 0x78), false},
                                {0xE9, 0xE9, int16_t(4 - 0xE9), false},
                                {0xFFFF, 0xFFFF, 1, false}};
    const uint16_t glyphIds[] = {2, 0, 3};
    constexpr uint32_t n = 5;
    Bytes m;
    m.u16(4);
    m.u16(0); // length, set below
    m.u16(0);
    m.u16(2 * n);
    // With 5 segments: 2 × 4 (the largest power of two ≤ 5) = 8, log2 of 4 = 2, and 10 - 8 = 2.
    m.u16(8), m.u16(2), m.u16(2 * n - 8); // search range, entry selector, range shift
    for (const Segment& s : segments)
        m.u16(s.end);
    m.u16(0);
    for (const Segment& s : segments)
        m.u16(s.start);
    for (const Segment& s : segments)
        m.s16(s.delta);
    for (uint32_t i = 0; i < n; ++i)
        m.u16(segments[i].viaArray ? 2 * (n - i) : 0); // the array starts right after
    for (uint16_t id : glyphIds)
        m.u16(id);
    // The subtable length is written back into its field only once every byte of the subtable
    // exists.
    m.put16(2, uint32_t(m.b.size()));

    Bytes cmap;
    cmap.u16(0), cmap.u16(1);
    // Offset 12 is the 4-byte cmap header plus this one 8-byte encoding record, so the subtable
    // follows directly.
    cmap.u16(3), cmap.u16(1), cmap.u32(12); // Windows, Unicode BMP
    cmap.append(m.b);
    return cmap.b;
}

std::vector<uint8_t> characterMapFormat12()
{
    const uint32_t groups[][3] = {
        {0x41, 0x41, 1}, {0x56, 0x56, 2}, {0x78, 0x78, 3}, {0xE9, 0xE9, 4}, {0x1F600, 0x1F600, 4}};
    Bytes m;
    m.u16(12), m.u16(0);
    // A 16-byte header plus 12 bytes for each of the 5 groups gives 76.
    m.u32(16 + 12 * 5);
    m.u32(0);
    m.u32(5);
    for (const auto& g : groups)
        m.u32(g[0]), m.u32(g[1]), m.u32(g[2]);
    Bytes cmap;
    cmap.u16(0), cmap.u16(1);
    cmap.u16(3), cmap.u16(10), cmap.u32(12); // Windows, full Unicode
    cmap.append(m.b);
    return cmap.b;
}

std::vector<uint8_t> kerningTable()
{
    Bytes k;
    k.u16(0), k.u16(1);          // version, one subtable
    // 6 header bytes, 8 bytes of pair search fields and two 6-byte pairs.
    k.u16(0), k.u16(6 + 8 + 12); // subtable version, length
    k.u16(1);                    // horizontal, format 0
    // Two pairs; the search fields follow from one pair-sized (6-byte) entry. The pairs are
    // written in ascending (left, right) order: (1,2) before (2,1).
    k.u16(2), k.u16(12), k.u16(1), k.u16(0);
    k.u16(1), k.u16(2), k.s16(-80); // A V
    k.u16(2), k.u16(1), k.s16(-60); // V A
    return k.b;
}

} // namespace

std::vector<uint8_t> makeSeedFont(const SeedFontOptions& options)
{
    std::vector<std::vector<uint8_t>> glyphs;
    glyphs.push_back(
        simpleGlyph({{{50, 0, true}, {50, 700, true}, {450, 700, true}, {450, 0, true}}}));
    glyphs.push_back(simpleGlyph({{{0, 0, true}, {300, 700, true}, {600, 0, true}},
                                  {{200, 100, true}, {400, 100, true}, {300, 300, true}}}));
    glyphs.push_back(
        simpleGlyph({{{0, 700, true}, {300, 0, true}, {600, 700, true}, {300, 400, false}}}));
    glyphs.push_back(simpleGlyph({{{100, 0, true},
                                   {100, 30, true},
                                   {100, 60, true},
                                   {400, 60, true},
                                   {400, 30, true},
                                   {400, 0, true}}}));
    // Glyph 1 at a byte offset and glyph 3 at an x of 650, which needs word offsets.
    glyphs.push_back(compositeGlyph(1, 10, -5, 3, 650, 100));
    const uint32_t glyphCount = uint32_t(glyphs.size());

    Bytes glyf, loca;
    for (const auto& g : glyphs)
    {
        // Short offsets store half the byte offset, which is exact only because `padTo(4)` keeps
        // every offset even; one extra entry after the loop marks where the last glyph ends.
        if (options.longLoca)
            loca.u32(uint32_t(glyf.b.size()));
        else
            loca.u16(uint32_t(glyf.b.size() / 2));
        glyf.append(g);
        glyf.padTo(4);
    }
    if (options.longLoca)
        loca.u32(uint32_t(glyf.b.size()));
    else
        loca.u16(uint32_t(glyf.b.size() / 2));

    // With `fewerMetrics` only glyphs 0 to 2 get an advance; the rest get just a left side
    // bearing, and `hhea` carries the same count.
    const uint32_t metrics = options.fewerMetrics ? 3 : glyphCount;
    Bytes hmtx;
    const uint16_t advances[] = {500, 650, 620, 450, 900};
    for (uint32_t g = 0; g < glyphCount; ++g)
    {
        if (g < metrics)
            hmtx.u16(advances[g]);
        hmtx.s16(g == 0 ? 50 : 0);
    }

    Bytes head;
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
    head.u16(0x000B), head.u16(1000);
    for (int i = 0; i < 4; ++i)
        head.u32(0); // created, modified
    head.s16(0), head.s16(-100), head.s16(975), head.s16(700);
    head.u16(0), head.u16(8), head.s16(2);
    // Must match the loca width chosen above, or the offsets would be read at the wrong size.
    head.s16(options.longLoca ? 1 : 0);
    head.s16(0);

    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.s16(800), hhea.s16(-200), hhea.s16(90);
    hhea.u16(900), hhea.s16(0), hhea.s16(0), hhea.s16(975);
    hhea.s16(1), hhea.s16(0), hhea.s16(0);
    for (int i = 0; i < 4; ++i)
        hhea.s16(0);
    hhea.s16(0), hhea.u16(metrics);

    Bytes maxp;
    // A version 0.5 `maxp` holds only the glyph count.
    maxp.u32(0x00005000), maxp.u16(glyphCount);

    // The directory lists its tables sorted by tag.
    std::vector<Table> tables;
    tables.push_back(
        {"cmap", options.fullUnicodeMap ? characterMapFormat12() : characterMapFormat4()});
    tables.push_back({"glyf", glyf.b});
    tables.push_back({"head", head.b});
    tables.push_back({"hhea", hhea.b});
    tables.push_back({"hmtx", hmtx.b});
    if (options.kerning)
        tables.push_back({"kern", kerningTable()});
    tables.push_back({"loca", loca.b});
    tables.push_back({"maxp", maxp.b});

    const uint32_t count = uint32_t(tables.size());
    // Finds the largest power of two ≤ count: 8 tables give 8 and 3 (search range 128, shift 0); 7
    // give 4 and 2 (64, shift 48).
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= count)
        power *= 2, ++log2;
    Bytes font;
    font.u32(0x00010000);
    font.u16(count), font.u16(16 * power), font.u16(log2), font.u16(16 * (count - power));
    // The first table starts after the 12-byte header and one 16-byte record per table.
    uint32_t offset = 12 + 16 * count;
    for (const Table& t : tables)
    {
        font.tag(t.tag);
        font.u32(checksum(t.bytes));
        font.u32(offset);
        font.u32(uint32_t(t.bytes.size()));
        // Offsets advance by lengths rounded up to 4, matching the `padTo(4)` below, while the
        // recorded length and checksum cover the unpadded bytes.
        offset += (uint32_t(t.bytes.size()) + 3) & ~3u;
    }
    for (const Table& t : tables)
    {
        font.append(t.bytes);
        font.padTo(4);
    }
    return font.b;
}

} // namespace fuzz
