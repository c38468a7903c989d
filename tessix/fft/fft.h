#pragma once
/// `RFFT`: the real-input FFT of one power-of-two size, with unscaled forward and 1/n-scaled
/// reverse transforms over arrays of n/2+1 complex bins.

#include "tessix/fft/pfft.h"

namespace tessix
{

/// One complex frequency bin: real part first, then imaginary part (the layout of two
/// consecutive floats that spectra are stored in).
struct Complex
{
    float re;
    float im;
};

/// Real FFT of size n (a power of two, 1 allowed). Owns a work buffer in which the transforms
/// run, so caller arrays are only read or only written. Not copyable; one transform at a time.
class RFFT
{
public:
    RFFT() noexcept = default;
    RFFT(const RFFT&) = delete;
    RFFT& operator=(const RFFT&) = delete;
    ~RFFT();

    /// Prepares the transform of `size` real samples, a power of two from 1 to 2^30; any other
    /// size is rounded up to the next power of two within that range. May be called again with
    /// another size. [main-thread, allocates]
    void initialize(int size) noexcept;

    /// X[k] = sum_j x[j] e^(-2 pi i j k / n) for k = 0 .. n/2, unscaled; bins 0 and n/2 get an
    /// imaginary part of exactly 0. `timeData` (n floats) is only read. [audio-thread]
    void forwardTransform(const float* timeData, Complex* outputBins) noexcept;

    /// The inverse of the Hermitian spectrum given by n/2+1 bins, scaled by 1/n, so that a
    /// forward then reverse transform returns the input. The imaginary parts of bins 0 and n/2
    /// are ignored; `inputBins` is only read. [audio-thread]
    void reverseTransform(const Complex* inputBins, float* timeData) noexcept;

    /// The same transforms on the chosen vector path (both paths give identical results; this
    /// exists so that they can be compared). A path the build lacks falls back to scalar.
    void forwardTransformWith(FftLanes lanes, const float* timeData, Complex* outputBins) noexcept;
    void reverseTransformWith(FftLanes lanes, const Complex* inputBins, float* timeData) noexcept;

    /// The same transforms on the transform's own buffer of n floats, for callers that can
    /// build their input there or read their output from there (no copy in or out):
    /// `forwardTransformWork` transforms the buffer's contents (which it leaves undefined) into
    /// `outputBins`; `reverseTransformToWork` leaves the time signal in the buffer and returns
    /// it, valid until the next transform. Null before `initialize`. [audio-thread]
    float* workBuffer() noexcept { return work_; }
    void forwardTransformWork(Complex* outputBins) noexcept;
    const float* reverseTransformToWork(const Complex* inputBins) noexcept;

    /// The size given to the last `initialize` (0 before). [any-thread]
    int size() const noexcept { return size_; }

private:
    void freeWork() noexcept;

    int workAlignment_ = 8;
    Rfft engine_;
    int size_ = 0;
    float* work_ = nullptr;
};

} // namespace tessix
