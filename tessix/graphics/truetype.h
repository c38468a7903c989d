#pragma once
/// A small wrapper over the TrueType glyph parser and rasterizer (stb_truetype, compiled into
/// this module only). Font bytes are untrusted: `open` checks the table directory and the
/// tables that are read before anything parses them, and each glyph's outline is checked
/// before it is measured or rendered. The rasterizer's temporary buffers come from growable
/// scratch blocks that the face keeps and reuses.

#include <cstddef>
#include <cstdint>

namespace tessix {

/// Where a table lies in the font bytes (offset from the start of the data); length 0 when
/// the table is absent.
struct TrueTypeTable
{
    uint32_t offset = 0;
    uint32_t length = 0;
};

/// Reusable blocks handed to the glyph rasterizer by its allocator hooks: a request takes the
/// smallest free block large enough (growing one when none is), a release only marks the
/// block free. Requests beyond the slots go to the C heap.
struct TrueTypeScratch
{
    static constexpr int kSlots = 8;
    void* blocks[kSlots] = {};
    size_t capacities[kSlots] = {};
    bool busy[kSlots] = {};
};

/// One parsed TrueType face (font 0 of the data). Not thread-safe: rendering uses the scratch
/// blocks; its owner serialises calls. The bytes are not copied and must outlive the face.
class TrueTypeFace
{
public:
    TrueTypeFace() noexcept = default;
    TrueTypeFace(const TrueTypeFace&) = delete;
    TrueTypeFace& operator=(const TrueTypeFace&) = delete;
    ~TrueTypeFace();

    /// Parses the font; false (and an unusable face) when the bytes are not a TrueType font
    /// whose table directory, `cmap`, `head`, `hhea`, `hmtx`, `maxp`, `loca` and `glyf` are
    /// present, inside the data and large enough. [any-thread, allocates]
    bool open(const uint8_t* data, size_t length) noexcept;
    bool isOpen() const noexcept { return info_ != nullptr; }

    /// The font bytes and a table by its four-character tag (checked to lie inside them).
    const uint8_t* data() const noexcept { return data_; }
    TrueTypeTable table(const char tag[4]) const noexcept;

    /// Glyph index of a code point; 0 (the missing glyph) when unmapped or out of range.
    int32_t glyphIndex(uint32_t codepoint) const noexcept;
    /// Number of glyphs (from `maxp`).
    int32_t glyphCount() const noexcept { return glyphCount_; }
    /// The glyph's box in font units, y up; false for a glyph without outline (or a damaged
    /// one).
    bool glyphBox(int32_t glyph, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const noexcept;
    /// Kerning between two code points from the `kern` table alone, in font units.
    int32_t kernAdvance(uint32_t first, uint32_t second) const noexcept;
    /// Renders the glyph's 8-bit coverage into `out` (w x h, row `stride`), at `scale` pixels
    /// per font unit on both axes and a sub-pixel shift; the bitmap's origin is the glyph's
    /// pixel box corner. A damaged glyph leaves the buffer zeroed. [allocates on growth]
    void renderGlyph(uint8_t* out, int32_t w, int32_t h, int32_t stride, float scale,
                     float shiftX, float shiftY, int32_t glyph) noexcept;

private:
    bool glyphIsSound(int32_t glyph, int depth, int& budget) const noexcept;
    bool glyphRange(int32_t glyph, uint32_t& start, uint32_t& end) const noexcept;

    void* info_ = nullptr;      ///< the parser's font information
    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    uint32_t fontStart_ = 0;
    int32_t glyphCount_ = 0;
    bool longLoca_ = false;
    TrueTypeTable loca_;
    TrueTypeTable glyf_;
    uint8_t* damaged_ = nullptr;    ///< one flag per glyph whose outline failed the check
    TrueTypeScratch scratch_;
};

} // namespace tessix
