// libFuzzer target: arbitrary bytes as a TrueType font. The font is opened, measured and used
// to draw a fixed text (ASCII with kerning pairs, accents, symbols, CJK, an emoji, invalid
// UTF-8 and a NUL) at a few sizes onto a small image inside a guard margin. Whatever the
// bytes, nothing reads outside them, nothing is drawn outside the image, and a font that fails
// its checks measures and draws nothing.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "fuzzsupport.h"
#include "tessix/graphics/font.h"

namespace
{

using tessix::RGBA;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 24;
constexpr int32_t kMargin = 4;

constexpr char kTextBytes[] = "AVAWaTo7 x\xC3\xA9\xE2\x82\xAC\xE6\xBC\xA2\xF0\x9F\x98\x80"
                              "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\0!";
constexpr std::string_view kText(kTextBytes, sizeof kTextBytes - 1);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::kMaxInputBytes)
        return 0;
    tessix::Font font(data, size);

    for (float px : {0.0f, 9.5f, 31.0f, NAN})
    {
        const float scale = font.scaleForPixelHeight(px);
        TESSIX_FUZZ_CHECK(std::isfinite(scale) && scale >= 0.0f);
        TESSIX_FUZZ_CHECK(std::isfinite(font.getHeightOfx(px)));
        const tessix::box2i box = font.measureText(kText, px, 0.5f, 0.25f, 0.75f);
        if (!font.isValid())
            TESSIX_FUZZ_CHECK(box.min.x == 0 && box.min.y == 0 && box.max.x == 0 && box.max.y == 0);
    }
    for (int32_t glyph : {-1, 0, 1, 65535, 1 << 30})
        TESSIX_FUZZ_CHECK(font.advanceWidth(glyph) >= 0);
    if (!font.isValid())
        return 0;

    const int32_t pitch = kWidth + 2 * kMargin;
    const RGBA sentinel{7, 7, 7, 7};
    std::vector<RGBA> pixels(size_t(pitch) * (kHeight + 2 * kMargin), sentinel);
    tessix::ImageRef<RGBA> view;
    view.w = kWidth;
    view.h = kHeight;
    view.pitch = int64_t(pitch) * int64_t(sizeof(RGBA));
    view.pixels = pixels.data() + size_t(pitch) * kMargin + kMargin;

    const RGBA white{255, 255, 255, 255};
    using tessix::HorizontalAlignment;
    using tessix::VerticalAlignment;
    tessix::fillText(view, font, kText, 9.5f, 0.0f, white, 2.0f, 12.0f);
    tessix::fillText(view, font, kText.substr(0, 12), 31.0f, -3.0f, white, 24.3f, 12.6f,
                     HorizontalAlignment::center, VerticalAlignment::center);
    // Drawing the same text again renders nothing new.
    const uint64_t cached = font.glyphCache.length();
    tessix::fillText(view, font, kText, 9.5f, 0.0f, white, 2.0f, 12.0f);
    TESSIX_FUZZ_CHECK(font.glyphCache.length() == cached);

    for (int32_t y = 0; y < kHeight + 2 * kMargin; ++y)
        for (int32_t x = 0; x < pitch; ++x)
        {
            const bool inside =
                x >= kMargin && x < kMargin + kWidth && y >= kMargin && y < kMargin + kHeight;
            if (!inside)
                TESSIX_FUZZ_CHECK(pixels[size_t(y) * pitch + x] == sentinel);
        }
    return 0;
}
