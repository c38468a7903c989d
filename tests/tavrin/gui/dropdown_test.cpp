// The drop-down: closed, only the first row is live and opens the list; open, a click on a
// row chooses it (one gesture) and every click closes; Alt gives the default; losing the
// focus closes; the keyboard opens, moves, chooses and closes; closed it draws only the
// current item in the first row, open every row; a list too short for its rows is inert.

#include <gtest/gtest.h>

#include <memory>

#include "sarvello/gfx/assets.h"
#include "tavrin/gui/dropdown.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UIDropdown;
using tessix::box2i;
using tessix::Click;
using tessix::IntegerParameter;
using tessix::Key;
using tessix::MouseState;
using tessix::RGBA;
using tessix::test::kMode;
using widgettest::Editor;
using widgettest::isOneGesture;

constexpr box2i kBox = box2i::fromSize(40, 30, 90, 70); // 3 rows of 23 px, 1 px spare

// Builds a drop-down over the mode parameter with a font read from the bundled asset bytes; the
// font outlives the drop-down.
struct Drop
{
    std::unique_ptr<tessix::Font> font; // first: outlives the list that draws with it
    Editor ed;
    UIDropdown* dd;
    IntegerParameter* mode;
    Drop()
    {
        auto bytes = sarvello::assets::textFontTtf();
        font = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        mode = ed.param<IntegerParameter>(kMode); // "Soft" "Hard" "Off", default 1
        dd = ed.add(tessix::mallocNew<UIDropdown>(&ed.context(), mode, font.get()), kBox);
    }
    // Presses 30 pixels into the box at height `y` inside it, through the editor, so focus and
    // routing apply.
    bool clickRow(int y, MouseState s = {})
    {
        return ed.press(kBox.min.x + 30, kBox.min.y + y, 0, false, s);
    }
};

TEST(Dropdown, MouseOpensChoosesAndCloses)
{
    Drop d;
    EXPECT_EQ(d.dd->rowHeight(), 23);
    // y 30 falls in the second row, which only exists while the list is open.
    EXPECT_FALSE(d.clickRow(30)) << "closed: the second row is not there";
    EXPECT_FALSE(d.dd->isOpen());
    EXPECT_TRUE(d.clickRow(5));
    EXPECT_TRUE(d.dd->isOpen());
    EXPECT_EQ(d.ed.context().focused, d.dd);
    d.ed.log.events.clear();
    // y 50 lies in rows 46..68, the third row, so index 2 is chosen and the list closes.
    EXPECT_TRUE(d.clickRow(2 * 23 + 4)); // third row
    EXPECT_FALSE(d.dd->isOpen());
    EXPECT_EQ(d.mode->value(), 2);
    EXPECT_TRUE(isOneGesture(d.ed.events("host."), kMode));
    // Open again; a click below the last row only closes.
    EXPECT_TRUE(d.clickRow(1));
    d.ed.log.events.clear();
    // Rows end at 69, so y 69 hits the spare pixel row: the list closes and no host event is sent.
    EXPECT_TRUE(d.clickRow(69));
    EXPECT_FALSE(d.dd->isOpen());
    EXPECT_EQ(d.mode->value(), 2);
    EXPECT_TRUE(d.ed.events("host.").empty());
}

TEST(Dropdown, AltClickSetsTheDefaultOpenOrClosed)
{
    Drop d;
    MouseState alt;
    alt.alt = true;
    // onMouseClick takes coordinates inside the box: the first click opens, the second at y 5
    // chooses row 0.
    d.dd->onMouseClick(5, 5, 0, false, MouseState{});
    d.dd->onMouseClick(5, 5, 0, false, MouseState{}); // chooses row 0
    ASSERT_EQ(d.mode->value(), 0);
    // Alt on the closed list sets the default 1 at once and leaves the list closed.
    EXPECT_EQ(d.dd->onMouseClick(5, 5, 0, false, alt), Click::handled);
    EXPECT_EQ(d.mode->value(), 1);
    EXPECT_FALSE(d.dd->isOpen());
    d.dd->onMouseClick(5, 5, 0, false, MouseState{});
    // y 50 is in row 2, so this chooses index 2 before Alt is tried on the open list.
    d.dd->onMouseClick(5, 50, 0, false, MouseState{});
    ASSERT_EQ(d.mode->value(), 2);
    d.dd->onMouseClick(5, 5, 0, false, MouseState{});
    ASSERT_TRUE(d.dd->isOpen());
    d.dd->onMouseClick(5, 5, 0, false, alt);
    EXPECT_EQ(d.mode->value(), 1);
    EXPECT_FALSE(d.dd->isOpen());
}

TEST(Dropdown, LosingTheFocusCloses)
{
    Drop d;
    // A second drop-down with no font; pressing it takes the focus, which closes the first.
    auto* other = d.ed.add(tessix::mallocNew<UIDropdown>(&d.ed.context(), d.mode, nullptr),
                           box2i::fromSize(200, 30, 50, 30));
    ASSERT_TRUE(d.clickRow(5));
    ASSERT_TRUE(d.dd->isOpen());
    ASSERT_TRUE(d.ed.press(210, 35));
    EXPECT_FALSE(d.dd->isOpen());
    EXPECT_TRUE(other->isOpen());
}

TEST(Dropdown, KeyboardOpensMovesChoosesAndCloses)
{
    Drop d;
    EXPECT_FALSE(d.dd->onKeyDown(Key::up)) << "closed: only opening keys";
    EXPECT_TRUE(d.dd->onKeyDown(Key::enter));
    EXPECT_TRUE(d.dd->isOpen());
    // Opening highlights the current item, here the default 1.
    EXPECT_EQ(d.dd->highlightedRow(), 1) << "starts on the current item";
    EXPECT_TRUE(d.dd->onKeyDown(Key::down));
    EXPECT_TRUE(d.dd->onKeyDown(Key::down)); // stays on the last row
    EXPECT_EQ(d.dd->highlightedRow(), 2);
    d.ed.log.events.clear();
    EXPECT_TRUE(d.dd->onKeyDown(Key::space));
    EXPECT_FALSE(d.dd->isOpen());
    EXPECT_EQ(d.mode->value(), 2);
    EXPECT_TRUE(isOneGesture(d.ed.events("host."), kMode));
    // Down opens the closed list, then Up is pressed three times; moving stops at row 0 instead of
    // wrapping.
    EXPECT_TRUE(d.dd->onKeyDown(Key::down));
    EXPECT_TRUE(d.dd->onKeyDown(Key::up));
    EXPECT_TRUE(d.dd->onKeyDown(Key::up));
    EXPECT_TRUE(d.dd->onKeyDown(Key::up));
    EXPECT_EQ(d.dd->highlightedRow(), 0);
    EXPECT_TRUE(d.dd->onKeyDown(Key::escape));
    EXPECT_FALSE(d.dd->isOpen());
    EXPECT_EQ(d.mode->value(), 2) << "escape chooses nothing";
    EXPECT_FALSE(d.dd->onKeyDown(Key::a));
}

TEST(Dropdown, ClosedDrawsTheCurrentItemInTheFirstRowOpenEveryRow)
{
    Drop d;
    tessix::OwnedImage<RGBA> strip;
    // Each item's image is one row of the strip, so a drawn row shows that item's colour alone.
    strip.size(3, 3); // one pixel row per item: red, green, blue, half transparent
    const RGBA items[] = {{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            strip.scanline(y)[x] = items[y];
    d.dd->setImage(strip.toRef());
    d.dd->showLabels = false;
    auto draw = [&]
    {
        tessix::OwnedImage<RGBA> raw;
        raw.size(200, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                raw.scanline(y)[x] = RGBA{1, 2, 3, 4};
        const box2i all[] = {box2i::rectangle(0, 0, 200, 120)};
        d.dd->renderRaw(raw.toRef(), all);
        return raw;
    };
    auto closed = draw();
    const RGBA row0 = closed.scanline(kBox.min.y + 11)[kBox.min.x + 45];
    EXPECT_GT(row0.g, 100) << "current item (1, green) in the first row";
    // Item alpha 128 over a row alpha of 240 gives (128 * 128 + 240 * 127) / 255 = 183.
    EXPECT_EQ(row0.a, (128 * 128 + 240 * 127) / 255) << "the item blended over the row colour";
    EXPECT_EQ(closed.scanline(kBox.min.y + 23 + 11)[kBox.min.x + 45], (RGBA{1, 2, 3, 4}))
        << "rows not drawn stay transparent";
    d.dd->onMouseClick(5, 5, 0, false, MouseState{});
    auto open = draw();
    EXPECT_GT(open.scanline(kBox.min.y + 11)[kBox.min.x + 45].r, 100);
    EXPECT_GT(open.scanline(kBox.min.y + 23 + 11)[kBox.min.x + 45].g, 100);
    EXPECT_GT(open.scanline(kBox.min.y + 46 + 11)[kBox.min.x + 45].b, 100);
    // y 69 is the spare row below the third row, which nothing draws.
    EXPECT_EQ(open.scanline(kBox.min.y + 69)[kBox.min.x + 45], (RGBA{1, 2, 3, 4}))
        << "the spare pixel row";
    // Labels draw text over the rows.
    d.dd->showLabels = true;
    // The whole widget is marked dirty before the labelled render.
    d.dd->setDirtyWhole();
    auto labelled = draw();
    int differ = 0;
    for (int x = kBox.min.x; x < kBox.max.x; ++x)
        for (int y = kBox.min.y; y < kBox.min.y + 23; ++y)
            differ += labelled.scanline(y)[x] != open.scanline(y)[x] ? 1 : 0;
    // More than 20 pixels of the first row differ once labels are drawn.
    EXPECT_GT(differ, 20);
}

TEST(Dropdown, TooShortForItsRowsIsInert)
{
    Drop d;
    // A height of 2 leaves 2 / 3 = 0 pixels per row, so no row exists.
    d.dd->setBounds(box2i::fromSize(40, 30, 90, 2));
    EXPECT_EQ(d.dd->rowHeight(), 0);
    EXPECT_EQ(d.dd->onMouseClick(1, 0, 0, false, MouseState{}), Click::unhandled);
    EXPECT_FALSE(d.dd->onKeyDown(Key::enter));
    tessix::OwnedImage<RGBA> raw;
    raw.size(200, 120);
    const box2i all[] = {box2i::rectangle(0, 0, 200, 120)};
    // Rendering still runs with no rows and must not fail.
    d.dd->renderRaw(raw.toRef(), all);
}

} // namespace
