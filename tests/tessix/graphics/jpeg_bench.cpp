// Decode time of 1024 x 1024 JPEG pictures (4:2:0 and 4:4:4, baseline and progressive), and
// of the same files by the system's libjpeg-turbo (loaded at run time, default settings:
// accurate integer IDCT, smooth upsampling) for a ratio. The files are made with cjpeg and
// jpegtran when the benchmark starts.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

constexpr int kSize = 1024;

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A photograph-like picture: gradients, shapes and noise.
void writePicture(const fs::path& path)
{
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 5.0);
    std::string header = "P6\n" + std::to_string(kSize) + " " + std::to_string(kSize) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const double u = double(x) / kSize;
            const double v = double(y) / kSize;
            double rgb[3] = {40 + 170 * u, 60 + 150 * v, 200 - 120 * u * v};
            const double dx = x - kSize * 0.4;
            const double dy = y - kSize * 0.5;
            if (dx * dx + dy * dy < kSize * kSize * 0.04)
            {
                rgb[0] = 220;
                rgb[1] = 90 + 60 * std::sin(x * 0.05);
                rgb[2] = 40;
            }
            for (double c : rgb)
                bytes.push_back(uint8_t(std::fmin(255.0, std::fmax(0.0, c + noise(random)))));
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

enum Kind
{
    kBaseline420,
    kProgressive420,
    kBaseline444,
    kProgressive444,
    kKinds
};

const Bytes& fixture(Kind kind)
{
    static Bytes files[kKinds];
    static bool made = false;
    if (!made)
    {
        made = true;
        const fs::path dir = fs::temp_directory_path() / "tessix_jpeg_bench";
        fs::create_directories(dir);
        std::string d = "'";
        d += dir.string();
        d += "/";
        writePicture(dir / "in.ppm");
        const std::string commands[] = {
            "cjpeg -quality 90 -sample 2x2 -outfile " + d + "b420.jpg' " + d + "in.ppm'",
            "jpegtran -progressive -outfile " + d + "p420.jpg' " + d + "b420.jpg'",
            "cjpeg -quality 90 -sample 1x1 -outfile " + d + "b444.jpg' " + d + "in.ppm'",
            "jpegtran -progressive -outfile " + d + "p444.jpg' " + d + "b444.jpg'",
        };
        for (const std::string& c : commands)
            if (std::system(c.c_str()) != 0)
                fprintf(stderr, "failed: %s\n", c.c_str());
        const char* names[] = {"b420.jpg", "p420.jpg", "b444.jpg", "p444.jpg"};
        for (int k = 0; k < kKinds; ++k)
            files[k] = readFile(dir / names[k]);
        fs::remove_all(dir);
    }
    return files[kind];
}

void BM_DecodeJpeg(benchmark::State& state)
{
    const Bytes& jpeg = fixture(Kind(state.range(0)));
    if (jpeg.empty())
    {
        state.SkipWithError("no fixture (cjpeg/jpegtran missing?)");
        return;
    }
    for (auto _ : state)
    {
        int32_t w, h, c;
        tessix::JpegBytes out =
            tessix::decompressJpegFromMemory(jpeg.data(), jpeg.size(), &w, &h, &c, 4);
        if (out.ptr == nullptr)
        {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out.ptr);
        free(out.ptr);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_DecodeJpeg)
    ->ArgName("baseline420_progressive420_baseline444_progressive444")
    ->DenseRange(0, kKinds - 1)
    ->Unit(benchmark::kMillisecond);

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

void BM_DecodeLibjpeg(benchmark::State& state)
{
    const Bytes& jpeg = fixture(Kind(state.range(0)));
    const Libjpeg* lib = Libjpeg::get();
    if (jpeg.empty() || lib == nullptr)
    {
        state.SkipWithError("no fixture or no libjpeg.so.62");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = lib->stdError(&errors);
        lib->create(&info, JPEG_LIB_VERSION, sizeof(info));
        lib->memSrc(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        lib->readHeader(&info, TRUE);
        info.out_color_space = JCS_EXT_RGBA;
        lib->start(&info);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kSize * 4;
            lib->readScanlines(&info, &row, 1);
        }
        lib->finish(&info);
        lib->destroy(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_DecodeLibjpeg)
    ->ArgName("baseline420_progressive420_baseline444_progressive444")
    ->DenseRange(0, kKinds - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace
