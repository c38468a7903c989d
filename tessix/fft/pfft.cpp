/*
 * Builds, frees and uses the tables of the `Rfft` engine. `initialize` rounds n up to a power of
 * two, sizes each of the three tables through `alignedRealloc` and fills any table that ends up
 * non-null. `freeTables` reallocates all three to zero bytes, which frees them and nulls the
 * pointers. `forward` and `reverse` only pick the lane path; the pass code reads the tables back
 * through the engine's accessors.
 */
#include "tessix/fft/pfft.h"

#include <cmath>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/fft/fft_impl.h"
#include "tessix/fft/rfft_passes.h"
#include "tessix/fft/shuffle.h"

namespace tessix {

namespace {

constexpr size_t kTableAlignment = 64;

// The real-pass table for size n: entry k-1 = (cos 2 pi k/n, -sin 2 pi k/n), k = 1 .. n/4,
// by angle halving from pi/4 down to 2 pi/n; the entry of pi/2 is set directly. From n = 16 on,
// each group of four entries is stored as four cosines, then four sines.
void buildRealTable(float* table, size_t n)
{
    const size_t count = n / 4;
    if (count == 0)
        return;
    struct Pair
    {
        double c, s;
    };
    // Pairs are computed in double with one extra slot, so the halving can work between entry 0
    // (angle 0) and entry count (the quarter turn).
    Pair* pairs = static_cast<Pair*>(safeMalloc((count + 1) * sizeof(Pair)));
    pairs[0] = {1.0, 0.0};
    pairs[count] = {0.0, -1.0};
    const double twoPi = 6.283185307179586476925286766559;
    // Each step fills the odd multiples of step by rotating the entry step below through 2 pi
    // step/n; for n = 16 (count 4), step 2 gives entry 2 (pi/4) from entry 0, then step 1 gives
    // entries 1 and 3 from 0 and 2.
    for (size_t step = count / 2; step >= 1; step /= 2)
    {
        const double angle = twoPi * double(step) / double(n);
        const Pair half = {cos(angle), -sin(angle)};
        for (size_t k = 0; k + step < count; k += 2 * step)
        {
            const Pair p = pairs[k];
            pairs[k + step] = {p.c * half.c - p.s * half.s, p.c * half.s + p.s * half.c};
        }
        if (step == 1)
            break;
    }
    for (size_t k = 1; k <= count; ++k)
    {
        float c = float(pairs[k].c);
        float s = float(pairs[k].s);
        if (k == count)
        {
            // The quarter-turn entry takes its cosine from cosf of the float quarter turn, not
            // from the double pair, and a sine of exactly -1.
            c = cosf(1.57079632679489661923f);
            s = -1.0f;
        }
        const size_t e = k - 1;
        // Grouped layout read back by RealPasses::twiddle when m >= 8; entry e = 5 puts its cosine
        // at 9 and its sine at 13.
        if (n >= 16)
        {
            table[8 * (e / 4) + e % 4] = c;
            table[8 * (e / 4) + 4 + e % 4] = s;
        }
        else
        {
            table[2 * e] = c;
            table[2 * e + 1] = s;
        }
    }
    free(pairs);
}

} // namespace

void* alignedRealloc(void* block, size_t size, size_t alignment) noexcept
{
    if (size == 0)
    {
        alignedFree(block, alignment);
        return nullptr;
    }
    return alignedReallocImpl<true>(block, size, alignment);
}

Rfft::~Rfft()
{
    freeTables();
}

void Rfft::freeTables() noexcept
{
    complexTable_ = static_cast<float*>(alignedRealloc(complexTable_, 0, kTableAlignment));
    realTable_ = static_cast<float*>(alignedRealloc(realTable_, 0, kTableAlignment));
    interleaveTable_ = static_cast<uint8_t*>(alignedRealloc(interleaveTable_, 0, kTableAlignment));
}

void Rfft::initialize(uint64_t n) noexcept
{
    // Smallest log2n with 2^log2n >= n, capped at kMaxComplexLog2 + 1; n = 5 gives 3 (8 samples),
    // and n = 0 or 1 gives 0.
    int log2n = 0;
    while (log2n < fftimpl::kMaxComplexLog2 + 1 && (uint64_t(1) << log2n) < n)
        ++log2n;
    log2Real_ = log2n;
    log2Complex_ = log2n >= 1 ? log2n - 1 : 0;
    const size_t real = size_t(1) << log2n;

    const size_t complexFloats = fftimpl::complexTableLayout(log2Complex_).totalFloats;
    complexTable_ = static_cast<float*>(
        alignedRealloc(complexTable_, complexFloats * sizeof(float), kTableAlignment));
    if (complexTable_ != nullptr)
        fftimpl::buildComplexTable(complexTable_, log2Complex_);

    // One cosine and one sine per k = 1 .. n/4; below n = 4 this is 0, so the table is freed, left
    // null and not built.
    const size_t realFloats = 2 * (real / 4);
    realTable_ = static_cast<float*>(
        alignedRealloc(realTable_, realFloats * sizeof(float), kTableAlignment));
    if (realTable_ != nullptr)
        buildRealTable(realTable_, real);

    const size_t interleaveBytes = fftimpl::interleaveTableBytes(real);
    interleaveTable_ =
        static_cast<uint8_t*>(alignedRealloc(interleaveTable_, interleaveBytes, kTableAlignment));
    if (interleaveTable_ != nullptr)
        fftimpl::buildInterleaveTable(interleaveTable_, real);
}

void Rfft::forward(float* work, FftLanes lanes) const noexcept
{
    // Any value other than sse2 takes the scalar path.
    if (lanes == FftLanes::sse2)
        fftimpl::forwardSse2(*this, work);
    else
        fftimpl::forwardScalar(*this, work);
}

void Rfft::reverse(float* work, FftLanes lanes) const noexcept
{
    if (lanes == FftLanes::sse2)
        fftimpl::reverseSse2(*this, work);
    else
        fftimpl::reverseScalar(*this, work);
}

} // namespace tessix
