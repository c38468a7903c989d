/*
 * Keeps colour stops and lazily turns them into a 256-entry table. addStop and reset only mark the
 * table stale. getLookup rebuilds it on the first read after a change: it sorts the stops and
 * fills each span between neighbouring stops with a linear mix.
 */
#include "tessix/canvas/gradient.h"

#include <algorithm>

#include "tessix/core/math.h"

namespace tessix {

namespace {

/// (a * (256 - f) + b * f) >> 8 on each channel, two channels at a time.
uint32_t mixPacked(uint32_t a, uint32_t b, uint32_t f) noexcept
{
    uint32_t evenA = a & 0x00FF00FFu, oddA = (a >> 8) & 0x00FF00FFu;
    uint32_t evenB = b & 0x00FF00FFu, oddB = (b >> 8) & 0x00FF00FFu;
    // Each 8-bit channel sits in a 16-bit lane. With f below 256, a lane's sum is at most 255 *
    // 256, so lanes never carry into each other.
    uint32_t even = ((evenA * (256 - f) + evenB * f) >> 8) & 0x00FF00FFu;
    uint32_t odd = ((oddA * (256 - f) + oddB * f) >> 8) & 0x00FF00FFu;
    return even | (odd << 8);
}

} // namespace

void Gradient::reset() noexcept
{
    stops_.clear();
    changed_ = true;
}

Gradient& Gradient::addStop(float pos, uint32_t color) noexcept
{
    stops_.pushBack(ColorStop{color, clampFinite(pos, 0.0f, 1.0f)});
    changed_ = true;
    return *this;
}

const uint32_t* Gradient::getLookup() noexcept
{
    if (changed_)
        initLookup();
    return lookup_;
}

void Gradient::initLookup() noexcept
{
    // Insertion sort: few stops, no allocation.
    ColorStop* s = stops_.ptr();
    int32_t n = int32_t(stops_.length());
    for (int32_t i = 1; i < n; ++i)
    {
        ColorStop key = s[i];
        int32_t j = i - 1;
        while (j >= 0 && s[j].pos > key.pos)
        {
            s[j + 1] = s[j];
            --j;
        }
        s[j + 1] = key;
    }

    if (n == 0)
    {
        std::fill(lookup_, lookup_ + kLutLength, 0u);
    }
    else if (n == 1)
    {
        std::fill(lookup_, lookup_ + kLutLength, s[0].color);
    }
    else
    {
        // Positions scale by 256, and entries before the first stop take its colour; a first stop
        // at 0.25 fills entries 0..63.
        int32_t e = std::min(int32_t(s[0].pos * 256.0f), kLutLength);
        std::fill(lookup_, lookup_ + e, s[0].color);
        for (int32_t i = 1; i < n; ++i)
        {
            int32_t l = std::clamp(int32_t(s[i].pos * 256.0f), e, kLutLength);
            for (int32_t j = e; j < l; ++j)
            {
                // Stops at 0 and 0.5 give e 0 and l 128, so entry 64 gets f 128, an even mix.
                // Equal positions make l equal e, which skips the loop and avoids a zero divisor.
                uint32_t f = uint32_t(((j - e) * 256) / (l - e));
                lookup_[j] = mixPacked(s[i - 1].color, s[i].color, f);
            }
            e = l;
        }
        std::fill(lookup_ + e, lookup_ + kLutLength, s[n - 1].color);
    }
    changed_ = false;
}

} // namespace tessix
