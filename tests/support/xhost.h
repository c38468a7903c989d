#pragma once
/// A test host for the editor's X11 window: it plays the part of a plug-in host on its own
/// display connection. It creates top-level windows to act as the parent handed to `openUI`,
/// looks at the window tree, takes screenshots (`XGetImage`, saved as PNG when asked), sends
/// input through the real server (XTest), resizes windows, and counts the X clients and the
/// resources each holds (X-Resource extension).
///
/// Input goes through the server exactly as a user's would, so it reaches whatever window is
/// under the pointer (or holds the keyboard focus). Button presses of buttons 1-3 (and 8 up)
/// are spaced 650 ms apart by default, because any two presses within 500 ms are a
/// double click; `pressNow` skips the spacing when a test wants a double click. Wheel steps
/// (buttons 4-7) are never spaced.
///
/// All calls are made from the test's own thread.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/wait.h"

namespace tessix::test
{

/// Milliseconds on a monotonic clock.
int64_t monotonicMs();

/// Threads of this process right now (/proc/self/task).
int processThreadCount();

/// The pixels of a window area, as 0xRRGGBB. Channels narrower than 8 bits (a 16-bit visual)
/// come back in the top bits: 5-bit red r reads as r << 3.
struct Screenshot
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
    bool empty() const { return rgb.empty(); }
    /// Writes an 8-bit RGB PNG; false when the file cannot be written.
    bool savePng(const std::string& path) const;
};

/// Share of the pixels (0xRRGGBB) that are not (nearly) black: how much of an area an editor
/// has drawn. 0 for no pixels.
double litShare(const std::vector<uint32_t>& rgb);
inline double litShare(const Screenshot& s)
{
    return litShare(s.rgb);
}

/// Where a window sits and what it is, as the server reports it.
struct WindowInfo
{
    bool exists = false;
    Window parent = 0;
    int x = 0, y = 0, width = 0, height = 0, depth = 0;
    VisualID visual = 0;
    bool viewable = false;
};

class TestHost
{
public:
    TestHost() = default;
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    /// Connects to `displayName` (null: DISPLAY); false when the server is not there.
    bool connect(const char* displayName = nullptr);
    void disconnect();
    Display* display() const { return display_; }

    /// A mapped top-level window at (x, y) of `screen`, width x height, black, with the screen's
    /// default visual: the parent to hand to `openUI` (as `reinterpret_cast<void*>(window)`).
    /// Windows made later lie on top; a window that is covered gets no expose events.
    Window createWindow(int width, int height, int screen = 0, int x = 0, int y = 0);
    void destroyWindow(Window window);
    /// Resizes any window (the host's own, or the editor's child as a host does on layout).
    void resize(Window window, int width, int height);

    WindowInfo query(Window window);
    std::vector<Window> children(Window window);

    /// The area of `window` (width/height 0: to its right and bottom edges).
    Screenshot screenshot(Window window, int x = 0, int y = 0, int width = 0, int height = 0);

    /// Pointer to (x, y) of `window`.
    void moveTo(Window window, int x, int y);
    /// Button down, spaced 650 ms after the previous spaced press (buttons 1-3, 8+).
    void press(unsigned button);
    /// Button down at once.
    void pressNow(unsigned button);
    void release(unsigned button);
    /// press + release.
    void click(unsigned button);
    /// One wheel step: buttons 4 up, 5 down, 6 left, 7 right.
    void wheel(unsigned button);
    /// Presses and releases the key that types `symbol` (with Shift, or Num Lock on the
    /// keypad, when it needs it).
    void typeKey(KeySym symbol);
    void keyDown(KeySym symbol);
    void keyUp(KeySym symbol);
    /// Gives `window` the keyboard focus.
    void focus(Window window);

    /// Waits until the server has handled every request of this connection.
    void sync();

    /// X clients connected to the server.
    int clientCount();
    /// Resources held by the client that owns `anyId` (windows, GCs, colormaps, pixmaps...);
    /// -1 when the server does not know that client.
    long clientResourceCount(XID anyId);

private:
    bool needsShift(KeySym symbol, KeyCode code);
    void key(KeySym symbol, bool down);

    Display* display_ = nullptr;
    int64_t lastSpacedPressMs_ = -100000;
};

} // namespace tessix::test
