// The editor object against our own host and a client whose editor is a fake that records the
// calls (the real Win32 editor window is not part of this object).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessix/aax/aaxentry.h"
#include "tests/tessix/aax/aax_test_client.h"

namespace
{

using namespace aaxtest;

// The native window handed to each ViewContainerHost; the tests only pass this non-null pointer
// along and never read through it.
void* const kWindow = reinterpret_cast<void*>(uintptr_t(0x5150));

class Editor : public testing::Test
{
protected:
    // The instance is made before the editor object so that guiHost_ can hand the editor that
    // instance's parameters. If the V1 interface is not given, the ASSERT ends the test with gui_
    // still null, and TearDown then skips the release.
    void SetUp() override
    {
        gClientOptions = {};
        gClientOptions.hasGUI = true;
        gClientOptions.makesEditor = true;
        instance_ = std::make_unique<Instance>();
        // The editor object reaches the instance through this pointer;
        // AHostThatDoesNotAnswerTheInstanceGetsAnError sets it to null to make initialize fail.
        guiHost_.effectParameters = instance_->params;
        IACFUnknown* created = tessix::aax::createEffectGUI();
        gui_ = static_cast<IEffectGUI*>(queryFace(created, kIID_EffectGUIV1));
        ASSERT_NE(gui_, nullptr);
    }

    // The order matters: the editor object is released to zero references before the host's count
    // is checked and the instance is destroyed, and the module's ACFCanUnloadNow count is read
    // last.
    void TearDown() override
    {
        // gui_ is null here when SetUp failed or when a test already released the object itself.
        if (gui_ != nullptr)
        {
            gui_->table->uninitialize(gui_);
            EXPECT_EQ(releaseFace(gui_), 0u);
        }
        EXPECT_EQ(guiHost_.refs, 0);
        instance_.reset();
        EXPECT_EQ(ACFCanUnloadNow(nullptr), 0);
    }

    // Both coordinates start at -1, so an answer that leaves the size untouched reads as -1; the
    // tests take that to mean that no size was given.
    Point viewSize()
    {
        Point size{-1.0f, -1.0f};
        EXPECT_EQ(gui_->table->getViewSize(gui_, &size), kSuccess);
        return size;
    }

    // The fake editor's record of its calls, such as "open 0 parent" and "close", in the order
    // they were made.
    std::vector<std::string>& log() { return instance_->client().editorLog; }
    // This goes through the client's host command to whichever view container setViewContainer
    // last gave. It is false when there is none or when the container refuses.
    bool requestResize(int w, int h)
    {
        return instance_->client().hostCommand()->requestResize(w, h);
    }

    std::unique_ptr<Instance> instance_;
    InstanceHost guiHost_;
    IEffectGUI* gui_ = nullptr;
};

TEST_F(Editor, InitializeRefusesANullHostAndNothingHappensBeforeAnOpen)
{
    EXPECT_EQ(gui_->table->initialize(gui_, nullptr), -20011);
    Point size = viewSize();
    EXPECT_EQ(size.vert, -1.0f);
    EXPECT_EQ(gui_->table->setViewContainer(gui_, nullptr), kSuccess); // closes nothing
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(gui_->table->getViewSize(gui_, nullptr), kErrorNullObject);
    EXPECT_EQ(gui_->table->getCustomLabel(gui_, 0, nullptr), -20004);
}

TEST_F(Editor, OpensInTheContainersWindowAnswersItsSizeAndCloses)
{
    ASSERT_EQ(gui_->table->initialize(gui_, guiHost_.unknown()), kSuccess);
    EXPECT_EQ(viewSize().vert, -1.0f); // no editor made yet
    ViewContainerHost view(kWindow);
    ASSERT_EQ(gui_->table->setViewContainer(gui_, view.unknown()), kSuccess);
    EXPECT_EQ(log(), std::vector<std::string>{"open 0 parent"});
    EXPECT_EQ(ACFCanUnloadNow(nullptr), 2); // the instance and the editor object
    Point size = viewSize();
    EXPECT_EQ(size.vert, 400.0f);
    EXPECT_EQ(size.horz, 600.0f);

    // Width 300 and height 200 reach the container as {200, 300}, height first, in the same
    // vert-then-horz order as the 400 by 600 view size above.
    EXPECT_TRUE(requestResize(300, 200));
    ASSERT_EQ(view.sizes.size(), 1u);
    EXPECT_EQ(view.sizes[0], (std::pair<float, float>{200.0f, 300.0f}));
    // Once the container answers with an error, the client's resize request reports false.
    view.sizeAnswer = kErrorNullObject;
    EXPECT_FALSE(requestResize(300, 200));

    // While the audio thread holds the editor the size is left for a later ask.
    ASSERT_TRUE(instance_->client().tryBorrowGraphics());
    EXPECT_EQ(viewSize().vert, -1.0f);
    instance_->client().releaseGraphics();

    ASSERT_EQ(gui_->table->setViewContainer(gui_, nullptr), kSuccess);
    EXPECT_EQ(log().back(), "close");
    EXPECT_FALSE(requestResize(300, 200)); // the client keeps no container
    EXPECT_EQ(view.refs, 0);
}

TEST_F(Editor, ReleasingAnOpenEditorLeavesNoContainerBehind)
{
    ASSERT_EQ(gui_->table->initialize(gui_, guiHost_.unknown()), kSuccess);
    ViewContainerHost view(kWindow);
    ASSERT_EQ(gui_->table->setViewContainer(gui_, view.unknown()), kSuccess);
    ViewContainerHost other(kWindow);
    ASSERT_EQ(gui_->table->setViewContainer(gui_, other.unknown()), kSuccess);
    EXPECT_EQ(view.refs, 0); // replaced: the first container is let go at once
    EXPECT_EQ(log(), (std::vector<std::string>{"open 0 parent", "close", "open 0 parent"}));

    EXPECT_EQ(releaseFace(gui_), 0u); // the host lets go without clearing the container
    gui_ = nullptr;
    EXPECT_EQ(log().back(), "close");
    EXPECT_EQ(other.refs, 0);
    EXPECT_FALSE(requestResize(300, 200));
}

TEST_F(Editor, AHostThatDoesNotAnswerTheInstanceGetsAnError)
{
    // Without effect parameters, initialize fails, later containers are refused and nothing is
    // opened.
    guiHost_.effectParameters = nullptr;
    EXPECT_EQ(gui_->table->initialize(gui_, guiHost_.unknown()), kErrorNullObject);
    ViewContainerHost view(kWindow);
    EXPECT_EQ(gui_->table->setViewContainer(gui_, view.unknown()), kErrorNullObject);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(viewSize().vert, -1.0f);
    EXPECT_EQ(gui_->table->setViewContainer(gui_, nullptr), kSuccess);
    EXPECT_EQ(view.refs, 0);
}

} // namespace
