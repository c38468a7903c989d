#pragma once
// The canvas fuzz target's little drawing language, shared with its seed writer.
//
// A program is: image width - 1 (mod 97), image height - 1 (mod 61), then operations. Each
// operation is one byte (its value mod kOpCount; bit 7 is a flag some operations use) and
// its arguments. A coordinate is 5 bytes: a kind byte, then 32 bits little-endian: kind 0
// takes the bits as a float (NaN, infinities, anything), kind 1 as an integer times 10^6,
// every other kind as (bits mod 20000) / 100 - 50, around the image. A colour is 4 bytes.

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz
{

enum CanvasOp : uint8_t
{
    kMoveTo,             // x, y
    kLineTo,             // x, y
    kCurveTo,            // x1, y1, x2, y2, x3, y3
    kArc,                // x, y, radius, start, end; flag: anticlockwise
    kFill,               // fill and begin a new path
    kSolid,              // colour
    kEllipticalGradient, // cx, cy, ax, ay, r2, stop count byte, (offset, colour)...;
                         // flag: a type byte follows (mod 3)
    kLinearGradient,     // x0, y0, x1, y1, stop count byte, (offset, colour)...
    kFillRect,           // four signed bytes: x0, y0, x1, y1
    kRect,               // x, y, width, height
    kClosePath,
    kBareRasterizer, // clip bytes left, top, right, bottom; x, y; x, y; cubic (6)
    kText,           // length byte (mod 24), the UTF-8 bytes, size, spacing, colour,
                     // x, y, horizontal byte, vertical byte
    kAaRect,         // x1, y1, x2, y2, colour, global alpha
    kSector,         // cx, cy, r1, r2, a1, a2, colour
    kSave,
    kRestore,
    kTranslate, // tx, ty
    kScale,     // factor
    kNewFrame,  // fill, then start the next frame on the same canvas
    kOpCount
};

/// Writes programs in that language.
struct CanvasProgram
{
    std::vector<uint8_t> bytes;

    CanvasProgram(int width, int height)
    {
        bytes.push_back(uint8_t(width - 1));
        bytes.push_back(uint8_t(height - 1));
    }
    CanvasProgram& op(CanvasOp o, bool flag = false)
    {
        bytes.push_back(uint8_t(o | (flag ? 0x80 : 0)));
        return *this;
    }
    CanvasProgram& byte(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    /// A coordinate near the image: -50 to 149.99 in steps of 0.01.
    CanvasProgram& near(float v) { return raw(2, uint32_t(int32_t((v + 50.0f) * 100.0f + 0.5f))); }
    /// Any float, bit for bit.
    CanvasProgram& anyFloat(float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        return raw(0, bits);
    }
    CanvasProgram& colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return byte(r).byte(g).byte(b).byte(a);
    }
    CanvasProgram& text(const char* utf8)
    {
        const size_t n = strlen(utf8);
        byte(uint8_t(n));
        bytes.insert(bytes.end(), utf8, utf8 + n);
        return *this;
    }

private:
    CanvasProgram& raw(uint8_t kind, uint32_t bits)
    {
        byte(kind);
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(bits >> (8 * i)));
        return *this;
    }
};

} // namespace fuzz
