#pragma once
/// Run-time loader of CoreGraphics: the functions that put an image on a drawing context.

#include "bindings/macos/macostypes.h"
#include "tessix/core/sharedlib.h"

namespace tessix::macos {

using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, size_t size);

using CGContextDrawImageFn = void (*)(CGContextRef context, CGRect rect, CGImageRef image);
using CGImageCreateFn = CGImageRef (*)(size_t width, size_t height, size_t bitsPerComponent,
                                       size_t bitsPerPixel, size_t bytesPerRow,
                                       CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                       CGDataProviderRef provider, const CGFloat* decode,
                                       bool shouldInterpolate, CGColorRenderingIntent intent);
using CGImageReleaseFn = void (*)(CGImageRef image);
using CGDataProviderCreateWithDataFn = CGDataProviderRef (*)(
    void* info, const void* data, size_t size, CGDataProviderReleaseDataCallback releaseData);
using CGDataProviderReleaseFn = void (*)(CGDataProviderRef provider);

/// The functions `CoreGraphicsLoader` resolves, in order.
#define TESSIX_COREGRAPHICS_FUNCTIONS(X)                                                         \
    X(CGContextDrawImage)                                                                      \
    X(CGImageCreate)                                                                           \
    X(CGImageRelease)                                                                          \
    X(CGDataProviderCreateWithData)                                                            \
    X(CGDataProviderRelease)

/// Global pointers to the CoreGraphics functions; null until a `CoreGraphicsLoader` loads.
TESSIX_COREGRAPHICS_FUNCTIONS(TESSIX_MACOS_DECLARE_FUNCTION)

/// Loads the CoreGraphics framework and resolves `TESSIX_COREGRAPHICS_FUNCTIONS` (see
/// `SharedLibLoader` for the all-or-nothing rule).
class CoreGraphicsLoader final : public SharedLibLoader
{
public:
    bool loadSymbols() noexcept override;
    /// The names resolved, in order; `count` receives their number. [any-thread]
    static const char* const* functionNames(int& count) noexcept;
};

} // namespace tessix::macos
