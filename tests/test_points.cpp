// Pixels and points on the recording device: colour slots and their device
// form, the clip test, pen blocks, the dash pattern, the clip rectangle and
// the two clipping helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/gc_private.h"
#include "support/recorder.h"

namespace
{

std::string show(const GRect &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

bool same(const GRect &a, const GRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// An asymmetric device conversion: the word keeps only the top byte.
uint32_t toTopByte(GC *, uint32_t color)
{
    return color >> 24;
}
uint32_t fromTopByte(GC *, uint32_t bytes)
{
    // The low byte is filled with 0xff, not zero, so even a colour with just its top byte set
    // changes on a round trip: 0x03000000 becomes 0x03 and comes back as 0x030000ff. A getter that
    // returned the stored value would be noticed.
    return (bytes << 24) | 0xffu;
}

// n points along row 0 from x = 0, one DrawPointCoord each; the art of row 0.
std::string dashRow(Recorder &rec, int n)
{
    // Each call takes one step of the dash pattern, so column x shows step x + 1. This relies on a
    // pen one pixel wide and a recorder at least n columns wide.
    for (int x = 0; x < n; ++x)
        GDrawPointCoord(rec.gc(), x, 0);
    std::string row = rec.art(0, 0, n - 1, 0);
    row.pop_back();
    return row;
}

} // namespace

TEST(Colours, SettersKeepValueAndDeviceFormGettersReadTheDeviceForm)
{
    Recorder rec;
    GC *gc = rec.gc();
    // Both conversions have to be in place before the first setter call, because the setter works
    // out the device word at once and the pixels use that stored word.
    RegisterGCMethod(gc, GSLOT_CONV_COLOR_TO_BYTES, asMethod(toTopByte));
    RegisterGCMethod(gc, GSLOT_CONV_BYTES_TO_COLOR, asMethod(fromTopByte));

    // A setter returns the colour set before, which is 0 on a new GC.
    EXPECT_EQ(GSetFGColor(gc, 0x12345678u), 0u);
    EXPECT_EQ(gc->fgColor, 0x12345678u);
    EXPECT_EQ(gc->fgBytes, 0x12u);
    EXPECT_EQ(GSetFGColor(gc, 0x03000000u), 0x12345678u); // the value set, not the rendering
    EXPECT_EQ(GGetFGColor(gc), 0x030000ffu);              // converted there and back

    EXPECT_EQ(GSetBGColor(gc, 0x05aabbccu), 0u);
    EXPECT_EQ(gc->bgBytes, 0x05u);
    EXPECT_EQ(GSetBGColor(gc, 0x07000000u), 0x05aabbccu);
    EXPECT_EQ(GGetBGColor(gc), 0x070000ffu);
    EXPECT_EQ(gc->fgBytes, 0x03u) << "the background setter left the foreground alone";

    GDrawPointCoord(gc, 2, 3);
    ASSERT_EQ(rec.pixels().size(), 1u);
    EXPECT_EQ(rec.pixels()[0], (RecordedPixel{2, 3, 0x03u})) << "pixels carry fgBytes";
}

TEST(Pixels, ClipTestKeepsBothEdgesOnlyWithRopClip)
{
    Recorder rec(32, 32);
    GC *gc = rec.gc();
    GDrawPointCoord(gc, 0, 0); // opens the pattern gate
    // The field is written directly, without GSetClipRect. Right and bottom belong to the
    // rectangle, so it covers 11 columns and 11 rows, 10 to 20.
    gc->clip = {10, 10, 20, 20};
    const struct {
        int32_t x, y;
        bool inside;
    } cases[] = {{10, 15, true},  {20, 15, true},  {9, 15, false},
                 {21, 15, false}, {15, 10, true},  {15, 20, true},
                 {15, 9, false},  {15, 21, false}, {10, 10, true},
                 {20, 20, true},  {9, 9, false},   {21, 21, false},
                 {-5, 15, false}, {15, 99, false}, {INT32_MIN, INT32_MAX, false}};
    for (const auto &c : cases) {
        // Clearing leaves just the pixels of the next call; the first pass also drops the pixel at
        // (0, 0) that opened the gate.
        rec.clear();
        gc->rasterOp = ROP_CLIP;
        GCDrawPixelCoord(gc, c.x, c.y);
        EXPECT_EQ(rec.pixels().size(), c.inside ? 1u : 0u) << c.x << ", " << c.y;
        rec.clear();
        gc->rasterOp = ROP_FILL; // any other bits: no clip test
        GCDrawPixelCoord(gc, c.x, c.y);
        // Points such as (15, 99) lie outside the 32 x 32 recorder too, yet it still lists them,
        // so the count shows that the GC passed them on. The assertion is fatal because [0] is
        // read next.
        ASSERT_EQ(rec.pixels().size(), 1u) << c.x << ", " << c.y;
        EXPECT_EQ(rec.pixels()[0].x, c.x);
        EXPECT_EQ(rec.pixels()[0].y, c.y);
    }
    EXPECT_TRUE(same(gc->clip, {10, 10, 20, 20})) << "the clip test works on a copy";
}

TEST(Pixels, PatternGateIsClosedUntilTheFirstPoint)
{
    Recorder rec;
    GC *gc = rec.gc();
    // A new GC starts with patternOn at 0, and in that state GCDrawPixelCoord drops the pixel.
    // Code that plots pixels directly therefore needs a point drawn first.
    ASSERT_EQ(gc->patternOn, 0);
    GCDrawPixelCoord(gc, 1, 1);
    EXPECT_TRUE(rec.pixels().empty());
    GDrawPointCoord(gc, 2, 2);
    GCDrawPixelCoord(gc, 3, 3);
    EXPECT_EQ(rec.points().size(), 2u);
}

TEST(Points, PenBlocksSpreadTheExtraColumnRightAndRowDown)
{
    // For a positive size n the block starts (n - 1) / 2 before the point, rounded down: width 4
    // at x = 5 gives columns 4 to 7. Size 0 acts as 1, while a negative size on either axis draws
    // nothing.
    const struct {
        int32_t w, h;
        std::vector<std::string> art; // around (5, 5): columns 2..8, rows 2..8
    } cases[] = {
        {1, 1, {".......", ".......", ".......", "...1...", ".......", ".......", "......."}},
        {2, 1, {".......", ".......", ".......", "...11..", ".......", ".......", "......."}},
        {3, 1, {".......", ".......", ".......", "..111..", ".......", ".......", "......."}},
        {4, 1, {".......", ".......", ".......", "..1111.", ".......", ".......", "......."}},
        {5, 2, {".......", ".......", ".......", ".11111.", ".11111.", ".......", "......."}},
        {1, 4, {".......", ".......", "...1...", "...1...", "...1...", "...1...", "......."}},
        {0, 0, {".......", ".......", ".......", "...1...", ".......", ".......", "......."}},
        {-1, 1, {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
        {3, -1, {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
        {-4, -4, {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const auto &c : cases) {
        Recorder rec;
        GSetFGColor(rec.gc(), 1);
        GSetLineWidth(rec.gc(), c.w);
        GSetLineHeight(rec.gc(), c.h);
        GDrawPointCoord(rec.gc(), 5, 5);
        EXPECT_EQ(rec.art(2, 2, 8, 8), artRows(c.art)) << "pen " << c.w << " x " << c.h;
    }
}

TEST(Points, BlockRunsColumnByColumnTopToBottom)
{
    Recorder rec;
    GSetLineWidth(rec.gc(), 2);
    GSetLineHeight(rec.gc(), 3);
    GDrawPointCoord(rec.gc(), 5, 5);
    // The order is compared as well, which the art could not show: width 2 gives columns 5 and 6,
    // height 3 gives rows 4 to 6, and x is the outer loop.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{5, 4}, {5, 5}, {5, 6},
                                                               {6, 4}, {6, 5}, {6, 6}};
    std::vector<std::pair<int32_t, int32_t>> drawn;
    for (const GPoint &p : rec.points())
        drawn.push_back({p.x, p.y});
    EXPECT_EQ(drawn, expected);
}

TEST(Points, PenAtTheCoordinateLimitsDoesNotWrap)
{
    // In 32 bits the column after INT32_MAX would wrap to INT32_MIN, and the row before INT32_MIN
    // to INT32_MAX. Such pixels have to be missing from the list, not moved to the other side.
    Recorder rec;
    GSetLineWidth(rec.gc(), 3);
    GSetLineHeight(rec.gc(), 4);
    GDrawPointCoord(rec.gc(), INT32_MAX, INT32_MIN);
    // Columns MAX-1..MAX+1 and rows MIN-1..MIN+2: only those in range exist.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {INT32_MAX - 1, INT32_MIN}, {INT32_MAX - 1, INT32_MIN + 1}, {INT32_MAX - 1, INT32_MIN + 2},
        {INT32_MAX, INT32_MIN},     {INT32_MAX, INT32_MIN + 1},     {INT32_MAX, INT32_MIN + 2}};
    std::vector<std::pair<int32_t, int32_t>> drawn;
    for (const GPoint &p : rec.points())
        drawn.push_back({p.x, p.y});
    EXPECT_EQ(drawn, expected);

    rec.clear();
    GSetLineWidth(rec.gc(), INT32_MIN);
    GSetLineHeight(rec.gc(), INT32_MIN);
    GDrawPointCoord(rec.gc(), 0, 0);
    GSetLineWidth(rec.gc(), INT32_MAX);
    GSetLineHeight(rec.gc(), -1);
    GDrawPointCoord(rec.gc(), 0, INT32_MIN); // no rows: an empty block, however wide
    EXPECT_TRUE(rec.pixels().empty());
}

TEST(Patterns, RunsAlternateAndRestartWithADrawnRun)
{
    // A pattern is a list of run lengths closed by 0. The first run is drawn, the next skipped,
    // and so on.
    static const uint32_t p32[] = {3, 2, 0};
    static const uint32_t p211[] = {2, 1, 1, 0};
    static const uint32_t p1[] = {1, 0};
    static const uint32_t p0[] = {0};
    static const uint32_t p05[] = {0, 5, 0};
    static const uint32_t p131[] = {1, 3, 1, 0};
    // With 2 1 1 the steps are two drawn, one skipped, one drawn, then two drawn again, so three
    // set points meet. An alternation carried over the restart would skip there and give 11.1..1.
    // instead.
    const struct {
        const char *name;
        const uint32_t *pattern;
        const char *row; // points 0..13
    } cases[] = {
        {"3 2", p32, "111..111..111."},
        {"2 1 1: the last run joins the restarted first", p211, "11.111.111.111"},
        {"1: an odd count restarts on", p1, "11111111111111"},
        {"first entry 0 draws everything", p0, "11111111111111"},
        {"first entry 0 ends the pattern", p05, "11111111111111"},
        {"1 3 1", p131, "1...11...11..."},
        {"no pattern", nullptr, "11111111111111"},
    };
    for (const auto &c : cases) {
        Recorder rec(16, 1);
        GSetFGColor(rec.gc(), 1);
        GSetPattern(rec.gc(), c.pattern);
        EXPECT_EQ(dashRow(rec, 14), c.row) << c.name;
    }
}

TEST(Patterns, OneStepPerPointWhateverThePen)
{
    static const uint32_t dashes[] = {1, 1, 0};
    Recorder rec(12, 4);
    GC *gc = rec.gc();
    GSetFGColor(gc, 1);
    GSetPattern(gc, dashes);
    GSetLineWidth(gc, 2);
    GSetLineHeight(gc, 2);
    // The 2 x 2 pen covers columns x and x + 1 and rows 1 and 2, so steps of two do not overlap.
    // The points at 0, 4 and 8 are drawn and those at 2, 6 and 10 skipped, each as a whole block.
    for (int32_t x = 0; x < 12; x += 2)
        GDrawPointCoord(gc, x, 1);
    EXPECT_EQ(rec.art(), artRows({
                             "............",
                             "11..11..11..",
                             "11..11..11..",
                             "............",
                         }));
    // A pen that covers nothing still takes its step.
    rec.clear();
    // Setting the same pattern again goes back to its first run, so the steps below count from
    // one.
    GSetPattern(gc, dashes);
    GSetLineHeight(gc, 1);
    GSetLineWidth(gc, -1);
    GDrawPointCoord(gc, 0, 0); // drawn run, but no pixel
    GSetLineWidth(gc, 1);
    GDrawPointCoord(gc, 1, 0); // skipped run
    GDrawPointCoord(gc, 2, 0); // drawn
    EXPECT_EQ(rec.points().size(), 1u);
    // The place matters as well as the number: if the empty pen took no step, the point at 1 would
    // be drawn and the one at 2 skipped, again one point in all.
    EXPECT_EQ(rec.count(2, 0), 1);
}

TEST(Patterns, StateRunsOnAcrossCallsUntilRestarted)
{
    static const uint32_t dashes[] = {3, 2, 0};
    Recorder rec(16, 3);
    GC *gc = rec.gc();
    GSetFGColor(gc, 1);
    GSetPattern(gc, dashes);
    // Steps 1 to 3 draw and step 4 is the first of two skipped ones. The second line thus begins
    // with one more skipped point, draws steps 6 to 8 and skips 9 and 10.
    GDrawLineCoord(gc, 0, 0, 3, 0); // points 1-4
    GDrawLineCoord(gc, 0, 1, 5, 1); // points 5-10: the dash continues
    GSetPattern(gc, dashes);
    GDrawLineCoord(gc, 0, 2, 5, 2); // restarted
    EXPECT_EQ(rec.art(0, 0, 5, 2), artRows({
                                       "111...",
                                       ".111..",
                                       "111..1",
                                   }));
}

TEST(ClipRect, RequestIsCutToTheScreen)
{
    Recorder rec(40, 30);
    // A result of 1 means that no edge of the request is left or that it misses the screen, the
    // same two cases in which ClipRectAgainstRect gives 0. The screen runs from 0 to 39 and 0 to
    // 29, both ends included.
    const struct {
        GRect requested;
        GRect clip;
        int32_t result;
    } cases[] = {
        {{5, 6, 20, 25}, {5, 6, 20, 25}, 0},     // inside: kept
        {{0, 0, 39, 29}, {0, 0, 39, 29}, 0},     // exactly the screen
        {{-5, 6, 20, 25}, {0, 6, 20, 25}, 0},    // left edge cut
        {{-5, -5, 100, 100}, {0, 0, 39, 29}, 1}, // all four edges cut
        {{-5, -5, 100, 20}, {0, 0, 39, 20}, 0},  // three cut, bottom survives
        {{50, 50, 60, 60}, {50, 50, 60, 60}, 1}, // wholly outside: as requested
        {{-10, 0, -1, 29}, {-10, 0, -1, 29}, 1}, // wholly left of the screen
        {{39, 29, 45, 45}, {39, 29, 39, 29}, 0}, // touching the corner overlaps
    };
    // One GC serves all cases, so each request is cut against the screen, not against the clip
    // left by the case before.
    for (const auto &c : cases) {
        const GRect requested = c.requested;
        EXPECT_EQ(GSetClipRect(rec.gc(), &requested), c.result) << show(c.requested);
        EXPECT_TRUE(same(rec.gc()->clip, c.clip))
            << show(c.requested) << " gave " << show(rec.gc()->clip);
        EXPECT_TRUE(same(requested, c.requested)) << "the caller's rectangle is not changed";
    }
}

TEST(ClipRect, ScreenRectangleFollowsTheDeviceSize)
{
    Recorder rec(800, 600);
    // All four start values are wrong, so a field left unwritten would show.
    GRect screen = {9, 9, 9, 9};
    GGetScreenRect(rec.gc(), &screen);
    EXPECT_TRUE(same(screen, {0, 0, 799, 599})) << show(screen);
}

TEST(ClipHelpers, ClipPointClampsAndTells)
{
    const GRect r = {0, 0, 9, 9};
    // The result is 1 for a point already inside, edges included, and 0 when a coordinate had to
    // move. Each coordinate is clamped on its own.
    const struct {
        GPoint in, out;
        int32_t result;
    } cases[] = {
        {{-5, 30}, {0, 9}, 0}, {{5, 5}, {5, 5}, 1},
        {{0, 9}, {0, 9}, 1},   {{9, 0}, {9, 0}, 1},
        {{10, 4}, {9, 4}, 0},  {{4, -1}, {4, 0}, 0},
        {{4, 10}, {4, 9}, 0},  {{INT32_MIN, INT32_MAX}, {0, 9}, 0},
    };
    for (const auto &c : cases) {
        GPoint p = c.in;
        EXPECT_EQ(ClipPointAgainstRect(&p, &r), c.result) << c.in.x << ", " << c.in.y;
        EXPECT_EQ(p.x, c.out.x) << c.in.x << ", " << c.in.y;
        EXPECT_EQ(p.y, c.out.y) << c.in.x << ", " << c.in.y;
    }
}

TEST(ClipHelpers, ClipRectMasksTheSurvivingEdges)
{
    const GRect c = {10, 10, 50, 50};
    // The mask is 15 less one bit for each edge that moved: 1 right, 2 bottom, 4 left, 8 top. {50,
    // 50, 60, 60} loses right and bottom, 15 - 1 - 2 = 12. A mask of 0 means all edges cut or no
    // overlap, and the rectangle tells which: it is unchanged when there is no overlap.
    const struct {
        GRect in, out;
        int32_t mask;
    } cases[] = {
        {{0, 0, 100, 100}, {10, 10, 50, 50}, 0},  // all four cut
        {{20, 20, 30, 30}, {20, 20, 30, 30}, 15}, // wholly inside
        {{60, 0, 70, 5}, {60, 0, 70, 5}, 0},      // no overlap: unchanged
        {{20, 20, 60, 30}, {20, 20, 50, 30}, 14}, // right cut
        {{20, 20, 30, 60}, {20, 20, 30, 50}, 13}, // bottom cut
        {{0, 20, 30, 30}, {10, 20, 30, 30}, 11},  // left cut
        {{20, 0, 30, 30}, {20, 10, 30, 30}, 7},   // top cut
        {{10, 10, 50, 50}, {10, 10, 50, 50}, 15}, // equal
        {{50, 50, 60, 60}, {50, 50, 50, 50}, 12}, // touching corner overlaps
        {{0, 0, 9, 60}, {0, 0, 9, 60}, 0},        // just left: no overlap
        {{51, 0, 60, 60}, {51, 0, 60, 60}, 0},    // just right
        {{0, 51, 60, 60}, {0, 51, 60, 60}, 0},    // just below
        {{0, 0, 60, 9}, {0, 0, 60, 9}, 0},        // just above
    };
    for (const auto &k : cases) {
        GRect r = k.in;
        EXPECT_EQ(ClipRectAgainstRect(&r, &c), k.mask) << show(k.in);
        EXPECT_TRUE(same(r, k.out)) << show(k.in) << " gave " << show(r);
    }
}
