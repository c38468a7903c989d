#pragma once
// A small editor of plain elements for the frame pipeline's tests and benchmark: the editor's
// size rule (666 x 638, six ratios 0.75 .. 2.0), a lit background, flat rectangles with colour,
// depth and material (two of them overlapping), one animated element, one raw-layer element and
// one element that records the input it gets. Children are laid out from design boxes scaled by
// the user area's size, so every scale places them the same way.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "tessix/core/heap.h"
#include "tessix/core/sync.h"
#include "tessix/gui/graphics.h"
#include "tessix/gui/sizeconstraints.h"

namespace guitest
{

using tessix::box2i;
using tessix::ImageRef;
using tessix::L16;
using tessix::RGBA;
using tessix::UIElement;

inline tessix::SizeConstraints testEditorConstraints()
{
    static const float ratios[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    return tessix::makeSizeConstraintsDiscrete(666, 638, ratios, 6);
}

/// The core's recursive mutex, created with the object (the Windows builds' thread model has
/// no std::mutex).
struct TestMutex
{
    TestMutex() { mutex.lazyThreadSafeInitialization(); }
    tessix::UncheckedMutex mutex;
};
using TestLock = tessix::MutexLock;

/// Paints flat layers inside the dirty boxes.
inline void fillLayers(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                       std::span<const box2i> dirty, RGBA colour, uint16_t depthValue,
                       RGBA materialValue)
{
    for (const box2i& r : dirty)
        for (int32_t y = r.min.y; y < r.max.y; ++y)
        {
            RGBA* d = diffuse.scanline(y);
            L16* z = depth.scanline(y);
            RGBA* m = material.scanline(y);
            for (int32_t x = r.min.x; x < r.max.x; ++x)
            {
                d[x] = colour;
                z[x] = L16{depthValue};
                m[x] = materialValue;
            }
        }
}

/// Order in which elements were drawn, across all elements of a frame.
inline std::atomic<int> gDrawSequence{0};

/// A flat lit rectangle. Counts its draws and remembers when it was last drawn.
class RectElement : public UIElement
{
public:
    RectElement(tessix::UIContext* context, uint32_t flags, RGBA colour, uint16_t depth,
                RGBA material)
        : UIElement(context, flags | drawsPBRFlag)
        , colour_(pack(colour))
        , depth_(depth)
        , material_(material)
    {
    }

    /// A new colour, marked dirty; safe from any thread.
    void setColour(RGBA colour)
    {
        colour_.store(pack(colour), std::memory_order_relaxed);
        setDirtyWhole();
    }
    RGBA colour() const { return unpack(colour_.load(std::memory_order_relaxed)); }

    void onDrawPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                   std::span<const box2i> dirty) override
    {
        fillLayers(diffuse, depth, material, dirty, colour(), depth_, material_);
        drawOrder.store(gDrawSequence.fetch_add(1) + 1);
        pbrDraws.fetch_add(1);
        if (onDrawHook)
        {
            auto hook = onDrawHook;
            onDrawHook = nullptr;
            hook(this);
        }
    }

    std::atomic<int> pbrDraws{0};
    std::atomic<int> drawOrder{0};
    void (*onDrawHook)(RectElement*) = nullptr; ///< runs once, during the next draw

private:
    static uint32_t pack(RGBA c)
    {
        return uint32_t(c.r) | c.g << 8 | c.b << 16 | uint32_t(c.a) << 24;
    }
    static RGBA unpack(uint32_t v)
    {
        return RGBA{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    std::atomic<uint32_t> colour_;
    uint16_t depth_;
    RGBA material_;
};

/// A rectangle whose colour cycles with time while not paused.
class AnimatedElement final : public RectElement
{
public:
    explicit AnimatedElement(tessix::UIContext* context)
        : RectElement(context, animatedFlag, RGBA{90, 200, 90, 0}, 26000, RGBA{90, 0, 200, 255})
    {
    }

    void onAnimate(double /*dt*/, double time) override
    {
        ticks.fetch_add(1);
        if (paused.load())
            return;
        const auto level = uint8_t(128 + 100 * std::sin(time * 6.0));
        setColour(RGBA{90, level, 90, 0});
    }

    std::atomic<bool> paused{false};
    std::atomic<int> ticks{0};
};

/// Paints an opaque frame with a dot inside, on the raw layer over the lit image.
class RawElement final : public UIElement
{
public:
    explicit RawElement(tessix::UIContext* context)
        : UIElement(context, drawsRawFlag)
    {
    }

    void onDrawRaw(ImageRef<RGBA> raw, std::span<const box2i> dirty) override
    {
        const int32_t w = raw.w;
        const int32_t h = raw.h;
        for (const box2i& r : dirty)
            for (int32_t y = r.min.y; y < r.max.y; ++y)
                for (int32_t x = r.min.x; x < r.max.x; ++x)
                {
                    const bool edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
                    if (edge)
                        raw.scanline(y)[x] = RGBA{250, 250, 250, 255};
                }
        rawDraws.fetch_add(1);
    }

    std::atomic<int> rawDraws{0};
};

/// One piece of input as the recording element saw it (element coordinates).
struct InputRecord
{
    enum Kind
    {
        click,
        drag,
        stopDrag,
        wheel,
        keyDown,
        keyUp
    } kind;
    int x = 0, y = 0;
    int a = 0, b = 0; ///< button and double click, wheel deltas, drag movement, key
};

/// Takes clicks (left button starts a drag), drags, wheel steps and keys, and records them.
class InputRecorder final : public RectElement
{
public:
    explicit InputRecorder(tessix::UIContext* context)
        : RectElement(context, 0, RGBA{150, 110, 200, 0}, 22000, RGBA{140, 0, 180, 255})
    {
    }

    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState) override
    {
        add({InputRecord::click, x, y, button, isDoubleClick ? 1 : 0});
        return button == 0 ? tessix::Click::startDrag : tessix::Click::handled;
    }
    void onMouseDrag(int x, int y, int dx, int dy, tessix::MouseState) override
    {
        add({InputRecord::drag, x, y, dx, dy});
    }
    void onStopDrag() override { add({InputRecord::stopDrag}); }
    bool onMouseWheel(int x, int y, int wx, int wy, tessix::MouseState) override
    {
        add({InputRecord::wheel, x, y, wx, wy});
        return true;
    }
    bool onKeyDown(tessix::Key key) override
    {
        add({InputRecord::keyDown, 0, 0, int(key)});
        return true;
    }
    bool onKeyUp(tessix::Key key) override
    {
        add({InputRecord::keyUp, 0, 0, int(key)});
        return true;
    }

    std::vector<InputRecord> records()
    {
        TestLock lock(mutex_.mutex);
        return records_;
    }
    std::vector<InputRecord> recordsOf(InputRecord::Kind kind)
    {
        std::vector<InputRecord> out;
        for (const InputRecord& r : records())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    void clear()
    {
        TestLock lock(mutex_.mutex);
        records_.clear();
    }

private:
    void add(InputRecord r)
    {
        TestLock lock(mutex_.mutex);
        records_.push_back(r);
    }
    TestMutex mutex_;
    std::vector<InputRecord> records_;
};

/// `pixels` BGRA8 pixels of a window buffer as 0xRRGGBB, the form of a screenshot.
inline std::vector<uint32_t> rgbOfWindowBuffer(const uint8_t* bgra, size_t pixels)
{
    std::vector<uint32_t> out(pixels);
    for (size_t i = 0; i < pixels; ++i)
    {
        const uint8_t* p = bgra + 4 * i;
        out[i] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    return out;
}

/// Follows an editor's collections of dirty areas (one per timer tick of an open window) and
/// whether each found anything left to draw, so that a test can wait for the editor to come to
/// rest instead of guessing from how long no frame came. Noted under the window's dirty lock,
/// which also serialises the frames; read from any thread.
class QuietTicks
{
public:
    /// After a collection; `quiet` when it left nothing for the next frame. [ui-thread]
    void note(bool quiet) noexcept
    {
        const uint64_t v = state_.load(std::memory_order_relaxed);
        const uint64_t count = (v >> 32) + 1;
        const uint64_t streak = quiet ? (v & 0xFFFFFFFFu) + 1 : 0;
        state_.store(count << 32 | streak, std::memory_order_release);
    }
    /// Collections so far: a mark for `restingSince`. [any-thread]
    uint32_t count() const noexcept
    {
        return uint32_t(state_.load(std::memory_order_acquire) >> 32);
    }
    /// True when the last `ticks` collections found nothing to draw and the last of them began
    /// after `count()` returned `mark` (the one that ended next may have begun before): by then
    /// everything marked dirty before the mark was drawn, and the animations have stopped.
    /// [any-thread]
    bool restingSince(uint32_t mark, uint32_t ticks) const noexcept
    {
        const uint64_t v = state_.load(std::memory_order_acquire);
        return (v >> 32) >= uint64_t(mark) + 2 && (v & 0xFFFFFFFFu) >= ticks;
    }

private:
    std::atomic<uint64_t> state_{0}; ///< collections << 32 | quiet ones in a row
};

/// The test editor. Exposes the pipeline's lists and buffers to the tests; counts frames and
/// records the layout of the last resize for other threads (with release/acquire, so a test
/// that saw a frame count may read the window buffer of that frame).
class TestEditor final : public tessix::GUIGraphics
{
public:
    // Design boxes at 666 x 638.
    static constexpr box2i kRectA = box2i::rectangle(40, 40, 240, 200);
    static constexpr box2i kRectB = box2i::rectangle(300, 60, 620, 260);
    static constexpr box2i kRectC = box2i::rectangle(180, 150, 330, 300); // over A, z 1
    static constexpr box2i kKnob = box2i::rectangle(470, 300, 530, 360);  // 60 x 60
    static constexpr box2i kAnimated = box2i::rectangle(60, 360, 180, 480);
    static constexpr box2i kRaw = box2i::rectangle(400, 420, 600, 500);
    static constexpr box2i kRecorder = box2i::rectangle(240, 360, 380, 600);

    explicit TestEditor(int poolThreads = 0, uint32_t rootFlags = drawsPBRFlag)
        : GUIGraphics(testEditorConstraints(), rootFlags, poolThreads)
    {
        setUpdateMargin(19);
        tessix::UIContext* c = getUIContext();
        rectA =
            add<RectElement>(c, 0u, RGBA{200, 60, 40, 0}, uint16_t(30000), RGBA{60, 0, 255, 255});
        rectB = add<RectElement>(c, 0u, RGBA{40, 160, 200, 0}, uint16_t(20000),
                                 RGBA{200, 120, 128, 255});
        rectC = add<RectElement>(c, 0u, RGBA{220, 220, 60, 40}, uint16_t(40000),
                                 RGBA{100, 0, 200, 255});
        rectC->setZOrder(1);
        knob = add<RectElement>(c, 0u, RGBA{230, 230, 230, 0}, uint16_t(36000),
                                RGBA{40, 255, 255, 255});
        animated = add<AnimatedElement>(c);
        raw = add<RawElement>(c);
        recorder = add<InputRecorder>(c);
        layOut(666, 638);
    }

    ~TestEditor() override { closeUI(); }

    void reflow() override
    {
        const box2i p = getPosition();
        layOut(p.width(), p.height());
    }

    void onDrawPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                   std::span<const box2i> dirty) override
    {
        if (checkerboardRoot)
        {
            UIElement::onDrawPBR(diffuse, depth, material, dirty);
            return;
        }
        fillLayers(diffuse, depth, material, dirty, RGBA{70, 72, 80, 0}, 12000,
                   RGBA{200, 0, 60, 255});
    }

    // ---- What the tests read. ----

    int frames() const { return frames_.load(std::memory_order_acquire); }
    /// Margin pixels (outside the user area) that the first frame after each resize left
    /// other than opaque black, summed over the resizes: what that frame would show there.
    int64_t unpaintedAfterResize() const
    {
        return unpaintedAfterResize_.load(std::memory_order_acquire);
    }
    /// The collections of dirty areas and whether they left anything to draw.
    const QuietTicks& quietTicks() const { return quietTicks_; }
    /// The layout of the last resize: window size, then the user area.
    box2i lastUserArea() const
    {
        TestLock lock(layoutMutex_.mutex);
        return lastUserArea_;
    }
    std::pair<int, int> lastWindowSize() const
    {
        TestLock lock(layoutMutex_.mutex);
        return lastWindowSize_;
    }
    /// Copy of the window buffer as 0xRRGGBB (the window's BGRA8 order), taken on the
    /// drawing thread's side of `frames()`.
    std::vector<uint32_t> windowRGB() const
    {
        TestLock lock(layoutMutex_.mutex);
        return rgbOfWindowBuffer(windowBuffer,
                                 size_t(lastWindowSize_.first) * size_t(lastWindowSize_.second));
    }
    /// Window box of a design box at the current layout.
    box2i windowBoxOf(UIElement* element) const
    {
        const box2i area = lastUserArea();
        return element->getPosition().translate(tessix::vec2i{area.min.x, area.min.y});
    }

    // Pipeline internals for the tests.
    const tessix::Vec<box2i>& pbrBoxes() const { return pbrDirtyBoxes; }
    const tessix::Vec<box2i>& rawBoxes() const { return rawDirtyBoxes; }
    const tessix::Vec<box2i>& compositeBoxesList() const { return compositeBoxes; }
    const tessix::Vec<box2i>& displayBoxesList() const { return displayBoxesDisjoint; }
    const tessix::Vec<box2i>& tiles() const { return compositeTiles; }
    const tessix::Vec<UIElement*>& pbrList() const { return pbrDrawList; }
    const uint8_t* buffer() const { return windowBuffer; }
    int mipmapRebuilds() const { return mipmapRebuilds_; }

    /// One frame as a window would make it: collect, then draw. [test thread, no window]
    void frame()
    {
        getWindowListener()->recomputeDirtyAreas();
        getWindowListener()->onDraw(tessix::WindowPixelFormat::BGRA8);
    }

    RectElement* rectA = nullptr;
    RectElement* rectB = nullptr;
    RectElement* rectC = nullptr;
    RectElement* knob = nullptr;
    AnimatedElement* animated = nullptr;
    RawElement* raw = nullptr;
    InputRecorder* recorder = nullptr;
    bool checkerboardRoot = false;

protected:
    void doDraw(tessix::WindowPixelFormat format) noexcept override
    {
        {
            TestLock lock(layoutMutex_.mutex);
            GUIGraphics::doDraw(format);
            if (resizedSinceDraw_)
            {
                resizedSinceDraw_ = false;
                unpaintedAfterResize_.fetch_add(marginPixelsNotBlack(), std::memory_order_release);
            }
        }
        frames_.fetch_add(1, std::memory_order_release);
    }
    void recomputeDirtyAreas() noexcept override
    {
        GUIGraphics::recomputeDirtyAreas();
        quietTicks_.note(pbrDirtyBoxes.isEmpty() && rawDirtyBoxes.isEmpty() &&
                         !reportWholeWindowDirty.load(std::memory_order_acquire));
    }
    void regenerateMipmaps() noexcept override
    {
        if (!pbrDirtyBoxes.isEmpty())
            ++mipmapRebuilds_;
        GUIGraphics::regenerateMipmaps();
    }
    ImageRef<RGBA> doResize(int width, int height) noexcept override
    {
        TestLock lock(layoutMutex_.mutex);
        ImageRef<RGBA> view = GUIGraphics::doResize(width, height);
        lastUserArea_ = userArea;
        lastWindowSize_ = {width, height};
        resizedSinceDraw_ = true;
        return view;
    }

private:
    template <class T, class... Args> T* add(Args... args)
    {
        T* element = tessix::mallocNew<T>(args...);
        appendChild(element);
        return element;
    }

    static box2i scaled(box2i design, int w, int h)
    {
        auto sx = [&](int v) { return int(std::lround(double(v) * w / 666.0)); };
        auto sy = [&](int v) { return int(std::lround(double(v) * h / 638.0)); };
        return box2i::rectangle(sx(design.min.x), sy(design.min.y), sx(design.max.x),
                                sy(design.max.y));
    }

    void layOut(int w, int h)
    {
        if (rectA == nullptr)
            return;
        rectA->setBounds(scaled(kRectA, w, h));
        rectB->setBounds(scaled(kRectB, w, h));
        rectC->setBounds(scaled(kRectC, w, h));
        knob->setBounds(scaled(kKnob, w, h));
        animated->setBounds(scaled(kAnimated, w, h));
        raw->setBounds(scaled(kRaw, w, h));
        recorder->setBounds(scaled(kRecorder, w, h));
    }

    /// Pixels of the window buffer outside the user area that are not opaque black. Holding
    /// the layout lock.
    int64_t marginPixelsNotBlack() const
    {
        const auto [w, h] = lastWindowSize_;
        int64_t bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = windowBuffer + (size_t(y) * size_t(w) + size_t(x)) * 4;
                bad += !lastUserArea_.contains(x, y) && (p[0] | p[1] | p[2] | (255 - p[3])) != 0
                           ? 1
                           : 0;
            }
        return bad;
    }

    std::atomic<int> frames_{0};
    std::atomic<int64_t> unpaintedAfterResize_{0};
    bool resizedSinceDraw_ = false; ///< guarded by the layout lock
    QuietTicks quietTicks_;
    int mipmapRebuilds_ = 0;
    mutable TestMutex layoutMutex_;
    box2i lastUserArea_{};
    std::pair<int, int> lastWindowSize_{0, 0};
};

/// Share of the pixels of a w x h image of 0xRRGGBB values that look like the default
/// element's 8-pixel checkerboard: the brightness changes clearly 8 pixels to the right and
/// comes back 16 pixels to the right. Flat lit surfaces, edges and gradients score near 0; a
/// checkerboard scores near 1 over its area.
inline double checkerboardShare(const std::vector<uint32_t>& rgb, int w, int h)
{
    auto luma = [&](int x, int y)
    {
        const uint32_t v = rgb[size_t(y) * size_t(w) + size_t(x)];
        return int((v >> 16) & 255) + int((v >> 8) & 255) + int(v & 255);
    };
    int64_t hits = 0;
    int64_t total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 16 < w; ++x)
        {
            const int a = luma(x, y);
            ++total;
            if (std::abs(a - luma(x + 8, y)) > 30 && std::abs(a - luma(x + 16, y)) <= 6)
                ++hits;
        }
    return total == 0 ? 0.0 : double(hits) / double(total);
}

/// The largest `checkerboardShare` of any whole 64 x 64 tile of a w x h image of 0xRRGGBB
/// values: the default element's checkerboard scores near 1 over the area it covers, a drawn
/// interface (keys, ticks and text included) far below.
inline double worstCheckerboardTile(const std::vector<uint32_t>& rgb, int w, int h)
{
    double worst = 0.0;
    std::vector<uint32_t> tile(64 * 64);
    for (int ty = 0; ty + 64 <= h; ty += 64)
        for (int tx = 0; tx + 64 <= w; tx += 64)
        {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    tile[size_t(y * 64 + x)] = rgb[size_t(ty + y) * size_t(w) + size_t(tx + x)];
            worst = std::max(worst, checkerboardShare(tile, 64, 64));
        }
    return worst;
}

} // namespace guitest
