#pragma once
/// Floating-point mode of host entry points: denormals flushed, exceptions masked, round to
/// nearest, x87 at extended precision.

#include <cstdint>

namespace tessix {

/// The x87 control word (0 where there is no x87 unit). [any-thread]
uint16_t getFPUControlState() noexcept;
/// Clears pending x87 exceptions, then loads the control word. [any-thread]
void setFPUControlState(uint16_t word) noexcept;
/// The SSE control and status register (0 where there is no SSE unit). [any-thread]
uint32_t getSSEControlState() noexcept;
void setSSEControlState(uint32_t word) noexcept;

/// Saves MXCSR and the x87 control word, sets 0x9FFF and 0x37F, and restores both when it goes
/// out of scope. Put it around the whole body of a host entry point; guards nest. [any-thread]
class FloatingPointGuard
{
public:
    static constexpr uint32_t kSSEMode = 0x9FFF;
    static constexpr uint16_t kX87Mode = 0x37F;

    FloatingPointGuard() noexcept;
    ~FloatingPointGuard();
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

private:
    uint32_t savedSSE_;
    uint16_t savedX87_;
};

} // namespace tessix
