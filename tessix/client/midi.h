#pragma once
/// MIDI events and the time-ordered queue that carries them between the host's blocks and the
/// plug-in's processing slices.

#include <cstdint>

#include "tessix/core/vec.h"

namespace tessix {

/// One MIDI event: a frame offset from the start of the buffer it belongs to, a status byte
/// and two data bytes (unused data bytes are 0).
struct MidiMessage
{
    int32_t offset = 0;
    uint8_t statusByte = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;

    /// Status without the channel: 0x80 note off, 0x90 note on, 0xB0 control change, ...
    uint8_t statusType() const noexcept { return statusByte & 0xF0; }
    /// Channel 0 to 15 of a channel message.
    int channel() const noexcept { return statusByte & 0x0F; }
    /// True for a status byte (bit 7 set) followed by two 7-bit data bytes.
    bool isWellFormed() const noexcept
    {
        return statusByte >= 0x80 && data1 < 0x80 && data2 < 0x80;
    }
};

/// A min-heap of MIDI messages ordered by time, ties kept in arrival order. Messages are
/// enqueued with offsets relative to the next frames to be consumed and come out of
/// `takeDueMessages` with offsets relative to the slice they fall in.
///
/// All storage is reserved at construction: `enqueue` never allocates and refuses a message
/// when `capacity` messages are already waiting. Counters are 64-bit, so hours of playback
/// cannot overflow them. Touched by one thread at a time (the audio thread).
class MidiQueue
{
public:
    /// Waiting messages a queue holds by default.
    static constexpr int kDefaultCapacity = 1024;

    /// [main-thread, allocates] `capacity` below 1 is taken as 1.
    explicit MidiQueue(int capacity = kDefaultCapacity) noexcept;
    MidiQueue(const MidiQueue&) = delete;
    MidiQueue& operator=(const MidiQueue&) = delete;

    /// Queues `message`, due `message.offset` frames after the frames consumed so far (a
    /// negative offset counts as 0). Returns false, dropping the message, when the queue is
    /// full. [audio-thread]
    bool enqueue(MidiMessage message) noexcept;

    /// The messages due in the next `frames` frames (negative counts as 0), in time order with
    /// ties in arrival order, their offsets relative to the start of those frames; then those
    /// frames count as consumed. The list stays valid until the next call. [audio-thread]
    const Vec<MidiMessage>& takeDueMessages(int frames) noexcept;

    /// Like `takeDueMessages`, but appends the due messages to `out` (while it has spare
    /// capacity, never growing it) with `offsetBias` added to each offset. [audio-thread]
    void appendDueMessages(int frames, int32_t offsetBias, Vec<MidiMessage>& out) noexcept;

    /// Drops every message and starts counting frames from 0 again. [audio-thread]
    void clear() noexcept;

    /// Messages waiting.
    int size() const noexcept { return static_cast<int>(heap_.length()) - 1; }
    bool isEmpty() const noexcept { return heap_.length() <= 1; }
    int capacity() const noexcept { return capacity_; }
    /// Frames consumed since the last clear.
    int64_t elapsedFrames() const noexcept { return elapsedFrames_; }

private:
    struct Entry
    {
        MidiMessage message;
        int64_t absoluteOffset; // frames since the last clear
        uint64_t order;         // arrival order
    };

    static bool before(const Entry& a, const Entry& b) noexcept;
    void popMinElement() noexcept;
    bool topIsDueBefore(int64_t limit) const noexcept;

    int64_t elapsedFrames_ = 0;
    Vec<MidiMessage> due_;
    uint64_t insertionCounter_ = 0;
    // 1-based binary heap: index 0 holds an unused entry.
    Vec<Entry> heap_;
    int capacity_ = 0;
};

} // namespace tessix
