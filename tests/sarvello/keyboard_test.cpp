// The editor's keyboard, on the effect's real parameters with a recording host: the pixel
// mapping of every key (the last column included) at several sizes; clicks, right clicks and
// Shift rotations as tables of switch patterns and host traffic; host changes that only mark
// boxes dirty (also from another thread); hover; the LED glide; the snap band; drawing at
// scale 1.0 and 2.0 with every key painted and nothing outside the keys; degenerate sizes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "editor_test_support.h"
#include "sarvello/keyboard.h"
#include "tessix/core/thread.h"
#include "tessix/gui/element.h"

namespace
{

using editortest::gesture;
using editortest::notes;
using sarvello::Keyboard;
using tessix::box2i;
using tessix::Click;
using tessix::ImageRef;
using tessix::L16;
using tessix::MouseState;
using tessix::OwnedImage;
using tessix::RGBA;
using tessix::Vec;

// Button codes passed to onMouseClick; the middle button is passed as the literal 2 in the click
// table.
constexpr int kLeft = 0;
constexpr int kRight = 1;
// One bit per key of the octave: bit k set means note k is allowed, as read back through fx.mask()
// and built by notes().
constexpr uint32_t kAll = 0xFFF;

// The keys as designed for 238 x 115 (x1 exclusive), independent of the code's tables.
struct DesignKey
{
    // x0 is inclusive and x1 exclusive; every key starts at y = 0, so only its bottom edge is
    // stored.
    int x0, x1, y1;
};
// White key boxes run underneath the black ones: C spans 0..33 while C# spans 22..41. A point can
// therefore lie in two boxes, and the black key has to win.
constexpr DesignKey kDesign[12] = {{0, 33, 115},    {22, 41, 74},    {34, 67, 115},
                                   {60, 79, 74},    {68, 101, 115},  {102, 135, 115},
                                   {124, 143, 74},  {136, 169, 115}, {160, 179, 74},
                                   {170, 203, 115}, {196, 215, 74},  {204, 238, 115}};
// Indexed by note from C (0) to B (11), in the same order as kDesign.
constexpr bool kBlack[12] = {false, true,  false, true,  false, false,
                             true,  false, true,  false, true,  false};

// The keyboard's box in the 666 x 638 editor.
box2i editorBox(float s)
{
    // 445 - 207 = 238 and 634 - 519 = 115, so at scale 1.0 this is exactly the 238 x 115 design
    // box.
    return editortest::scaledBox(207, 519, 445, 634, s);
}

// The keyboard gets the real Snap Range parameter and the allow switches from the fixture's
// client, and the StubRoot's context supplies the dirty lists that drain() reads.
class KeyboardTest : public ::testing::Test
{
protected:
    // Draining right after setBounds keeps the resize's own dirty areas from showing up in a later
    // assertion.
    void place(box2i box)
    {
        keyboard->setBounds(box);
        drain();
    }

    // Empties both dirty lists and returns the PBR boxes, in UI coordinates.
    std::vector<box2i> drain()
    {
        // The keyboard is expected to mark PBR areas only, so anything left in the raw list fails
        // the test.
        Vec<box2i> pbr, raw;
        // The 4000 x 4000 clip is larger than the editor at scale 2.0 (1332 x 1276), so no pulled
        // rectangle is cut.
        const box2i whole = box2i::rectangle(0, 0, 4000, 4000);
        root.context.dirtyListPBR.pullAllRectangles(pbr, whole);
        root.context.dirtyListRaw.pullAllRectangles(raw, whole);
        EXPECT_EQ(raw.length(), 0u) << "the keyboard draws no raw layer";
        // Only the first length() elements of the Vec are copied.
        return std::vector<box2i>(pbr.begin(), pbr.begin() + pbr.length());
    }

    // Long ticks land the LEDs exactly on their switches.
    void settleLeds()
    {
        // With a rate of 20 per second, a 1 s tick leaves a remainder of exp(-20). The drawing
        // tests compare LED colours exactly, so they call this before rendering.
        keyboard->animate(1.0, 0.0);
        keyboard->animate(1.0, 0.0);
    }

    // Members are initialised in declaration order, so fx and root already exist when the
    // keyboard's initialiser lambda reads root.context and fx.client.
    editortest::ClientFixture fx;
    guitest::StubRoot<> root;
    Keyboard* keyboard = [this]
    {
        // Snap Range and the allow switches come from the client under test. Appending the
        // keyboard to the root places it under the same context whose dirty lists drain() empties.
        auto* k = tessix::mallocNew<Keyboard>(
            &root.context, fx.client->param(sarvello::kParamSnapRange), fx.allowSpan());
        root.root->appendChild(k);
        return k;
    }();
};

// Expected key under (x, y) of a keyboard at scale s from the design table: black keys first.
int expectedKey(int x, int y, float s, int width, int height)
{
    // Black keys are tried first because their boxes lie on top of the white ones, and the first
    // box that contains the point decides.
    static constexpr int order[12] = {1, 3, 6, 8, 10, 0, 2, 4, 5, 7, 9, 11};
    for (int k : order)
    {
        // Design coordinates are scaled and rounded to the nearest pixel.
        auto r = [s](int v) { return static_cast<int>(std::lround(float(v) * s)); };
        // White keys are as tall as the keyboard, black keys 74 / 115 of the design.
        const int y1 = kBlack[k] ? std::min(r(kDesign[k].y1), height) : height;
        // Clamping x1 to the width makes B end exactly at the widget's last column, whatever the
        // rounding of 238 x s.
        const box2i b =
            box2i::rectangle(r(kDesign[k].x0), 0, std::min(r(kDesign[k].x1), width), y1);
        if (b.contains(x, y))
            return k;
    }
    // Gaps give -1. For example, at scale 1.0 the point (33, 100) lies past C (x1 = 33 is
    // exclusive) and before D (x0 = 34), and no black key reaches y = 100.
    return -1;
}

TEST_F(KeyboardTest, EveryColumnMapsToItsKeyAtEverySize)
{
    // These are the editor's six scales, each placing the keyboard at the box the editor would
    // give it.
    for (float s : {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f})
    {
        SCOPED_TRACE(s);
        const box2i box = editorBox(s);
        place(box);
        const int w = box.width(), h = box.height();
        // The keyboard scales by its width; the editor rounds its box on its own.
        const float ks = float(w) / 238.0f;
        int hits[12] = {};
        // Starting one column before 0 and stopping at w probes one column on each side, where
        // keyAt must answer -1.
        for (int x = -1; x <= w; ++x)
            for (int y : {0, h / 3, static_cast<int>(std::lround(74 * ks)) - 1,
                          static_cast<int>(std::lround(74 * ks)), h - 1})
            {
                // The expected value applies the same rounding rules independently of the
                // keyboard's own tables.
                const int expected = (x < 0 || x >= w) ? -1 : expectedKey(x, y, ks, w, h);
                // ASSERT stops at the first wrong pixel, so a bad mapping reports one coordinate
                // instead of thousands.
                ASSERT_EQ(keyboard->keyAt(x, y), expected) << "x " << x << " y " << y;
                if (expected >= 0)
                    ++hits[expected];
            }
        // Every key must be hit at least once on the sampled rows, so no key can collapse to zero
        // width at any size.
        for (int k = 0; k < 12; ++k)
            EXPECT_GT(hits[k], 0) << "key " << k;
        // The last column is B's from top to bottom, the last row is the white keys'; one
        // past either is nobody's.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(keyboard->keyAt(w - 1, y), 11) << "y " << y;
        // White keys end on the bottom row, so no pixel strip is left below them.
        for (int k : {0, 2, 4, 5, 7, 9, 11})
            EXPECT_EQ(keyboard->getKeyPosition(k).max.y, h) << "key " << k;
        EXPECT_EQ(keyboard->getKeyPosition(11).max.x, w);
        // y = h is one row below the keyboard.
        EXPECT_EQ(keyboard->keyAt(w - 1, h), -1);
    }
}

// Scales 1 and 2 are exact integer multiples, so no rounding slack is allowed here.
TEST_F(KeyboardTest, KeyBoxesAreTheDesignAtScaleOneAndDoubleAtTwo)
{
    for (float s : {1.0f, 2.0f})
    {
        place(editorBox(s));
        for (int k = 0; k < 12; ++k)
        {
            const int si = static_cast<int>(s);
            EXPECT_EQ(
                keyboard->getKeyPosition(k),
                box2i::rectangle(kDesign[k].x0 * si, 0, kDesign[k].x1 * si, kDesign[k].y1 * si))
                << "key " << k << " scale " << s;
        }
    }
    // The LED expectations below are worked from the design table at scale 1.
    place(editorBox(1.0f));
    // LED strips: inset 10 (white) or 4 (black), 3 high, 8 above the front edge.
    EXPECT_EQ(keyboard->getLedPosition(0), box2i::rectangle(10, 107, 23, 110));
    // C# spans 22..41, inset by 4 it becomes 26..37, and it sits 8 above its 74 bottom at 66..69.
    EXPECT_EQ(keyboard->getLedPosition(1), box2i::rectangle(26, 66, 37, 69));
    EXPECT_EQ(keyboard->getLedPosition(11), box2i::rectangle(214, 107, 228, 110));
    // Indices outside 0..11 give empty boxes instead of reading past the tables.
    EXPECT_TRUE(keyboard->getKeyPosition(-1).empty());
    EXPECT_TRUE(keyboard->getKeyPosition(12).empty());
}

// One row of the click table. The masks are the allow bits before and after the click.
struct ClickCase
{
    const char* name;
    uint32_t before;
    int x, y, button;
    bool shift;
    Click answer;
    uint32_t after;
    // The order matters because the host trace is compared as a whole sequence.
    std::vector<int> writtenNotes; // gestures in this order, each writing the note's new value
};

TEST_F(KeyboardTest, ClicksToggleRotateAndTellTheHost)
{
    const uint32_t ceg = notes({0, 4, 7});
    std::vector<int> allTwelve = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<int> allButE = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    std::vector<int> allButASharp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    // In the right-click rows the clicked key ends allowed and every other key is inverted:
    // starting from {C, A#}, a right click on A# turns C off and all the others on. Shift with
    // left moves each note down a semitone, so {C, E, G} becomes {B, D#, F#}, and all twelve
    // switches are written. Shift rotates even from a gap, while a plain click in the gap or at y
    // = 115 (one past the height) is unhandled and writes nothing.
    const ClickCase cases[] = {
        {"left on C", kAll, 8, 100, kLeft, false, Click::startDrag, kAll & ~1u, {0}},
        {"upper part of C#", kAll, 30, 20, kLeft, false, Click::startDrag, kAll & ~2u, {1}},
        {"white C below C#", kAll, 30, 100, kLeft, false, Click::startDrag, kAll & ~1u, {0}},
        {"middle button toggles", 0, 230, 50, 2, false, Click::startDrag, notes({11}), {11}},
        {"last column is B", 0, 237, 5, kLeft, false, Click::startDrag, notes({11}), {11}},
        {"right on E, all allowed", kAll, 80, 100, kRight, false, Click::startDrag, notes({4}),
         allButE},
        {"right on E, only E", notes({4}), 80, 100, kRight, false, Click::startDrag, kAll, allButE},
        {"right on A# flips the others", notes({0, 10}), 205, 30, kRight, false, Click::startDrag,
         kAll & ~notes({0}), allButASharp},
        {"shift left rotates down", ceg, 8, 100, kLeft, true, Click::startDrag, notes({11, 3, 6}),
         allTwelve},
        {"shift right rotates up", ceg, 8, 100, kRight, true, Click::startDrag, notes({1, 5, 8}),
         allTwelve},
        {"shift rotates from a gap too", ceg, 33, 100, kLeft, true, Click::startDrag,
         notes({11, 3, 6}), allTwelve},
        {"gap between C and D", kAll, 33, 100, kLeft, false, Click::unhandled, kAll, {}},
        {"below the keys", kAll, 100, 115, kLeft, false, Click::unhandled, kAll, {}},
    };
    // Coordinates in the table are the design coordinates at scale 1.
    place(editorBox(1.0f));
    for (const ClickCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        fx.setMask(c.before);
        MouseState ms;
        ms.shift = c.shift;
        // The return value tells the window whether the keyboard took the click.
        EXPECT_EQ(keyboard->onMouseClick(c.x, c.y, c.button, false, ms), c.answer);
        EXPECT_EQ(fx.mask(), c.after);
        std::vector<std::string> expected;
        // The expected trace is the concatenation of editortest::gesture for each written note,
        // carrying that note's bit in the after mask.
        for (int note : c.writtenNotes)
            for (const std::string& step : gesture(note, (c.after >> note) & 1u))
                expected.push_back(step);
        EXPECT_EQ(fx.host.trace, expected);
        // A click must both open and close every edit on the switches, so no parameter is left
        // mid-gesture.
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(fx.allow(k)->editCount(), 0) << "every gesture is closed";
    }
}

TEST_F(KeyboardTest, RotationsWalkThePatternAroundTheOctave)
{
    place(editorBox(1.0f));
    const uint32_t start = notes({0, 2, 4, 5, 7, 9, 11}); // C major
    fx.setMask(start);
    MouseState shift;
    shift.shift = true;
    for (int step = 1; step <= 12; ++step)
    {
        // Shift with the right button rotates up by one semitone. In the formula, the bit for B
        // shifts out past bit 11 and comes back as bit 0 through the right shift, and after twelve
        // steps the mask is back at start.
        keyboard->onMouseClick(8, 100, kRight, false, shift);
        const uint32_t expected = ((start << step) | (start >> (12 - step))) & kAll;
        ASSERT_EQ(fx.mask(), expected) << "step " << step;
    }
    // Three downward rotations of C major give notes 9, 11, 1, 2, 4, 6 and 8, which is A major.
    for (int step = 1; step <= 3; ++step)
        keyboard->onMouseClick(8, 100, kLeft, false, shift);
    EXPECT_EQ(fx.mask(), notes({9, 11, 1, 2, 4, 6, 8})); // A major
}

TEST_F(KeyboardTest, HostChangesOnlyMarkTheKeyDirty)
{
    // Scale 2 gives a non-zero box origin and doubled keys, so the expected dirty box has to be
    // translated from the keyboard's coordinates to the UI's.
    const box2i box = editorBox(2.0f);
    place(box);
    for (int k = 0; k < 12; ++k)
    {
        // Each switch written by the host must mark exactly its own key, and nothing wider.
        fx.allow(k)->setFromHost(0.0);
        const std::vector<box2i> dirty = drain();
        ASSERT_EQ(dirty.size(), 1u) << "key " << k;
        EXPECT_EQ(dirty[0], keyboard->getKeyPosition(k).translate(box.min)) << "key " << k;
    }
    // Snap Range: its value and its gestures concern the whole keyboard.
    tessix::Parameter* snap = fx.client->param(sarvello::kParamSnapRange);
    // Snap Range affects every key, so the whole box is marked dirty.
    snap->setFromHost(0.3);
    std::vector<box2i> dirty = drain();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], box);
    // Beginning and ending a Snap Range edit each toggle snapEditing and mark one area.
    snap->beginParamEdit();
    EXPECT_TRUE(keyboard->snapEditing());
    EXPECT_EQ(drain().size(), 1u);
    snap->endParamEdit();
    EXPECT_FALSE(keyboard->snapEditing());
    EXPECT_EQ(drain().size(), 1u);
    // Other parameters do not concern the keyboard.
    fx.client->param(sarvello::kParamCorrection)->setFromHost(0.5);
    EXPECT_TRUE(drain().empty());
}

TEST_F(KeyboardTest, HostChangesFromAnotherThreadWhileTheEditorWorks)
{
    place(editorBox(1.0f));
    // The three layers are the size of the editor at scale 1, so the keyboard's box at (207, 519)
    // fits inside them.
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
    diffuse.size(666, 638);
    material.size(666, 638);
    depth.size(666, 638);
    // A host thread that flips the switches in turn, as automation would.
    struct HostWriter
    {
        editortest::ClientFixture* fx;
        std::atomic<bool> done{false};
        // Writes go to key i % 12, and the value flips every 12 writes through (i / 12) % 2. The
        // loop performs 2000 writes in all.
        static void run(void* context)
        {
            auto* self = static_cast<HostWriter*>(context);
            for (int i = 0; i < 2000; ++i)
                self->fx->allow(i % 12)->setFromHost((i / 12) % 2 ? 1.0 : 0.0);
            // The flag is set only after the last write, so once the test sees it, the mask seen
            // after join() is final.
            self->done = true;
        }
    } writer{&fx};
    tessix::Thread host;
    host.start(&HostWriter::run, &writer);
    const box2i areas[] = {editorBox(1.0f)};
    // The editor keeps animating, hovering, drawing and draining until the writer is done, and for
    // at least 3 frames even if the writer finishes first.
    for (int frame = 0; !writer.done || frame < 3; ++frame)
    {
        keyboard->animate(1.0 / 60.0, 0.0);
        // The pointer sweeps x from 8 to 207, which moves the hover between keys while the
        // switches change.
        keyboard->onMouseMove(8 + frame % 200, 100, 1, 0, MouseState{});
        keyboard->renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(), areas);
        // Draining every frame keeps the dirty lists from growing across thousands of host writes.
        drain();
    }
    host.join();
    // The host's last writes: keys 0..7 off (i = 1992..1999), keys 8..11 on (i = 1988..1991).
    EXPECT_EQ(fx.mask(), notes({8, 9, 10, 11}));
    EXPECT_TRUE(fx.host.trace.empty()) << "host changes are not echoed to the host";
}

// In this test, moves within a key or into a gap keep the hover, a key change marks both keys, and
// leaving marks the old key.
TEST_F(KeyboardTest, HoverFollowsKeysAndSurvivesGaps)
{
    const box2i box = editorBox(1.0f);
    place(box);
    // x = 80 lies inside E, which spans 68..101.
    keyboard->onMouseMove(80, 100, 0, 0, MouseState{});
    EXPECT_EQ(keyboard->hoveredKey(), 4);
    std::vector<box2i> dirty = drain();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], keyboard->getKeyPosition(4).translate(box.min));
    // The same key again, and the gap to F, change nothing.
    keyboard->onMouseMove(81, 100, 1, 0, MouseState{});
    // x = 101 is E's exclusive end and F starts at 102, so this point is a gap.
    keyboard->onMouseMove(101, 100, 20, 0, MouseState{});
    EXPECT_EQ(keyboard->hoveredKey(), 4);
    EXPECT_TRUE(drain().empty());
    keyboard->onMouseMove(237, 100, 136, 0, MouseState{});
    EXPECT_EQ(keyboard->hoveredKey(), 11);
    // Going from E to B marks two areas, the old key and the new one.
    EXPECT_EQ(drain().size(), 2u);
    keyboard->onMouseExit();
    EXPECT_EQ(keyboard->hoveredKey(), -1);
    EXPECT_EQ(drain().size(), 1u);
    // A second exit with nothing hovered marks nothing.
    keyboard->onMouseExit();
    EXPECT_TRUE(drain().empty());
}

TEST_F(KeyboardTest, LedsGlideToTheSwitchesAndThenRest)
{
    place(editorBox(1.0f));
    // Only C and G are allowed, so their LEDs climb from 0 while C# and E stay at 0.
    fx.setMask(notes({0, 7}));
    drain();
    keyboard->animate(1.0 / 60.0, 0.0);
    // One tick of 1/60 s at rate 20 gives 1 - exp(-1/3), about 0.2835.
    const float first = 1.0f - std::exp(-20.0f / 60.0f);
    EXPECT_NEAR(keyboard->ledLevel(0), first, 1e-5);
    EXPECT_EQ(keyboard->ledLevel(1), 0.0f);
    EXPECT_EQ(drain().size(), 1u);
    // Bad tick lengths move nothing.
    for (double dt : {0.0, -1.0, double(NAN), -double(INFINITY)})
    {
        // A zero, negative, NaN or infinitely negative tick must leave the levels and the dirty
        // list untouched.
        keyboard->animate(dt, 0.0);
        EXPECT_NEAR(keyboard->ledLevel(0), first, 1e-5);
    }
    EXPECT_TRUE(drain().empty());
    // After 120 ticks (2 s), the gap to 1 is about exp(-40 / 3), well under 0.004.
    for (int i = 0; i < 120; ++i)
        keyboard->animate(1.0 / 60.0, 0.0);
    EXPECT_GT(keyboard->ledLevel(0), 0.996f);
    EXPECT_GT(keyboard->ledLevel(7), 0.996f);
    EXPECT_EQ(keyboard->ledLevel(4), 0.0f);
    drain();
    keyboard->animate(1.0 / 60.0, 0.0);
    EXPECT_TRUE(drain().empty()) << "a settled keyboard is not redrawn";
    // An infinite tick snaps the level exactly to 1.
    keyboard->animate(INFINITY, 0.0);
    EXPECT_EQ(keyboard->ledLevel(0), 1.0f);
}

// Three layers over the whole editor, filled with values no key uses.
struct Layers
{
    // Only `region` (inside w x h) is filled: the tests look nowhere else.
    Layers(int w, int h, box2i region)
    {
        // Only the region is filled, so pixels outside it are whatever size() left there and are
        // never checked.
        diffuse.size(w, h);
        material.size(w, h);
        depth.size(w, h);
        for (int y = region.min.y; y < region.max.y; ++y)
            for (int x = region.min.x; x < region.max.x; ++x)
            {
                diffuse.scanline(y)[x] = kDiffuse;
                material.scanline(y)[x] = kMaterial;
                depth.scanline(y)[x] = kDepth;
            }
    }
    // These sentinels are not colours any key uses, so any changed pixel is one the keyboard
    // wrote.
    static constexpr RGBA kDiffuse{1, 2, 3, 4};
    static constexpr RGBA kMaterial{5, 6, 7, 8};
    static constexpr L16 kDepth{12345};
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
};

TEST_F(KeyboardTest, DrawsEveryKeyAndNothingElseAtOneAndTwo)
{
    // With C, C# and E allowed, both LED colours and both depth fronts appear on white and black
    // keys.
    fx.setMask(notes({0, 1, 4}));
    for (float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(s);
        const box2i box = editorBox(s);
        place(box);
        settleLeds();
        // A point 2 pixels inside D's bottom-left corner is below the black keys, so it hovers D
        // rather than C#.
        keyboard->onMouseMove(keyboard->getKeyPosition(2).min.x + 2,
                              keyboard->getKeyPosition(2).max.y - 2, 0, 0, MouseState{});
        ASSERT_EQ(keyboard->hoveredKey(), 2);
        // Filling one pixel around the box lets the loop check that the ring just outside the box
        // stays untouched.
        Layers layers(static_cast<int>(666 * s), static_cast<int>(638 * s), box.grow(1));
        const box2i areas[] = {box};
        keyboard->renderPBR(layers.diffuse.toRef(), layers.depth.toRef(), layers.material.toRef(),
                            areas);
        int gapPixels = 0;
        for (int y = box.min.y - 1; y <= box.max.y; ++y)
            for (int x = box.min.x - 1; x <= box.max.x; ++x)
            {
                // keyAt works in the keyboard's own coordinates, so the UI position is offset by
                // the box origin.
                const int key = keyboard->keyAt(x - box.min.x, y - box.min.y);
                const RGBA d = layers.diffuse.scanline(y)[x];
                const RGBA m = layers.material.scanline(y)[x];
                const uint16_t z = layers.depth.scanline(y)[x].l;
                if (key < 0)
                {
                    // Gaps and the outside keep the background: no checkerboard anywhere.
                    ASSERT_EQ(d, Layers::kDiffuse) << x << "," << y;
                    ASSERT_EQ(m, Layers::kMaterial) << x << "," << y;
                    ASSERT_EQ(z, Layers::kDepth.l) << x << "," << y;
                    // Only gap pixels inside the box are counted, not the surrounding ring.
                    gapPixels += box.contains(x, y);
                    continue;
                }
                // Every key pixel gets the same material value.
                ASSERT_EQ(m, (RGBA{255, 255, 128, 255})) << x << "," << y;
                const box2i led = keyboard->getLedPosition(key);
                const bool onLed = led.contains(x - box.min.x, y - box.min.y);
                const bool allowed = (fx.mask() >> key) & 1u;
                if (onLed)
                {
                    // The LED colour depends only on whether the key is allowed.
                    ASSERT_EQ(d, allowed ? (RGBA{125, 205, 213, 130}) : (RGBA{255, 117, 126, 130}))
                        << x << "," << y;
                    continue;
                }
                // White keys are 255 and black keys 40. The hovered D also gets a glow alpha of
                // 30.
                const uint8_t grey = kBlack[key] ? (key == 2 ? 70 : 40) : 255;
                const uint8_t glow = key == 2 ? 30 : 0;
                ASSERT_EQ(d, (RGBA{grey, grey, grey, glow})) << x << "," << y;
                // Depth falls from 40000 at the top towards the front edge, where an allowed
                // key sits 20000 lower.
                const box2i kb = keyboard->getKeyPosition(key);
                // t runs from 0 at the top towards 1 at the key's bottom row. For example, an
                // allowed white key has a front of 0, so halfway down it is expected at 40000 -
                // 40000 x 0.5 = 20000, within 2.
                const double t = double(y - box.min.y) / kb.height();
                const double front = (kBlack[key] ? 50000.0 : 20000.0) - (allowed ? 20000.0 : 0.0);
                ASSERT_NEAR(z, 40000.0 + (front - 40000.0) * t, 2.0) << x << "," << y;
            }
        // Gaps exist between the white keys but cover less than a tenth of the box.
        EXPECT_GT(gapPixels, 0);
        EXPECT_LT(gapPixels, box.width() * box.height() / 10);
    }
}

// The band is only drawn while Snap Range is being edited, so the measurement is taken with and
// without an open edit.
TEST_F(KeyboardTest, SnapBandIsTwiceTheRangeWide)
{
    tessix::Parameter* snap = fx.client->param(sarvello::kParamSnapRange);
    auto* snapFloat = dynamic_cast<tessix::FloatParameter*>(snap);
    ASSERT_NE(snapFloat, nullptr);
    // Converting 0.5 through the parameter's own mapping sets the range to 0.5 in plain units,
    // which makes the expected band 1 / 12 of the keyboard wide.
    snap->setFromHost(snapFloat->toNormalized(0.5));
    fx.setMask(notes({0, 4}));
    for (float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(s);
        const box2i box = editorBox(s);
        place(box);
        // Width of the band measured on one row of C: the sum of each column's blend.
        auto bandWidth = [&](bool editing)
        {
            if (editing)
                snap->beginParamEdit();
            Layers layers(static_cast<int>(666 * s), static_cast<int>(638 * s), box);
            const box2i areas[] = {box};
            keyboard->renderPBR(layers.diffuse.toRef(), layers.depth.toRef(),
                                layers.material.toRef(), areas);
            if (editing)
                snap->endParamEdit();
            // Row 90 in design units lies below the black keys, so this row of C is white.
            const int y = box.min.y + static_cast<int>(90 * s);
            double width = 0.0;
            // Only C's columns are summed.
            for (int x = box.min.x; x < box.min.x + keyboard->getKeyPosition(0).max.x; ++x)
            {
                // White (255) blended towards red 140 with alpha 0.2 x coverage.
                const RGBA d = layers.diffuse.scanline(y)[x];
                // This inverts the blend d.r = 255 - 115 x 0.2 x coverage, so each column adds its
                // coverage between 0 and 1. For example, d.r = 232 adds 23 / 115 / 0.2 = 1.
                width += (255.0 - d.r) / (255.0 - 140.0) / 0.2;
            }
            return width;
        };
        // Without an open edit, no column of C may be tinted.
        EXPECT_EQ(bandWidth(false), 0.0);
        // At scale 1 the expected width is 238 / 12, about 19.83 pixels, within 0.25 per unit of
        // scale.
        EXPECT_NEAR(bandWidth(true), 238.0 / 12.0 * s, 0.25 * s);
    }
}

TEST_F(KeyboardTest, SnapBandsStayInsideTheKeyboardAtTheWidestRange)
{
    // At 8 semitones the bands of C and B reach far past both ends of the keyboard: they must be
    // cut at its edges, even when the frame hands over a dirty area larger than the keyboard.
    tessix::Parameter* snap = fx.client->param(sarvello::kParamSnapRange);
    // Setting the normalized value to 1.0 puts the range at its maximum.
    snap->setFromHost(1.0);
    fx.setMask(notes({0, 11}));
    for (float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(s);
        const box2i box = editorBox(s);
        place(box);
        const int w = static_cast<int>(666 * s), h = static_cast<int>(638 * s);
        // Both the layers and the dirty area cover the whole editor, so only the keyboard's own
        // clipping can keep its bands inside the box.
        Layers layers(w, h, box2i::rectangle(0, 0, w, h));
        const box2i areas[] = {box2i::rectangle(0, 0, w, h)};
        snap->beginParamEdit();
        keyboard->renderPBR(layers.diffuse.toRef(), layers.depth.toRef(), layers.material.toRef(),
                            areas);
        snap->endParamEdit();
        // A changed diffuse or depth pixel anywhere outside the box is counted.
        int outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!box.contains(x, y) && (layers.diffuse.scanline(y)[x] != Layers::kDiffuse
                                            || layers.depth.scanline(y)[x] != Layers::kDepth))
                    ++outside;
        EXPECT_EQ(outside, 0);
    }
}

// The four boxes are empty, 1 x 1, 3 x 2 and 30 x 3.
TEST_F(KeyboardTest, DegenerateSizesNeitherCrashNorDrawOutside)
{
    for (box2i box : {box2i::rectangle(10, 10, 10, 10), box2i::rectangle(10, 10, 11, 11),
                      box2i::rectangle(10, 10, 13, 12), box2i::rectangle(10, 10, 40, 3)})
    {
        place(box);
        fx.setMask(kAll);
        Layers layers(64, 64, box2i::rectangle(0, 0, 64, 64));
        // The empty box gets a 1 x 1 dirty area instead, so renderPBR still runs over pixels the
        // keyboard must not touch.
        const box2i areas[] = {box.empty() ? box2i::rectangle(10, 10, 11, 11) : box};
        settleLeds();
        // The clicks run from one column before the box to one column past it on the top row, with
        // every switch allowed.
        for (int x = -1; x <= box.width(); ++x)
            keyboard->onMouseClick(x, 0, kLeft, false, MouseState{});
        keyboard->onMouseMove(0, 0, 0, 0, MouseState{});
        keyboard->renderPBR(layers.diffuse.toRef(), layers.depth.toRef(), layers.material.toRef(),
                            areas);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                // Only pixels outside the box are checked, and only the diffuse layer.
                if (!box.contains(x, y))
                {
                    ASSERT_EQ(layers.diffuse.scanline(y)[x], Layers::kDiffuse) << x << "," << y;
                }
            }
        // A host change at this size must also mark its area without failing. Draining afterwards
        // leaves the lists empty for the next box.
        fx.allow(3)->setFromHost(0.0);
        drain();
    }
}

} // namespace
