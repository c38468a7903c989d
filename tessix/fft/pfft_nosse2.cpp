// Builds without SSE2 (other architectures): the scalar path serves every request.
#include "tessix/fft/rfft_passes.h"

namespace tessix {

FftLanes defaultFftLanes() noexcept
{
    return FftLanes::scalar;
}

bool fftLanesAvailable(FftLanes lanes) noexcept
{
    return lanes == FftLanes::scalar;
}

namespace fftimpl {

void forwardSse2(const Rfft& engine, float* work) noexcept
{
    forwardScalar(engine, work);
}

void reverseSse2(const Rfft& engine, float* work) noexcept
{
    reverseScalar(engine, work);
}

} // namespace fftimpl
} // namespace tessix
