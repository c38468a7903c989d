/*
 * Benchmarks fillText drawing 64 distinct glyphs at 14 px into a 1024 x 32 RGBA buffer. The cached
 * case reuses a Font whose glyph cache was filled by a warm-up draw. The uncached case builds a
 * fresh Font on every iteration, so every glyph is rasterised again, and pauses the timer around
 * construction and deletion. If the system font cannot be read, the font bytes are empty.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tessix/graphics/font.h"

namespace {

using namespace tessix;

std::vector<uint8_t> readFont()
{
    std::vector<uint8_t> b;
    // A missing file leaves the vector empty rather than failing.
    if (FILE* f = fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
    {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
            b.insert(b.end(), chunk, chunk + n);
        fclose(f);
    }
    return b;
}

/// 64 distinct printable characters.
std::string sixtyFourGlyphs()
{
    std::string s;
    // The characters run from '0' (48) up to 'o' (111), 64 consecutive printable ASCII characters.
    for (char c = '0'; s.size() < 64; ++c)
        s.push_back(c);
    return s;
}

void drawText(benchmark::State& state, bool cached)
{
    // This is static, so the file is read once and shared by both benchmarks.
    static const std::vector<uint8_t> bytes = readFont();
    std::vector<RGBA> pixels(1024 * 32, rgba(0, 0, 0, 255));
    ImageRef<RGBA> view;
    view.w = 1024;
    view.h = 32;
    view.pitch = 1024 * 4;
    view.pixels = pixels.data();
    const std::string text = sixtyFourGlyphs();
    Font warm(bytes.data(), bytes.size());
    // This untimed draw fills the warm font's glyph cache before the timed loop starts.
    fillText(view, warm, text, 14.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 20.0f);
    for (auto _ : state)
    {
        if (cached)
        {
            fillText(view, warm, text, 14.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 20.0f);
        }
        else
        {
            state.PauseTiming();
            Font* cold = new Font(bytes.data(), bytes.size());
            state.ResumeTiming();
            fillText(view, *cold, text, 14.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 20.0f);
            state.PauseTiming();
            delete cold;
            state.ResumeTiming();
        }
        // Forces the pixel writes to count as observable, so the draws cannot be optimised away.
        benchmark::ClobberMemory();
    }
}

void BM_Text64Cached(benchmark::State& state) { drawText(state, true); }
void BM_Text64Uncached(benchmark::State& state) { drawText(state, false); }
BENCHMARK(BM_Text64Cached);
BENCHMARK(BM_Text64Uncached);

} // namespace
