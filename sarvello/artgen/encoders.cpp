/*
 * Encodes RGBA images into in-memory JPEG and PNG byte vectors. Both encoders return an empty
 * vector for an empty image or a library failure. libjpeg and libpng report failures by
 * long-jumping to a setjmp point in each encoder, which releases that library's state. Pixels are
 * fed one row at a time: JPEG rows are repacked to three bytes per pixel, and PNG rows go through
 * unchanged.
 */
#include "sarvello/artgen/encoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace sarvello::artgen {

using tessix::ImageRef;
using tessix::RGBA;

namespace {

// libjpeg reports errors through a callback that must not return: jump back to the encoder.
struct JpegError
{
    // The manager must come first so that the pointer libjpeg holds in info->err can be cast back
    // to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void appendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the result vector registered in encodePngRGBA, and each chunk libpng emits
    // is appended to it.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output is a vector in memory, so a flush has nothing to do.
void flushNothing(png_structp) {}

} // namespace

std::vector<uint8_t> encodeJpeg(const ImageRef<RGBA>& image, int quality, ChromaSampling sampling)
{
    std::vector<uint8_t> result;
    if (image.isEmpty())
        return result;
    std::vector<uint8_t> row(size_t(image.w) * 3);
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Any libjpeg error lands here. The compressor is destroyed and the memory destination's
    // buffer freed, so no partial JPEG is returned.
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_compress(&info);
        free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows buffer itself; buffer and length hold the finished bytes only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(image.w);
    info.image_height = JDIMENSION(image.h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline-compatible 8-bit values.
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    info.optimize_coding = TRUE;
    // Luma at 2x2 with chroma at 1x1 gives 4:2:0. All components at 1x1 give 4:4:4.
    const int lumaFactor = sampling == ChromaSampling::half420 ? 2 : 1;
    info.comp_info[0].h_samp_factor = lumaFactor;
    info.comp_info[0].v_samp_factor = lumaFactor;
    for (int c = 1; c < 3; ++c)
    {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances with each written row, so the loop converts one RGBA row into packed
    // RGB per pass.
    while (info.next_scanline < info.image_height)
    {
        const RGBA* source = image.scanline(int32_t(info.next_scanline));
        for (int32_t x = 0; x < image.w; ++x)
        {
            row[size_t(x) * 3 + 0] = source[x].r;
            row[size_t(x) * 3 + 1] = source[x].g;
            row[size_t(x) * 3 + 2] = source[x].b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before free releases libjpeg's buffer.
    result.assign(buffer, buffer + length);
    jpeg_destroy_compress(&info);
    free(buffer);
    return result;
}

std::vector<uint8_t> encodePngRGBA(const ImageRef<RGBA>& image)
{
    std::vector<uint8_t> result;
    if (image.isEmpty())
        return result;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return result;
    png_infop info = png_create_info_struct(png);
    // A missing info struct and any later libpng error both reach this path, which frees both
    // structures.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &result, appendPngBytes, flushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(image.w), png_uint_32(image.h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.h; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(image.scanline(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return result;
}

} // namespace sarvello::artgen
