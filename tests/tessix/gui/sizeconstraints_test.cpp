// Size rules: the editor's six sizes, fitting a window from outside, the other kinds, and
// rules that would divide by zero.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>

#include "gui_test_support.h"
#include "tessix/gui/sizeconstraints.h"

namespace
{

using tessix::SizeConstraints;
using Size = std::pair<int, int>;

// getNearestValidSize writes through pointers, so the copies w and h are adjusted in place and
// returned as a pair.
Size nearest(const SizeConstraints& c, int w, int h)
{
    c.getNearestValidSize(&w, &h);
    return {w, h};
}

Size maxSmaller(const SizeConstraints& c, int w, int h)
{
    c.getMaxSmallerValidSize(&w, &h);
    return {w, h};
}

// Halves round up: at ratio 0.75, 666 x 0.75 = 499.5 and 638 x 0.75 = 478.5 give 500 x 479, and at
// 1.25, 832.5 and 797.5 give 833 x 798.
const std::set<Size> kEditorSizes = {{500, 479}, {666, 638},   {833, 798},
                                     {999, 957}, {1166, 1117}, {1332, 1276}};

TEST(EditorSizes, EachRatioGivesItsSizeAndEveryRequestSnapsToOne)
{
    const SizeConstraints c = guitest::editorConstraints();
    const float ratios[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    std::set<Size> produced;
    for (float r : ratios)
        produced.insert({c.scaledWidth(r), c.scaledHeight(r)});
    EXPECT_EQ(produced, kEditorSizes);
    for (const Size& s : kEditorSizes)
    {
        EXPECT_EQ(nearest(c, s.first, s.second), s) << "an allowed size is kept";
        EXPECT_EQ(maxSmaller(c, s.first, s.second), s) << "an allowed size fits itself";
    }

    // A fixed seed keeps the 2000 requests, with sides from 0 to 3000, the same on every run.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> side(0, 3000);
    for (int i = 0; i < 2000; ++i)
    {
        const int w = side(rng);
        const int h = side(rng);
        EXPECT_EQ(kEditorSizes.count(nearest(c, w, h)), 1u) << w << "x" << h;
        const Size fit = maxSmaller(c, w, h);
        ASSERT_EQ(kEditorSizes.count(fit), 1u);
        // The largest size that fits, or the smallest one when none does.
        for (const Size& s : kEditorSizes)
        {
            const bool fits = s.first <= w && s.second <= h;
            EXPECT_TRUE(!fits || fit.first >= s.first) << w << "x" << h;
        }
        // A request narrower than 500 or shorter than 479 fits no size, so the smallest one is
        // expected.
        if (w < 500 || h < 479)
        {
            EXPECT_EQ(fit, Size(500, 479));
        }
    }
}

struct SnapCase
{
    bool fit; // getMaxSmallerValidSize, else getNearestValidSize
    Size in;
    Size out;
};

// An empty fixture that only carries the SnapCase parameter.
class EditorSnap : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P(EditorSnap, Table)
{
    const SizeConstraints c = guitest::editorConstraints();
    const SnapCase& k = GetParam();
    const Size got =
        k.fit ? maxSmaller(c, k.in.first, k.in.second) : nearest(c, k.in.first, k.in.second);
    EXPECT_EQ(got, k.out);
}

// 666 x 637 is one pixel short of 666 x 638, so fitting drops to 500 x 479; nearest for 1000 x 900
// has mean scale (1.5015 + 1.4107) / 2 ≈ 1.456, closest to 1.5, giving 999 x 957; INT_MAX must not
// overflow to a small size.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorSnap,
    ::testing::Values(
        // Fitting a window from outside.
        SnapCase{true, {800, 700}, {666, 638}}, SnapCase{true, {1000, 900}, {833, 798}},
        SnapCase{true, {400, 400}, {500, 479}}, SnapCase{true, {900, 800}, {833, 798}},
        SnapCase{true, {666, 637}, {500, 479}}, SnapCase{true, {5000, 5000}, {1332, 1276}},
        SnapCase{true, {0, 0}, {500, 479}}, SnapCase{true, {-20, 900}, {500, 479}},
        // Nearest by mean scale.
        SnapCase{false, {700, 700}, {666, 638}}, SnapCase{false, {1000, 900}, {999, 957}},
        SnapCase{false, {0, 0}, {500, 479}}, SnapCase{false, {INT_MAX, INT_MAX}, {1332, 1276}}));

TEST(OtherKinds, ScaleRangeFreeSizeAndPerAxisRatios)
{
    // Base 100 x 50 with scales 0.5..2: 150 x 100 has mean scale (1.5 + 2) / 2 = 1.75, so 175 x
    // 87.5, rounded up to 88; fitting takes the smaller axis scale 1.5, giving 150 x 75.
    const SizeConstraints range = tessix::makeSizeConstraintsScaleRange(100, 50, 0.5f, 2.0f);
    EXPECT_EQ(nearest(range, 150, 100), Size(175, 88)); // mean scale 1.75
    EXPECT_EQ(nearest(range, 10, 10), Size(50, 25));    // clamped to 0.5
    EXPECT_EQ(maxSmaller(range, 150, 100), Size(150, 75));
    EXPECT_EQ(maxSmaller(range, 10, 10), Size(50, 25)) << "the lower bound may exceed the window";
    EXPECT_EQ(nearest(range, INT_MAX, INT_MAX), Size(200, 100));

    const SizeConstraints free = tessix::makeSizeConstraintsFree(100, 100, 50, 60, 300, 200);
    // Each axis is clamped on its own: width 10 rises to 50 while height 1000 falls to 200.
    EXPECT_EQ(nearest(free, 10, 1000), Size(50, 200));
    EXPECT_EQ(maxSmaller(free, 250, 70), Size(250, 70));

    const float rx[] = {1.0f, 2.0f, 1.5f};
    const float ry[] = {1.0f, 0.5f};
    // 160 / 100 = 1.6 is closest to 1.5 and 70 / 100 = 0.7 closest to 0.5, giving 150 x 50; 125
    // and 75 are each 0.25 from two ratios, and the earlier ratio, 1.0, wins on both axes.
    const SizeConstraints xy = tessix::makeSizeConstraintsDiscreteXY(100, 100, rx, 3, ry, 2);
    EXPECT_EQ(nearest(xy, 160, 70), Size(150, 50));
    EXPECT_EQ(nearest(xy, 125, 75), Size(100, 100)) << "ties go to the earliest ratio";
    EXPECT_EQ(maxSmaller(xy, 199, 99), Size(150, 50));
    EXPECT_EQ(maxSmaller(xy, 10, 10), Size(100, 100)) << "nothing fits: the first ratios";
}

struct ResizableCase
{
    SizeConstraints c;
    bool resizable;
};

// A rule counts as resizable when it offers more than one size: a single discrete ratio does not,
// the per-axis kind needs two ratios on both axes, while a scale range of 1..1 and a free rule
// with zero bounds still do.
TEST(Resizable, ByKindAndRatioCount)
{
    const float one[] = {1.0f};
    const float two[] = {1.0f, 2.0f};
    const ResizableCase cases[] = {
        {guitest::editorConstraints(), true},
        {tessix::makeSizeConstraintsDiscrete(10, 10, one, 1), false},
        {tessix::makeSizeConstraintsDiscreteXY(10, 10, two, 2, two, 2), true},
        {tessix::makeSizeConstraintsDiscreteXY(10, 10, two, 2, one, 1), false},
        {tessix::makeSizeConstraintsDiscreteXY(10, 10, one, 1, two, 2), false},
        {tessix::makeSizeConstraintsScaleRange(10, 10, 1, 1), true},
        {tessix::makeSizeConstraintsFree(10, 10, 0, 0, 0, 0), true},
    };
    for (const ResizableCase& k : cases)
        EXPECT_EQ(k.c.isResizable(), k.resizable) << int(k.c.type);
}

TEST(InvalidRules, LeaveTheSizeUnchangedInsteadOfDividingByZero)
{
    const float ratios[] = {1.0f, 2.0f};
    // Zero base width or height, no ratios, a null ratio array, no vertical ratios or a negative
    // base width each make the rule invalid, and both requests must then come back as given.
    const SizeConstraints rules[] = {
        tessix::makeSizeConstraintsDiscrete(0, 638, ratios, 2),
        tessix::makeSizeConstraintsDiscrete(666, 0, ratios, 2),
        tessix::makeSizeConstraintsDiscrete(666, 638, ratios, 0),
        tessix::makeSizeConstraintsDiscrete(666, 638, nullptr, 5),
        tessix::makeSizeConstraintsDiscreteXY(666, 638, ratios, 2, ratios, 0),
        tessix::makeSizeConstraintsScaleRange(-1, 638, 0.5f, 2.0f),
    };
    for (const SizeConstraints& c : rules)
    {
        EXPECT_FALSE(c.isValid());
        EXPECT_EQ(nearest(c, 700, 700), Size(700, 700));
        EXPECT_EQ(maxSmaller(c, 700, 700), Size(700, 700));
    }
    // More ratios than the record holds are cut to its 12 entries.
    float many[20];
    for (int i = 0; i < 20; ++i)
        many[i] = 1.0f + float(i);
    const SizeConstraints big = tessix::makeSizeConstraintsDiscrete(10, 10, many, 20);
    EXPECT_EQ(big.numRatios, SizeConstraints::kMaxRatios);
    // Only ratios 1 to 12 remain, so the largest size for a huge request is 12 x 10 = 120 on each
    // side.
    EXPECT_EQ(nearest(big, 10000, 10000), Size(120, 120));
}

} // namespace
