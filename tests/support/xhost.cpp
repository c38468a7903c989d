/*
 * Drives an X display for the tests, using Xlib for windows and screenshots, XTest for synthetic
 * pointer and key input, and X-Resource for client and resource counts. TestHost holds one Display
 * connection, which connect must open before any other call. Each input it sends is followed by an
 * XSync, so the server has handled it before the test looks for the effect. Queries about windows
 * that another client may destroy install an error handler that ignores errors, and they sync
 * before restoring the previous handler. Screenshots hold 0xRRGGBB words, which litShare and
 * savePng read.
 */
#include "support/xhost.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tessix/graphics/png_writer.h"

namespace tessix::test
{

namespace
{

// More than the 500 ms double-click window, plus the up to 100 ms that an idle window may take
// to notice the first of two presses.
constexpr int64_t kPressSpacingMs = 650;

bool isWheel(unsigned button)
{
    // By the X convention buttons 4 to 7 are scroll steps; they are exempt from press spacing.
    return button >= 4 && button <= 7;
}

// 8-bit value of the channel under `mask`, narrow channels in the top bits.
uint32_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // The masked bits are shifted down and then widened or narrowed to 8 bits. A 5-bit mask 0xF800
    // gives shift 11 and a left shift of 3, so 31 becomes 248. An 8-bit mask passes the value
    // through, and a 10-bit mask drops the two low bits.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = uint32_t((pixel & mask) >> shift);
    return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}

} // namespace

double litShare(const std::vector<uint32_t>& rgb)
{
    size_t lit = 0;
    for (uint32_t v : rgb)
        lit += ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255) > 24;
    return rgb.empty() ? 0.0 : double(lit) / double(rgb.size());
}

int64_t monotonicMs()
{
    // The steady clock has an arbitrary epoch, so only differences between these values mean
    // anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int processThreadCount()
{
    int count = 0;
    // Each entry of /proc/self/task is one thread of this process, and "." and ".." are skipped.
    // The count is 0 if the directory cannot be opened.
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

bool Screenshot::savePng(const std::string& path) const
{
    // Each 0xRRGGBB word becomes three samples in red, green, blue order for the PNG encoder.
    std::vector<uint16_t> samples;
    samples.reserve(rgb.size() * 3);
    for (uint32_t p : rgb)
    {
        samples.push_back(uint16_t(p >> 16 & 0xFF));
        samples.push_back(uint16_t(p >> 8 & 0xFF));
        samples.push_back(uint16_t(p & 0xFF));
    }
    const std::vector<uint8_t> png =
        pngtest::encode(uint32_t(width), uint32_t(height), 8, 2, samples);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose is checked as well, so a failure to flush buffered data also returns false. The file
    // is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

TestHost::~TestHost()
{
    disconnect();
}

bool TestHost::connect(const char* displayName)
{
    // Any earlier connection is closed first. XInitThreads must come before the display is opened
    // so the connection can be used from several threads.
    disconnect();
    XInitThreads();
    display_ = XOpenDisplay(displayName);
    return display_ != nullptr;
}

void TestHost::disconnect()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
    display_ = nullptr;
}

Window TestHost::createWindow(int width, int height, int screen, int x, int y)
{
    const unsigned long black = BlackPixel(display_, screen);
    Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y,
                                        unsigned(width), unsigned(height), 0, black, black);
    XSelectInput(display_, window, StructureNotifyMask);
    XMapWindow(display_, window);
    XEvent event;
    do
        XWindowEvent(display_, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    // From here on the host wants no events of its own: nothing piles up in its queue.
    XSelectInput(display_, window, NoEventMask);
    // Passing True discards any events still queued, such as the mapping ones.
    XSync(display_, True);
    return window;
}

void TestHost::destroyWindow(Window window)
{
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

void TestHost::resize(Window window, int width, int height)
{
    XResizeWindow(display_, window, unsigned(width), unsigned(height));
    XSync(display_, False);
}

WindowInfo TestHost::query(Window window)
{
    WindowInfo info;
    // A missing window is an expected answer here, not a reason for the default handler to
    // end the test program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) != 0)
    {
        info.exists = true;
        info.x = attributes.x;
        info.y = attributes.y;
        info.width = attributes.width;
        info.height = attributes.height;
        info.depth = attributes.depth;
        info.visual = XVisualIDFromVisual(attributes.visual);
        info.viewable = attributes.map_state == IsViewable;
        Window root = 0;
        Window* list = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, window, &root, &info.parent, &list, &count) != 0 && list)
            XFree(list);
    }
    // The sync makes the server's errors for these requests arrive while the ignoring handler is
    // still installed. Only then is the previous handler put back.
    XSync(display_, False);
    XSetErrorHandler(previous);
    return info;
}

std::vector<Window> TestHost::children(Window window)
{
    std::vector<Window> result;
    // Another client's window may be gone by the time we ask (a host's toolkit makes and drops
    // windows of its own): that is an empty answer, not a reason to end the test program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    // A window that is gone makes XQueryTree fail, so the result stays empty.
    if (XQueryTree(display_, window, &root, &parent, &list, &count) != 0)
    {
        result.assign(list, list + count);
        if (list != nullptr)
            XFree(list);
    }
    XSync(display_, False);
    XSetErrorHandler(previous);
    return result;
}

Screenshot TestHost::screenshot(Window window, int x, int y, int width, int height)
{
    Screenshot shot;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0)
        return shot;
    // A width or height of 0 or less reaches to the window's edge. On an 800-pixel-wide window, x
    // = 100 and width 0 give 700 columns.
    if (width <= 0)
        width = attributes.width - x;
    if (height <= 0)
        height = attributes.height - y;
    XImage* image =
        XGetImage(display_, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    const Visual* visual = attributes.visual;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(size_t(width) * size_t(height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // Pixels are read one by one and mapped through the visual's masks, so any channel
            // layout comes out as 8 bits per channel, stored row-major.
            const unsigned long pixel = XGetPixel(image, i, j);
            shot.rgb[size_t(j) * size_t(width) + size_t(i)] =
                channel(pixel, visual->red_mask) << 16 | channel(pixel, visual->green_mask) << 8 |
                channel(pixel, visual->blue_mask);
        }
    XDestroyImage(image);
    return shot;
}

void TestHost::moveTo(Window window, int x, int y)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // XTest motion takes screen coordinates, so the window point is first translated to the root.
    XTranslateCoordinates(display_, window, attributes.root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, XScreenNumberOfScreen(attributes.screen), rootX, rootY,
                         CurrentTime);
    sync();
}

void TestHost::press(unsigned button)
{
    if (!isWheel(button))
    {
        // For example, with the last spaced press at 1000 ms and now at 1200 ms, the wait is 450
        // ms.
        const int64_t wait = lastSpacedPressMs_ + kPressSpacingMs - monotonicMs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    pressNow(button);
}

// pressNow sends without the wait, so two calls in quick succession can land inside the
// double-click window.
void TestHost::pressNow(unsigned button)
{
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    sync();
    // Once the server has handled the press: its time stamp is no later than this, so the
    // next spaced press gets a stamp at least the spacing later, however slow the round trip.
    if (!isWheel(button))
        lastSpacedPressMs_ = monotonicMs();
}

void TestHost::release(unsigned button)
{
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    sync();
}

void TestHost::click(unsigned button)
{
    press(button);
    release(button);
}

void TestHost::wheel(unsigned button)
{
    // Press and release go out together under one sync, with no spacing.
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    sync();
}

bool TestHost::needsShift(KeySym symbol, KeyCode code)
{
    // True when the symbol is missing from level 0 but present at level 1 of group 0, as with XK_A
    // on a key whose first level is XK_a.
    return XkbKeycodeToKeysym(display_, code, 0, 0) != symbol &&
           XkbKeycodeToKeysym(display_, code, 0, 1) == symbol;
}

void TestHost::key(KeySym symbol, bool down)
{
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    // A symbol with no keycode sends nothing and does not sync.
    if (code == 0)
        return;
    // The second level is Shift's, except on the keypad, where Num Lock selects the digits.
    const bool secondLevel = needsShift(symbol, code);
    const KeySym modifier = IsKeypadKey(symbol) ? XK_Num_Lock : XK_Shift_L;
    const KeyCode modifierCode = XKeysymToKeycode(display_, modifier);
    // For Num Lock the argument is ignored and every call taps the key once. The tap when the key
    // goes down and the tap when it goes up toggle the lock twice, which returns it to its earlier
    // state.
    auto engage = [&](bool on)
    {
        if (modifier == XK_Num_Lock)
        {
            // A lock: each tap toggles it.
            XTestFakeKeyEvent(display_, modifierCode, True, CurrentTime);
            XTestFakeKeyEvent(display_, modifierCode, False, CurrentTime);
        }
        else
        {
            XTestFakeKeyEvent(display_, modifierCode, on ? True : False, CurrentTime);
        }
    };
    // The modifier goes down before the key and comes up after it, so both events of the key see
    // it held, across separate keyDown and keyUp calls.
    if (secondLevel && down)
        engage(true);
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    if (secondLevel && !down)
        engage(false);
    sync();
}

void TestHost::typeKey(KeySym symbol)
{
    keyDown(symbol);
    keyUp(symbol);
}

void TestHost::keyDown(KeySym symbol)
{
    key(symbol, true);
}

void TestHost::keyUp(KeySym symbol)
{
    key(symbol, false);
}

void TestHost::focus(Window window)
{
    // With RevertToPointerRoot, focus falls back to the pointer root if the window stops being
    // viewable.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    sync();
}

void TestHost::sync()
{
    XSync(display_, False);
}

int TestHost::clientCount()
{
    int count = 0;
    XResClient* clients = nullptr;
    // A zero reply from the query is reported as -1. Only the count is kept, and the list is
    // freed.
    if (XResQueryClients(display_, &count, &clients) == 0)
        return -1;
    if (clients != nullptr)
        XFree(clients);
    return count;
}

long TestHost::clientResourceCount(XID anyId)
{
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int types = 0;
    XResType* counts = nullptr;
    long total = -1;
    // The resource counts of the client that owns anyId are summed over all types. The result
    // stays -1 when the query fails, for example because the id is gone, and the error is then
    // swallowed by the ignoring handler.
    if (XResQueryClientResources(display_, anyId, &types, &counts) != 0)
    {
        total = 0;
        for (int i = 0; i < types; ++i)
            total += counts[i].count;
    }
    if (counts != nullptr)
        XFree(counts);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return total;
}

} // namespace tessix::test
