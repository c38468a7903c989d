#pragma once
/// Lists of boxes that drive the editor's partial redraws.
///
/// `DirtyRectList` collects the boxes that elements mark dirty from any thread and keeps them
/// pairwise disjoint as they arrive, so a frame never processes a pixel twice. Its storage is
/// reserved when the list is built: marking a box dirty never allocates, so parameter
/// listeners on the audio thread may do it. When the reserved room runs out the list gives up
/// on detail and reports the whole frame as dirty at the next drain.
///
/// The free functions work on caller-owned arrays: `removeOverlappingAreas` turns any list into
/// a disjoint one covering the same pixels, `tileAreas` cuts boxes into tiles, `boundingBox`
/// joins a list into one box.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tessix/core/sync.h"
#include "tessix/core/vec.h"
#include "tessix/math/box.h"

namespace tessix
{

/// A lock-protected list of pairwise disjoint, non-empty dirty boxes.
///
/// Marking (`addRect`, `removeRect`, `clipRects`) never allocates: the storage holds
/// `capacity` boxes from construction on. A mark that would need more room drops the detail and
/// sets a whole-frame flag; while it is set further marks cost one lock and nothing else, and
/// the next `pullAllRectangles` answers the caller's whole area. Over-reporting is always safe
/// for a redraw, losing a box never is. The lock is held only for the list walk.
class DirtyRectList
{
public:
    /// Room for this many boxes: far more than a busy frame of the editor produces.
    static constexpr size_t kDefaultCapacity = 1024;

    /// An empty list with room for `capacity` boxes (at least 4, so that one split always
    /// fits) and its lock created. [ui-thread, allocates]
    explicit DirtyRectList(size_t capacity = kDefaultCapacity) noexcept;
    DirtyRectList(const DirtyRectList&) = delete;
    DirtyRectList& operator=(const DirtyRectList&) = delete;

    /// Marks `r` dirty. The list stays disjoint: a box inside a listed one changes nothing,
    /// listed boxes inside `r` are removed, and listed boxes that `r` partly covers are cut to
    /// their parts outside `r`; `r` itself always stays whole. An empty (or inverted) box
    /// returns without taking the lock. Never allocates. [any-thread, locks]
    void addRect(const box2i& r) noexcept;

    /// Removes every dirty pixel inside `r` (listed boxes are cut to their parts outside it).
    /// Has no effect on a pending whole-frame flag. Never allocates. [any-thread, locks]
    void removeRect(const box2i& r) noexcept;

    /// Cuts every listed box to `area`; boxes outside it disappear. Has no effect on a pending
    /// whole-frame flag. [any-thread, locks]
    void clipRects(const box2i& area) noexcept;

    /// Appends every listed box to `output` (which is not emptied first) and empties the list.
    /// After an overflow it appends the single box `wholeArea` (when not empty) instead and
    /// clears the flag. [ui-thread, allocates when `output` grows]
    void pullAllRectangles(Vec<box2i>& output, const box2i& wholeArea) noexcept;

    /// True when an overflow has happened since the last pull. [any-thread, locks]
    bool isWholeFrameDirty() noexcept;

    /// Number of listed boxes (0 while the whole frame is dirty). [any-thread, locks]
    size_t length() noexcept;

    /// Boxes the storage holds room for: the count given at construction (at least 4) for the
    /// list's whole life, since marking never grows it. [any-thread, locks]
    size_t capacity() noexcept;

private:
    // Cuts rects[i] down to its parts outside `cut` (`inter` = their non-empty intersection),
    // replacing it by the list's last box and appending the parts. False when the parts would
    // not fit. Lock held.
    bool splitAt(size_t i, const box2i& inter) noexcept;
    // Enters the whole-frame state. Lock held.
    void overflow() noexcept;

    Vec<box2i> rects;
    UncheckedMutex mutex;
    size_t capacity_ = 0;
    bool wholeFrameDirty_ = false;
};

/// Appends to `output` pairwise disjoint, non-empty boxes whose union is the union of `boxes`.
/// `boxes` is used as working storage: its content afterwards is unspecified. Callers empty
/// `output` first. Empty and inverted boxes contribute nothing. [any-thread, allocates]
void removeOverlappingAreas(Vec<box2i>& boxes, Vec<box2i>& output) noexcept;

/// Cuts each area into tiles of tileWidth x tileHeight pixels, starting at the area's own
/// top-left corner, row by row and left to right; the last row and column are cut to the area.
/// Empty areas yield nothing, and so does a tile size below 1 (there is no tile to cut).
/// [any-thread, allocates]
void tileAreas(std::span<const box2i> areas, int32_t tileWidth, int32_t tileHeight,
               Vec<box2i>& output) noexcept;

/// The union of the non-empty boxes as one box; (0, 0, 0, 0) when there is none. [any-thread]
box2i boundingBox(std::span<const box2i> boxes) noexcept;

/// `box` cut to `area`: the intersection, with an empty result collapsed onto its min corner
/// (max raised to min) so that it is never inverted. [any-thread]
box2i clipBox(const box2i& box, const box2i& area) noexcept;

} // namespace tessix
