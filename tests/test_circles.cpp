// Circles on the recording device: the midpoint walk for radius 0, 1, 5, 10
// and a negative radius, the octant order, filled discs in the background
// colour under the outline, patterns per point call, and GDrawCircleRect.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gc/gc_private.h"
#include "support/recorder.h"

namespace
{

// bytes is the foreground value at the moment of the call, which tells a point of the outline from
// one of the fill.
struct PointCall {
    int32_t x, y;
    uint32_t bytes;
    bool operator==(const PointCall &o) const
    {
        return x == o.x && y == o.y && bytes == o.bytes;
    }
};
struct LineCall {
    int32_t x1, y1, x2, y2;
    uint32_t bytes;
};

// The slots take plain functions, which have nowhere to carry a fixture pointer, so the records
// are global and the fixture clears them for each test.
std::vector<PointCall> pointCalls;
std::vector<LineCall> lineCalls;

// Spies in the point and line slots that still draw.
void spyPoint(GC *gc, int32_t x, int32_t y)
{
    pointCalls.push_back({x, y, gc->fgBytes});
    GCDrawPointCoord(gc, x, y);
}
void spyLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    lineCalls.push_back({x1, y1, x2, y2, gc->fgBytes});
    GCDrawLineCoord(gc, x1, y1, x2, y2);
}

using Walk = std::vector<std::pair<int32_t, int32_t>>;

class Circles : public ::testing::Test
{
  protected:
    Circles() : rec(24, 24)
    {
        gc = rec.gc();
        GSetFGColor(gc, 1);
        GSetBGColor(gc, 2);
        RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(spyPoint));
        RegisterGCMethod(gc, GSLOT_DRAW_LINE_COORD, asMethod(spyLine));
        pointCalls.clear();
        lineCalls.clear();
    }
    // The walk positions (x, y) behind the outline's point calls around (cx, cy):
    // the first of each eight calls is (cx + x, cy + y).
    Walk walkOf(int32_t cx, int32_t cy) const
    {
        Walk w;
        // This holds for outlines alone. With ROP_FILL the points of the fill rows come first in
        // the record, and the groups of eight no longer line up.
        for (size_t i = 0; i < pointCalls.size(); i += 8)
            w.push_back({pointCalls[i].x - cx, pointCalls[i].y - cy});
        return w;
    }
    Recorder rec;
    GC *gc;
};

} // namespace

TEST_F(Circles, WalkPositionsPerRadius)
{
    // The last position is the first one where x is no longer below y, and it is still drawn:
    // radius 2 ends at (2, 1) and radius 10 at (7, 7). For radius 0 or less that is already true
    // at the start, so the walk is the single position (0, r).
    const struct {
        int32_t r;
        Walk walk;
    } cases[] = {
        {0, {{0, 0}}},
        {1, {{0, 1}, {1, 0}}},
        {2, {{0, 2}, {1, 2}, {2, 1}}},
        {5, {{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}}},
        {10, {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 9}, {5, 9}, {6, 8}, {7, 7}}},
        {-3, {{0, -3}}},
    };
    for (const auto &c : cases) {
        pointCalls.clear();
        GDrawCircleCoord(gc, 12, 12, c.r);
        EXPECT_EQ(pointCalls.size() % 8, 0u) << "radius " << c.r;
        EXPECT_EQ(walkOf(12, 12), c.walk) << "radius " << c.r;
    }
}

TEST_F(Circles, EightPointsInOctantOrder)
{
    GDrawCircleCoord(gc, 10, 10, 5);
    ASSERT_GE(pointCalls.size(), 32u);
    // Walk position (3, 4) is the fourth group.
    const std::vector<PointCall> group(pointCalls.begin() + 24, pointCalls.begin() + 32);
    // The first four are (10 ± 3, 10 ± 4). The last four swap the offsets to (10 ± 4, 10 ± 3),
    // beginning with the upper row 7 and then the lower row 13. In each pair the right point comes
    // before the left.
    const std::vector<PointCall> expected = {{13, 14, 1}, {7, 14, 1}, {13, 6, 1},  {7, 6, 1},
                                             {14, 7, 1},  {6, 7, 1},  {14, 13, 1}, {6, 13, 1}};
    EXPECT_EQ(group, expected);
    EXPECT_TRUE(lineCalls.empty()) << "an outline draws no lines";
}

TEST_F(Circles, OutlinePictures)
{
    // Radius -4 has the single walk position (0, -4), whose eight reflections fall on four pixels
    // at distance 4 from the centre.
    const struct {
        int32_t r;
        std::vector<std::string> art; // around (6, 6): columns and rows 0..12
    } cases[] = {
        {5,
         {".............", "....11111....", "...1.....1...", "..1.......1..", ".1.........1.",
          ".1.........1.", ".1.........1.", ".1.........1.", ".1.........1.", "..1.......1..",
          "...1.....1...", "....11111....", "............."}},
        {1,
         {".............", ".............", ".............", ".............", ".............",
          "......1......", ".....1.1.....", "......1......", ".............", ".............",
          ".............", ".............", "............."}},
        {0,
         {".............", ".............", ".............", ".............", ".............",
          ".............", "......1......", ".............", ".............", ".............",
          ".............", ".............", "............."}},
        {-4,
         {".............", ".............", "......1......", ".............", ".............",
          ".............", "..1.......1..", ".............", ".............", ".............",
          "......1......", ".............", "............."}},
    };
    for (const auto &c : cases) {
        rec.clear();
        GDrawCircleCoord(gc, 6, 6, c.r);
        EXPECT_EQ(rec.art(0, 0, 12, 12), artRows(c.art)) << "radius " << c.r;
    }
    rec.clear();
    GDrawCircleCoord(gc, 6, 6, 0);
    EXPECT_EQ(rec.count(6, 6), 8) << "radius 0: the centre once per octant";
    rec.clear();
    GDrawCircleCoord(gc, 6, 6, 5);
    // Radius 5 makes 40 calls. (0, 5) gives 4 different pixels, (1, 5), (2, 5) and (3, 4) give 8
    // each, and (4, 3) repeats those of (3, 4), so 28 remain.
    std::vector<std::pair<int32_t, int32_t>> distinct;
    for (const GPoint &p : rec.points())
        if (std::find(distinct.begin(), distinct.end(), std::make_pair(p.x, p.y)) == distinct.end())
            distinct.push_back({p.x, p.y});
    EXPECT_EQ(distinct.size(), 28u);
}

TEST_F(Circles, FilledDiscIsBackgroundUnderTheOutline)
{
    GSetRasterOp(gc, ROP_FILL);
    GDrawCircleCoord(gc, 4, 4, 3);
    EXPECT_EQ(rec.art(0, 0, 8, 8), artRows({
                                       ".........",
                                       "...111...",
                                       "..12221..",
                                       ".1222221.",
                                       ".1222221.",
                                       ".1222221.",
                                       "..12221..",
                                       "...111...",
                                       ".........",
                                   }));
    // Walk (0, 3), (1, 3), (2, 2): four rows each, every one right to left.
    ASSERT_EQ(lineCalls.size(), 12u);
    for (const LineCall &l : lineCalls) {
        EXPECT_EQ(l.y1, l.y2);
        EXPECT_GE(l.x1, l.x2);
        EXPECT_EQ(l.x1 - 4, 4 - l.x2) << "centred on the column of the centre";
        EXPECT_EQ(l.bytes, 2u);
    }
    // The first walk position is (0, 3). Its second row is 4 - 3 = 1 with half-width 0, and its
    // third swaps the offsets to row 4 with half-width 3, which starts at column 4 + 3 = 7.
    EXPECT_EQ(lineCalls[1].x1, 4);
    EXPECT_EQ(lineCalls[1].y1, 1);
    EXPECT_EQ(lineCalls[2].x1, 7);
    EXPECT_EQ(lineCalls[2].y1, 4);
    // The outline comes after all fill rows, in the foreground colour.
    const size_t fillPoints = pointCalls.size() - 24;
    // Three walk positions of eight points make the outline the last 24 calls. The calls before
    // them come from the fill rows.
    for (size_t i = fillPoints; i < pointCalls.size(); ++i)
        EXPECT_EQ(pointCalls[i].bytes, 1u) << i;
    // The fill rows were recorded with foreground value 2, so the background colour stands in for
    // the foreground during the fill and has to be put back afterwards.
    EXPECT_EQ(gc->fgBytes, 1u);
    EXPECT_EQ(GGetFGColor(gc), 1u);
}

TEST_F(Circles, PatternStepsOncePerPointCallEvenWhereTheyCoincide)
{
    static const uint32_t dashes[] = {1, 1, 0};
    GSetPattern(gc, dashes);
    GDrawCircleCoord(gc, 6, 6, 0);
    // Eight calls hit the same pixel and the pattern is one on, one off, so half of them draw.
    EXPECT_EQ(rec.count(6, 6), 4);
}

TEST_F(Circles, CircleInRectangleUsesShiftedHalves)
{
    // The radius is half of the shorter side: 30 - 10 and 20 - 10 give 10 and 5, so 5. Halving
    // rounds down, also below zero. In the last row the width needs more than 32 bits: wrapped, it
    // would be -1 and give radius -1 where 0 is expected.
    const struct {
        GRect r;
        int32_t cx, cy, radius;
    } cases[] = {
        {{10, 10, 30, 20}, 20, 15, 5},
        {{-5, -5, 0, 0}, -3, -3, 2}, // halving -5 gives -3
        {{0, 0, 3, 3}, 1, 1, 1},
        {{31, 20, 10, 15}, 20, 17, -11}, // reversed: halving -21 gives -11
        {{INT32_MIN, 0, INT32_MAX, 0}, -1, 0, 0},
    };
    for (const auto &c : cases) {
        pointCalls.clear();
        GDrawCircleRect(gc, &c.r);
        const std::vector<PointCall> fromRect = pointCalls;
        pointCalls.clear();
        GDrawCircleCoord(gc, c.cx, c.cy, c.radius);
        // The reference is the circle drawn from the expected centre and radius, so the calls must
        // agree in order and number and not just in the pixels they reach.
        EXPECT_EQ(fromRect, pointCalls)
            << c.r.left << ", " << c.r.top << ", " << c.r.right << ", " << c.r.bottom;
        // Without this, two empty records would count as a match.
        EXPECT_FALSE(fromRect.empty());
    }
    pointCalls.clear();
    const GPoint centre = {9, 7};
    GDrawCirclePoint(gc, &centre, 4);
    const std::vector<PointCall> fromPoint = pointCalls;
    pointCalls.clear();
    GDrawCircleCoord(gc, 9, 7, 4);
    EXPECT_EQ(fromPoint, pointCalls);
}
