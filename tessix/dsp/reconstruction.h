#pragma once
/// `ShortTermReconstruction`: overlap-add of short time segments into an output stream.

#include "tessix/core/vec.h"

namespace tessix {

/// A fixed pool of segments, each a buffer of samples that plays once, starting at a chosen
/// frame of the next output buffer, and is summed with the others. Sized by `initialize`;
/// nothing allocates afterwards.
class ShortTermReconstruction
{
public:
    ShortTermReconstruction() noexcept = default;
    ShortTermReconstruction(const ShortTermReconstruction&) = delete;
    ShortTermReconstruction& operator=(const ShortTermReconstruction&) = delete;
    ~ShortTermReconstruction() { freeBuffers(); }

    /// Sizes the pool (negative counts are taken as 0) and frees every segment.
    /// [main-thread, allocates]
    void initialize(int maxSimultaneousSegments, int maxSegmentLength) noexcept;

    /// Takes the first free segment, sets its length (clamped to 0 .. maxSegmentLength) and
    /// makes it start at frame `delay` (>= 0) of the next `nextBuffer`. Returns its buffer,
    /// which the caller fills with `length` samples before that call. No free segment is a
    /// programming error that stops the process. [audio-thread]
    float* startSegment(int length, int delay) noexcept;

    /// Overwrites output[0 .. frames) with the sum of the active segments and advances them.
    /// [audio-thread]
    void nextBuffer(float* output, int frames) noexcept;

    /// Segments currently playing or waiting to play. [audio-thread]
    int activeSegments() const noexcept;

    /// The sizes given to `initialize`. [any-thread]
    int maxSimultaneousSegments() const noexcept { return maxSimultaneousSegments_; }
    int maxSegmentLength() const noexcept { return maxSegmentLength_; }

private:
    struct Segment
    {
        int playOffset = 0;
        int length = 0;
        float* buffer = nullptr;
    };

    void freeBuffers() noexcept;

    int maxSimultaneousSegments_ = 0;
    int maxSegmentLength_ = 0;
    Vec<Segment> segments_;
};

} // namespace tessix
