#include <gtest/gtest.h>

#include <cfloat>

#include "tessix/core/fpcontrol.h"

using namespace tessix;

#if defined(__i386__) || defined(__x86_64__)

TEST(FloatingPointGuard, SetsTheHostModeAndRestoresBothRegisters)
{
    // Start from an unusual mode so that a guard that "restores" defaults would be caught.
    const uint32_t outerSSE = 0x1F80 | 0x6000; // masks, round toward zero
    const uint16_t outerX87 = 0x027F;          // double precision
    uint32_t previousSSE = getSSEControlState();
    uint16_t previousX87 = getFPUControlState();
    setSSEControlState(outerSSE);
    setFPUControlState(outerX87);
    {
        FloatingPointGuard guard;
        EXPECT_EQ(getSSEControlState() & 0xFFC0, 0x9FFFu & 0xFFC0);
        EXPECT_EQ(getFPUControlState(), 0x37F);

        volatile float tiny = FLT_MIN;
        volatile float half = tiny * 0.5f; // denormal result flushed to zero
        EXPECT_EQ(half, 0.0f);
        {
            FloatingPointGuard nested;
            EXPECT_EQ(getFPUControlState(), 0x37F);
        }
        EXPECT_EQ(getSSEControlState() & 0xFFC0, 0x9FFFu & 0xFFC0);
    }
    EXPECT_EQ(getSSEControlState() & 0xFFC0, outerSSE & 0xFFC0);
    EXPECT_EQ(getFPUControlState(), outerX87);
    setSSEControlState(previousSSE);
    setFPUControlState(previousX87);
}

#endif
