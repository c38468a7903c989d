// libFuzzer target: random paths (huge, NaN and ordinary coordinates), random clip boxes,
// random fills, and random UTF-8 text through the font when DejaVu Sans is installed.
// Everything drawn must stay inside its image; the sanitizers catch the rest.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "tessix/canvas/canvas.h"
#include "tessix/graphics/draw.h"
#include "tessix/graphics/font.h"

namespace {

using namespace tessix;

// Hands out the fuzzer's bytes in order; once pos reaches size every read yields 0, so reads never
// run past the input and the drawing loop ends exactly when the bytes run out.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Uses five bytes: a kind byte and a 32-bit payload assembled little-endian, which the low
    // three bits of the kind turn into one of three coordinate families.
    float coordinate()
    {
        uint8_t kind = byte();
        uint32_t bits = uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 |
                        uint32_t(byte()) << 24;
        switch (kind & 7)
        {
        case 0:
        {
            float f;
            memcpy(&f, &bits, 4);   // any float: NaN, infinities, huge values
            return f;
        }
        case 1:
            // The signed payload times a million gives magnitudes up to about 2.1e15, finite but
            // far beyond any image.
            return float(int32_t(bits)) * 1e6f;
        default:
            // Six of the eight kinds land here, in -50 to 149.99, covering the image (at most 97
            // by 61) plus some overshoot; for example a payload of 12345 gives 123.45 - 50 =
            // 73.45.
            return float(bits % 20000) / 100.0f - 50.0f;   // around the image
        }
    }
};

const std::vector<uint8_t>& fontBytes()
{
    // Read once per process; if the file cannot be opened the vector stays empty and the Font
    // below is built from zero bytes.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        if (FILE* f = fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
        {
            uint8_t chunk[65536];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
                b.insert(b.end(), chunk, chunk + n);
            fclose(f);
        }
        return b;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the font is parsed once and shared by every input.
    static Font font(fontBytes().data(), fontBytes().size());
    Reader in{data, size};
    // Width 1 to 97 and height 1 to 61, so the view's width is often not a multiple of 4.
    const int w = 1 + in.byte() % 97;
    const int h = 1 + in.byte() % 61;
    const int margin = 8;
    const RGBA sentinel = rgba(7, 7, 7, 7);
    // A border of 8 sentinel pixels on every side of the view; any write outside the view alters a
    // sentinel and the final scan traps.
    std::vector<RGBA> buffer(size_t((w + 2 * margin) * (h + 2 * margin)), sentinel);
    ImageRef<RGBA> view;
    view.w = w;
    view.h = h;
    // The padded row length times four; for w = 10 a row holds 26 pixels and the pitch is 104.
    view.pitch = int64_t(w + 2 * margin) * 4;
    // Skips margin rows and margin columns, so the view's origin is padded pixel (8, 8).
    view.pixels = buffer.data() + (w + 2 * margin) * margin + margin;

    // One canvas serves every input; initialize rebinds it to this input's view before any
    // drawing.
    static Canvas canvas;
    canvas.initialize(view);
    canvas.beginPath();
    while (in.pos < in.size)
    {
        uint8_t op = in.byte();
        // Twelve operations; bit 16 of the same byte is reused as a flag by the arc and gradient
        // cases.
        switch (op % 12)
        {
        case 0: canvas.moveTo(in.coordinate(), in.coordinate()); break;
        case 1: canvas.lineTo(in.coordinate(), in.coordinate()); break;
        case 2:
            canvas.bezierCurveTo(in.coordinate(), in.coordinate(), in.coordinate(),
                                 in.coordinate(), in.coordinate(), in.coordinate());
            break;
        case 3:
            canvas.arc(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                       in.coordinate(), (op & 16) != 0);
            break;
        case 4: canvas.fill(); canvas.beginPath(); break;
        case 5: canvas.fillStyle(rgba(in.byte(), in.byte(), in.byte(), in.byte())); break;
        case 6:
        {
            CanvasGradient* g = canvas.createEllipticalGradient(
                in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                in.coordinate());
            g->addColorStop(in.coordinate(), rgba(in.byte(), 0, in.byte(), in.byte()));
            g->addColorStop(in.coordinate(), rgba(0, in.byte(), 0, in.byte()));
            // Types 0 to 2 include 1, which NoStopsLeaveTheImageUnchanged treats as a type that
            // paints nothing.
            if (op & 16)
                g->type = int32_t(in.byte() % 3);
            canvas.fillStyle(g);
            break;
        }
        case 7:
            // int8_t makes each corner -128 to 127, so rectangles can start left of, end right of,
            // or be reversed against the image.
            canvas.fillRect(box2i::rectangle(int8_t(in.byte()), int8_t(in.byte()),
                                             int8_t(in.byte()), int8_t(in.byte())));
            break;
        case 8:
        {
            // A bare rasterizer with a random clip box.
            Rasterizer& r = canvas.rasterizer();
            // Right may reach w + 8 and bottom h + 8, past the image, and either can fall below
            // left or top.
            r.initialise(in.byte() % (w + 1), in.byte() % (h + 1), in.byte() % (w + 9),
                         in.byte() % (h + 9));
            // toFixed248 turns NaN and out-of-range values into INT32_MIN, so saturated
            // fixed-point points reach the rasterizer directly.
            r.moveTo(toFixed248(in.coordinate()), toFixed248(in.coordinate()), 0.0f, 0.0f);
            r.intLineTo(toFixed248(in.coordinate()), toFixed248(in.coordinate()));
            r.cubicTo(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                      in.coordinate(), in.coordinate());
            // Closes the contour back to the rasterizer's recorded start.
            r.intLineTo(r.startX, r.startY);
            canvas.fill();
            canvas.beginPath();
            break;
        }
        case 9:
        {
            // Up to 23 raw input bytes, clamped to what is left and then skipped, so arbitrary and
            // often invalid UTF-8 reaches fillText.
            size_t length = in.byte() % 24;
            length = std::min(length, in.size - in.pos);
            std::string_view text(reinterpret_cast<const char*>(in.data + in.pos), length);
            in.pos += length;
            fillText(view, font, text, in.coordinate(), in.coordinate(), rgba(255, 255, 255, 255),
                     in.coordinate(), in.coordinate(), HorizontalAlignment(in.byte() % 3),
                     VerticalAlignment(in.byte() % 3));
            break;
        }
        case 10:
            aaFillRectFloat<true>(view, in.coordinate(), in.coordinate(), in.coordinate(),
                                  in.coordinate(), rgba(1, 2, 3, 4), in.coordinate());
            break;
        default:
            aaFillSector(view, in.coordinate(), in.coordinate(), in.coordinate(),
                         in.coordinate(), in.coordinate(), in.coordinate(), rgba(9, 9, 9, 9));
            break;
        }
    }
    // Fills whatever path the last operations left open.
    canvas.fill();

    // Counts pixels, unlike view.pitch, which is four times this.
    const int pitch = w + 2 * margin;
    for (int y = 0; y < h + 2 * margin; ++y)
        for (int x = 0; x < pitch; ++x)
        {
            bool inside = x >= margin && x < margin + w && y >= margin && y < margin + h;
            // The trap makes libFuzzer report the input as a crash.
            if (!inside && !(buffer[size_t(y * pitch + x)] == sentinel))
                __builtin_trap();
        }
    return 0;
}
