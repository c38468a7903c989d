// Decode time of JPEG pictures at 1024 x 1024 and at the editor's background size,
// 1332 x 1276 (baseline and progressive, 4:2:0 and 4:4:4), by our decoder and by the system's
// libjpeg-turbo (loaded at run time; default settings: accurate integer IDCT, smooth
// upsampling, RGBA output into a buffer it keeps). BM_JpegRatio decodes each file with both,
// alternately, and reports our time over theirs as the counter `ratio` (fastest runs) and
// `ratio_median`. The files are made with cjpeg (quality 90) and jpegtran from a picture that
// is generated deterministically when the benchmark starts.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "tessix/graphics/jpegload.h"

namespace
{

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

struct Size
{
    int width, height;
};

constexpr Size kSizes[] = {{1024, 1024}, {1332, 1276}};
constexpr int kSizeCount = 2;

enum Kind
{
    kBaseline420,
    kProgressive420,
    kBaseline444,
    kProgressive444,
    kKinds
};

constexpr const char* kKindNames[kKinds] = {"baseline 4:2:0", "progressive 4:2:0", "baseline 4:4:4",
                                            "progressive 4:4:4"};

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A photograph-like picture: smooth gradients, a disc with fine texture, a hard-edged block,
// thin lines and grain (triangular noise of +-12 from a hash, the same on every machine).
void writePicture(const fs::path& path, Size size)
{
    const int w = size.width;
    const int h = size.height;
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double u = double(x) / w;
            const double v = double(y) / h;
            double rgb[3] = {40 + 170 * u, 60 + 150 * v, 200 - 120 * u * v};
            const double dx = x - w * 0.4;
            const double dy = y - h * 0.5;
            if (dx * dx + dy * dy < w * w * 0.04)
            {
                rgb[0] = 220;
                rgb[1] = 90 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07);
                rgb[2] = 40;
            }
            if (x > w * 0.65 && x < w * 0.9 && y > h * 0.15 && y < h * 0.45)
            {
                rgb[0] = 25;
                rgb[1] = 120 + 40 * v;
                rgb[2] = 90;
            }
            if ((x + 2 * y) % 97 == 0)
                rgb[0] = rgb[1] = rgb[2] = 245;
            const uint32_t pixel = uint32_t(y) * uint32_t(w) + uint32_t(x);
            for (int c = 0; c < 3; ++c)
            {
                const uint32_t r = hash(pixel * 3 + uint32_t(c));
                const int grain = int(r & 255) + int((r >> 8) & 255) - 255; // -255 to 255
                const double value = rgb[c] + grain * (12.0 / 255.0);
                bytes.push_back(uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, value)))));
            }
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const Bytes& fixture(int sizeIndex, Kind kind)
{
    static Bytes files[kSizeCount][kKinds];
    static bool made = false;
    if (!made)
    {
        made = true;
        const fs::path dir = fs::temp_directory_path() / "tessix_jpeg_bench";
        fs::create_directories(dir);
        const char* names[kKinds] = {"b420.jpg", "p420.jpg", "b444.jpg", "p444.jpg"};
        for (int s = 0; s < kSizeCount; ++s)
        {
            // Built by appending: GCC 12 warns falsely about "'" + string.
            std::string d = "'";
            d += dir.string();
            d += "/";
            writePicture(dir / "in.ppm", kSizes[s]);
            const std::string commands[] = {
                "cjpeg -quality 90 -sample 2x2 -outfile " + d + "b420.jpg' " + d + "in.ppm'",
                "jpegtran -progressive -outfile " + d + "p420.jpg' " + d + "b420.jpg'",
                "cjpeg -quality 90 -sample 1x1 -outfile " + d + "b444.jpg' " + d + "in.ppm'",
                "jpegtran -progressive -outfile " + d + "p444.jpg' " + d + "b444.jpg'",
            };
            for (const std::string& c : commands)
                if (std::system(c.c_str()) != 0)
                    fprintf(stderr, "failed: %s\n", c.c_str());
            for (int k = 0; k < kKinds; ++k)
                files[s][k] = readFile(dir / names[k]);
        }
        fs::remove_all(dir);
    }
    return files[sizeIndex][kind];
}

// The system's libjpeg, looked up at run time so that nothing of ours links against it.
struct Libjpeg
{
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateDecompress) create = nullptr;
    decltype(&jpeg_mem_src) memSrc = nullptr;
    decltype(&jpeg_read_header) readHeader = nullptr;
    decltype(&jpeg_start_decompress) start = nullptr;
    decltype(&jpeg_read_scanlines) readScanlines = nullptr;
    decltype(&jpeg_finish_decompress) finish = nullptr;
    decltype(&jpeg_destroy_decompress) destroy = nullptr;

    static const Libjpeg* get()
    {
        static Libjpeg lib;
        static bool loaded = lib.load();
        return loaded ? &lib : nullptr;
    }

    // Decodes `jpeg` to RGBA into `pixels` (resized to fit).
    void decode(const Bytes& jpeg, std::vector<uint8_t>& pixels) const
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = stdError(&errors);
        create(&info, JPEG_LIB_VERSION, sizeof(info));
        memSrc(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        readHeader(&info, TRUE);
        info.out_color_space = JCS_EXT_RGBA;
        start(&info);
        const size_t pitch = size_t(info.output_width) * 4;
        pixels.resize(pitch * info.output_height);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * pitch;
            readScanlines(&info, &row, 1);
        }
        finish(&info);
        destroy(&info);
    }

private:
    bool load()
    {
        void* so = dlopen("libjpeg.so.62", RTLD_NOW);
        if (so == nullptr)
            return false;
        stdError = reinterpret_cast<decltype(stdError)>(dlsym(so, "jpeg_std_error"));
        create = reinterpret_cast<decltype(create)>(dlsym(so, "jpeg_CreateDecompress"));
        memSrc = reinterpret_cast<decltype(memSrc)>(dlsym(so, "jpeg_mem_src"));
        readHeader = reinterpret_cast<decltype(readHeader)>(dlsym(so, "jpeg_read_header"));
        start = reinterpret_cast<decltype(start)>(dlsym(so, "jpeg_start_decompress"));
        readScanlines = reinterpret_cast<decltype(readScanlines)>(dlsym(so, "jpeg_read_scanlines"));
        finish = reinterpret_cast<decltype(finish)>(dlsym(so, "jpeg_finish_decompress"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(so, "jpeg_destroy_decompress"));
        return stdError && create && memSrc && readHeader && start && readScanlines && finish &&
               destroy;
    }
};

// Our decode of `jpeg` into RGBA, freed again; false when it failed.
bool decodeOurs(const Bytes& jpeg)
{
    int32_t w, h, c;
    tessix::JpegBytes out =
        tessix::decompressJpegFromMemory(jpeg.data(), jpeg.size(), &w, &h, &c, 4);
    benchmark::DoNotOptimize(out.ptr);
    free(out.ptr);
    return out.ptr != nullptr;
}

// range(0): index into kSizes; range(1): Kind.
const Bytes* prepare(benchmark::State& state)
{
    const int s = int(state.range(0));
    const Kind kind = Kind(state.range(1));
    const Bytes& jpeg = fixture(s, kind);
    state.SetLabel(std::string(kKindNames[kind]) + " " + std::to_string(kSizes[s].width) + "x" +
                   std::to_string(kSizes[s].height));
    if (jpeg.empty())
    {
        state.SkipWithError("no fixture (cjpeg/jpegtran missing?)");
        return nullptr;
    }
    return &jpeg;
}

void setThroughput(benchmark::State& state)
{
    const Size size = kSizes[state.range(0)];
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
}

void allFiles(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"size", "kind"});
    for (int s = 0; s < kSizeCount; ++s)
        for (int k = 0; k < kKinds; ++k)
            b->Args({s, k});
}

void BM_DecodeJpeg(benchmark::State& state)
{
    const Bytes* jpeg = prepare(state);
    if (jpeg == nullptr)
        return;
    for (auto _ : state)
        if (!decodeOurs(*jpeg))
        {
            state.SkipWithError("decode failed");
            return;
        }
    setThroughput(state);
}
BENCHMARK(BM_DecodeJpeg)->Apply(allFiles)->Unit(benchmark::kMillisecond);

void BM_DecodeLibjpeg(benchmark::State& state)
{
    const Bytes* jpeg = prepare(state);
    const Libjpeg* lib = Libjpeg::get();
    if (jpeg == nullptr || lib == nullptr)
    {
        state.SkipWithError("no fixture or no libjpeg.so.62");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state)
    {
        lib->decode(*jpeg, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    setThroughput(state);
}
BENCHMARK(BM_DecodeLibjpeg)->Apply(allFiles)->Unit(benchmark::kMillisecond);

// Both decoders on the same file in turns, so that a busy machine slows both alike. The
// reported time is ours; `ratio` compares the fastest decode of each (the least disturbed),
// `ratio_median` their medians, and `libjpeg_ms` is libjpeg-turbo's fastest.
void BM_JpegRatio(benchmark::State& state)
{
    const Bytes* jpeg = prepare(state);
    const Libjpeg* lib = Libjpeg::get();
    if (jpeg == nullptr || lib == nullptr)
    {
        state.SkipWithError("no fixture or no libjpeg.so.62");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<uint8_t> pixels;
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        if (!decodeOurs(*jpeg))
        {
            state.SkipWithError("decode failed");
            return;
        }
        const Clock::time_point t1 = Clock::now();
        lib->decode(*jpeg, pixels);
        benchmark::DoNotOptimize(pixels.data());
        const Clock::time_point t2 = Clock::now();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(ours.back());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const size_t mid = ours.size() / 2;
    state.counters["ratio"] = ours.front() / theirs.front();
    state.counters["ratio_median"] = ours[mid] / theirs[mid];
    state.counters["libjpeg_ms"] = theirs.front() * 1000;
    setThroughput(state);
}
BENCHMARK(BM_JpegRatio)->Apply(allFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
