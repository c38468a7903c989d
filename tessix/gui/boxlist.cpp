/*
 * Keeps the editor's dirty boxes pairwise disjoint and reshapes box lists for partial redraws.
 * `addRect` and `removeRect` walk the list under its lock and resolve each overlap through
 * `splitAt`, which swaps the overlapped box for the list's last box and appends the up-to-four
 * bands that `partsOutside` cuts around the intersection. Room is checked before every split or
 * push; when the reserved storage would be exceeded, `overflow` drops every box and sets the
 * whole-frame flag. `pullAllRectangles` turns that flag into one whole-area box and clears it. The
 * free functions cut boxes the same way, on caller-owned arrays.
 */
#include "tessix/gui/boxlist.h"

#include <algorithm>
#include <cassert>

namespace tessix
{

namespace
{

// Up to four parts of `outer` that lie outside `inner`, where `inter` is their non-empty
// intersection: the band above over the whole width, the bands left and right on the rows of
// the intersection, the band below over the whole width. Returns the number of parts.
int partsOutside(const box2i& outer, const box2i& inter, box2i parts[4]) noexcept
{
    int n = 0;
    // Example: outer (0,0)-(10,10) and inter (2,3)-(6,8) give top (0,0)-(10,3), left (0,3)-(2,8),
    // right (6,3)-(10,8) and bottom (0,8)-(10,10). The side bands stay on inter's rows, so the
    // four parts are disjoint, and their areas (30+10+20+20) plus inter's 20 make outer's 100.
    const box2i candidates[4] = {
        box2i::rectangle(outer.min.x, outer.min.y, outer.max.x, inter.min.y),
        box2i::rectangle(outer.min.x, inter.min.y, inter.min.x, inter.max.y),
        box2i::rectangle(inter.max.x, inter.min.y, outer.max.x, inter.max.y),
        box2i::rectangle(outer.min.x, inter.max.y, outer.max.x, outer.max.y),
    };
    for (const box2i& c : candidates)
        if (!c.empty())
            parts[n++] = c;
    return n;
}

} // namespace

box2i clipBox(const box2i& box, const box2i& area) noexcept
{
    box2i r = box.intersection(area);
    // When the boxes do not overlap, the intersection can have max below min; raising max gives a
    // zero width or height instead of a negative one.
    r.max.x = std::max(r.max.x, r.min.x);
    r.max.y = std::max(r.max.y, r.min.y);
    return r;
}

DirtyRectList::DirtyRectList(size_t capacity) noexcept
    : capacity_(std::max<size_t>(capacity, 4))
{
    rects.reserve(capacity_);
    mutex.lazyThreadSafeInitialization();
}

void DirtyRectList::overflow() noexcept
{
    wholeFrameDirty_ = true;
    rects.clear();
}

bool DirtyRectList::splitAt(size_t i, const box2i& inter) noexcept
{
    box2i parts[4];
    const int n = partsOutside(rects[i], inter, parts);
    // One box leaves, n arrive.
    if (rects.length() - 1 + size_t(n) > capacity_)
        return false;
    // The last box now sits at index i, so a caller's walk rechecks i without advancing.
    rects.removeAndReplaceWithLast(i);
    for (int k = 0; k < n; ++k)
        rects.pushBack(parts[k]);
    return true;
}

void DirtyRectList::addRect(const box2i& r) noexcept
{
    if (r.empty())
        return;
    MutexLock lock(mutex);
    // While the flag is set, nothing is recorded: the next pull reports the whole area anyway.
    if (wholeFrameDirty_)
        return;
    size_t i = 0;
    while (i < rects.length())
    {
        const box2i q = rects[i];
        if (q.contains(r))
            return;
        if (r.contains(q))
        {
            // `r` covers `q`, so `q` is dropped; i is not advanced because slot i now holds the
            // former last box.
            rects.removeAndReplaceWithLast(i);
            continue;
        }
        const box2i inter = q.intersection(r);
        if (inter.empty())
        {
            ++i;
            continue;
        }
        // Only the listed box is cut; its parts lie outside `r`, so the walk meets them later and
        // skips them. This keeps `r` whole for the final push.
        if (!splitAt(i, inter))
            return overflow();
    }
    // The final push needs one more slot even after every split has fitted.
    if (rects.length() + 1 > capacity_)
        return overflow();
    rects.pushBack(r);
    assert(rects.capacity() == capacity_);
}

void DirtyRectList::removeRect(const box2i& r) noexcept
{
    if (r.empty())
        return;
    MutexLock lock(mutex);
    size_t i = 0;
    while (i < rects.length())
    {
        const box2i q = rects[i];
        const box2i inter = q.intersection(r);
        if (inter.empty())
        {
            ++i;
            continue;
        }
        // Parts appended at the end lie outside `r`, so the walk passes them unchanged.
        if (!splitAt(i, inter))
            return overflow();
    }
}

void DirtyRectList::clipRects(const box2i& area) noexcept
{
    MutexLock lock(mutex);
    size_t i = 0;
    while (i < rects.length())
    {
        const box2i c = rects[i].intersection(area);
        if (c.empty())
        {
            rects.removeAndReplaceWithLast(i);
            continue;
        }
        // Clipping disjoint boxes to the same area leaves them disjoint, so the list invariant
        // holds without any splitting.
        rects[i++] = c;
    }
}

void DirtyRectList::pullAllRectangles(Vec<box2i>& output, const box2i& wholeArea) noexcept
{
    MutexLock lock(mutex);
    // The whole area comes first. `overflow` empties the list, and marks while the flag is set add
    // nothing, so no other box follows it.
    if (wholeFrameDirty_)
    {
        if (!wholeArea.empty())
            output.pushBack(wholeArea);
        wholeFrameDirty_ = false;
    }
    for (const box2i& b : rects)
        output.pushBack(b);
    rects.clear();
}

bool DirtyRectList::isWholeFrameDirty() noexcept
{
    MutexLock lock(mutex);
    return wholeFrameDirty_;
}

size_t DirtyRectList::length() noexcept
{
    MutexLock lock(mutex);
    return rects.length();
}

size_t DirtyRectList::capacity() noexcept
{
    MutexLock lock(mutex);
    return rects.capacity();
}

void removeOverlappingAreas(Vec<box2i>& boxes, Vec<box2i>& output) noexcept
{
    size_t i = 0;
    while (i < boxes.length())
    {
        // i moves past A now, so the boxes after it and the parts appended below are still
        // visited.
        const box2i a = boxes[i++];
        if (a.empty())
            continue;
        // Find the first later box that overlaps A without lying inside it; boxes inside A
        // are dropped on the way, A covers them.
        size_t j = i;
        bool blocked = false;
        while (j < boxes.length())
        {
            const box2i b = boxes[j];
            if (!a.intersects(b))
                ++j;
            else if (a.contains(b))
                boxes.removeAndReplaceWithLast(j);
            else
            {
                blocked = true;
                break;
            }
        }
        if (!blocked)
        {
            output.pushBack(a);
            continue;
        }
        // Example: A (0,0)-(4,4) blocked by B (2,2)-(6,6) leaves parts (0,0)-(4,2) and
        // (0,2)-(2,4). B stays in place and is examined later.
        const box2i b = boxes[j];
        if (b.contains(a))
            continue;
        // A's parts outside B are examined later like any other box.
        box2i parts[4];
        const int n = partsOutside(a, a.intersection(b), parts);
        for (int k = 0; k < n; ++k)
            boxes.pushBack(parts[k]);
    }
}

void tileAreas(std::span<const box2i> areas, int32_t tileWidth, int32_t tileHeight,
               Vec<box2i>& output) noexcept
{
    if (tileWidth < 1 || tileHeight < 1)
        return;
    for (const box2i& area : areas)
    {
        if (area.empty())
            continue;
        const int32_t w = area.width();
        const int32_t h = area.height();
        // The step equals the row height. Example: h = 10 and tileHeight = 4 give rows at y = 0, 4
        // and 8 with heights 4, 4 and 2.
        for (int32_t y = 0; y < h; y += std::min(tileHeight, h - y))
        {
            const int32_t th = std::min(tileHeight, h - y);
            for (int32_t x = 0; x < w; x += std::min(tileWidth, w - x))
            {
                const int32_t tw = std::min(tileWidth, w - x);
                output.pushBack(box2i::fromSize(area.min.x + x, area.min.y + y, tw, th));
            }
        }
    }
}

box2i boundingBox(std::span<const box2i> boxes) noexcept
{
    box2i r = box2i::rectangle(0, 0, 0, 0);
    for (const box2i& b : boxes)
        r = r.expand(b);
    return r;
}

} // namespace tessix
