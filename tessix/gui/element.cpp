/*
 * UIElement is a node of the editor's element tree that owns its children and keeps its position
 * twice: as a plain box used on the UI thread and as a SharedBox that other threads read when they
 * mark dirty areas. Dirty marks are moved into UI coordinates and go to the context's PBR or raw
 * list, chosen by layer and by the element's flags. Mouse events are routed by z-order, and
 * keyboard events in insertion order. Focus, drag and hover are kept in the shared UIContext. For
 * drawing, visible elements are gathered into raw and PBR lists, and each element is handed layer
 * views cropped to its bounds, with dirty rectangles in local coordinates.
 */
#include "tessix/gui/element.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/core/sort.h"
#include "tessix/gui/context.h"

namespace tessix
{

void UIElement::SharedBox::store(const box2i& box) noexcept
{
    // The write goes to the slot that is not published, so readers of the published slot keep
    // seeing a whole box.
    const uint32_t next = current_.load(std::memory_order_relaxed) ^ 1u;
    Slot& slot = slots_[next];
    const uint32_t version = slot.version.load(std::memory_order_relaxed);
    // An odd version marks the slot as being written. Example: version 4 becomes 5 now and 6 once
    // the fields are stored.
    slot.version.store(version + 1, std::memory_order_relaxed);
    // Release on each field: a reader that sees any new field also sees the odd version when
    // it checks again, and retries.
    slot.minX.store(box.min.x, std::memory_order_release);
    slot.minY.store(box.min.y, std::memory_order_release);
    slot.maxX.store(box.max.x, std::memory_order_release);
    slot.maxY.store(box.max.y, std::memory_order_release);
    slot.version.store(version + 2, std::memory_order_release);
    // The slot is published only after its version is even again.
    current_.store(next, std::memory_order_release);
}

box2i UIElement::SharedBox::load() const noexcept
{
    for (;;)
    {
        // The slot index is read anew on each try, so a store that finishes in the meantime is
        // picked up.
        const Slot& slot = slots_[current_.load(std::memory_order_acquire)];
        const uint32_t before = slot.version.load(std::memory_order_acquire);
        box2i box;
        box.min.x = slot.minX.load(std::memory_order_acquire);
        box.min.y = slot.minY.load(std::memory_order_acquire);
        box.max.x = slot.maxX.load(std::memory_order_acquire);
        box.max.y = slot.maxY.load(std::memory_order_acquire);
        // Retries while the version is odd or has changed. Example: before 5 means retry; before 6
        // with 6 after returns the box.
        if ((before & 1u) == 0 && slot.version.load(std::memory_order_relaxed) == before)
            return box;
    }
}

UIElement::UIElement(UIContext* context, uint32_t flags) noexcept
    : flags_(flags)
    , context_(context)
{
}

UIElement::~UIElement()
{
    // Children go first, so each one clears its own routing references before this element does.
    destroyChildren();
    // The routing state must never point at freed memory.
    if (context_ != nullptr)
    {
        if (context_->focused == this)
            context_->focused = nullptr;
        if (context_->dragged == this)
            context_->dragged = nullptr;
        if (context_->mouseOver == this)
            context_->mouseOver = nullptr;
    }
}

void UIElement::destroyChildren() noexcept
{
    // Both lists are cleared, so neither keeps pointers to freed children.
    for (UIElement* child : children_)
        destroyFree(child);
    children_.clear();
    zOrderedChildren_.clear();
}

// ---- Default handlers ----------------------------------------------------------------

void UIElement::reflow() {}

Click UIElement::onMouseClick(int, int, int, bool, MouseState)
{
    return Click::unhandled;
}

bool UIElement::onMouseWheel(int, int, int, int, MouseState)
{
    return false;
}

void UIElement::onMouseMove(int, int, int, int, MouseState) {}
void UIElement::onBeginDrag() {}
void UIElement::onMouseDrag(int, int, int, int, MouseState) {}
void UIElement::onStopDrag() {}
void UIElement::onMouseEnter() {}
void UIElement::onMouseExit() {}
void UIElement::onFocusEnter() {}
void UIElement::onFocusExit() {}

bool UIElement::onKeyDown(Key)
{
    return false;
}

bool UIElement::onKeyUp(Key)
{
    return false;
}

bool UIElement::contains(int x, int y)
{
    // Local coordinates, half-open: a width of 10 accepts x from 0 to 9.
    return x >= 0 && y >= 0 && x < position_.width() && y < position_.height();
}

void UIElement::animate(double dt, double time)
{
    // The element animates before its children, in tree order.
    if (isAnimated())
        onAnimate(dt, time);
    for (UIElement* child : children_)
        child->animate(dt, time);
}

void UIElement::setDirtyWhole(UILayer layer)
{
    // Reads the shared position, so this works from any thread.
    addDirtyBoxInUI(sharedPosition_.load(), layer);
}

void UIElement::setDirty(box2i rect, UILayer layer)
{
    addDirtyBox(rect, layer);
}

void UIElement::addDirtyBox(box2i rect, UILayer layer) noexcept
{
    // The rect is local. Example: (2,3)-(5,6) on an element at (100,50) becomes (102,53)-(105,56).
    addDirtyBoxInUI(rect.translate(sharedPosition_.load().min), layer);
}

void UIElement::addDirtyBoxInUI(box2i box, UILayer layer) noexcept
{
    DirtyRectList* list = nullptr;
    switch (layer)
    {
    case UILayer::byFlags:
        // An element drawing to both layers marks only the PBR list; one drawing to neither drops
        // the mark.
        if (drawsToPBR())
            list = context_ ? &context_->dirtyListPBR : nullptr;
        else if (drawsToRaw())
            list = context_ ? &context_->dirtyListRaw : nullptr;
        break;
    case UILayer::rawOnly:
        list = context_ ? &context_->dirtyListRaw : nullptr;
        break;
    case UILayer::allLayers:
        // allLayers marks the PBR list.
        list = context_ ? &context_->dirtyListPBR : nullptr;
        break;
    default:
        // Only a cast in our own code can make another value.
        abort();
    }
    // Without a context the mark is dropped.
    if (list != nullptr)
        list->addRect(box);
}

MouseCursor UIElement::cursorWhenDragged()
{
    return dragCursor_;
}

void UIElement::setCursorWhenDragged(MouseCursor cursor)
{
    dragCursor_ = cursor;
}

MouseCursor UIElement::cursorWhenMouseOver()
{
    return hoverCursor_;
}

void UIElement::setCursorWhenMouseOver(MouseCursor cursor)
{
    hoverCursor_ = cursor;
}

void UIElement::onDrawRaw(ImageRef<RGBA>, std::span<const box2i>) {}

void UIElement::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                          ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    // A checkerboard nobody would draw on purpose: an element that forgot to paint shows.
    const RGBA light{150, 150, 150, 0};
    const RGBA dark{100, 100, 100, 0};
    const RGBA material{128, 25, 128, 255};
    for (const box2i& r : dirtyRects)
        for (int32_t y = r.min.y; y < r.max.y; ++y)
        {
            RGBA* diffuse = diffuseMap.scanline(y);
            L16* depth = depthMap.scanline(y);
            RGBA* mat = materialMap.scanline(y);
            for (int32_t x = r.min.x; x < r.max.x; ++x)
            {
                // (x ^ y) & 8 flips every 8 pixels of the cropped view. Example: (8,0) is dark and
                // (8,8) is light.
                diffuse[x] = ((x ^ y) & 8) != 0 ? dark : light;
                depth[x] = L16{15000};
                mat[x] = material;
            }
        }
}

void UIElement::onAnimate(double, double) {}

// ---- Tree ----------------------------------------------------------------------------

void UIElement::setBounds(box2i newPosition) noexcept
{
    // An unchanged position makes no marks and no reflow.
    if (newPosition == position_)
        return;
    // A move uncovers and covers pixels but does not change what the element draws, so the
    // marks bypass the overridable `setDirtyWhole` (a buffered element keeps its content).
    addDirtyBoxInUI(position_, UILayer::byFlags);
    position_ = newPosition;
    // The shared copy is updated before the new area is marked, so marks from other threads
    // already use the new origin.
    sharedPosition_.store(newPosition);
    addDirtyBoxInUI(position_, UILayer::byFlags);
    // reflow runs once the new position is visible to both copies.
    reflow();
}

void UIElement::appendChild(UIElement* child) noexcept
{
    child->parent_ = this;
    children_.pushBack(child);
    // The child takes its status from the parent's computed visibility, so a hidden parent hides
    // the new child.
    child->recomputeVisibilityStatus(visibilityStatus_);
}

void UIElement::recomputeVisibilityStatus(bool parentVisible) noexcept
{
    // Visible only if the element and every ancestor are visible.
    const bool status = visible_ && parentVisible;
    // Stops when nothing changes; that subtree is already consistent.
    if (status == visibilityStatus_)
        return;
    visibilityStatus_ = status;
    // The area is marked both when it appears and when it disappears.
    addDirtyBoxInUI(position_, UILayer::byFlags);
    for (UIElement* child : children_)
        child->recomputeVisibilityStatus(status);
}

void UIElement::setVisible(bool visible) noexcept
{
    visible_ = visible;
    // A parentless element counts its parent as visible.
    recomputeVisibilityStatus(parent_ != nullptr ? parent_->visibilityStatus_ : true);
}

void UIElement::setId(const char* identifier) noexcept
{
    // Truncates to the storage size minus one; null stores an empty identifier.
    const size_t n = identifier ? strnlen(identifier, sizeof(idStorage_) - 1) : 0;
    memcpy(idStorage_, identifier ? identifier : "", n);
    idStorage_[n] = 0;
}

UIElement* UIElement::getElementById(const char* identifier) noexcept
{
    if (identifier == nullptr)
        return nullptr;
    if (strcmp(idStorage_, identifier) == 0)
        return this;
    for (UIElement* child : children_)
        if (UIElement* found = child->getElementById(identifier))
            return found;
    return nullptr;
}

// ---- Routing -------------------------------------------------------------------------

void UIElement::recomputeZOrderedChildren() noexcept
{
    // Rebuilt from children_ on every routing call, so z-order changes take effect on the next
    // event.
    zOrderedChildren_.clear();
    for (UIElement* child : children_)
        zOrderedChildren_.pushBack(child);
    // Descending z-order; the sort is stable, so equal z-orders keep insertion order.
    auto higherFirst = [](UIElement* a, UIElement* b)
    { return a->zOrder_ > b->zOrder_ ? -1 : (a->zOrder_ < b->zOrder_ ? 1 : 0); };
    // The comparator returns -1 when a has the higher z-order and must come first.
    timSort(zOrderedChildren_, context_->sortingScratchBuffer, higherFirst);
}

void UIElement::becomeHovered() noexcept
{
    // Re-hovering the same element fires no exit or enter.
    if (context_->mouseOver == this)
        return;
    if (context_->mouseOver != nullptr)
        context_->mouseOver->onMouseExit();
    context_->mouseOver = this;
    onMouseEnter();
}

void UIElement::takeDrag() noexcept
{
    if (UIElement* old = context_->dragged)
    {
        // The previous drag is stopped before the new one starts.
        old->onStopDrag();
        context_->dragged = nullptr;
    }
    // The dragged element becomes hovered before onBeginDrag.
    becomeHovered();
    context_->dragged = this;
    onBeginDrag();
}

void UIElement::takeFocus() noexcept
{
    if (context_->focused == this)
        return;
    UIElement* old = context_->focused;
    // The focus is set before the old element's onFocusExit, so that element already sees the new
    // focus.
    context_->focused = this;
    if (old != nullptr)
        old->onFocusExit();
    onFocusEnter();
}

bool UIElement::mouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) noexcept
{
    if (context_ == nullptr)
        return false;
    recomputeZOrderedChildren();
    const size_t n = zOrderedChildren_.length();
    size_t i = 0;
    // Children with a z-order at or above this element's are tried first, then the element itself,
    // then the rest. Example: own z-order 0 and children at 2, 0 and -1: 2 and 0, then self, then
    // -1.
    for (; i < n && zOrderedChildren_[i]->zOrder_ >= zOrder_; ++i)
        if (zOrderedChildren_[i]->mouseClick(x, y, button, isDoubleClick, mstate))
            return true;

    const int lx = x - position_.min.x;
    const int ly = y - position_.min.y;
    // Only a visible element whose bounds contain the point gets onMouseClick.
    if (visibilityStatus_ && contains(lx, ly))
    {
        switch (onMouseClick(lx, ly, button, isDoubleClick, mstate))
        {
        case Click::unhandled:
            // The element hides its own lower children from this click.
            return false;
        case Click::startDrag:
            // Drag first, then focus.
            takeDrag();
            takeFocus();
            return true;
        case Click::handled:
            takeFocus();
            return true;
        default:
            // Any other Click value aborts.
            abort();
        }
    }

    for (; i < n; ++i)
        if (zOrderedChildren_[i]->mouseClick(x, y, button, isDoubleClick, mstate))
            return true;
    return false;
}

bool UIElement::mouseWheel(int x, int y, int wheelDeltaX, int wheelDeltaY,
                           MouseState mstate) noexcept
{
    if (context_ == nullptr)
        return false;
    recomputeZOrderedChildren();
    const size_t n = zOrderedChildren_.length();
    size_t i = 0;
    for (; i < n && zOrderedChildren_[i]->zOrder_ >= zOrder_; ++i)
        if (zOrderedChildren_[i]->mouseWheel(x, y, wheelDeltaX, wheelDeltaY, mstate))
            return true;

    const int lx = x - position_.min.x;
    const int ly = y - position_.min.y;
    // Unlike a click, an unhandled wheel event goes on to the lower children.
    if (visibilityStatus_ && contains(lx, ly) &&
        onMouseWheel(lx, ly, wheelDeltaX, wheelDeltaY, mstate))
        return true;

    for (; i < n; ++i)
        if (zOrderedChildren_[i]->mouseWheel(x, y, wheelDeltaX, wheelDeltaY, mstate))
            return true;
    return false;
}

bool UIElement::mouseMove(int x, int y, int dx, int dy, MouseState mstate,
                          bool alreadyFoundMouseOver) noexcept
{
    // Without a context the incoming flag is returned unchanged.
    if (context_ == nullptr)
        return alreadyFoundMouseOver;
    recomputeZOrderedChildren();
    bool found = alreadyFoundMouseOver;
    const size_t n = zOrderedChildren_.length();
    size_t i = 0;
    // Every child is visited even after a hit: a dragged element deeper down still needs
    // its drag movement.
    for (; i < n && zOrderedChildren_[i]->zOrder_ >= zOrder_; ++i)
    {
        const bool hit = zOrderedChildren_[i]->mouseMove(x, y, dx, dy, mstate, found);
        found = found || hit;
    }

    const int lx = x - position_.min.x;
    const int ly = y - position_.min.y;
    // The dragged element gets every move, even when the pointer is outside it or the element is
    // hidden.
    if (context_->dragged == this)
        onMouseDrag(lx, ly, dx, dy, mstate);
    // Hover happens only when nothing is dragged and no element visited earlier took the pointer.
    if (visibilityStatus_ && context_->dragged == nullptr && contains(lx, ly) && !found)
    {
        becomeHovered();
        onMouseMove(lx, ly, dx, dy, mstate);
        found = true;
    }

    for (; i < n; ++i)
    {
        const bool hit = zOrderedChildren_[i]->mouseMove(x, y, dx, dy, mstate, found);
        found = found || hit;
    }
    // Tells the parent whether this subtree, or an earlier one, took the pointer.
    return found;
}

bool UIElement::keyDown(Key key) noexcept
{
    // Keys go to the element and then to its children in insertion order, without any z-order or
    // visibility check.
    if (onKeyDown(key))
        return true;
    for (UIElement* child : children_)
        if (child->keyDown(key))
            return true;
    return false;
}

bool UIElement::keyUp(Key key) noexcept
{
    if (onKeyUp(key))
        return true;
    for (UIElement* child : children_)
        if (child->keyUp(key))
            return true;
    return false;
}

// ---- Drawing -------------------------------------------------------------------------

void UIElement::getDrawLists(Vec<UIElement*>& rawList, Vec<UIElement*>& pbrList) noexcept
{
    // A hidden element skips its whole subtree; otherwise the lists come out in pre-order, parents
    // before children.
    if (!visibilityStatus_)
        return;
    // An element may go into both lists.
    if (drawsToRaw())
        rawList.pushBack(this);
    if (drawsToPBR())
        pbrList.pushBack(this);
    for (UIElement* child : children_)
        child->getDrawLists(rawList, pbrList);
}

bool UIElement::cropToLayer(int32_t w, int32_t h, std::span<const box2i> areas,
                            box2i& view) noexcept
{
    if (position_.empty())
        return false;
    // The element's bounds are clipped to the layer, in UI coordinates.
    view = position_.intersection(box2i::rectangle(0, 0, w, h));
    if (view.empty())
        return false;
    localRectsBuffer_.clear();
    // Areas are moved relative to the view. Example: view (100,50)-(200,150) and area
    // (90,60)-(120,80) intersect in (100,60)-(120,80), which becomes (0,10)-(20,30).
    const vec2i toLocal{-view.min.x, -view.min.y};
    for (const box2i& a : areas)
    {
        const box2i inter = a.intersection(view);
        if (!inter.empty())
            localRectsBuffer_.pushBack(inter.translate(toLocal));
    }
    // False when no area touches the view, so nothing is drawn.
    return !localRectsBuffer_.isEmpty();
}

void UIElement::renderRaw(ImageRef<RGBA> rawLayer, std::span<const box2i> areasToUpdate) noexcept
{
    box2i view;
    if (!cropToLayer(rawLayer.w, rawLayer.h, areasToUpdate, view))
        return;
    // The span points into localRectsBuffer_, which the next cropToLayer call overwrites.
    onDrawRaw(rawLayer.crop(view), {localRectsBuffer_.begin(), localRectsBuffer_.length()});
}

void UIElement::renderPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                          std::span<const box2i> areasToUpdate) noexcept
{
    // The layers share one size; should a caller ever pass different ones, the common part
    // keeps every write inside all three.
    const int32_t w = std::min({diffuse.w, depth.w, material.w});
    const int32_t h = std::min({diffuse.h, depth.h, material.h});
    box2i view;
    if (!cropToLayer(w, h, areasToUpdate, view))
        return;
    // All three views use the same crop, so local coordinates agree across the layers.
    onDrawPBR(diffuse.crop(view), depth.crop(view), material.crop(view),
              {localRectsBuffer_.begin(), localRectsBuffer_.length()});
}

} // namespace tessix
