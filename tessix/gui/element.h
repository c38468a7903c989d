#pragma once
/// `UIElement`: the base of every element of the editor, and the routing of input through the
/// element tree.
///
/// Elements are laid out in UI coordinates (origin at the top-left corner of the editor's user
/// area); the handlers receive element coordinates (origin at the element's own top-left
/// corner). An element paints either the raw layer (`onDrawRaw`), the three PBR layers
/// (`onDrawPBR`: diffuse colour with emissive alpha, 16-bit depth, material), or both, always
/// through views cropped to itself and only inside the dirty boxes it is given.
///
/// Threads: routing, draw lists and drawing run on the thread that drives the window (drawing
/// of different elements also on the pool's workers, each inside its own box). Dirty marking
/// may come from any thread: it only touches the context's locked dirty lists and reads the
/// element's box through a lock-free copy that a resize on the window's thread cannot tear.

#include <atomic>
#include <cstdint>
#include <span>

#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/math/box.h"
#include "tessix/window/window.h"

namespace tessix
{

class UIContext;

/// An element's answer to a click.
enum class Click : int32_t
{
    handled = 0,   ///< consumed; the element takes the keyboard focus
    startDrag = 1, ///< consumed; the element becomes dragged and hovered, then takes the focus
    unhandled = 2, ///< not consumed
};

/// Which dirty list a dirty box goes to.
enum class UILayer : int32_t
{
    byFlags = 0,   ///< the PBR list when the element draws PBR, else the raw list when it draws
                   ///< raw, else nowhere
    rawOnly = 1,   ///< the raw list
    allLayers = 2, ///< the PBR list: the area is lit again and the raw layer redrawn over it
};

/// Base class of every element. Created with `mallocNew`, placed with `setBounds`, attached
/// with `appendChild`; from then on the parent owns it and destroys it with `destroyFree`.
/// Not copyable.
class UIElement
{
public:
    static constexpr uint32_t drawsRawFlag = 1; ///< draws on the raw layer through `onDrawRaw`
    static constexpr uint32_t drawsPBRFlag = 2; ///< draws the PBR layers through `onDrawPBR`
    static constexpr uint32_t animatedFlag = 4; ///< receives `onAnimate` every timer tick

    /// An element of `context` (not owned; may be null only until the owner sets it, as the
    /// root does) with the given layer flags; empty position, z-order 0, visible, default
    /// cursors, empty identifier. [ui-thread]
    UIElement(UIContext* context, uint32_t flags) noexcept;

    /// Destroys and frees every child first. An element that the context still names as
    /// focused, dragged or hovered is forgotten there, so the context must still exist.
    /// [ui-thread]
    virtual ~UIElement();

    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // ---- Operations that subclasses override, in element coordinates. [ui-thread] ----

    /// Places the children from `position`. Called by `setBounds` after a change.
    virtual void reflow();
    /// A button went down at (x, y). Default: `Click::unhandled`.
    virtual Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate);
    /// The wheel turned (deltas in notches, +1 up); true when used. Default: false.
    virtual bool onMouseWheel(int x, int y, int wheelDeltaX, int wheelDeltaY, MouseState mstate);
    /// The pointer moved over the (hovered) element by (dx, dy).
    virtual void onMouseMove(int x, int y, int dx, int dy, MouseState mstate);
    /// The element became the dragged element.
    virtual void onBeginDrag();
    /// The pointer moved during this element's drag; (x, y) may lie far outside the element.
    virtual void onMouseDrag(int x, int y, int dx, int dy, MouseState mstate);
    /// This element's drag ended.
    virtual void onStopDrag();
    /// The element became the hovered element.
    virtual void onMouseEnter();
    /// The element stopped being the hovered element.
    virtual void onMouseExit();
    /// The element took the keyboard focus.
    virtual void onFocusEnter();
    /// The element lost the keyboard focus.
    virtual void onFocusExit();
    /// A key went down; true when used. Default: false.
    virtual bool onKeyDown(Key key);
    /// A key went up; true when used. Default: false.
    virtual bool onKeyUp(Key key);
    /// True when the element-coordinate point (x, y) is part of the element. Default: inside
    /// (0, 0)-(width, height) of `position`.
    virtual bool contains(int x, int y);
    /// One timer tick (seconds since the last tick and since the window opened): `onAnimate`
    /// when animated, then every child in child order, visible or not. [ui-thread: timer]
    virtual void animate(double dt, double time);
    /// Marks the whole `position` dirty on the list that `layer` selects, from one reading of
    /// it: a resize on the window's thread never pairs one box's corner with another's size.
    /// [any-thread]
    virtual void setDirtyWhole(UILayer layer = UILayer::byFlags);
    /// Marks `rect` (element coordinates, not clipped) dirty on the list that `layer`
    /// selects. [any-thread]
    virtual void setDirty(box2i rect, UILayer layer = UILayer::byFlags);
    virtual MouseCursor cursorWhenDragged();
    virtual void setCursorWhenDragged(MouseCursor cursor);
    virtual MouseCursor cursorWhenMouseOver();
    virtual void setCursorWhenMouseOver(MouseCursor cursor);
    /// Paints the raw layer: `rawMap` is cropped to the element, `dirtyRects` are local to it
    /// and non-empty. Default: nothing. [ui-thread or pool worker]
    virtual void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects);
    /// Paints the three PBR layers, cropped and boxed as `onDrawRaw`. Default: a grey 8-pixel
    /// checkerboard at depth 15000, so that an element that forgets to draw shows.
    /// [ui-thread or pool worker]
    virtual void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                           ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects);
    /// The animation step of an animated element. Default: nothing. [ui-thread: timer]
    virtual void onAnimate(double dt, double time);

    // ---- Tree operations, in UI coordinates. [ui-thread] ----

    /// Moves or resizes the element: a changed box marks the old and the new box dirty (by
    /// flags) and calls `reflow`; the current box does nothing. The marks do not go through
    /// the overridable `setDirtyWhole`: a move alone does not ask a buffered element to draw
    /// its content again (its new size does, when it draws).
    void setBounds(box2i newPosition) noexcept;
    /// Takes ownership of `child` (allocated with `mallocNew`) and appends it.
    void appendChild(UIElement* child) noexcept;
    /// Recomputes `visibilityStatus` = `visible` and `parentVisible`; a change marks the
    /// element dirty and recurses into the children.
    void recomputeVisibilityStatus(bool parentVisible) noexcept;
    /// Sets the element's own visibility and recomputes the subtree's status.
    void setVisible(bool visible) noexcept;
    /// Sets the z-order among siblings: higher is drawn later and hit first.
    void setZOrder(int32_t zOrder) noexcept { zOrder_ = zOrder; }
    /// Sets the identifier; at most 63 bytes are kept. Null clears it.
    void setId(const char* identifier) noexcept;

    /// Routes a click at UI point (x, y) through the subtree by z-order; true when consumed.
    /// The routing operations need the context; without one they route nothing.
    bool mouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) noexcept;
    /// Routes a wheel turn by z-order; true when an element used it.
    bool mouseWheel(int x, int y, int wheelDeltaX, int wheelDeltaY, MouseState mstate) noexcept;
    /// Routes a pointer move; returns whether a hovered element has been found so far
    /// (`alreadyFoundMouseOver` or one found in this subtree).
    bool mouseMove(int x, int y, int dx, int dy, MouseState mstate,
                   bool alreadyFoundMouseOver) noexcept;
    /// Offers a key to this element, then to the children in child order; true when used.
    bool keyDown(Key key) noexcept;
    bool keyUp(Key key) noexcept;

    /// Appends the visible elements of the subtree, in pre-order, to the list(s) their flags
    /// select.
    void getDrawLists(Vec<UIElement*>& rawList, Vec<UIElement*>& pbrList) noexcept;
    /// Calls `onDrawRaw` with `rawLayer` cropped to the element and the parts of
    /// `areasToUpdate` (UI coordinates) that fall on it; nothing when none does.
    /// [ui-thread or pool worker]
    void renderRaw(ImageRef<RGBA> rawLayer, std::span<const box2i> areasToUpdate) noexcept;
    /// The same for the three PBR layers, which share one size. [ui-thread or pool worker]
    void renderPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                   std::span<const box2i> areasToUpdate) noexcept;
    /// Depth-first, pre-order search for an element with this identifier; null when none.
    UIElement* getElementById(const char* identifier) noexcept;

    // ---- Read access. [ui-thread] ----

    UIElement* getParent() const noexcept { return parent_; }
    const box2i& getPosition() const noexcept { return position_; }
    std::span<UIElement* const> getChildren() const noexcept
    {
        return {children_.begin(), children_.length()};
    }
    uint32_t getFlags() const noexcept { return flags_; }
    bool drawsToPBR() const noexcept { return (flags_ & drawsPBRFlag) != 0; }
    bool drawsToRaw() const noexcept { return (flags_ & drawsRawFlag) != 0; }
    bool isAnimated() const noexcept { return (flags_ & animatedFlag) != 0; }
    int32_t getZOrder() const noexcept { return zOrder_; }
    bool isVisible() const noexcept { return visible_; }
    bool getVisibilityStatus() const noexcept { return visibilityStatus_; }
    UIContext* getContext() const noexcept { return context_; }
    const char* getId() const noexcept { return idStorage_; }

protected:
    /// Set by an owner that builds its context after the element (the editor's root), and
    /// cleared (null) by it before it frees the context.
    void setContext(UIContext* context) noexcept { context_ = context; }

    /// Destroys and frees every child now. The context must outlive every element (element
    /// destructors read it), so an owner that frees its context while the element itself lives
    /// on (the editor's root) calls this first, then `setContext(nullptr)`.
    void destroyChildren() noexcept;

    /// (0, 0, width, height): the element's own box in element coordinates. [any-thread]
    box2i localBounds() const noexcept
    {
        const box2i position = sharedPosition_.load();
        return box2i::fromSize(0, 0, position.width(), position.height());
    }
    /// The marking of `UIElement::setDirty` itself, which moves and visibility changes use:
    /// they change where the element shows, not what it draws. [any-thread]
    void addDirtyBox(box2i rect, UILayer layer) noexcept;

private:
    // A box that one thread writes and any thread reads whole, without a lock: two slots, each
    // with a version that is odd while the slot is written. The writer fills the slot that
    // readers are not directed to and then directs them to it, so a reader never waits for a
    // writer interrupted half-way; it reads again only when the writer has stored twice during
    // its read. Readers never write, so a parameter listener on the audio thread can read it.
    class SharedBox
    {
    public:
        // Publishes `box`. [one writer thread at a time]
        void store(const box2i& box) noexcept;
        // The last published box (empty before the first). Lock-free, no allocation. [any-thread]
        box2i load() const noexcept;

    private:
        struct Slot
        {
            std::atomic<uint32_t> version{0};
            std::atomic<int32_t> minX{0}, minY{0}, maxX{0}, maxY{0};
        };
        Slot slots_[2];
        std::atomic<uint32_t> current_{0};
    };

    // Adds `box` (UI coordinates) to the list that `layer` selects. [any-thread]
    void addDirtyBoxInUI(box2i box, UILayer layer) noexcept;
    void recomputeZOrderedChildren() noexcept;
    // The routing step of `Click::startDrag` and `Click::handled` on this element.
    void takeDrag() noexcept;
    void takeFocus() noexcept;
    void becomeHovered() noexcept;
    // The part of `position_` inside a layer of w x h pixels, and the parts of the areas
    // inside it in its own coordinates (in `localRectsBuffer_`). False when nothing remains.
    bool cropToLayer(int32_t w, int32_t h, std::span<const box2i> areas, box2i& view) noexcept;

    UIElement* parent_ = nullptr;
    // Read on the window's thread, which alone writes it (`setBounds`).
    box2i position_{};
    // The same box for the marks that any thread makes.
    SharedBox sharedPosition_;
    Vec<UIElement*> children_;
    uint32_t flags_ = 0;
    int32_t zOrder_ = 0;
    UIContext* context_ = nullptr;
    bool visible_ = true;
    bool visibilityStatus_ = true;
    Vec<box2i> localRectsBuffer_;
    Vec<UIElement*> zOrderedChildren_;
    MouseCursor dragCursor_ = MouseCursor::pointer;
    MouseCursor hoverCursor_ = MouseCursor::pointer;
    char idStorage_[64] = {};
};

} // namespace tessix
