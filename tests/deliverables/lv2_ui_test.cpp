// The editor as an LV2 host opens it: the built bundle's library is loaded, the mono plug-in is
// instantiated, and its UI is opened through `lv2ui_descriptor` inside a parent window of a
// private Xvfb server, with instance access, ui:parent, ui:resize and ui:touch. All input goes
// through the real server (XTest), and the tests look at what the host hears (port writes and
// touches), what the host is asked (ui:resize), and what is on the screen.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "tessix/lv2/lv2ports.h"
#include "tessix/lv2/urid_map_fixture.h"
#include "tests/tessix/gui/test_editor.h"
// Xlib's macros (Bool, Status) clash with the LV2 headers: it comes last.
#include <X11/keysym.h>

#include "support/xhost.h"
#include "support/xvfb.h"

namespace
{

using tessix::test::litShare;
using tessix::test::Screenshot;
using tessix::test::TestHost;
using tessix::test::waitUntil;

constexpr int kNumParams = 38;
constexpr int kBlock = 512;

/// What the UI told the host, in order.
struct PortWrite
{
    uint32_t port;
    float value;
};

/// The library the manifest names (the first lv2:binary).
std::string binaryName()
{
    std::ifstream manifest(std::string(SARVELLO_LV2_BUNDLE) + "/manifest.ttl");
    std::string line;
    while (std::getline(manifest, line))
        if (const size_t at = line.find("lv2:binary <"); at != std::string::npos)
        {
            const size_t start = at + 12;
            return line.substr(start, line.find('>', start) - start);
        }
    return "missing-binary";
}

/// The host side of one plug-in instance and its UI.
class Host
{
public:
    bool start(std::string& error)
    {
        if (!xvfb.start({tessix::test::XvfbScreen{1400, 1400, 24}}, &error))
            return false;
        if (!x.connect())
        {
            error = "cannot connect to Xvfb";
            return false;
        }
        const std::string path = std::string(SARVELLO_LV2_BUNDLE) + "/" + binaryName();
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return false;
        }
        auto pluginEntry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(
            dlsym(library, "lv2_descriptor"));
        auto uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
            dlsym(library, "lv2ui_descriptor"));
        if (pluginEntry == nullptr || uiEntry == nullptr)
        {
            error = "entry points missing";
            return false;
        }
        plugin = pluginEntry(0); // the mono layout: 1 in, 1 out
        ui = uiEntry(0);
        if (plugin == nullptr || ui == nullptr)
        {
            error = "no descriptor";
            return false;
        }
        blockLength = kBlock;
        options[0] = {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t), map.map(LV2_ATOM__Int), &blockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, map.feature()};
        optionsFeature = {LV2_OPTIONS__options, options};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
        instance = plugin->instantiate(plugin, 44100.0, SARVELLO_LV2_BUNDLE, features);
        if (instance == nullptr)
        {
            error = "instantiate failed";
            return false;
        }
        // NaN control values are ignored by the plug-in: only ports a test sets reach it.
        for (float& c : controls)
            c = std::nanf("");
        const tessix::LV2PortLayout layout{kNumParams, 1, 1};
        for (uint32_t p = 0; p < kNumParams; ++p)
            plugin->connect_port(instance, p, &controls[p]);
        plugin->connect_port(instance, layout.firstInput(), input.data());
        plugin->connect_port(instance, layout.firstOutput(), output.data());
        plugin->connect_port(instance, layout.latencyPort(), &latency);
        events.clear();
        plugin->connect_port(instance, layout.eventInputPort(), events.sequence());
        plugin->activate(instance);
        parent = x.createWindow(1400, 1400);
        x.sync();
        return openUI(error);
    }

    bool openUI(std::string& error)
    {
        instanceFeature = {LV2_INSTANCE_ACCESS_URI, instance};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(parent))};
        resizeFeature = {LV2_UI__resize, &resize};
        touchFeature = {LV2_UI__touch, &touch};
        const LV2_Feature* features[] = {&mapFeature, &instanceFeature, &parentFeature,
                                         &resizeFeature, &touchFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        uiHandle = ui->instantiate(ui, "", SARVELLO_LV2_BUNDLE, &Host::write, this, &widget,
                                   features);
        if (uiHandle == nullptr || widget == nullptr)
        {
            error = "UI instantiate failed";
            return false;
        }
        child = Window(reinterpret_cast<uintptr_t>(widget));
        return true;
    }

    void closeUI()
    {
        if (uiHandle != nullptr)
            ui->cleanup(uiHandle);
        uiHandle = nullptr;
        child = 0;
    }

    void stop()
    {
        closeUI();
        if (instance != nullptr)
        {
            plugin->deactivate(instance);
            plugin->cleanup(instance);
        }
        instance = nullptr;
        if (library != nullptr)
            dlclose(library);
        library = nullptr;
        x.disconnect();
        xvfb.stop();
    }

    /// One block of a harmonic tone (or silence) through the plug-in, on the test's thread.
    /// Like a real host, the values the UI wrote since the last block go to their control
    /// ports first.
    void run(bool sound = true)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (; applied_ < allWrites_.size(); ++applied_)
                if (allWrites_[applied_].port < uint32_t(kNumParams))
                    controls[allWrites_[applied_].port] = allWrites_[applied_].value;
        }
        for (int i = 0; i < kBlock; ++i)
        {
            const double t = double(phase++) / 44100.0;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2.0 * M_PI * 196.0 * h * t) / h;
            input[size_t(i)] = sound ? float(0.2 * v) : 0.0f;
        }
        plugin->run(instance, kBlock);
    }

    /// Sets a control port as a host does, applied by a block.
    void setControl(int port, float value)
    {
        run(false);
        controls[size_t(port)] = value;
        run(false);
    }

    std::vector<PortWrite> writes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return writes_;
    }
    std::vector<PortWrite> writesTo(uint32_t port)
    {
        std::vector<PortWrite> out;
        for (const PortWrite& w : writes())
            if (w.port == port)
                out.push_back(w);
        return out;
    }
    std::vector<std::pair<int, int>> resizes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return resizes_;
    }
    int touches()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return touches_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes_.clear();
        resizes_.clear();
        touches_ = 0;
    }

    /// A button press; `spaced` waits until 600 ms passed since the previous press, so that
    /// the window cannot take it for the second press of a double click even when it handles
    /// the earlier press late (it times presses as it handles them).
    void pressButton(unsigned button, bool spaced)
    {
        if (spaced)
        {
            const int64_t wait = lastPressMs_ + 600 - tessix::test::monotonicMs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        x.pressNow(button);
        lastPressMs_ = tessix::test::monotonicMs();
    }

    /// Pointer to (x, y) of the editor, then a press and release. `spaced` keeps 650 ms from
    /// the previous press (never a double click).
    void clickAt(int px, int py, unsigned button = 1, bool spaced = false)
    {
        x.moveTo(child, px, py);
        pressButton(button, spaced);
        x.release(button);
        x.sync();
    }

    /// A drag by (dx, dy) in steps of 2 pixels. `spaced` as for `clickAt`.
    void drag(int px, int py, int dx, int dy, unsigned button = 1, bool spaced = false)
    {
        x.moveTo(child, px, py);
        pressButton(button, spaced);
        x.sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int steps = std::max(std::abs(dx), std::abs(dy)) / 2;
        for (int s = 1; s <= steps; ++s)
        {
            x.moveTo(child, px + dx * s / steps, py + dy * s / steps);
            x.sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        x.release(button);
        x.sync();
    }

    Screenshot shot(const tessix::box2i& box)
    {
        return x.screenshot(child, box.min.x, box.min.y, box.width(), box.height());
    }

    tessix::test::XvfbServer xvfb;
    TestHost x;
    void* library = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    LV2_Handle instance = nullptr;
    LV2UI_Handle uiHandle = nullptr;
    Window parent = 0;
    Window child = 0;
    std::atomic<bool> refuseResize{false};

private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size,
                      uint32_t protocol, const void* buffer)
    {
        auto* self = static_cast<Host*>(controller);
        if (protocol != 0 || size != sizeof(float))
            return;
        float value;
        memcpy(&value, buffer, sizeof value);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->writes_.push_back({port, value});
        self->allWrites_.push_back({port, value});
    }
    static int onResize(LV2UI_Feature_Handle handle, int width, int height)
    {
        auto* self = static_cast<Host*>(handle);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->resizes_.emplace_back(width, height);
        return self->refuseResize.load() ? 1 : 0;
    }
    static void onTouch(LV2UI_Feature_Handle handle, uint32_t, bool)
    {
        auto* self = static_cast<Host*>(handle);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->touches_;
    }

    lv2test::UridMap map;
    lv2test::SequenceBuilder events{map, 4096};
    int32_t blockLength = kBlock;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{}, optionsFeature{}, instanceFeature{}, parentFeature{};
    LV2_Feature resizeFeature{}, touchFeature{};
    LV2UI_Resize resize{this, &Host::onResize};
    LV2UI_Touch touch{this, &Host::onTouch};
    std::vector<float> controls = std::vector<float>(kNumParams);
    std::vector<float> input = std::vector<float>(kBlock);
    std::vector<float> output = std::vector<float>(kBlock);
    float latency = 0.0f;
    int64_t phase = 0;
    std::mutex mutex;
    std::vector<PortWrite> writes_;    // since the last `clear`
    std::vector<PortWrite> allWrites_; // every write, for the control ports
    size_t applied_ = 0;
    std::vector<std::pair<int, int>> resizes_;
    int touches_ = 0;
    int64_t lastPressMs_ = 0;
};

Host* gHost = nullptr;

int pixelDifferences(const Screenshot& a, const Screenshot& b)
{
    if (a.rgb.size() != b.rgb.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        n += a.rgb[i] != b.rgb[i];
    return n;
}

/// The largest share of checkerboard-like pixels in any 64 x 64 tile of the screenshot.
double worstCheckerboardTile(const Screenshot& s)
{
    return guitest::worstCheckerboardTile(s.rgb, s.width, s.height);
}

/// How long a test waits for a state the editor's thread brings about: long enough for a
/// loaded machine, and only ever spent when something is wrong.
constexpr int kPatienceMs = 20000;

/// Waits until the screenshot of `box` differs from `before` in more than `pixels` pixels.
bool waitForChange(const tessix::box2i& box, const Screenshot& before, int pixels,
                   int timeoutMs)
{
    return waitUntil([&] { return pixelDifferences(gHost->shot(box), before) > pixels; },
                     timeoutMs);
}

/// Waits (bounded) until the editor has drawn its first frame.
bool waitForPicture()
{
    return waitUntil([] { return litShare(gHost->shot(tessix::box2i::rectangle(0, 0, 666, 638)))
                                 > 0.9; },
                     kPatienceMs);
}

/// The logo's corner at the default size, as first drawn: no widget there changes unless the
/// layout does.
const tessix::box2i kLayoutProbe = tessix::box2i::rectangle(0, 0, 100, 80);
Screenshot gDefaultLayout;

/// Waits (bounded) until the editor shows its default layout again. After a resize the
/// background is decoded and scaled again, which takes a while in a sanitizer build; input
/// sent before the window has caught up lands on the old layout.
bool waitForDefaultLayout()
{
    return waitUntil([] { return pixelDifferences(gHost->shot(kLayoutProbe), gDefaultLayout) == 0; },
                     kPatienceMs);
}

/// Waits (bounded) until two screenshots of the editor 100 ms apart are the same: after a
/// resize, the background is decoded and scaled again, which takes a while in a sanitizer
/// build, and input sent before that is handled late.
bool settle()
{
    const tessix::box2i whole = tessix::box2i::rectangle(0, 0, 666, 638);
    Screenshot last = gHost->shot(whole);
    return waitUntil(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Screenshot now = gHost->shot(whole);
            const bool same = pixelDifferences(now, last) == 0;
            last = std::move(now);
            return same;
        },
        kPatienceMs);
}

/// Waits (bounded) until the editor has handled all input sent so far. It handles input in
/// order, so once a left click on the "Correction" knob (a gesture without a value: two
/// touches, no write) has reached the host, everything sent before it has been handled too. A
/// test that expects an action to change nothing asks this rather than waiting for a time.
/// `scale` is the editor's present size over its default.
bool inputHandled(float scale = 1.0f)
{
    const int before = gHost->touches();
    gHost->clickAt(int(std::lround(244 * scale)), int(std::lround(471 * scale)), 1, true);
    return waitUntil([&] { return gHost->touches() >= before + 2; }, kPatienceMs);
}

class Lv2Ui : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gHost = new Host;
        std::string error;
        if (!gHost->start(error))
        {
            ADD_FAILURE() << error;
            delete gHost;
            gHost = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (gHost != nullptr)
            gHost->stop();
        delete gHost;
        gHost = nullptr;
    }
    void SetUp() override
    {
        if (gHost == nullptr)
            GTEST_SKIP() << "no host";
        ASSERT_TRUE(waitForPicture());
        if (gDefaultLayout.empty())
        {
            EXPECT_TRUE(settle());
            gDefaultLayout = gHost->shot(kLayoutProbe);
        }
        EXPECT_TRUE(waitForDefaultLayout());
        EXPECT_TRUE(settle());
        gHost->clear();
    }

    /// The last value written to `port` after the action, waiting for it (bounded).
    static float lastWrite(uint32_t port)
    {
        EXPECT_TRUE(waitUntil([&] { return !gHost->writesTo(port).empty(); }, kPatienceMs))
            << "no write to port " << port;
        const auto w = gHost->writesTo(port);
        return w.empty() ? std::nanf("") : w.back().value;
    }
};

TEST_F(Lv2Ui, OpensInTheParentAndAsksForItsSize)
{
    const tessix::test::WindowInfo info = gHost->x.query(gHost->child);
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.parent, gHost->parent);
    EXPECT_EQ(info.width, 666);
    EXPECT_EQ(info.height, 638);
}

struct ClickCase
{
    int x, y;
    uint32_t port;
    float value;
};

TEST_F(Lv2Ui, ClicksWriteTheExpectedPorts)
{
    const ClickCase cases[] = {
        {220, 162, 12, 0.0f},     // "Ring Mode" switch, on by default
        {215, 610, 22, 0.0f},     // keyboard key C, allowed by default
        {144, 477, 15, 0.7917f},  // the +7 semitones shortcut
    };
    for (const ClickCase& c : cases)
    {
        gHost->clear();
        gHost->clickAt(c.x, c.y);
        EXPECT_NEAR(lastWrite(c.port), c.value, 1e-4) << "click at " << c.x << "," << c.y;
        // Each click is one gesture: the host saw it touched and released.
        EXPECT_TRUE(waitUntil([] { return gHost->touches() >= 2; }, kPatienceMs));
    }
    gHost->clickAt(215, 610); // C allowed again
    gHost->clickAt(220, 162); // ring mode back on
    EXPECT_NEAR(lastWrite(12), 1.0f, 1e-6);
}

struct DragCase
{
    const char* name;
    int x, y;
    uint32_t port;
    float perPixel;
    bool ctrl;
};

TEST_F(Lv2Ui, DragSensitivityPerPixel)
{
    const DragCase cases[] = {
        {"Correction", 244, 471, 17, 0.00875f, false},
        {"Pitch Smoothing", 316, 471, 18, 0.005f, false},
        {"Pitch Shift", 91, 494, 15, 0.0025f, false},
        {"Sub-voice slider", 276, 158, 1, 0.0075f, false},
        {"Correction with Ctrl", 244, 471, 17, 0.000875f, true},
    };
    for (const DragCase& c : cases)
    {
        gHost->setControl(int(c.port), 0.5f); // away from both ends
        gHost->clear();
        if (c.ctrl)
            gHost->x.keyDown(XK_Control_L);
        gHost->drag(c.x, c.y, 0, -20);
        if (c.ctrl)
            gHost->x.keyUp(XK_Control_L);
        // The release ends the gesture; once the host has seen it, every move before it has
        // been handled and written.
        EXPECT_TRUE(waitUntil([] { return gHost->touches() >= 2; }, kPatienceMs)) << c.name;
        const float last = lastWrite(c.port);
        EXPECT_NEAR(last - 0.5f, 20.0f * c.perPixel, 0.1f * 20.0f * c.perPixel + 1e-4f)
            << c.name;
    }
}

/// The twelve "Allow" ports (22 .. 33) set from the host to the notes of `mask`.
void setAllowMask(uint32_t mask)
{
    for (int k = 0; k < 12; ++k)
        gHost->setControl(22 + k, (mask >> k) & 1 ? 1.0f : 0.0f);
}

/// The "Allow" switches after the writes since the last `clear`, starting from `before`.
uint32_t lastAllowMask(uint32_t before = 0)
{
    uint32_t mask = before;
    for (int k = 0; k < 12; ++k)
    {
        const auto w = gHost->writesTo(uint32_t(22 + k));
        if (!w.empty())
            mask = w.back().value > 0.5f ? mask | 1u << k : mask & ~(1u << k);
    }
    return mask;
}

constexpr uint32_t notes(std::initializer_list<int> list)
{
    uint32_t m = 0;
    for (int n : list)
        m |= 1u << n;
    return m;
}

TEST_F(Lv2Ui, KeyboardGestures)
{
    const uint32_t ceg = notes({0, 4, 7});
    struct Case
    {
        const char* name;
        unsigned button;
        bool shift;
        uint32_t expected;
    };
    const Case cases[] = {
        {"right click on C toggles the other keys", 3, false, ceg ^ 0xFFEu},
        {"shift+left rotates down", 1, true, notes({11, 3, 6})},
        {"shift+right rotates up", 3, true, notes({1, 5, 8})},
    };
    for (const Case& c : cases)
    {
        setAllowMask(ceg);
        gHost->clear();
        if (c.shift)
            gHost->x.keyDown(XK_Shift_L);
        gHost->clickAt(215, 610, c.button);
        if (c.shift)
            gHost->x.keyUp(XK_Shift_L);
        const int expectedWrites = c.shift ? 12 : 11;
        EXPECT_TRUE(waitUntil([&] { return int(gHost->writes().size()) >= expectedWrites; },
                              kPatienceMs))
            << c.name;
        EXPECT_EQ(lastAllowMask(ceg), c.expected) << c.name;
    }
    setAllowMask(0xFFF);
}

TEST_F(Lv2Ui, ScaleSelectionWritesTheScaleFromItsRoot)
{
    gHost->clickAt(192, 608); // the menu's tab
    gHost->clickAt(245, 612); // D
    gHost->clear();
    gHost->clickAt(292, 540); // Minor
    ASSERT_TRUE(waitUntil([] { return gHost->writes().size() >= 12; }, kPatienceMs));
    std::vector<PortWrite> w = gHost->writes();
    ASSERT_EQ(w.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(w[size_t(i)].port, uint32_t(22 + (2 + i) % 12)) << "gesture " << i;
    EXPECT_EQ(lastAllowMask(), notes({2, 4, 5, 7, 9, 10, 0}));

    gHost->clear();
    gHost->clickAt(227, 540); // Major
    ASSERT_TRUE(waitUntil([] { return gHost->writes().size() >= 12; }, kPatienceMs));
    EXPECT_EQ(lastAllowMask(), notes({2, 4, 6, 7, 9, 11, 1}));
    gHost->clickAt(600, 20); // closes the menu
    setAllowMask(0xFFF);
}

TEST_F(Lv2Ui, SubVoiceRightClickOnlyFlipsTheInversion)
{
    gHost->setControl(12, 0.0f); // ring mode off
    gHost->setControl(34, 0.0f);
    gHost->setControl(1, 0.5f);
    gHost->clear();
    gHost->clickAt(276, 158, 3, true);
    EXPECT_NEAR(lastWrite(34), 1.0f, 1e-6);
    // A right drag flips once more and moves nothing.
    gHost->clear();
    gHost->drag(276, 158, 0, -20, 3, true);
    EXPECT_NEAR(lastWrite(34), 0.0f, 1e-6);
    ASSERT_TRUE(inputHandled()); // the whole drag, before looking for what it must not write
    EXPECT_TRUE(gHost->writesTo(1).empty());
    EXPECT_EQ(gHost->writesTo(34).size(), 1u);
    // With ring mode on a right click changes nothing.
    gHost->setControl(12, 1.0f);
    gHost->clear();
    gHost->clickAt(276, 158, 3, true);
    ASSERT_TRUE(inputHandled());
    EXPECT_TRUE(gHost->writes().empty());
}

TEST_F(Lv2Ui, DoubleClickNeedsTheSameControlAndButton)
{
    gHost->setControl(17, 0.5f);
    gHost->setControl(18, 0.5f);
    gHost->clear();
    // Every click on a knob is a gesture, two touches, and a reset writes before its gesture
    // ends: once the touches of both clicks are in, so is any write they made.
    // Two presses within 500 ms on two knobs: the second knob is not reset.
    gHost->clickAt(244, 471, 1, true);
    gHost->clickAt(316, 471);
    ASSERT_TRUE(waitUntil([] { return gHost->touches() >= 4; }, kPatienceMs));
    EXPECT_TRUE(gHost->writesTo(17).empty());
    EXPECT_TRUE(gHost->writesTo(18).empty());
    // A right press and then a left press on the same knob are not a double click either.
    gHost->clickAt(316, 471, 3, true);
    gHost->clickAt(316, 471);
    ASSERT_TRUE(waitUntil([] { return gHost->touches() >= 8; }, kPatienceMs));
    EXPECT_TRUE(gHost->writesTo(18).empty());
    // Two left presses on the same knob are: it goes back to its default.
    gHost->clickAt(316, 471, 1, true);
    gHost->clickAt(316, 471);
    EXPECT_TRUE(waitUntil([] { return !gHost->writesTo(18).empty(); }, kPatienceMs));
}

TEST_F(Lv2Ui, HostChangesMoveTheWidget)
{
    struct Case
    {
        int port;
        tessix::box2i box;
    };
    const Case cases[] = {
        {20, tessix::box2i::rectangle(440, 451, 480, 491)}, // "Reference" knob
        {0, tessix::box2i::rectangle(588, 114, 613, 224)},  // "Lead Gain" slider
        {12, tessix::box2i::rectangle(209, 147, 231, 177)}, // "Ring Mode" switch
    };
    for (const Case& c : cases)
    {
        gHost->setControl(c.port, 1.0f);
        EXPECT_TRUE(settle()) << "port " << c.port; // the glides end
        const Screenshot before = gHost->shot(c.box);
        gHost->setControl(c.port, 0.0f);
        // How soon is the frame timer's business and a benchmark's to measure; here only that
        // the host's change reaches the screen.
        EXPECT_TRUE(waitForChange(c.box, before, 4, kPatienceMs)) << "port " << c.port;
    }
    gHost->setControl(12, 1.0f);
}

TEST_F(Lv2Ui, WaveformShowsTheVoiceWhileAudioRuns)
{
    const tessix::box2i panel = tessix::box2i::rectangle(175, 246, 529, 394);
    for (int i = 0; i < 20; ++i)
        gHost->run(false);
    // The panel has shown the silence once it stays the same.
    EXPECT_TRUE(settle());
    const Screenshot quiet = gHost->shot(panel);
    // Voice at about real time, at least half a second of it, until the panel shows it (the
    // panel takes what the audio hands over on its own frames, later on a loaded machine).
    const int threshold = panel.width() * panel.height() / 50;
    const int64_t start = tessix::test::monotonicMs();
    Screenshot voiced;
    bool shown = false;
    for (int block = 1; !shown && tessix::test::monotonicMs() - start < kPatienceMs; ++block)
    {
        gHost->run(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the pace of real time
        if (block % 10 == 0 && tessix::test::monotonicMs() - start >= 500)
        {
            voiced = gHost->shot(panel);
            shown = pixelDifferences(quiet, voiced) > threshold;
        }
    }
    EXPECT_GT(pixelDifferences(quiet, voiced), threshold);
}

TEST_F(Lv2Ui, ResizeGripAsksTheHost)
{
    // A small drag snaps back to the current size: nothing is asked.
    gHost->drag(652, 624, 30, 30);
    ASSERT_TRUE(inputHandled());
    EXPECT_TRUE(gHost->resizes().empty());

    gHost->drag(652, 624, 100, 100);
    ASSERT_TRUE(waitUntil([] { return !gHost->resizes().empty(); }, kPatienceMs));
    EXPECT_EQ(gHost->resizes().back(), std::make_pair(833, 798));
    // The host accepted: it lays the editor out at that size, then back once the editor has
    // handled the whole drag (a move it handles later would ask for the larger size again).
    gHost->x.resize(gHost->child, 833, 798);
    EXPECT_TRUE(
        waitUntil([] { return gHost->x.query(gHost->child).width == 833; }, kPatienceMs));
    ASSERT_TRUE(inputHandled(1.25f));
    gHost->x.resize(gHost->child, 666, 638);
    EXPECT_TRUE(
        waitUntil([] { return gHost->x.query(gHost->child).width == 666; }, kPatienceMs));
}

TEST_F(Lv2Ui, RefusedResizeFallsBackToTheWindow)
{
    // The grip asks the host first and, when the host refuses, the editor's own window, which
    // an X11 child window can always do: the editor takes the size inside the host's parent.
    gHost->refuseResize.store(true);
    gHost->drag(652, 624, 100, 100);
    // The editor handles the drag when it gets round to it: the host refuses until it has been
    // asked, not only until the drag has been sent.
    const bool asked = waitUntil([] { return !gHost->resizes().empty(); }, kPatienceMs);
    gHost->refuseResize.store(false);
    ASSERT_TRUE(asked);
    EXPECT_EQ(gHost->resizes().back(), std::make_pair(833, 798));
    EXPECT_TRUE(
        waitUntil([] { return gHost->x.query(gHost->child).width == 833; }, kPatienceMs));
    ASSERT_TRUE(inputHandled(1.25f));
    gHost->x.resize(gHost->child, 666, 638);
    EXPECT_TRUE(
        waitUntil([] { return gHost->x.query(gHost->child).width == 666; }, kPatienceMs));
}

TEST_F(Lv2Ui, EverySizeOpensWithoutCheckerboard)
{
    const float ratios[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    for (float r : ratios)
    {
        const int w = int(std::lround(666 * r));
        const int h = int(std::lround(638 * r));
        gHost->x.resize(gHost->child, w, h);
        ASSERT_TRUE(
            waitUntil([&] { return gHost->x.query(gHost->child).width == w; }, kPatienceMs));
        const tessix::box2i whole = tessix::box2i::rectangle(0, 0, w, h);
        EXPECT_TRUE(waitUntil([&] { return litShare(gHost->shot(whole)) > 0.9; }, kPatienceMs))
            << "scale " << r;
        // Layers arrive frame by frame: wait for the finished picture, not a fixed time.
        Screenshot s;
        waitUntil(
            [&]
            {
                s = gHost->shot(whole);
                return worstCheckerboardTile(s) < 0.25;
            },
            kPatienceMs);
        EXPECT_LT(worstCheckerboardTile(s), 0.25) << "scale " << r;
        if (r == 1.0f || r == 2.0f)
        {
            const std::string file = std::string(EDITOR_SCREENSHOT_DIR) + "/editor-"
                                     + (r == 1.0f ? "1.0" : "2.0") + ".png";
            EXPECT_TRUE(s.savePng(file)) << file;
        }
    }
    gHost->x.resize(gHost->child, 666, 638);
    EXPECT_TRUE(
        waitUntil([] { return gHost->x.query(gHost->child).width == 666; }, kPatienceMs));
}

TEST_F(Lv2Ui, TwentyOpenCloseCycles)
{
    for (int i = 0; i < 20; ++i)
    {
        gHost->closeUI();
        std::string error;
        ASSERT_TRUE(gHost->openUI(error)) << error << " in cycle " << i;
    }
    EXPECT_TRUE(waitForPicture());
    const auto kids = gHost->x.children(gHost->parent);
    EXPECT_EQ(kids.size(), 1u);
}

} // namespace
