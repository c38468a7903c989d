/*
 * Mixes a fixed pool of one-shot segments into output blocks by overlap-add: startSegment claims a
 * segment whose play offset has reached its length, and nextBuffer sums every segment still short
 * of it and advances its offset. A negative offset is the delay still to wait, so claiming, mixing
 * and activeSegments all rest on the test playOffset < length.
 */
#include "tessix/dsp/reconstruction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"

namespace tessix {

namespace {

constexpr size_t kBufferAlignment = 16;

} // namespace

void ShortTermReconstruction::freeBuffers() noexcept
{
    for (Segment& segment : segments_)
    {
        alignedFree(segment.buffer, kBufferAlignment);
        segment.buffer = nullptr;
    }
}

void ShortTermReconstruction::initialize(int maxSimultaneousSegments, int maxSegmentLength) noexcept
{
    // Earlier buffers are released while segments_ still lists them.
    freeBuffers();
    maxSimultaneousSegments_ = maxSimultaneousSegments < 0 ? 0 : maxSimultaneousSegments;
    maxSegmentLength_ = maxSegmentLength < 0 ? 0 : maxSegmentLength;
    segments_.resize(size_t(maxSimultaneousSegments_));
    const size_t bytes = sizeof(float) * size_t(maxSegmentLength_ > 0 ? maxSegmentLength_ : 1);
    for (Segment& segment : segments_)
    {
        segment.playOffset = 0;
        segment.length = 0;
        segment.buffer = static_cast<float*>(alignedMalloc(bytes, kBufferAlignment));
        memset(segment.buffer, 0, bytes);
    }
}

float* ShortTermReconstruction::startSegment(int length, int delay) noexcept
{
    const int clampedLength =
        length < 0 ? 0 : (length > maxSegmentLength_ ? maxSegmentLength_ : length);
    const int clampedDelay = delay < 0 ? 0 : delay;
    for (Segment& segment : segments_)
    {
        // Free means parked at its length by nextBuffer or never started; a segment started with
        // length 0 is free again at once.
        if (segment.playOffset >= segment.length)
        {
            segment.playOffset = -clampedDelay;
            segment.length = clampedLength;
            return segment.buffer;
        }
    }
    fputs("ShortTermReconstruction: no free segment\n", stderr);
    abort();
}

void ShortTermReconstruction::nextBuffer(float* output, int frames) noexcept
{
    if (frames <= 0)
        return;
    memset(output, 0, sizeof(float) * size_t(frames));
    for (Segment& segment : segments_)
    {
        const int p = segment.playOffset;
        if (p >= segment.length)
            continue;
        // Example: length 5, delay 3 and frames 4 give p = -3, so only buffer[0] goes to output[3]
        // and the offset becomes 1; the next call adds buffer[1..4] to output[0..3] and parks the
        // segment at 5.
        const int first = p < 0 ? -p : 0;
        const int remaining = segment.length - p;
        const int last = remaining < frames ? remaining : frames;
        const float* buffer = segment.buffer;
        for (int j = first; j < last; ++j)
            output[j] += buffer[p + j];
        // A finished segment parks at its length, so the offset never runs towards overflow.
        segment.playOffset = remaining <= frames ? segment.length : p + frames;
    }
}

int ShortTermReconstruction::activeSegments() const noexcept
{
    int count = 0;
    for (const Segment& segment : segments_)
        count += segment.playOffset < segment.length ? 1 : 0;
    return count;
}

} // namespace tessix
