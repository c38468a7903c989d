#pragma once
/// Colour gradients: sorted colour stops and the 256-entry lookup table the gradient
/// blitters read, rebuilt lazily after the stops change.

#include <cstdint>

#include "tessix/core/vec.h"

namespace tessix {

/// Colour stops and their lookup table. Colours are packed A<<24 | B<<16 | G<<8 | R.
/// One thread at a time. [ui-thread]
class Gradient
{
public:
    /// One stop: a packed colour at a position in 0..1.
    struct ColorStop
    {
        uint32_t color;
        float pos;
    };

    static constexpr int32_t kLutLength = 256;

    Gradient() noexcept = default;
    Gradient(const Gradient&) = delete;
    Gradient& operator=(const Gradient&) = delete;
    virtual ~Gradient() = default;

    /// Number of stops.
    virtual int32_t length() const noexcept { return int32_t(stops_.length()); }
    /// True when the stops changed since the table was last built.
    virtual bool hasChanged() const noexcept { return changed_; }
    /// Removes every stop.
    virtual void reset() noexcept;
    /// Appends a stop at `pos` limited to 0..1 (NaN counts as 0). [allocates when growing]
    virtual Gradient& addStop(float pos, uint32_t color) noexcept;
    /// The 256-entry table, rebuilt first if the stops changed.
    virtual const uint32_t* getLookup() noexcept;
    /// 256.
    virtual int32_t lutLength() const noexcept { return kLutLength; }

private:
    void initLookup() noexcept;

    Vec<ColorStop> stops_;
    uint32_t lookup_[kLutLength] = {};
    bool changed_ = true;
};

} // namespace tessix
