// The multipass framework (pass order, disabled passes, areas cut to the images, ownership)
// and the thread-count independence of a full frame lit tile by tile.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tessix/core/heap.h"
#include "tessix/core/threadpool.h"
#include "tessix/gui/compositor.h"
#include "tessix/gui/compositor_support.h"
#include "tessix/gui/legacypbr.h"

namespace
{

using comptest::Layers;
using tessix::box2i;
using tessix::CompositorCreationContext;
using tessix::CompositorPassBuffers;
using tessix::RGBA;
using tessix::ThreadPool;

struct Call
{
    int pass;
    box2i tile;
    int32_t threadIndex;
};

struct Log
{
    // Workers claim slots with an atomic counter, so recording needs no lock.
    std::atomic<int> numCalls{0};
    Call calls[64];
    std::vector<int> resized;
    std::atomic<int> destroyed{0};
};

class RecordingPass : public tessix::CompositorPass
{
public:
    RecordingPass(int id, Log* log, int threads)
        : CompositorPass(threads)
        , id_(id)
        , log_(log)
    {
    }
    ~RecordingPass() override { ++log_->destroyed; }
    void resizeBuffers(int32_t w, int32_t, int32_t, int32_t) noexcept override
    {
        log_->resized.push_back(id_ * 10000 + w);
    }
    void render(int32_t threadIndex, box2i tile, const CompositorPassBuffers&) noexcept override
    {
        // Checked on the test's thread: assertions from pool workers are not safe everywhere.
        const int slot = log_->numCalls++;
        if (slot < 64)
            log_->calls[slot] = {id_, tile, threadIndex};
    }

private:
    int id_;
    Log* log_;
};

TEST(MultipassCompositor, RunsEnabledPassesInOrderOverEachAreaCutToTheImages)
{
    Log log;
    {
        ThreadPool pool(2);
        CompositorCreationContext context{&pool};
        tessix::MultipassCompositor compositor(&context);
        EXPECT_EQ(compositor.numThreads(), 2);
        EXPECT_EQ(compositor.threadPool(), &pool);
        for (int id = 1; id <= 3; ++id)
            compositor.addPass(tessix::mallocNew<RecordingPass>(id, &log, 2));
        compositor.addPass(nullptr);
        ASSERT_EQ(compositor.numPasses(), 3);
        EXPECT_EQ(compositor.pass(3), nullptr);
        compositor.pass(1)->enabled = false;
        compositor.resizeBuffers(50, 40, 64, 64);
        EXPECT_EQ(log.resized, (std::vector<int>{10050, 20050, 30050}));

        Layers layers(60, 40); // the size given to resizeBuffers (50) limits the width
        const box2i areas[] = {box2i::rectangle(0, 0, 20, 20), box2i::rectangle(40, 10, 70, 30),
                               box2i::rectangle(-10, 35, 5, 60), box2i::rectangle(55, 0, 60, 5)};
        compositor.compositeTile(layers.output.toRef(), areas, layers.diffuse, layers.material,
                                 layers.depth);
        EXPECT_EQ(log.destroyed, 0);
    }
    EXPECT_EQ(log.destroyed, 3);

    // Pass 2 is disabled; the last area lies beyond width 50 and is dropped.
    const box2i expected[] = {box2i::rectangle(0, 0, 20, 20), box2i::rectangle(40, 10, 50, 30),
                              box2i::rectangle(0, 35, 5, 40)};
    ASSERT_EQ(log.numCalls, 6);
    const std::vector<Call> calls(log.calls, log.calls + 6);
    for (const Call& c : calls)
        EXPECT_TRUE(c.threadIndex == 0 || c.threadIndex == 1);
    for (const box2i& tile : expected)
    {
        std::vector<int> order;
        for (const Call& c : calls)
            if (c.tile == tile)
                order.push_back(c.pass);
        EXPECT_EQ(order, (std::vector<int>{1, 3})) << tile.min.x << "," << tile.min.y;
    }
}

// The bytes of a full frame do not depend on how many threads light its tiles.
TEST(PBRCompositor, FullFrameIsTheSameOnOneTwoAndEightThreads)
{
    std::vector<RGBA> reference;
    for (int threads : {1, 2, 8})
    {
        ThreadPool pool(threads);
        CompositorCreationContext context{&pool};
        tessix::PBRCompositor compositor(&context);
        ASSERT_EQ(compositor.numThreads(), threads);
        compositor.skyboxPass()->setSkybox(comptest::makeSkybox(120, 60, 9));
        Layers layers(333, 319);
        comptest::fillScene(layers, 21);
        compositor.resizeBuffers(layers.w, layers.h, 64, 64);
        const std::vector<box2i> tiles =
            comptest::tilesOf(box2i::rectangle(0, 0, layers.w, layers.h));
        compositor.compositeTile(layers.output.toRef(), tiles, layers.diffuse, layers.material,
                                 layers.depth);
        const std::vector<RGBA> pixels = layers.outputPixels();
        if (reference.empty())
            reference = pixels;
        else
            EXPECT_EQ(pixels, reference) << threads << " threads";
    }
}

} // namespace
