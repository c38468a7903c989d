/*
 * Reads and writes the x87 control word and the SSE control register on x86; other processors
 * report 0 and ignore writes. FloatingPointGuard uses these to set a fixed mode for a scope.
 */
#include "tessix/core/fpcontrol.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TESSIX_X86 1
#else
#define TESSIX_X86 0
#endif

namespace tessix {

uint16_t getFPUControlState() noexcept
{
#if TESSIX_X86
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0;
#endif
}

void setFPUControlState(uint16_t word) noexcept
{
#if TESSIX_X86
    // Pending exceptions are cleared first, so a word that unmasks one does not raise it at the
    // next x87 instruction.
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(word));
#else
    (void)word;
#endif
}

uint32_t getSSEControlState() noexcept
{
#if TESSIX_X86
    return _mm_getcsr();
#else
    return 0;
#endif
}

void setSSEControlState(uint32_t word) noexcept
{
#if TESSIX_X86
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

FloatingPointGuard::FloatingPointGuard() noexcept
    : savedSSE_(getSSEControlState())
    , savedX87_(getFPUControlState())
{
    setSSEControlState(kSSEMode);
    setFPUControlState(kX87Mode);
}

FloatingPointGuard::~FloatingPointGuard()
{
    setSSEControlState(savedSSE_);
    setFPUControlState(savedX87_);
}

} // namespace tessix
