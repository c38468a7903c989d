// Box lists: the dirty list stays disjoint and covers exactly the pixels a bitmap oracle says
// over random add / remove / clip sequences; its edge cases; the overflow into a whole-frame
// flag without growing the storage; concurrent marking against draining; the disjoint union;
// tiling; the bounding box.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tessix/core/thread.h"
#include "tessix/gui/boxlist.h"

namespace
{

using tessix::box2i;
using tessix::DirtyRectList;
using tessix::Vec;

// Pixels of the square [kLo, kHi)^2, where every random box of these tests lives.
constexpr int kLo = -16;
constexpr int kHi = 80;
// With kLo = -16 and kHi = 80 the side is 96, so each Bitmap holds 96 * 96 = 9216 counters.
constexpr int kSide = kHi - kLo;

// Per-pixel oracle for the test square: `set` records plain membership (0 or 1), while `paint`
// counts coverage, so a pixel covered by two output boxes shows up as 2.
struct Bitmap
{
    std::vector<int> count = std::vector<int>(kSide * kSide, 0);

    // Row-major index shifted by kLo, so (-16, -16) maps to 0 and (79, 79) to 95 * 96 + 95 = 9215;
    // coordinates outside the square are not checked and must not be passed.
    int& at(int x, int y) { return count[size_t((y - kLo) * kSide + (x - kLo))]; }

    void paint(const box2i& b, int delta)
    {
        // Both loops are clamped to the square, so only the part of a box inside it is painted; an
        // empty or inverted box (min >= max on an axis) runs no iteration.
        for (int y = std::max(b.min.y, kLo); y < std::min(b.max.y, kHi); ++y)
            for (int x = std::max(b.min.x, kLo); x < std::min(b.max.x, kHi); ++x)
                at(x, y) += delta;
    }
    void set(const box2i& b, int value)
    {
        for (int y = std::max(b.min.y, kLo); y < std::min(b.max.y, kHi); ++y)
            for (int x = std::max(b.min.x, kLo); x < std::min(b.max.x, kHi); ++x)
                at(x, y) = value;
    }
    // Mirrors clipRects: every pixel whose point `area.contains` rejects is cleared, whatever its
    // count.
    void clip(const box2i& area)
    {
        for (int y = kLo; y < kHi; ++y)
            for (int x = kLo; x < kHi; ++x)
                if (!area.contains(x, y))
                    at(x, y) = 0;
    }
};

// Returns a box whose corner is in the square and whose size is 0 to 40 per axis, trimmed to reach
// no further than kHi; for example x = 70 with a drawn width of 30 gives width min(30, 10) = 10.
// Zero sizes make empty boxes, which the list must ignore.
box2i randomBox(std::mt19937& rng)
{
    std::uniform_int_distribution<int> pos(kLo, kHi - 1);
    std::uniform_int_distribution<int> size(0, 40);
    const int x = pos(rng);
    const int y = pos(rng);
    return box2i::fromSize(x, y, std::min(size(rng), kHi - x), std::min(size(rng), kHi - y));
}

// Every box non-empty, inside the test square, no pixel twice, and the covered pixels exactly
// those of `oracle`.
void expectDisjointCover(const Vec<box2i>& boxes, Bitmap& oracle)
{
    // A fresh counter bitmap, so any pixel covered twice reads 2 and fails the comparison with the
    // 0/1 oracle.
    Bitmap painted;
    for (const box2i& b : boxes)
    {
        // ASSERT_* inside a void helper returns only from this helper; the calling test continues
        // but is already marked failed.
        ASSERT_FALSE(b.empty());
        // Containment in the square also guarantees `paint` sees every pixel of the box, so
        // nothing escapes the comparison below.
        ASSERT_TRUE(box2i::rectangle(kLo, kLo, kHi, kHi).contains(b));
        painted.paint(b, 1);
    }
    for (int y = kLo; y < kHi; ++y)
        for (int x = kLo; x < kHi; ++x)
            if (painted.at(x, y) != oracle.at(x, y))
                FAIL() << "pixel " << x << "," << y << " covered " << painted.at(x, y)
                       << " times, expected " << oracle.at(x, y);
}

// Copies the drained boxes into a std::vector so EXPECT_EQ can compare them, in order, with the
// expected lists and print them on failure.
std::vector<box2i> pullAll(DirtyRectList& list, box2i whole = box2i{})
{
    Vec<box2i> out;
    list.pullAllRectangles(out, whole);
    return std::vector<box2i>(out.begin(), out.end());
}

// Twelve seeds of 120 random steps each; after every step the list is drained, checked against the
// oracle and refilled from its own output.
TEST(DirtyRectList, RandomAddRemoveClipMatchesBitmapOracle)
{
    for (uint32_t seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The test expects this capacity neither to overflow into the whole-frame flag nor to
        // change (both checked at the end of each seed).
        DirtyRectList list(4096);
        Bitmap oracle;
        for (int step = 0; step < 120; ++step)
        {
            const box2i b = randomBox(rng);
            // op 0 to 5 adds, 6 to 8 removes and 9 clips, so about 60 / 30 / 10 percent of the
            // steps.
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            if (op < 6)
            {
                list.addRect(b);
                // `set`, not `paint`: marking an already dirty pixel leaves it dirty once.
                oracle.set(b, 1);
            }
            else if (op < 9)
            {
                list.removeRect(b);
                oracle.set(b, 0);
            }
            else
            {
                // The clip area is the random box grown by 20, handed identically to the list and
                // to the oracle.
                const box2i area = b.grow(20);
                list.clipRects(area);
                oracle.clip(area);
            }
            // Drain and refill: the round trip must keep the same pixels.
            Vec<box2i> boxes;
            list.pullAllRectangles(boxes, box2i{});
            // Pulling must leave the list empty, otherwise the refill below would double the
            // boxes.
            ASSERT_EQ(list.length(), 0u);
            expectDisjointCover(boxes, oracle);
            // Re-adding the drained disjoint boxes makes the next step start from the list's own
            // output.
            for (const box2i& r : boxes)
                list.addRect(r);
        }
        EXPECT_FALSE(list.isWholeFrameDirty());
        EXPECT_EQ(list.capacity(), 4096u);
    }
}

// One parametrised case: boxes added first, the box added last, and the exact boxes a pull must
// return.
struct AddCase
{
    const char* name;
    std::vector<box2i> listed;
    box2i added;
    std::vector<box2i> expected; // in list order
};

class DirtyRectAdd : public ::testing::TestWithParam<AddCase>
{
};

TEST_P(DirtyRectAdd, KeepsTheNewBoxWholeAndCutsTheOthers)
{
    const AddCase& c = GetParam();
    DirtyRectList list;
    for (const box2i& b : c.listed)
        list.addRect(b);
    list.addRect(c.added);
    EXPECT_EQ(pullAll(list), c.expected);
    EXPECT_TRUE(pullAll(list).empty()) << "a second pull appends nothing";
}

// A 10 x 10 square at the origin shared by the add and the disjoint cases.
const box2i kQ = box2i::rectangle(0, 0, 10, 10);

// Cases: an empty or inverted box adds nothing, an equal or inner box leaves kQ as it is, a box
// covering both listed ones replaces them, and a partial overlap cuts kQ into bands around the new
// box. For rightHalfShorter kQ becomes the top band (0,0)-(10,3), the left piece (0,3)-(5,6) and
// the bottom band (0,6)-(10,10), and the new box comes last, whole. The name lambda turns each
// case's name into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirtyRectAdd,
    ::testing::Values(AddCase{"empty", {kQ}, box2i::rectangle(3, 3, 3, 9), {kQ}},
                      AddCase{"inverted", {kQ}, box2i::rectangle(9, 9, 3, 3), {kQ}},
                      AddCase{"equal", {kQ}, kQ, {kQ}},
                      AddCase{"inside", {kQ}, box2i::rectangle(2, 2, 5, 5), {kQ}},
                      AddCase{"coversTwo",
                              {kQ, box2i::rectangle(20, 0, 30, 10)},
                              box2i::rectangle(-1, -1, 31, 11),
                              {box2i::rectangle(-1, -1, 31, 11)}},
                      AddCase{"rightHalfFullHeight",
                              {kQ},
                              box2i::rectangle(5, 0, 15, 10),
                              {box2i::rectangle(0, 0, 5, 10), box2i::rectangle(5, 0, 15, 10)}},
                      AddCase{"rightHalfShorter",
                              {kQ},
                              box2i::rectangle(5, 3, 15, 6),
                              {box2i::rectangle(0, 0, 10, 3), box2i::rectangle(0, 3, 5, 6),
                               box2i::rectangle(0, 6, 10, 10), box2i::rectangle(5, 3, 15, 6)}},
                      AddCase{"disjoint",
                              {kQ},
                              box2i::rectangle(10, 0, 20, 10),
                              {kQ, box2i::rectangle(10, 0, 20, 10)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirtyRectList, OverflowTurnsIntoWholeFrameWithoutGrowing)
{
    // Room for exactly eight boxes.
    DirtyRectList list(8);
    ASSERT_EQ(list.capacity(), 8u);
    for (int i = 0; i < 8; ++i)
        list.addRect(box2i::fromSize(i * 10, 0, 5, 5));
    EXPECT_FALSE(list.isWholeFrameDirty());
    EXPECT_EQ(list.length(), 8u);

    list.addRect(box2i::fromSize(0, 50, 5, 5)); // the ninth box has no room
    EXPECT_TRUE(list.isWholeFrameDirty());
    // Further marks while everything is dirty leave the flag set.
    list.addRect(box2i::fromSize(0, 60, 5, 5));
    list.removeRect(box2i::rectangle(0, 0, 100, 100)); // cannot undo "everything"
    EXPECT_EQ(list.capacity(), 8u);

    const box2i whole = box2i::rectangle(0, 0, 666, 638);
    // While the flag is set a pull returns just the whole box it is given, and clears the flag.
    EXPECT_EQ(pullAll(list, whole), std::vector<box2i>{whole});
    EXPECT_FALSE(list.isWholeFrameDirty());

    // Back to normal detail after the drain.
    list.addRect(box2i::fromSize(1, 1, 2, 2));
    EXPECT_EQ(pullAll(list, whole), std::vector<box2i>{box2i::fromSize(1, 1, 2, 2)});
}

TEST(DirtyRectList, OverflowBySplittingAlsoTurnsIntoWholeFrame)
{
    DirtyRectList list(4);
    list.addRect(kQ);
    list.addRect(box2i::rectangle(20, 0, 30, 10));
    list.addRect(box2i::rectangle(40, 0, 50, 10));
    // Cuts kQ into three parts: 2 + 3 boxes, then the new one would make 6.
    list.addRect(box2i::rectangle(5, 3, 15, 6));
    EXPECT_TRUE(list.isWholeFrameDirty());
    EXPECT_EQ(list.capacity(), 4u);
    // The reported box is the one passed to the pull, here 7 x 7, not any listed box.
    EXPECT_EQ(pullAll(list, box2i::rectangle(0, 0, 7, 7)),
              std::vector<box2i>{box2i::rectangle(0, 0, 7, 7)});
}

// Concurrent marking: writers add boxes while the main thread drains; nothing is lost and
// nothing is invented.
struct Writer
{
    // Several writers share this one list.
    DirtyRectList* list;
    // Seeds the writer's box sequence; the test replays the same seed to build the oracle.
    uint32_t seed;
};

// Takes a void pointer to match the thread start call; each thread adds 1500 random boxes.
void writeBoxes(void* context)
{
    auto* w = static_cast<Writer*>(context);
    std::mt19937 rng(w->seed);
    for (int i = 0; i < 1500; ++i)
        w->list->addRect(randomBox(rng));
}

TEST(DirtyRectList, ConcurrentMarkingLosesNothing)
{
    // 65536 boxes of room; the test expects no overflow (checked below).
    DirtyRectList list(1 << 16);
    Writer writers[3] = {{&list, 11}, {&list, 12}, {&list, 13}};
    // The oracle is built up front by replaying each writer's seed through randomBox; since `set`
    // only records membership, the union is the same whatever the interleaving.
    Bitmap oracle;
    for (const Writer& w : writers)
    {
        std::mt19937 rng(w.seed);
        for (int i = 0; i < 1500; ++i)
            oracle.set(randomBox(rng), 1);
    }

    tessix::Thread threads[3];
    for (int i = 0; i < 3; ++i)
        threads[i].start(writeBoxes, &writers[i]);
    Bitmap drained;
    Vec<box2i> out;
    // 200 drains race the writers; each drained box is recorded in `drained`.
    for (int round = 0; round < 200; ++round)
    {
        out.clear();
        list.pullAllRectangles(out, box2i{});
        for (const box2i& b : out)
            drained.set(b, 1);
    }
    // After the joins a last drain picks up boxes added after the final round.
    for (tessix::Thread& t : threads)
        t.join();
    out.clear();
    list.pullAllRectangles(out, box2i{});
    for (const box2i& b : out)
        drained.set(b, 1);
    EXPECT_FALSE(list.isWholeFrameDirty());
    // Equal bitmaps mean no marked pixel was lost and no unmarked one was reported.
    EXPECT_EQ(drained.count, oracle.count);
}

TEST(RemoveOverlappingAreas, RandomListsGiveADisjointCoverOfTheUnion)
{
    for (uint32_t seed = 100; seed < 160; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // n can be 0, so an empty input must yield an empty output.
        const int n = std::uniform_int_distribution<int>(0, 30)(rng);
        Vec<box2i> boxes;
        Bitmap oracle;
        for (int i = 0; i < n; ++i)
        {
            const box2i b = randomBox(rng);
            boxes.pushBack(b);
            oracle.set(b, 1);
        }
        Vec<box2i> out;
        tessix::removeOverlappingAreas(boxes, out);
        expectDisjointCover(out, oracle);
    }
}

struct DisjointCase
{
    const char* name;
    std::vector<box2i> in;
    std::vector<box2i> out;
};

class RemoveOverlapping : public ::testing::TestWithParam<DisjointCase>
{
};

TEST_P(RemoveOverlapping, Cases)
{
    Vec<box2i> boxes;
    for (const box2i& b : GetParam().in)
        boxes.pushBack(b);
    Vec<box2i> out;
    tessix::removeOverlappingAreas(boxes, out);
    EXPECT_EQ(std::vector<box2i>(out.begin(), out.end()), GetParam().out);
}

// Identical boxes collapse to one, an inner box is absorbed whether it comes before or after the
// outer one, and empty or inverted inputs give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveOverlapping,
    ::testing::Values(DisjointCase{"identical", {kQ, kQ}, {kQ}},
                      DisjointCase{"inner", {kQ, box2i::rectangle(2, 2, 4, 4)}, {kQ}},
                      DisjointCase{"outerLater", {box2i::rectangle(2, 2, 4, 4), kQ}, {kQ}},
                      DisjointCase{"empties", {box2i{}, box2i::rectangle(5, 5, 1, 1)}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 130 x 64 area at (3, 5) gives tiles at x = 3 and 67 and a last one 2 wide at 131; the empty
// area gives none; the 65 x 1 area gives a 64 x 1 tile and a 1 x 1 tile at x = -10 + 64 = 54.
TEST(TileAreas, CutsFromEachAreasCornerAndTrimsTheLastRowAndColumn)
{
    const box2i areas[] = {box2i::fromSize(3, 5, 130, 64), box2i{},
                           box2i::fromSize(-10, -10, 65, 1)};
    Vec<box2i> tiles;
    tessix::tileAreas(areas, 64, 64, tiles);
    const std::vector<box2i> expected = {
        box2i::fromSize(3, 5, 64, 64), box2i::fromSize(67, 5, 64, 64),
        box2i::fromSize(131, 5, 2, 64), box2i::fromSize(-10, -10, 64, 1),
        box2i::fromSize(54, -10, 1, 1)};
    EXPECT_EQ(std::vector<box2i>(tiles.begin(), tiles.end()), expected);
}

// Forty rounds of five random boxes are made disjoint, then tiled with random sizes from 1 to 20;
// each tile must fit the size and the tiles must cover the union exactly once.
TEST(TileAreas, TilesCoverEveryAreaExactlyOnce)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round)
    {
        Vec<box2i> areas;
        Vec<box2i> disjoint;
        Bitmap oracle;
        for (int i = 0; i < 5; ++i)
        {
            const box2i b = randomBox(rng);
            areas.pushBack(b);
            oracle.set(b, 1);
        }
        tessix::removeOverlappingAreas(areas, disjoint);
        const int tw = std::uniform_int_distribution<int>(1, 20)(rng);
        const int th = std::uniform_int_distribution<int>(1, 20)(rng);
        Vec<box2i> tiles;
        tessix::tileAreas({disjoint.begin(), disjoint.length()}, tw, th, tiles);
        for (const box2i& t : tiles)
        {
            ASSERT_LE(t.width(), tw);
            ASSERT_LE(t.height(), th);
        }
        expectDisjointCover(tiles, oracle);
    }
}

// A width or height of zero or less yields no tiles at all.
TEST(TileAreas, ATileSizeBelowOneCutsNothing)
{
    const box2i areas[] = {kQ};
    for (auto [tw, th] : {std::pair{0, 64}, std::pair{64, 0}, std::pair{-3, -3}})
    {
        Vec<box2i> tiles;
        tessix::tileAreas(areas, tw, th, tiles);
        EXPECT_TRUE(tiles.isEmpty());
    }
}

TEST(BoundingBox, JoinsNonEmptyBoxesAndIsZeroForNone)
{
    // With no boxes, or only empty ones, the result is the zero box at the origin.
    EXPECT_EQ(tessix::boundingBox({}), box2i::rectangle(0, 0, 0, 0));
    const box2i onlyEmpty[] = {box2i::rectangle(5, 5, 5, 9)};
    EXPECT_EQ(tessix::boundingBox(onlyEmpty), box2i::rectangle(0, 0, 0, 0));
    const box2i boxes[] = {box2i::rectangle(5, 5, 5, 9), box2i::rectangle(10, 20, 30, 40), box2i{},
                           box2i::rectangle(-4, 25, 0, 26)};
    // Empty boxes are skipped: the result is the union of (10,20)-(30,40) and (-4,25)-(0,26) only.
    EXPECT_EQ(tessix::boundingBox(boxes), box2i::rectangle(-4, 20, 30, 40));
}

TEST(ClipBox, NeverInverts)
{
    const box2i area = box2i::rectangle(0, 0, 100, 50);
    // A box partly outside is cut back to the area on each side.
    EXPECT_EQ(tessix::clipBox(box2i::rectangle(-5, 10, 20, 80), area),
              box2i::rectangle(0, 10, 20, 50));
    // A box wholly outside gives an empty box whose width and height are not negative.
    const box2i outside = tessix::clipBox(box2i::rectangle(120, 60, 130, 70), area);
    EXPECT_TRUE(outside.empty());
    EXPECT_GE(outside.width(), 0);
    EXPECT_GE(outside.height(), 0);
}

} // namespace
