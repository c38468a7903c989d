// normalizePhase: the IEEE remainder by 2 pi, in float and double.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessix/core/math.h"

namespace tessix {
namespace {

TEST(NormalizePhase, KnownValues)
{
    // A value already inside minus pi to pi comes back bit for bit, so exact equality is required
    // rather than a tolerance.
    EXPECT_EQ(normalizePhase(0.1f), 0.1f);
    EXPECT_EQ(normalizePhase(0.1), 0.1);
    // 7 lies one turn above zero, so the nearest multiple of 2 pi is 2 pi itself and the result is
    // about 0.7168; the expected value is written with 2 pi rounded to float.
    EXPECT_FLOAT_EQ(normalizePhase(7.0f), 7.0f - 6.2831855f);
    // The mirror case: -7 plus one turn gives about -0.7168.
    EXPECT_FLOAT_EQ(normalizePhase(-7.0f), -7.0f + 6.2831855f);
    EXPECT_DOUBLE_EQ(normalizePhase(7.0), 7.0 - 6.283185307179586);
    EXPECT_DOUBLE_EQ(normalizePhase(-7.0), -7.0 + 6.283185307179586);
    EXPECT_EQ(normalizePhase(0.0f), 0.0f);
}

TEST(NormalizePhase, ResultsLieWithinPlusMinusPiAndDifferByWholeTurns)
{
    // The sweep covers about 5400 angles spanning roughly 159 turns each way, in both precisions.
    for (double x = -1000.0; x <= 1000.0; x += 0.37)
    {
        const double y = normalizePhase(x);
        // The remainder rounds the quotient to the nearest integer, so the result is never more
        // than half a turn from zero.
        ASSERT_LE(std::fabs(y), 3.141592653589793) << x;
        // x minus the result must be a whole number of turns, checked to 1e-9 turns.
        const double turns = (x - y) / 6.283185307179586;
        ASSERT_NEAR(turns, std::round(turns), 1e-9) << x;
        const float xf = float(x);
        const float yf = normalizePhase(xf);
        ASSERT_LE(std::fabs(yf), 3.1415927f) << x;
        // The float case measures turns against the float-rounded 2 pi and the float-rounded x.
        const double turnsF = (double(xf) - double(yf)) / double(6.2831855f);
        ASSERT_NEAR(turnsF, std::round(turnsF), 1e-9) << x;
    }
}

TEST(NormalizePhase, NonFiniteAnglesGiveZero)
{
    // NaN and the infinities have no remainder and are mapped to zero.
    EXPECT_EQ(normalizePhase(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(normalizePhase(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(normalizePhase(-std::numeric_limits<double>::infinity()), 0.0);
}

} // namespace
} // namespace tessix
