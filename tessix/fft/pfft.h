#pragma once
/// `Rfft`: the split-format real FFT engine of one power-of-two size. The forward pass turns n
/// real samples, in place, into Re X[0..n/2] followed by Im X[1..n/2-1]; the reverse pass takes
/// that layout back to n samples scaled by n. All tables are built by `initialize`.

#include <cstddef>
#include <cstdint>

namespace tessix {

/// Reallocates `block` to `size` bytes aligned on `alignment` (a power of two; 1 = plain
/// reallocation). A block at least as large as needed and less than four times as large is
/// kept; otherwise the contents are copied (as much as fits) to a new block. Size 0 frees the
/// block and returns null. An exhausted allocation stops the process. [main-thread]
void* alignedRealloc(void* block, size_t size, size_t alignment) noexcept;

/// The 4-lane vector paths of the transforms.
enum class FftLanes : int
{
    scalar = 0, ///< plain C++ with the same operation order as the vector path
    sse2 = 1,   ///< SSE2 on x86 and x64
};

/// The path this build uses by default (SSE2 on x86 and x64, scalar elsewhere). [any-thread]
FftLanes defaultFftLanes() noexcept;

/// Whether this build carries `lanes`. [any-thread]
bool fftLanesAvailable(FftLanes lanes) noexcept;

/// The engine of one size. Not copyable; its tables are read-only after `initialize`.
class Rfft
{
public:
    Rfft() noexcept = default;
    Rfft(const Rfft&) = delete;
    Rfft& operator=(const Rfft&) = delete;
    ~Rfft();

    /// Builds the tables for n real samples, n a power of two (n of 0 is treated as 1).
    /// [main-thread, allocates]
    void initialize(uint64_t n) noexcept;

    /// In-place forward pass on n floats (16-byte aligned for n >= 8). [audio-thread]
    void forward(float* work, FftLanes lanes) const noexcept;

    /// In-place reverse pass on n floats in the split layout; the result is n times the
    /// inverse transform. [audio-thread]
    void reverse(float* work, FftLanes lanes) const noexcept;

    /// n, the real size (1 before `initialize`).
    uint64_t realSize() const noexcept { return uint64_t(1) << log2Real_; }

    /// The complex-transform table, the real-pass table and the interleave table (for the
    /// per-path pass code). [any-thread]
    const float* complexTable() const noexcept { return complexTable_; }
    const float* realTable() const noexcept { return realTable_; }
    const uint8_t* interleaveTable() const noexcept { return interleaveTable_; }
    int log2Real() const noexcept { return log2Real_; }
    int log2Complex() const noexcept { return log2Complex_; }

private:
    void freeTables() noexcept;

    int log2Real_ = 0;
    int log2Complex_ = 0;
    float* complexTable_ = nullptr;
    float* realTable_ = nullptr;
    uint8_t* interleaveTable_ = nullptr;
};

} // namespace tessix
