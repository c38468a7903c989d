// libFuzzer target: the input is a little drawing program for a canvas on a small image:
// paths (lines, curves, arcs, rectangles) with huge, NaN and ordinary coordinates, transforms,
// solid and gradient fills, bare rasterizer paths under random clip boxes, the anti-aliased
// primitives, and random UTF-8 text drawn with DejaVu Sans (fonts-dejavu-core, loaded once
// at start). The image sits inside a guard margin that nothing may touch; the sanitizers
// catch the rest.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "canvasops.h"
#include "fuzzsupport.h"
#include "tessix/canvas/canvas.h"
#include "tessix/graphics/draw.h"
#include "tessix/graphics/font.h"

namespace
{

using namespace tessix;
using namespace fuzz;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint64_t kMaxCachedGlyphs = 64;

std::vector<uint8_t>& fontBytes()
{
    static std::vector<uint8_t> bytes;
    return bytes;
}

// Reads a program (canvasops.h); past the end every byte is 0.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    bool atEnd() const { return pos >= size; }

    float coordinate()
    {
        const uint8_t kind = byte();
        const uint32_t bits = uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 |
                              uint32_t(byte()) << 24;
        switch (kind & 7)
        {
        case 0:
        {
            float f; // any float: NaN, infinities, huge values, denormals
            memcpy(&f, &bits, sizeof f);
            return f;
        }
        case 1:
            return float(int32_t(bits)) * 1e6f; // far outside, saturating fixed point
        default:
            return float(bits % 20000) / 100.0f - 50.0f; // around the image
        }
    }

    RGBA colour() { return rgba(byte(), byte(), byte(), byte()); }
};

void run(Reader& in, Canvas& canvas, ImageRef<RGBA> view, Font& font)
{
    const int32_t w = view.w, h = view.h;
    while (!in.atEnd())
    {
        const uint8_t op = in.byte();
        const bool flag = (op & 0x80) != 0;
        switch (op % kOpCount)
        {
        case kMoveTo:
            canvas.moveTo(in.coordinate(), in.coordinate());
            break;
        case kLineTo:
            canvas.lineTo(in.coordinate(), in.coordinate());
            break;
        case kCurveTo:
            canvas.bezierCurveTo(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                                 in.coordinate(), in.coordinate());
            break;
        case kArc:
            canvas.arc(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                       in.coordinate(), flag);
            break;
        case kFill:
            canvas.fill();
            canvas.beginPath();
            break;
        case kSolid:
            canvas.fillStyle(in.colour());
            break;
        case kEllipticalGradient:
        {
            CanvasGradient* g =
                canvas.createEllipticalGradient(in.coordinate(), in.coordinate(), in.coordinate(),
                                                in.coordinate(), in.coordinate());
            for (int stops = in.byte() % 4; stops > 0; --stops)
                g->addColorStop(in.coordinate(), in.colour());
            if (flag)
                g->type = int32_t(in.byte() % 3); // 1 is no gradient type: paints nothing
            canvas.fillStyle(g);
            break;
        }
        case kLinearGradient:
        {
            CanvasGradient* g = canvas.newOrReuseGradient();
            g->type = CanvasGradient::kLinear;
            g->x0 = in.coordinate();
            g->y0 = in.coordinate();
            g->x1 = in.coordinate();
            g->y1 = in.coordinate();
            for (int stops = in.byte() % 4; stops > 0; --stops)
                g->addColorStop(in.coordinate(), in.colour());
            canvas.fillStyle(g);
            break;
        }
        case kFillRect:
            canvas.fillRect(box2i::rectangle(int8_t(in.byte()), int8_t(in.byte()),
                                             int8_t(in.byte()), int8_t(in.byte())));
            break;
        case kRect:
            canvas.rect(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
            break;
        case kClosePath:
            canvas.closePath();
            break;
        case kBareRasterizer:
        {
            // A clip box of its own, which may reach past the image: the blitters still
            // keep to the image.
            Rasterizer& r = canvas.rasterizer();
            r.initialise(int32_t(in.byte()) % (w + 9) - 4, int32_t(in.byte()) % (h + 9) - 4,
                         int32_t(in.byte()) % (w + 9), int32_t(in.byte()) % (h + 9));
            const float x = in.coordinate(), y = in.coordinate();
            r.moveTo(toFixed248(x), toFixed248(y), x, y);
            r.intLineTo(toFixed248(in.coordinate()), toFixed248(in.coordinate()));
            r.cubicTo(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                      in.coordinate(), in.coordinate());
            r.intLineTo(r.startX, r.startY);
            canvas.fill();
            canvas.beginPath();
            break;
        }
        case kText:
        {
            const size_t length = std::min<size_t>(in.byte() % 24, in.size - in.pos);
            const std::string_view text(reinterpret_cast<const char*>(in.data + in.pos), length);
            in.pos += length;
            const float size = in.coordinate(), spacing = in.coordinate();
            const RGBA colour = in.colour();
            const float x = in.coordinate(), y = in.coordinate();
            fillText(view, font, text, size, spacing, colour, x, y,
                     HorizontalAlignment(in.byte() % 3), VerticalAlignment(in.byte() % 3));
            break;
        }
        case kAaRect:
        {
            const float x1 = in.coordinate(), y1 = in.coordinate();
            const float x2 = in.coordinate(), y2 = in.coordinate();
            const RGBA colour = in.colour();
            aaFillRectFloat<true>(view, x1, y1, x2, y2, colour, in.coordinate());
            break;
        }
        case kSector:
        {
            const float cx = in.coordinate(), cy = in.coordinate();
            const float r1 = in.coordinate(), r2 = in.coordinate();
            const float a1 = in.coordinate(), a2 = in.coordinate();
            aaFillSector(view, cx, cy, r1, r2, a1, a2, in.colour());
            break;
        }
        case kSave:
            canvas.save();
            break;
        case kRestore:
            canvas.restore();
            break;
        case kTranslate:
            canvas.translate(in.coordinate(), in.coordinate());
            break;
        case kScale:
            canvas.scale(in.coordinate());
            break;
        default:
            // The next frame on the same canvas: pools and buffers are reused.
            canvas.fill();
            canvas.initialize(view);
            canvas.beginPath();
            break;
        }
    }
    canvas.fill();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FILE* f = fopen(kFontPath, "rb");
    if (f == nullptr)
    {
        fprintf(stderr, "fuzz_canvas: cannot open %s (package fonts-dejavu-core)\n", kFontPath);
        exit(1);
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        fontBytes().insert(fontBytes().end(), chunk, chunk + n);
    fclose(f);
    if (!Font(fontBytes().data(), fontBytes().size()).isValid())
    {
        fprintf(stderr, "fuzz_canvas: %s is not a usable font\n", kFontPath);
        exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const int32_t w = 1 + in.byte() % 97;
    const int32_t h = 1 + in.byte() % 61;
    constexpr int32_t kMargin = 8;
    const int32_t pitch = w + 2 * kMargin;
    const RGBA sentinel = rgba(7, 7, 7, 7);
    std::vector<RGBA> buffer(size_t(pitch) * size_t(h + 2 * kMargin), sentinel);
    ImageRef<RGBA> view;
    view.w = w;
    view.h = h;
    view.pitch = int64_t(pitch) * int64_t(sizeof(RGBA));
    view.pixels = buffer.data() + size_t(pitch) * kMargin + kMargin;

    // A new canvas per input, so that each input replays alike. The font is parsed once (that
    // alone takes milliseconds); its glyph cache only saves work, never changes a pixel, and
    // is dropped now and then so that random sizes cannot fill the memory with bitmaps.
    static Font* font = nullptr;
    if (font == nullptr || font->glyphCache.length() > kMaxCachedGlyphs)
    {
        delete font;
        font = new Font(fontBytes().data(), fontBytes().size());
    }
    Canvas canvas;
    canvas.initialize(view);
    canvas.beginPath();
    run(in, canvas, view, *font);

    for (int32_t y = 0; y < h + 2 * kMargin; ++y)
        for (int32_t x = 0; x < pitch; ++x)
        {
            const bool inside = x >= kMargin && x < kMargin + w && y >= kMargin && y < kMargin + h;
            if (!inside)
                TESSIX_FUZZ_CHECK(buffer[size_t(y) * size_t(pitch) + size_t(x)] == sentinel);
        }
    return 0;
}
