// The two-image switch: which image each state shows (at its own size and resized), a click as
// one host gesture that inverts the value, Alt for the default, host changes and hover marking
// it dirty, and zero sizes.

#include <gtest/gtest.h>

#include "filmstrip_fixture.h"
#include "tessix/flatwidgets/flatswitch.h"

namespace
{

using flattest::frameColor;
using flattest::makeFilmstrip;
using flattest::RawLayer;
using tessix::BoolParameter;
using tessix::box2i;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UIImageSwitch;
using tessix::test::kEnable;
using widgettest::Editor;

// "On" is frame colour 1, "off" frame colour 0.
UIImageSwitch* addSwitch(Editor& ed, box2i box, int imageSide = 16)
{
    // Two frames of one strip: the one at row imageSide is the on image, the one at row 0 the off
    // image.
    const auto on = makeFilmstrip(imageSide, imageSide, 2);
    const auto onImage = on.toRef().crop(box2i::fromSize(0, imageSide, imageSide, imageSide));
    const auto offImage = on.toRef().crop(box2i::fromSize(0, 0, imageSide, imageSide));
    return ed.add(tessix::mallocNew<UIImageSwitch>(&ed.context(), ed.param<BoolParameter>(kEnable),
                                                   onImage, offImage),
                  box);
}

// Reads the bool parameter the switch drives.
bool enabled(Editor& ed)
{
    return ed.param<BoolParameter>(kEnable)->value();
}

TEST(ImageSwitch, ShowsTheImageOfItsState)
{
    for (int side : {16, 40}) // copied, then resized
    {
        Editor ed;
        UIImageSwitch* sw = addSwitch(ed, box2i::fromSize(4, 4, side, side));
        for (bool on : {true, false})
        {
            // The host sets the value, and getState must follow it before any draw.
            ed.client.param(kEnable)->setFromHost(on ? 1.0 : 0.0);
            EXPECT_EQ(sw->getState(), on);
            RawLayer raw(50, 50);
            raw.render(sw, box2i::fromSize(0, 0, 50, 50));
            const RGBA want = frameColor(on ? 1 : 0);
            // Resizing to 40 may shift a channel by 1, so each channel is compared within 1.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(raw.at(4 + side / 2, 4 + side / 2)[c], want[c], 1) << side;
            // (2, 2) lies outside the box at (4, 4), so the back stays.
            EXPECT_EQ(raw.at(2, 2), flattest::kRawBack);
        }
    }
}

TEST(ImageSwitch, AClickInvertsInOneGesture)
{
    Editor ed;
    addSwitch(ed, box2i::fromSize(0, 0, 16, 16));
    // The parameter starts on, so the first click turns it off and sends its 0 to the host inside
    // one begin/end pair.
    ASSERT_TRUE(enabled(ed));
    ASSERT_TRUE(ed.press(8, 8));
    ed.release();
    EXPECT_FALSE(enabled(ed));
    EXPECT_EQ(ed.events("host."),
              (std::vector<std::string>{"host.begin 4", "host.automate 4 0.0000", "host.end 4"}));
    ASSERT_TRUE(ed.press(8, 8));
    ed.release();
    EXPECT_TRUE(enabled(ed));
    // After two clicks, every edit begun has been ended.
    EXPECT_EQ(ed.client.param(kEnable)->editCount(), 0);
}

TEST(ImageSwitch, AltSetsTheDefault)
{
    Editor ed;
    addSwitch(ed, box2i::fromSize(0, 0, 16, 16));
    MouseState alt;
    alt.alt = true;
    // Already at the default (on): a gesture with no change.
    ASSERT_TRUE(ed.press(8, 8, 0, false, alt));
    ed.release();
    EXPECT_TRUE(enabled(ed));
    EXPECT_EQ(ed.events("host."), (std::vector<std::string>{"host.begin 4", "host.end 4"}));
    ed.client.param(kEnable)->setFromHost(0.0);
    // Drops the first gesture's events so only the second is compared.
    ed.log.events.clear();
    // With the value now off, Alt restores on, and the host sees 1.0 between begin and end.
    ASSERT_TRUE(ed.press(8, 8, 0, false, alt));
    ed.release();
    EXPECT_TRUE(enabled(ed));
    EXPECT_EQ(ed.events("host."),
              (std::vector<std::string>{"host.begin 4", "host.automate 4 1.0000", "host.end 4"}));
}

TEST(ImageSwitch, HostChangesAndHoverMarkItDirty)
{
    Editor ed;
    UIImageSwitch* sw = addSwitch(ed, box2i::fromSize(5, 6, 16, 16));
    ed.clearDirty();
    ed.client.param(kEnable)->setFromHost(0.0);
    // A host change marks the whole switch box, once.
    EXPECT_EQ(flattest::pullRawDirty(ed), (std::vector<box2i>{box2i::fromSize(5, 6, 16, 16)}));
    // Entering and then leaving each mark exactly one box on the raw layer.
    sw->onMouseEnter();
    EXPECT_EQ(flattest::pullRawDirty(ed).size(), 1u);
    sw->onMouseExit();
    EXPECT_EQ(flattest::pullRawDirty(ed).size(), 1u);
    EXPECT_EQ(ed.events("beginHover").size() + ed.events("endHover").size(), 0u); // host only
    EXPECT_EQ(ed.client.param(kEnable)->editCount(), 0);
}

TEST(ImageSwitch, ZeroSizesAndMissingImagesDrawNothing)
{
    Editor ed;
    UIImageSwitch* flat = addSwitch(ed, box2i::fromSize(0, 0, 16, 0));
    // At zero height there is no sized image for the on state.
    EXPECT_FALSE(flat->hasSizedImage(true));
    tessix::OwnedImage<RGBA> empty;
    // No parameter and two empty images: the state reads false and nothing is drawn.
    auto* bare = ed.add(
        tessix::mallocNew<UIImageSwitch>(&ed.context(), nullptr, empty.toRef(), empty.toRef()),
        box2i::fromSize(0, 0, 10, 10));
    EXPECT_FALSE(bare->getState());
    RawLayer raw(20, 20);
    raw.render(flat, box2i::fromSize(0, 0, 20, 20));
    raw.render(bare, box2i::fromSize(0, 0, 20, 20));
    EXPECT_EQ(raw.at(5, 5), flattest::kRawBack);
    // The press is still taken, as the element is 10 × 10 at (0, 0).
    EXPECT_TRUE(ed.press(5, 5)); // no parameter: a click does nothing else
    ed.release();
}

} // namespace
