/*
 * Wraps the Rfft engine for one power-of-two size with its own aligned work buffer. The forward
 * paths run the engine in the buffer and unpack its split layout into n/2+1 bins; the reverse
 * paths pack bins into that layout with 1/n scaling before the engine runs. Every transform
 * returns at once while size_ is 0.
 */
#include "tessix/fft/fft.h"

#include <cstring>

#include "tessix/core/heap.h"

namespace tessix
{

namespace
{

constexpr int kMaxSize = 1 << 30;

int workAlignmentFor(int n)
{
    // The alignment is the buffer's byte size capped at 4096 and raised to at least 8: n = 1 or 2
    // give 8, n = 4 gives 16, n >= 1024 gives 4096.
    const long long bytes = 4LL * n;
    const int alignment = bytes < 4096 ? int(bytes) : 4096;
    return alignment < 12 ? 8 : alignment;
}

} // namespace

RFFT::~RFFT()
{
    freeWork();
}

void RFFT::freeWork() noexcept
{
    work_ = static_cast<float*>(alignedRealloc(work_, 0, size_t(workAlignment_)));
}

void RFFT::initialize(int size) noexcept
{
    // Sizes of 0 or below become 1 and 1000 becomes 1024; the cap stops the doubling at 2^30.
    int n = 1;
    while (n < size && n < kMaxSize)
        n *= 2;
    const int alignment = workAlignmentFor(n);
    if (alignment != workAlignment_)
    {
        // A block is freed with the alignment it was made with.
        freeWork();
        workAlignment_ = alignment;
    }
    work_ = static_cast<float*>(
        alignedRealloc(work_, sizeof(float) * size_t(n), size_t(workAlignment_)));
    engine_.initialize(uint64_t(n));
    size_ = n;
}

void RFFT::forwardTransform(const float* timeData, Complex* outputBins) noexcept
{
    forwardTransformWith(defaultFftLanes(), timeData, outputBins);
}

void RFFT::reverseTransform(const Complex* inputBins, float* timeData) noexcept
{
    reverseTransformWith(defaultFftLanes(), inputBins, timeData);
}

namespace
{

// The split layout of the work buffer (Re X[0 .. n/2], then Im X[1 .. n/2-1]) to bins.
void splitToBins(const float* work, int n, Complex* outputBins) noexcept
{
    const int half = n / 2;
    outputBins[0] = {work[0], 0.0f};
    // For n = 8, work[0..4] holds Re X0..X4 and work[5..7] holds Im X1..X3, so bin 2 is {work[2],
    // work[6]}.
    for (int k = 1; k < half; ++k)
        outputBins[k] = {work[k], work[half + k]};
    // With n = 1, half is 0 and bin 0 is the only bin, so no second real-only bin is written.
    if (half > 0)
        outputBins[half] = {work[half], 0.0f};
}

// Bins to the split layout, scaled by 1/n.
void binsToSplit(const Complex* inputBins, int n, float* work) noexcept
{
    const float g = 1.0f / float(n);
    const int half = n / 2;
    for (int k = 0; k <= half; ++k)
        work[k] = inputBins[k].re * g;
    for (int k = 1; k < half; ++k)
        work[half + k] = inputBins[k].im * g;
}

} // namespace

void RFFT::forwardTransformWith(FftLanes lanes, const float* timeData, Complex* outputBins) noexcept
{
    const int n = size_;
    if (n == 0)
        return;
    memcpy(work_, timeData, sizeof(float) * size_t(n));
    engine_.forward(work_, lanes);
    splitToBins(work_, n, outputBins);
}

void RFFT::reverseTransformWith(FftLanes lanes, const Complex* inputBins, float* timeData) noexcept
{
    const int n = size_;
    if (n == 0)
        return;
    binsToSplit(inputBins, n, work_);
    engine_.reverse(work_, lanes);
    memcpy(timeData, work_, sizeof(float) * size_t(n));
}

void RFFT::forwardTransformWork(Complex* outputBins) noexcept
{
    const int n = size_;
    if (n == 0)
        return;
    // There is no copy here: the caller has already built the input in work_, and the engine
    // overwrites it.
    engine_.forward(work_, defaultFftLanes());
    splitToBins(work_, n, outputBins);
}

const float* RFFT::reverseTransformToWork(const Complex* inputBins) noexcept
{
    const int n = size_;
    if (n == 0)
        return work_;
    binsToSplit(inputBins, n, work_);
    engine_.reverse(work_, defaultFftLanes());
    return work_;
}

} // namespace tessix
