// Boxes: emptiness, intersection, containment and the vector helpers they build on.

#include <gtest/gtest.h>

#include "tessix/math/box.h"
#include "tessix/math/vector.h"

namespace
{

using tessix::box2i;

// One pair of boxes, whether they share any pixel, and their intersection.
struct IntersectionCase
{
    box2i a, b;
    bool overlaps;
    box2i expected; // meaningful only when the boxes overlap
};

class BoxIntersection : public ::testing::TestWithParam<IntersectionCase>
{
};

// Checks both argument orders, then compares against per-pixel membership for x and y from -3 to
// 13, a window that covers every box in the cases.
TEST_P(BoxIntersection, IsSymmetricAndMatchesTheCommonPixels)
{
    const IntersectionCase& c = GetParam();
    EXPECT_EQ(c.a.intersects(c.b), c.overlaps);
    EXPECT_EQ(c.b.intersects(c.a), c.overlaps);
    box2i i = c.a.intersection(c.b);
    // A non-overlapping intersection must come back empty, not just as any box.
    EXPECT_EQ(i.empty(), !c.overlaps);
    if (c.overlaps)
    {
        EXPECT_EQ(i, c.expected);
        EXPECT_EQ(c.b.intersection(c.a), c.expected);
    }
    // Brute force over a window around both boxes: a pixel is in the intersection exactly
    // when it is in both.
    for (int y = -3; y < 14; ++y)
        for (int x = -3; x < 14; ++x)
            EXPECT_EQ(i.contains(x, y), c.a.contains(x, y) && c.b.contains(x, y)) << x << "," << y;
}

// Boxes are rectangle(minX, minY, maxX, maxY) with max exclusive, so 0..4 and 2..6 share pixels 2
// and 3 on each axis, giving rectangle(2, 2, 4, 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxIntersection,
    ::testing::Values(
        IntersectionCase{box2i::rectangle(0, 0, 4, 4), box2i::rectangle(2, 2, 6, 6), true,
                         box2i::rectangle(2, 2, 4, 4)},
        // Touching edges share no pixel: max is exclusive.
        IntersectionCase{box2i::rectangle(0, 0, 4, 4), box2i::rectangle(4, 0, 8, 4), false, {}},
        IntersectionCase{box2i::rectangle(0, 0, 4, 4), box2i::rectangle(0, 4, 4, 8), false, {}},
        IntersectionCase{box2i::rectangle(0, 0, 10, 10), box2i::rectangle(3, 3, 5, 5), true,
                         box2i::rectangle(3, 3, 5, 5)},
        IntersectionCase{box2i::rectangle(-2, -2, 1, 1), box2i::rectangle(0, 0, 3, 3), true,
                         box2i::rectangle(0, 0, 1, 1)},
        // An empty box meets nothing, even inside another.
        IntersectionCase{box2i::rectangle(2, 2, 2, 5), box2i::rectangle(0, 0, 9, 9), false, {}}));

TEST(Box, SizesAreMaxMinusMin)
{
    // fromSize takes the position, then the size: max is 3 + 5 = 8 and -2 + 7 = 5.
    box2i b = box2i::fromSize(3, -2, 5, 7);
    EXPECT_EQ(b.width(), 5);
    EXPECT_EQ(b.height(), 7);
    EXPECT_EQ(b.area(), 35);
    EXPECT_EQ(b.max.x, 8);
    EXPECT_EQ(b.max.y, 5);
    EXPECT_EQ(box2i::rectangle(5, 5, 3, 9).area(), 0); // inverted counts as empty
}

TEST(Box, ContainsBoxAndExpand)
{
    box2i outer = box2i::rectangle(0, 0, 10, 10);
    EXPECT_TRUE(outer.contains(box2i::rectangle(0, 0, 10, 10)));
    EXPECT_FALSE(outer.contains(box2i::rectangle(0, 0, 11, 10)));
    EXPECT_TRUE(outer.contains(box2i::rectangle(50, 50, 50, 60))); // empty is always inside
    // expand gives the bounding box of both: (0,0,2,2) and (5,6,7,8) give (0,0,7,8).
    EXPECT_EQ(box2i::rectangle(0, 0, 2, 2).expand(box2i::rectangle(5, 6, 7, 8)),
              box2i::rectangle(0, 0, 7, 8));
    // An empty argument (min x equals max x) leaves the box unchanged rather than stretching it
    // out to 9 or 20.
    EXPECT_EQ(box2i::rectangle(1, 1, 2, 2).expand(box2i::rectangle(9, 9, 9, 20)),
              box2i::rectangle(1, 1, 2, 2));
    EXPECT_EQ(box2i::rectangle(1, 2, 3, 4).translate({10, 20}), box2i::rectangle(11, 22, 13, 24));
    // grow moves every edge outward by the amount, which adds 2 to both width and height.
    EXPECT_EQ(box2i::rectangle(1, 2, 3, 4).grow(1), box2i::rectangle(0, 1, 4, 5));
}

TEST(Vector, NormalizedHasUnitLengthAndZeroStaysZero)
{
    tessix::vec3f v{3.0f, 0.0f, 4.0f};
    // sqrt(9 + 16) = 5, hence the components 0.6 and 0.8 below.
    EXPECT_FLOAT_EQ(tessix::length(v), 5.0f);
    tessix::vec3f n = tessix::normalized(v);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    tessix::vec3f zero{0.0f, 0.0f, 0.0f};
    // A zero vector has no direction; normalized returns it unchanged instead of dividing by a
    // zero length.
    EXPECT_EQ(tessix::normalized(zero), zero);
    EXPECT_EQ(tessix::cross(tessix::vec3f{1, 0, 0}, tessix::vec3f{0, 1, 0}),
              (tessix::vec3f{0, 0, 1}));
    // 1*4 + 2*3 + 3*2 + 4*1 = 20.
    EXPECT_FLOAT_EQ(tessix::dot(tessix::vec4f{1, 2, 3, 4}, tessix::vec4f{4, 3, 2, 1}), 20.0f);
}

} // namespace
