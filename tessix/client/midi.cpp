/*
 * Keeps MIDI messages in a 1-based binary min-heap keyed by absolute frame since the last clear,
 * with ties broken by an arrival counter. `enqueue` turns a relative offset into an absolute one
 * and sifts it up. The take and append calls pop every entry below the consumed count plus the
 * slice length, rebase its offset to the slice, then advance the count.
 */
#include "tessix/client/midi.h"

#include <utility>

namespace tessix {

MidiQueue::MidiQueue(int capacity) noexcept
    : capacity_(capacity < 1 ? 1 : capacity)
{
    // One extra slot holds the sentinel. `due_` gets the full capacity, so the `pushBack` in
    // `takeDueMessages` never grows it.
    heap_.reserve(static_cast<size_t>(capacity_) + 1);
    due_.reserve(static_cast<size_t>(capacity_));
    // The sentinel at slot 0 keeps the root at 1, so node i has children 2i and 2i+1.
    heap_.pushBack(Entry{MidiMessage{}, 0, 0});
}

bool MidiQueue::before(const Entry& a, const Entry& b) noexcept
{
    if (a.absoluteOffset != b.absoluteOffset)
        return a.absoluteOffset < b.absoluteOffset;
    return a.order < b.order;
}

bool MidiQueue::enqueue(MidiMessage message) noexcept
{
    if (size() >= capacity_)
        return false;
    if (message.offset < 0)
        message.offset = 0;
    // E.g. with 100 frames consumed and offset 5 the absolute frame is 105, and a later
    // takeDueMessages(64) returns it at offset 5.
    Entry entry{message, elapsedFrames_ + message.offset, insertionCounter_++};

    size_t i = heap_.length();
    heap_.pushBack(entry);
    // This is a hole-based sift-up: parents that sort after the entry move down until its slot is
    // found, stopping at the root.
    while (i > 1 && before(entry, heap_[i / 2]))
    {
        heap_[i] = heap_[i / 2];
        i /= 2;
    }
    heap_[i] = entry;
    return true;
}

void MidiQueue::popMinElement() noexcept
{
    Entry last = heap_.popBack();
    size_t n = heap_.length();
    // n is 1 when the popped entry was the root itself, leaving only the sentinel.
    if (n <= 1)
        return;
    size_t i = 1;
    for (;;)
    {
        size_t smallest = i;
        // Slot i is a hole, so the children are compared with the entry being sifted down.
        const Entry* smallestEntry = &last;
        size_t left = 2 * i;
        size_t right = left + 1;
        if (left < n && before(heap_[left], *smallestEntry))
        {
            smallest = left;
            smallestEntry = &heap_[left];
        }
        if (right < n && before(heap_[right], *smallestEntry))
            smallest = right;
        if (smallest == i)
            break;
        heap_[i] = heap_[smallest];
        i = smallest;
    }
    heap_[i] = last;
}

bool MidiQueue::topIsDueBefore(int64_t limit) const noexcept
{
    return heap_.length() > 1 && heap_[1].absoluteOffset < limit;
}

const Vec<MidiMessage>& MidiQueue::takeDueMessages(int frames) noexcept
{
    due_.clear();
    if (frames < 0)
        frames = 0;
    int64_t limit = elapsedFrames_ + frames;
    while (topIsDueBefore(limit))
    {
        MidiMessage message = heap_[1].message;
        // Every waiting entry lies at or after elapsedFrames_, so this fits in [0, frames).
        message.offset = static_cast<int32_t>(heap_[1].absoluteOffset - elapsedFrames_);
        due_.pushBack(message); // within the reserved capacity: the heap held it
        popMinElement();
    }
    elapsedFrames_ = limit;
    return due_;
}

void MidiQueue::appendDueMessages(int frames, int32_t offsetBias, Vec<MidiMessage>& out) noexcept
{
    if (frames < 0)
        frames = 0;
    int64_t limit = elapsedFrames_ + frames;
    while (topIsDueBefore(limit))
    {
        MidiMessage message = heap_[1].message;
        int64_t offset = heap_[1].absoluteOffset - elapsedFrames_ + offsetBias;
        message.offset = offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
        // When out is full, due messages are still popped and so are dropped.
        if (out.length() < out.capacity())
            out.pushBack(message);
        popMinElement();
    }
    elapsedFrames_ = limit;
}

void MidiQueue::clear() noexcept
{
    // This keeps only the sentinel, so the heap is empty and the arrival counter can restart at 0.
    heap_.resize(1);
    elapsedFrames_ = 0;
    insertionCounter_ = 0;
    due_.clear();
}

} // namespace tessix
