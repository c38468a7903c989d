/// ImageResizer: scratch growth, the copy shortcut for equal sizes, and the resize entries.

#include "tessix/graphics/resizer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "tessix/graphics/stb_image_resize.h"

namespace tessix
{

namespace
{

// Runs one resize through the context's scratch (grown as needed).
int32_t resizeWithContext(stbir__info* info, const void* src, int32_t srcPitch, void* dst,
                          int32_t dstPitch, int32_t alphaIndex, uint32_t flags, int32_t sampleType,
                          int32_t encoding, ImageResizer* context) noexcept
{
    // A missing context gives 0, the same result the resampler uses for failure, so the callers
    // test for 1 alone.
    if (context == nullptr)
        return 0;
    // stbir__calculate_memory both checks the sizes, channels and filters and totals the scratch;
    // it returns 0 when they are unusable or too large, and on success leaves the per-buffer sizes
    // in `info` for stbir__resize_allocated to lay out.
    const uint32_t size = stbir__calculate_memory(info);
    if (size == 0)
        return 0;
    // The scratch only grows and is kept between calls, so repeating a resize of the same sizes
    // reuses it. The whole capacity is passed on, and the resampler checks that it covers `size`.
    if (!context->reserve(size) || context->buffer == nullptr)
        return 0;
    // Both axes clamp at the edges, the only edge mode stbir__resize_allocated accepts; its 1 or 0
    // is returned unchanged.
    return stbir__resize_allocated(info, src, srcPitch, dst, dstPitch, alphaIndex, flags,
                                   sampleType, kStbirEdgeClamp, kStbirEdgeClamp, encoding,
                                   context->buffer, context->capacity);
}

// Pitches and sizes of views that the resampler can take (it uses 32-bit pitches).
template <class T> bool viewUsable(const ImageRef<T>& image) noexcept
{
    // `pitch` is compared with w * sizeof(T), so it counts bytes. The INT32_MAX bound lets the
    // int32_t casts in the resize entries keep the value. A pitch of 0 is refused here, although
    // the resampler would take it as packed rows.
    return image.pixels != nullptr && image.w > 0 && image.h > 0 &&
           image.pitch >= int64_t(image.w) * int64_t(sizeof(T)) && image.pitch <= INT32_MAX;
}

// Copies exactly w elements per row and leaves any padding in the pitch untouched; memmove keeps
// overlapping views correct.
template <class T> void copyRows(const ImageRef<T>& src, const ImageRef<T>& dst) noexcept
{
    for (int32_t y = 0; y < src.h; ++y)
        memmove(dst.scanline(y), src.scanline(y), size_t(src.w) * sizeof(T));
}

} // namespace

// free ignores a null pointer, so a resizer that never reserved scratch is destroyed without a
// special case.
ImageResizer::~ImageResizer()
{
    free(buffer);
    buffer = nullptr;
}

// Grows to exactly `bytes`. With 600 bytes held, reserve(1000) reallocates to 1000 and sets
// capacity to 1000, and a later reserve(400) returns at once without allocating.
bool ImageResizer::reserve(size_t bytes) noexcept
{
    if (capacity >= bytes && buffer != nullptr)
        return true;
    void* grown =
        reallocFunction != nullptr ? reallocFunction(buffer, bytes) : realloc(buffer, bytes);
    // The C realloc leaves the old block in place when it fails, so buffer and capacity stay as
    // they were.
    if (grown == nullptr)
        return false;
    buffer = grown;
    capacity = bytes;
    return true;
}

// Sample type 0 means 8-bit samples. With alpha index -1 no channel counts as alpha, so nothing is
// premultiplied.
int32_t stbir_resize_uint8(const uint8_t* src, int32_t srcW, int32_t srcH, int32_t srcPitch,
                           uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch,
                           int32_t channels, int32_t filter, ImageResizer* context) noexcept
{
    stbir__info info;
    stbir__info_setup(&info, srcW, srcH, dstW, dstH, channels, filter, filter);
    return resizeWithContext(&info, src, srcPitch, dst, dstPitch, -1, 0, 0, kStbirColorspaceLinear,
                             context);
}

// Sample type 1 means 16-bit samples, which stbir__resize_allocated accepts only with linear
// encoding.
int32_t stbir_resize_uint16(const uint16_t* src, int32_t srcW, int32_t srcH, int32_t srcPitch,
                            uint16_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch,
                            int32_t channels, int32_t filter, ImageResizer* context) noexcept
{
    stbir__info info;
    stbir__info_setup(&info, srcW, srcH, dstW, dstH, channels, filter, filter);
    return resizeWithContext(&info, src, srcPitch, dst, dstPitch, -1, 0, 1, kStbirColorspaceLinear,
                             context);
}

// Unlike the other two entries, this one passes the caller's alpha index and flags through. With
// alphaIndex 3, colour is premultiplied by alpha before filtering and divided back afterwards.
int32_t stbir_resize_uint8_srgb(const uint8_t* src, int32_t srcW, int32_t srcH, int32_t srcPitch,
                                uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch,
                                int32_t channels, int32_t alphaIndex, uint32_t flags,
                                ImageResizer* context, int32_t filter) noexcept
{
    stbir__info info;
    stbir__info_setup(&info, srcW, srcH, dstW, dstH, channels, filter, filter);
    return resizeWithContext(&info, src, srcPitch, dst, dstPitch, alphaIndex, flags, 0,
                             kStbirColorspaceSRGB, context);
}

bool ImageResizer::resizeRGBA8(ImageRef<RGBA> src, ImageRef<RGBA> dst, int32_t filter) noexcept
{
    if (!viewUsable(src) || !viewUsable(dst))
        return false;
    // Equal sizes skip the resampler and the scratch entirely, so `filter` is not checked on this
    // path.
    if (src.w == dst.w && src.h == dst.h)
    {
        copyRows(src, dst);
        return true;
    }
    return stbir_resize_uint8(reinterpret_cast<const uint8_t*>(src.pixels), src.w, src.h,
                              int32_t(src.pitch), reinterpret_cast<uint8_t*>(dst.pixels), dst.w,
                              dst.h, int32_t(dst.pitch), 4, filter, this) == 1;
}

bool ImageResizer::resizeL16(ImageRef<L16> src, ImageRef<L16> dst, int32_t filter) noexcept
{
    if (!viewUsable(src) || !viewUsable(dst))
        return false;
    if (src.w == dst.w && src.h == dst.h)
    {
        copyRows(src, dst);
        return true;
    }
    return stbir_resize_uint16(reinterpret_cast<const uint16_t*>(src.pixels), src.w, src.h,
                               int32_t(src.pitch), reinterpret_cast<uint16_t*>(dst.pixels), dst.w,
                               dst.h, int32_t(dst.pitch), 1, filter, this) == 1;
}

// Flags 0 leaves kStbirFlagAlphaUsesColorspace clear, so an alpha at index 3 is decoded and
// encoded linearly while the colour goes through sRGB.
bool ImageResizer::resizeSRGBA8(ImageRef<RGBA> src, ImageRef<RGBA> dst, int32_t alphaIndex) noexcept
{
    if (!viewUsable(src) || !viewUsable(dst))
        return false;
    if (src.w == dst.w && src.h == dst.h)
    {
        copyRows(src, dst);
        return true;
    }
    return stbir_resize_uint8_srgb(reinterpret_cast<const uint8_t*>(src.pixels), src.w, src.h,
                                   int32_t(src.pitch), reinterpret_cast<uint8_t*>(dst.pixels),
                                   dst.w, dst.h, int32_t(dst.pitch), 4, alphaIndex, 0, this,
                                   11) == 1;
}

} // namespace tessix
