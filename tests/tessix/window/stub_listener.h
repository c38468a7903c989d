#pragma once
// A window listener that stands in for the editor: it owns a pixel buffer filled with a known
// pattern, hands it to the window on every resize, and counts and records every call (input
// with its coordinates) so that tests can compare what the server delivered.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tessix/window/window.h"

namespace tessix::test
{

/// One recorded input call.
struct ListenerCall
{
    enum class Kind
    {
        click,
        release,
        wheel,
        move,
        keyDown,
        keyUp,
        exited,
        captureCancelled,
    };
    Kind kind;
    int x = 0;
    int y = 0;
    int a = 0; ///< button (click, release), wheel dx, move dx, key
    int b = 0; ///< wheel dy, move dy
    bool doubleClick = false;
    MouseState state{};
};

class StubListener : public IWindowListener
{
public:
    /// The colour (0xRRGGBB) that pixel (x, y) shows in pattern `phase`.
    static uint32_t patternRGB(int x, int y, int phase)
    {
        const uint32_t r = uint32_t(x ^ y) & 0xFF;
        const uint32_t g = uint32_t(y * 3 + phase * 50) & 0xFF;
        const uint32_t b = uint32_t(x * 5 + phase * 90) & 0xFF;
        return r << 16 | g << 8 | b;
    }

    // ---- IWindowListener
    bool onMouseClick(int x, int y, MouseButton button, bool isDoubleClick,
                      MouseState state) override
    {
        record({ListenerCall::Kind::click, x, y, int(button), 0, isDoubleClick, state});
        return true;
    }
    bool onMouseRelease(int x, int y, MouseButton button, MouseState state) override
    {
        record({ListenerCall::Kind::release, x, y, int(button), 0, false, state});
        return true;
    }
    bool onMouseWheel(int x, int y, int dx, int dy, MouseState state) override
    {
        record({ListenerCall::Kind::wheel, x, y, dx, dy, false, state});
        return true;
    }
    void onMouseMove(int x, int y, int dx, int dy, MouseState state) override
    {
        record({ListenerCall::Kind::move, x, y, dx, dy, false, state});
    }
    bool onKeyDown(Key key) override
    {
        record({ListenerCall::Kind::keyDown, 0, 0, int(key), 0, false, {}});
        return true;
    }
    bool onKeyUp(Key key) override
    {
        record({ListenerCall::Kind::keyUp, 0, 0, int(key), 0, false, {}});
        return true;
    }
    void onDraw(WindowPixelFormat format) override
    {
        std::lock_guard lock(mutex_);
        if (format != WindowPixelFormat::BGRA8)
            ++wrongFormats_;
        if (drawnPhase_ != phase_)
            fill();
        dirty_ = box2i{};
        ++draws_;
    }
    ImageRef<RGBA> onResized(int width, int height) override
    {
        std::lock_guard lock(mutex_);
        sizes_.push_back({width, height});
        width_ = width;
        height_ = height;
        pixels_.assign(size_t(width) * size_t(height) * 4, 0);
        fill();
        ImageRef<RGBA> view;
        view.w = width;
        view.h = height;
        view.pitch = int64_t(width) * 4;
        view.pixels = reinterpret_cast<RGBA*>(pixels_.data());
        return view;
    }
    void recomputeDirtyAreas() override
    {
        std::lock_guard lock(mutex_);
        ++recomputes_;
    }
    box2i getDirtyRectangle() override
    {
        std::lock_guard lock(mutex_);
        return dirty_;
    }
    void onMouseCaptureCancelled() override { record({ListenerCall::Kind::captureCancelled}); }
    void onMouseExitedWindow() override { record({ListenerCall::Kind::exited}); }
    void onAnimate(double dt, double time) override
    {
        std::lock_guard lock(mutex_);
        animations_.push_back({dt, time});
    }
    MouseCursor getMouseCursor() override { return MouseCursor::pointer; }

    // ---- What the test asks
    /// The next frame draws pattern `phase` over the whole buffer, and `dirty` is reported as
    /// the area that changes (the window puts only that on screen).
    void change(int phase, box2i dirty)
    {
        std::lock_guard lock(mutex_);
        phase_ = phase;
        dirty_ = dirty;
    }
    std::vector<ListenerCall> calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<ListenerCall> callsOf(ListenerCall::Kind kind)
    {
        std::vector<ListenerCall> all = calls();
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [kind](const ListenerCall& c) { return c.kind != kind; }),
                  all.end());
        return all;
    }
    void clearCalls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    int draws()
    {
        std::lock_guard lock(mutex_);
        return draws_;
    }
    int recomputes()
    {
        std::lock_guard lock(mutex_);
        return recomputes_;
    }
    int wrongFormats()
    {
        std::lock_guard lock(mutex_);
        return wrongFormats_;
    }
    std::vector<std::pair<int, int>> sizes()
    {
        std::lock_guard lock(mutex_);
        return sizes_;
    }
    std::vector<std::pair<double, double>> animations()
    {
        std::lock_guard lock(mutex_);
        return animations_;
    }
    int phase()
    {
        std::lock_guard lock(mutex_);
        return phase_;
    }

private:
    void record(const ListenerCall& call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    // Writes the pattern in the window's order: blue, green, red, alpha.
    void fill()
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
            {
                const uint32_t rgb = patternRGB(x, y, phase_);
                uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
                p[0] = uint8_t(rgb);
                p[1] = uint8_t(rgb >> 8);
                p[2] = uint8_t(rgb >> 16);
                p[3] = 255;
            }
        drawnPhase_ = phase_;
    }

    std::mutex mutex_;
    std::vector<ListenerCall> calls_;
    std::vector<std::pair<int, int>> sizes_;
    std::vector<std::pair<double, double>> animations_;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int phase_ = 0;
    int drawnPhase_ = 0;
    box2i dirty_{};
    int draws_ = 0;
    int recomputes_ = 0;
    int wrongFormats_ = 0;
};

} // namespace tessix::test
