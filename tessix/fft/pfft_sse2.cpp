// The SSE2 path: built on x86 and x64 only (CMake picks this file or pfft_nosse2.cpp).
#include "tessix/fft/lanes_sse2.h"
#include "tessix/fft/rfft_passes.h"

namespace tessix {

FftLanes defaultFftLanes() noexcept
{
    return FftLanes::sse2;
}

bool fftLanesAvailable(FftLanes) noexcept
{
    return true;
}

namespace fftimpl {

void forwardSse2(const Rfft& engine, float* work) noexcept
{
    RealPasses<Sse2Lanes>::forward(engine, work);
}

void reverseSse2(const Rfft& engine, float* work) noexcept
{
    RealPasses<Sse2Lanes>::reverse(engine, work);
}

} // namespace fftimpl
} // namespace tessix
