// Rectangles on the recording device: edge order and masks under clipping,
// fills in the background colour with pens and patterns, and GClear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/gc_private.h"
#include "support/recorder.h"

namespace
{

// Checks rectangle drawing at two levels: the calls that reach a drawing slot and the pixels that
// reach the recorder. The Rects fixture puts a spy in the line slot, which appends to the shared
// segments list and then draws, so call order and picture can be compared for one drawing. The
// RectPixels tests use recorders of their own without the spy. The last test also replaces the
// fill slot, with a spy that draws nothing.
struct Segment {
    int32_t x1, y1, x2, y2;
    uint32_t bytes; // fgBytes while the segment was drawn
    bool operator==(const Segment &o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && bytes == o.bytes;
    }
};

// GoogleTest picks this operator up to print segments when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Segment &s)
{
    return os << "(" << s.x1 << ", " << s.y1 << ")-(" << s.x2 << ", " << s.y2 << ") in " << s.bytes;
}

// The spies are plain functions with no place for a context of their own, so they write to this
// shared list. The fixture empties it before a test; a test that looks at a second drawing on its
// own must clear it again.
std::vector<Segment> segments;

// The line slot as a spy that still draws.
void recordLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The colour is read during the call because a fill changes fgBytes for its rows and puts it
    // back afterwards.
    segments.push_back({x1, y1, x2, y2, gc->fgBytes});
    // Without this call the segments would still be listed, but the recorder would get no pixels
    // from them.
    GCDrawLineCoord(gc, x1, y1, x2, y2);
}

// A recording GC in foreground 1, background 2, with the line slot spied on.
class Rects : public ::testing::Test
{
  protected:
    Rects() : rec(12, 8)
    {
        gc = rec.gc();
        GSetFGColor(gc, 1);
        GSetBGColor(gc, 2);
        RegisterGCMethod(gc, GSLOT_DRAW_LINE_COORD, asMethod(recordLine));
        segments.clear();
    }
    Recorder rec;
    GC *gc;
};

} // namespace

TEST_F(Rects, OutlineIsTopBottomLeftRightCornersTwice)
{
    GDrawRectCoord(gc, 2, 1, 8, 5);
    EXPECT_EQ(segments, (std::vector<Segment>{
                            {2, 1, 8, 1, 1}, {2, 5, 8, 5, 1}, {2, 1, 2, 5, 1}, {8, 1, 8, 5, 1}}));
    EXPECT_EQ(rec.art(), artRows({
                             "............",
                             "..1111111...",
                             "..1.....1...",
                             "..1.....1...",
                             "..1.....1...",
                             "..1111111...",
                             "............",
                             "............",
                         }));
    // Pixel (2, 1) lies on both the top and the left edge, so it is drawn twice; (5, 1) lies on
    // the top edge alone.
    EXPECT_EQ(rec.count(2, 1), 2);
    EXPECT_EQ(rec.count(8, 5), 2);
    EXPECT_EQ(rec.count(5, 1), 1);
}

TEST_F(Rects, CornersAreNotReordered)
{
    // The first edge is the one at y1, here row 5, and it runs from x = 8 to x = 2. Sorting the
    // corners first would change both the order and the direction of the segments.
    GDrawRectCoord(gc, 8, 5, 2, 1);
    EXPECT_EQ(segments, (std::vector<Segment>{
                            {8, 5, 2, 5, 1}, {8, 1, 2, 1, 1}, {8, 5, 8, 1, 1}, {2, 5, 2, 1, 1}}));
}

TEST_F(Rects, ClippedOutlineKeepsOnlyTheRequestedEdges)
{
    GSetRasterOp(gc, ROP_CLIP);
    // An edge outside the clip is dropped, not moved to the clip's border. In the first case x
    // runs 5..10 and the clip ends at 7: top and bottom stop at column 7, and no right edge
    // appears there. Clip bounds are inclusive, so the last case keeps the one shared pixel (4,
    // 3).
    const struct {
        const char *name;
        GRect clip;
        GRect r;
        std::vector<std::string> art;
    } cases[] = {
        {"right edge cut",
         {0, 0, 7, 20},
         {5, 2, 10, 5},
         {"............", "............", ".....111....", ".....1......", ".....1......",
          ".....111....", "............", "............"}},
        {"left and top cut",
         {3, 2, 11, 7},
         {1, 0, 6, 5},
         {"............", "............", "......1.....", "......1.....", "......1.....",
          "...1111.....", "............", "............"}},
        {"top cut",
         {0, 2, 11, 7},
         {2, 0, 6, 5},
         {"............", "............", "..1...1.....", "..1...1.....", "..1...1.....",
          "..11111.....", "............", "............"}},
        {"left cut",
         {3, 0, 11, 7},
         {1, 1, 6, 5},
         {"............", "...1111.....", "......1.....", "......1.....", "......1.....",
          "...1111.....", "............", "............"}},
        {"all four cut: nothing",
         {3, 2, 6, 5},
         {1, 0, 9, 7},
         {"............", "............", "............", "............", "............",
          "............", "............", "............"}},
        {"wholly outside: nothing",
         {0, 0, 11, 7},
         {20, 1, 25, 5},
         {"............", "............", "............", "............", "............",
          "............", "............", "............"}},
        {"touching the clip corner",
         {0, 0, 4, 3},
         {4, 3, 9, 6},
         {"............", "............", "............", "....1.......", "............",
          "............", "............", "............"}},
    };
    for (const auto &c : cases) {
        // The recorder accumulates pixels, so it is emptied to make the art show this case alone.
        rec.clear();
        GSetClipRect(gc, &c.clip);
        GDrawRect(gc, &c.r);
        EXPECT_EQ(rec.art(), artRows(c.art)) << c.name;
    }
}

TEST_F(Rects, FilledRectangleFillsFirstThenOutlines)
{
    GSetRasterOp(gc, ROP_FILL);
    GDrawRectCoord(gc, 1, 1, 6, 4);
    EXPECT_EQ(rec.art(), artRows({
                             "............",
                             ".111111.....",
                             ".122221.....",
                             ".122221.....",
                             ".111111.....",
                             "............",
                             "............",
                             "............",
                         }));
    // Four fill rows, y = 1 to 4, and then four edges. The rows cover the border as well, so the
    // outline has to come second or the border would stay in colour 2.
    ASSERT_EQ(segments.size(), 8u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(segments[i], (Segment{1, int32_t(1 + i), 6, int32_t(1 + i), 2})) << i;
    EXPECT_EQ(segments[4], (Segment{1, 1, 6, 1, 1}));
    // The fill drew with fgBytes 2; the foreground must be back for the outline and for the
    // caller.
    EXPECT_EQ(gc->fgBytes, 1u);
    EXPECT_EQ(GGetFGColor(gc), 1u);
}

TEST(RectPixels, ClippedFillCoversTheClipWithoutOutline)
{
    Recorder big(800, 600);
    GC *g = big.gc();
    GSetFGColor(g, 1);
    GSetBGColor(g, 2);
    GSetRasterOp(g, ROP_CLIP | ROP_FILL);
    // No clip rectangle is set in this test, so the result depends on the initial clip being the
    // whole 800 x 600 picture. All four edges fall outside it, which leaves the fill alone.
    GDrawRectCoord(g, -10, -10, 1000, 1000);
    ASSERT_EQ(big.pixels().size(), 800u * 600u);
    // ASSERT ends the test at the first wrong pixel instead of reporting up to 480000 of them.
    for (const RecordedPixel &p : big.pixels())
        ASSERT_EQ(p.bytes, 2u) << "outline pixel at " << p.x << ", " << p.y;
    EXPECT_EQ(big.count(0, 0), 1);
    EXPECT_EQ(big.count(799, 599), 1);

    big.clear();
    GSetRasterOp(g, ROP_CLIP);
    GDrawRectCoord(g, -10, -10, 1000, 1000);
    EXPECT_TRUE(big.pixels().empty());

    GSetRasterOp(g, ROP_CLIP | ROP_FILL);
    GDrawRectCoord(g, 900, 10, 1000, 20); // wholly outside: no fill either
    EXPECT_TRUE(big.pixels().empty());
}

TEST_F(Rects, FillRowsRunDownAndRightToLeftWhenReversed)
{
    // The two axes are treated differently: x1 > x2 draws each row from right to left, while y1 >
    // y2 gives no rows at all. Here rows 2 and 3 have 4 pixels each, 8 in total.
    GFillRectCoord(gc, 4, 2, 1, 3);
    EXPECT_EQ(segments, (std::vector<Segment>{{4, 2, 1, 2, 2}, {4, 3, 1, 3, 2}}));
    ASSERT_EQ(rec.pixels().size(), 8u);
    EXPECT_EQ(rec.pixels()[0], (RecordedPixel{4, 2, 2}));
    EXPECT_EQ(rec.pixels()[3], (RecordedPixel{1, 2, 2}));

    rec.clear();
    segments.clear();
    GFillRectCoord(gc, 1, 5, 4, 4); // y1 > y2: nothing
    EXPECT_TRUE(segments.empty());
    EXPECT_TRUE(rec.pixels().empty());
    // An empty fill must leave the colours as they were, just like one that draws.
    EXPECT_EQ(gc->fgBytes, 1u);
    EXPECT_EQ(gc->fgColor, 1u);
    EXPECT_EQ(gc->bgColor, 2u);
}

TEST(RectPixels, FillWithAWidePenGrowsSideways)
{
    Recorder big(32, 32);
    GC *g = big.gc();
    GSetBGColor(g, 2);
    GSetLineWidth(g, 3);
    GFillRectCoord(g, 10, 10, 20, 20);
    // The starting values lie outside the 32 x 32 picture, so the first point replaces them.
    int32_t minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const GPoint &p : big.points()) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(minX, 9);
    EXPECT_EQ(maxX, 21);
    EXPECT_EQ(minY, 10);
    EXPECT_EQ(maxY, 20);
    // Each of the 11 x 11 points is drawn 3 pixels wide, which records 363 pixels. The area
    // covered is 13 x 11 = 143, so the rest are repeats from neighbouring points.
    EXPECT_EQ(big.pixels().size(), 11u * 11u * 3u);
}

TEST(RectPixels, ClearPaintsTheScreenThroughTheFillSlotAndKeepsThePattern)
{
    // Three pixels on and two off: ten columns hold two whole periods, so all rows look alike.
    static const uint32_t dashes[] = {3, 2, 0};
    Recorder small(10, 3);
    GC *g = small.gc();
    GSetFGColor(g, 1);
    GSetBGColor(g, 2);
    GSetPattern(g, dashes);
    GClear(g);
    EXPECT_EQ(small.art(), artRows({
                               "222..222..",
                               "222..222..",
                               "222..222..",
                           }));
    EXPECT_EQ(g->fgBytes, 1u);
    EXPECT_EQ(GGetFGColor(g), 1u);
}

namespace
{
int fills = 0;
void countFill(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Nothing is passed on to the real fill, so no fill rows reach the line spy and the fill's
    // rectangle is a single entry in segments.
    ++fills;
    segments.push_back({x1, y1, x2, y2, gc->fgBytes});
}
} // namespace

TEST_F(Rects, ClearAndFilledRectangleUseTheFillSlot)
{
    RegisterGCMethod(gc, GSLOT_FILL_RECT_COORD, asMethod(countFill));
    fills = 0;
    GClear(gc);
    EXPECT_EQ(fills, 1);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], (Segment{0, 0, 11, 7, 2})) << "the screen, in the background colour";
    EXPECT_EQ(gc->fgBytes, 1u);

    segments.clear();
    GSetRasterOp(gc, ROP_FILL | ROP_CLIP);
    const GRect clip = {2, 2, 9, 6};
    GSetClipRect(gc, &clip);
    // Columns 0..5 and rows 3..10 cut by the clip {2, 2, 9, 6} leave {2, 3, 5, 6}. The slot is
    // called while fgBytes is still 1, unlike in GClear, where it is already 2.
    GDrawRectCoord(gc, 0, 3, 5, 10); // fill gets the clipped rectangle
    // Outline edges inside the clip follow the fill in the same list, so the exact size is left
    // open.
    ASSERT_GE(segments.size(), 1u);
    EXPECT_EQ(segments[0], (Segment{2, 3, 5, 6, 1}));
    // The counter was not reset after GClear: one call from there and one from here.
    EXPECT_EQ(fills, 2);
}
