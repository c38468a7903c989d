// The additional widgets inside an editor under a real X server (this program's own Xvfb),
// driven through the server as a user would (XTest): the filmstrip knob, the filmstrip slider
// and the two-image switch on the raw layer, the text box, the image knob and the bar graph on
// the lit layers. It checks what the window shows at scales 1 and 2 (the frame of the value, no
// checkerboard anywhere) and the gestures the host sees for drags, clicks, Alt clicks, double
// clicks and typing.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "filmstrip_fixture.h"
#include "sarvello/gfx/assets.h"
#include "tessix/flatwidgets/flatknob.h"
#include "tessix/flatwidgets/flatslider.h"
#include "tessix/flatwidgets/flatswitch.h"
#include "tessix/pbrwidgets/bargraph.h"
#include "tessix/pbrwidgets/imageknob.h"
#include "tessix/pbrwidgets/textbox.h"
#include "tests/tessix/gui/editor_x11_fixture.h"

namespace
{

using flattest::frameColor;
using flattest::makeFilmstrip;
using tessix::box2i;
using tessix::RGBA;
using tessix::test::kEnable;
using tessix::test::kShift;
using tessix::test::kSteps;
using tessix::test::Screenshot;
using tessix::test::waitUntil;
using tessix::test::x11Session;

constexpr int kCurveIndex = tessix::test::kCurve;

// An editor holding one of each widget, laid out from design boxes at 666 x 638.
class WidgetEditor final : public tessix::GUIGraphics
{
public:
    static constexpr box2i kKnob = box2i::rectangle(40, 40, 120, 120);
    static constexpr box2i kSlider = box2i::rectangle(160, 40, 200, 200);
    static constexpr box2i kSwitch = box2i::rectangle(240, 40, 300, 100);
    static constexpr box2i kText = box2i::rectangle(340, 40, 600, 80);
    static constexpr box2i kImageKnob = box2i::rectangle(40, 240, 140, 340);
    static constexpr box2i kBargraph = box2i::rectangle(200, 240, 260, 400);

    explicit WidgetEditor(tessix::test::TestClient& client)
        : GUIGraphics(guitest::testEditorConstraints(), drawsPBRFlag, 0)
    {
        auto bytes = sarvello::assets::textFontTtf();
        font_ = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        tessix::UIContext* c = getUIContext();
        const auto strip = makeFilmstrip(40, 40, 11);
        knob = add(
            tessix::mallocNew<tessix::UIFilmstripKnob>(c, client.param(kSteps), strip.toRef(), 11));
        knob->sensivity(1.0f);
        const auto bars = makeFilmstrip(20, 80, 9);
        slider = add(
            tessix::mallocNew<tessix::UIFilmstripSlider>(c, client.param(kShift), bars.toRef(), 9));
        const auto images = makeFilmstrip(30, 30, 2);
        auto* enable = dynamic_cast<tessix::BoolParameter*>(client.param(kEnable));
        toggle = add(tessix::mallocNew<tessix::UIImageSwitch>(
            c, enable, images.toRef().crop(box2i::fromSize(0, 30, 30, 30)),
            images.toRef().crop(box2i::fromSize(0, 0, 30, 30))));
        text = add(tessix::mallocNew<tessix::UITextBox>(c, font_.get(), 16.0f, "x"));
        imageKnob = add(tessix::mallocNew<tessix::UIImageKnob>(c, client.param(kCurveIndex),
                                                               knobArt().toRef()));
        bargraph = add(tessix::mallocNew<tessix::UIBargraph>(c, 2, 8, 0.0f, 1.0f));
        const float levels[] = {0.4f, 0.9f};
        bargraph->setValues(levels);
        layOut(666, 638);
    }

    ~WidgetEditor() override { closeUI(); }

    void reflow() override { layOut(getPosition().width(), getPosition().height()); }

    void onDrawPBR(tessix::ImageRef<RGBA> diffuse, tessix::ImageRef<tessix::L16> depth,
                   tessix::ImageRef<RGBA> material, std::span<const box2i> dirty) override
    {
        guitest::fillLayers(diffuse, depth, material, dirty, RGBA{70, 72, 80, 0}, 12000,
                            RGBA{200, 0, 60, 255});
    }

    int frames() const { return frames_.load(std::memory_order_acquire); }
    /// The collections of dirty areas and whether they left anything to draw.
    const guitest::QuietTicks& quietTicks() const { return quietTicks_; }
    /// Copy of the window buffer as 0xRRGGBB, never in the middle of a frame or a resize.
    std::vector<uint32_t> windowRGB() const
    {
        guitest::TestLock lock(bufferMutex_.mutex);
        const size_t pixels = size_t(currentWidth.load()) * size_t(currentHeight.load());
        return guitest::rgbOfWindowBuffer(windowBuffer, windowBuffer == nullptr ? 0 : pixels);
    }

    tessix::UIFilmstripKnob* knob = nullptr;
    tessix::UIFilmstripSlider* slider = nullptr;
    tessix::UIImageSwitch* toggle = nullptr;
    tessix::UITextBox* text = nullptr;
    tessix::UIImageKnob* imageKnob = nullptr;
    tessix::UIBargraph* bargraph = nullptr;

protected:
    void doDraw(tessix::WindowPixelFormat format) noexcept override
    {
        {
            guitest::TestLock lock(bufferMutex_.mutex);
            GUIGraphics::doDraw(format);
        }
        frames_.fetch_add(1, std::memory_order_release);
    }
    tessix::ImageRef<RGBA> doResize(int width, int height) noexcept override
    {
        guitest::TestLock lock(bufferMutex_.mutex);
        return GUIGraphics::doResize(width, height);
    }
    void recomputeDirtyAreas() noexcept override
    {
        GUIGraphics::recomputeDirtyAreas();
        quietTicks_.note(pbrDirtyBoxes.isEmpty() && rawDirtyBoxes.isEmpty() &&
                         !reportWholeWindowDirty.load(std::memory_order_acquire));
    }

private:
    template <class W> W* add(W* widget)
    {
        appendChild(widget);
        return widget;
    }

    // Five 24 x 24 frames: a disc of coverage, a warm colour, a dome of depth, a material.
    static tessix::OwnedImage<RGBA> knobArt()
    {
        tessix::OwnedImage<RGBA> art;
        art.size(120, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const int fx = x % 24;
                const float d = std::hypot(fx - 11.5f, y - 11.5f);
                const auto inside = uint8_t(d < 10.0f ? 255 : 0);
                const auto dome = uint8_t(std::max(0.0f, 255.0f - d * 20.0f));
                const RGBA frames[] = {{inside, 0, 0, 255},
                                       {220, 150, 90, uint8_t(fx < 4 ? 120 : 0)},
                                       {dome, dome, dome, 255},
                                       {80, 60, 200, 255},
                                       {0, 0, 0, 255}};
                art.scanline(y)[x] = frames[x / 24];
            }
        return art;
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
        if (bargraph == nullptr)
            return;
        knob->setBounds(scaled(kKnob, w, h));
        slider->setBounds(scaled(kSlider, w, h));
        toggle->setBounds(scaled(kSwitch, w, h));
        text->setBounds(scaled(kText, w, h));
        imageKnob->setBounds(scaled(kImageKnob, w, h));
        bargraph->setBounds(scaled(kBargraph, w, h));
    }

    std::unique_ptr<tessix::Font> font_;
    std::atomic<int> frames_{0};
    guitest::QuietTicks quietTicks_;
    mutable guitest::TestMutex bufferMutex_;
};

class X11Environment : public ::testing::Environment
{
public:
    void SetUp() override { tessix::test::startX11(); }
    void TearDown() override { tessix::test::stopX11(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new X11Environment);

class WidgetsOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tessix::test::startX11()) << x11Session().error;
        client.setHostCommand(&log);
        editor = std::make_unique<WidgetEditor>(client);
        parent = host().createWindow(1400, 1300);
        child = static_cast<Window>(reinterpret_cast<uintptr_t>(
            editor->openUI(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), nullptr,
                           nullptr, tessix::GraphicsBackend::x11)));
        ASSERT_NE(child, 0u);
        ASSERT_TRUE(waitUntil([&] { return editor->frames() > 0; }));
        ASSERT_TRUE(settle());
    }

    void TearDown() override
    {
        if (editor)
            editor->closeUI();
        editor.reset();
        if (parent != 0)
            host().destroyWindow(parent);
    }

    tessix::test::TestHost& host() { return x11Session().host; }

    // Waits until everything marked dirty so far is in the window buffer and nothing moves.
    bool settle() { return guitest::waitResting(editor->quietTicks()); }

    static tessix::vec2i centreOf(tessix::UIElement* e)
    {
        const box2i p = e->getPosition();
        return {p.min.x + p.width() / 2, p.min.y + p.height() / 2};
    }

    // A click without waiting for the double-click spacing.
    void clickNow()
    {
        host().pressNow(1);
        host().release(1);
    }

    // Host events (begin, automate, end) for one parameter, in order.
    std::vector<std::string> hostEvents(int index)
    {
        std::vector<std::string> out;
        for (const std::string& e : log.events)
            if (e.rfind("host.", 0) == 0 && e.find(" " + std::to_string(index)) == e.find(' '))
                out.push_back(e);
        return out;
    }

    tessix::test::TestClient client;
    tessix::test::EventLog log;
    std::unique_ptr<WidgetEditor> editor;
    Window parent = 0;
    Window child = 0;
};

uint32_t rgbOf(RGBA c)
{
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

bool near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

TEST_F(WidgetsOnX11, ShowsEveryWidgetAtTwoScalesWithNoCheckerboard)
{
    const std::pair<int, int> sizes[] = {{666, 638}, {1332, 1276}};
    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        if (w != 666)
        {
            const int frames = editor->frames();
            host().resize(child, w, h);
            ASSERT_TRUE(waitUntil(
                [&] { return editor->getPosition().width() == w && editor->frames() > frames; }));
        }
        ASSERT_TRUE(settle());
        const std::vector<uint32_t> buffer = editor->windowRGB();
        const Screenshot shot = guitest::shownFrame(host(), child, buffer);
        ASSERT_EQ(shot.width, w);
        ASSERT_TRUE(shot.rgb == buffer) << "the screen never showed the settled frame";
        EXPECT_LT(guitest::checkerboardShare(shot.rgb, shot.width, shot.height), 0.002);
        const int tolerance = w == 666 ? 0 : 1; // copied frames, or resized ones
        // The knob shows the frame of its value (3 of 0 .. 10), the slider frame 4 of 9 (0.5),
        // the switch its "on" image.
        const auto k = centreOf(editor->knob);
        EXPECT_TRUE(near(shot.at(k.x, k.y), rgbOf(frameColor(3)), tolerance));
        const auto s = centreOf(editor->slider);
        EXPECT_TRUE(near(shot.at(s.x, s.y), rgbOf(frameColor(4)), tolerance));
        const auto t = centreOf(editor->toggle);
        EXPECT_TRUE(near(shot.at(t.x, t.y), rgbOf(frameColor(1)), tolerance));
        // The lit widgets change the lit background where they paint.
        const box2i bg = editor->bargraph->getPosition();
        const box2i ik = editor->imageKnob->getPosition();
        const uint32_t background = shot.at(10, 10);
        int painted = 0;
        for (const box2i& b : {bg, ik})
            for (int y = b.min.y; y < b.max.y; y += 2)
                for (int x = b.min.x; x < b.max.x; x += 2)
                    painted += shot.at(x, y) != background ? 1 : 0;
        EXPECT_GT(painted, (bg.area() + ik.area()) / 4 / 4);
    }
}

TEST_F(WidgetsOnX11, GesturesThroughTheServer)
{
    // Filmstrip knob: 40 px up over an 80 px knob at sensitivity 1 = half the range.
    const auto k = centreOf(editor->knob);
    host().moveTo(child, k.x, k.y);
    host().press(1);
    for (int i = 1; i <= 8; ++i)
        host().moveTo(child, k.x, k.y - 5 * i);
    host().release(1);
    auto* steps = dynamic_cast<tessix::IntegerParameter*>(client.param(kSteps));
    ASSERT_TRUE(waitUntil([&] { return steps->value() == 8 && steps->editCount() == 0; }));
    // Double click: back to the default in its own gesture.
    host().moveTo(child, k.x, k.y);
    host().press(1);
    host().release(1);
    host().pressNow(1);
    host().release(1);
    ASSERT_TRUE(waitUntil([&] { return steps->value() == 3 && steps->editCount() == 0; }));

    // Slider: 40 px up over 160 px at sensitivity 1 = a quarter of the range.
    const auto s = centreOf(editor->slider);
    host().moveTo(child, s.x, s.y);
    host().press(1);
    for (int i = 1; i <= 4; ++i)
        host().moveTo(child, s.x, s.y - 10 * i);
    host().release(1);
    auto* shift = client.param(kShift);
    ASSERT_TRUE(waitUntil([&] { return std::abs(shift->getNormalized() - 0.75) < 1e-4; }));

    // The switch and the text box take no double clicks, so their clicks need no spacing.
    // Switch: a click turns it off; an Alt click brings back the default (on), and a second
    // one keeps it there (a plain click would turn it off again).
    auto* enable = dynamic_cast<tessix::BoolParameter*>(client.param(kEnable));
    const auto t = centreOf(editor->toggle);
    host().moveTo(child, t.x, t.y);
    clickNow();
    ASSERT_TRUE(waitUntil([&] { return !enable->value(); }));
    host().keyDown(XK_Alt_L);
    clickNow();
    host().keyUp(XK_Alt_L);
    ASSERT_TRUE(waitUntil([&] { return enable->value() && enable->editCount() == 0; }));
    host().keyDown(XK_Alt_L);
    clickNow();
    host().keyUp(XK_Alt_L);

    // Text box: a click focuses it; keys type and erase.
    const auto x = centreOf(editor->text);
    host().moveTo(child, x.x, x.y);
    clickNow();
    host().focus(child);
    host().typeKey(XK_a);
    host().typeKey(XK_B);
    host().typeKey(XK_BackSpace);
    host().typeKey(XK_7);
    // The keys are the last input: once the text shows them, every earlier event was handled.
    EXPECT_TRUE(waitUntil([&] { return std::strcmp(editor->text->getText(), "xa7") == 0; }))
        << editor->text->getText();
    // The log is written on the window's threads: read it once the window is closed.
    editor->closeUI();

    // What the host saw: one gesture per action.
    const auto stepEvents = hostEvents(kSteps);
    ASSERT_GE(stepEvents.size(), 6u);
    EXPECT_EQ(stepEvents.front(), "host.begin 7");
    int begins = 0, ends = 0;
    for (const std::string& e : stepEvents)
    {
        begins += e.rfind("host.begin", 0) == 0;
        ends += e.rfind("host.end", 0) == 0;
    }
    EXPECT_EQ(begins, ends);
    EXPECT_GE(begins, 2); // the drag, the reset (the double click's drags add empty ones)
    EXPECT_EQ(stepEvents.back(), "host.end 7");
    EXPECT_EQ(hostEvents(kEnable),
              (std::vector<std::string>{"host.begin 4", "host.automate 4 0.0000", "host.end 4",
                                        "host.begin 4", "host.automate 4 1.0000", "host.end 4",
                                        "host.begin 4", "host.end 4"}));
    EXPECT_TRUE(enable->value());
    const auto shiftEvents = hostEvents(kShift);
    ASSERT_GE(shiftEvents.size(), 3u);
    EXPECT_EQ(shiftEvents.front(), "host.begin 0");
    EXPECT_EQ(shiftEvents.back(), "host.end 0");
}

} // namespace
