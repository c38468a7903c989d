/*
 * Instantiates the shared real passes on the portable lane type behind the scalar entry points.
 */
#include "tessix/fft/lanes.h"
#include "tessix/fft/rfft_passes.h"

namespace tessix::fftimpl {

void forwardScalar(const Rfft& engine, float* work) noexcept
{
    RealPasses<ScalarLanes>::forward(engine, work);
}

void reverseScalar(const Rfft& engine, float* work) noexcept
{
    RealPasses<ScalarLanes>::reverse(engine, work);
}

} // namespace tessix::fftimpl
