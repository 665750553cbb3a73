// The graph toolkit: frame mapping (linear, square root, hanging), range scans
// and clamps, the data window, the scale ladder, the segment-box hit test, the
// graph palette, and the series plotters drawn on the recording device.
#include <gtest/gtest.h>

#include "support/clock.h"

#include <cmath>
#include <cstring>

#include "gr/gr_private.h"
#include "graph_checks.h"
#include "support/recorder.h"

namespace
{

// A frame over plot with the value range lo..hi and the x window 0..n.
GrFrame frameOver(GC *gc, GRect plot, int32_t growUp, int32_t lo, int32_t hi, int32_t n,
                  int32_t sqrtScale = 0)
{
    // The order matters: GrFrameInit clears the range fields, so they are filled in after it, and
    // GrFrameSetView comes last because it copies yMin and yMax into the view. xMin and xMax stay
    // equal at 0, which makes the x window 0..n.
    GrFrame f;
    GrFrameInit(&f, gc, &plot, growUp);
    f.yMin = lo;
    f.yMax = hi;
    f.sqrtScale = sqrtScale;
    GrFrameSetView(&f, n);
    return f;
}

GPoint mapped(const GrFrame &f, int32_t x, int32_t y)
{
    GPoint p = {x, y}, out;
    GrFrameMapPoint(&f, &p, &out);
    return out;
}

TEST(GrFrame, InitCopiesThePlotAndClearsTheRest)
{
    GC gc;
    GrFrame f;
    // A nonzero fill pattern makes a field that GrFrameInit forgets to clear show up below.
    std::memset(&f, 0x55, sizeof f);
    const GRect plot = {1, 2, 3, 4};
    GrFrameInit(&f, &gc, &plot, 7);
    EXPECT_EQ(f.gc, &gc);
    EXPECT_EQ(f.plot.left, 1);
    // The view starts as a copy of the plot, so its bottom is 4 as well until GrFrameSetView
    // replaces it.
    EXPECT_EQ(f.view.bottom, 4);
    EXPECT_EQ(f.multiplier, 1);
    EXPECT_EQ(f.growUp, 7);
    // Joined with OR, the fields give 0 only if each of them is 0.
    EXPECT_EQ(f.xMin | f.xMax | f.yMin | f.yMax | f.sqrtScale | f.valueOffset | f.clampLimit |
                  f.floorZero,
              0);
}

TEST(GrFrame, MapsDataPointsOntoThePlot)
{
    // Hanging frames map y to top + (y - lo) * height / (hi - lo); growing ones subtract the same
    // quotient from the bottom. With height 10 and range 0..3, value 1 gives 10 / 3 = 3, so row 3
    // hanging and row 7 growing; rounding down after the sign change would give 6. In square-root
    // mode 2500 of 10000 is a share of 0.25, whose root 0.5 lands on row 50 of 100. An empty
    // window gives coordinate 0, not the plot edge, except that the square-root mode gives the
    // baseline.
    const struct {
        const char *name;
        GRect plot;
        int32_t growUp, lo, hi, n, sqrtScale;
        GPoint in, out;
    } cases[] = {
        {"growing: low end on the bottom", {10, 20, 110, 220}, 1, 0, 100, 10, 0, {0, 0}, {10, 220}},
        {"growing: high end on the top",
         {10, 20, 110, 220},
         1,
         0,
         100,
         10,
         0,
         {10, 100},
         {110, 20}},
        {"hanging: low end on the top", {10, 20, 110, 220}, 0, 0, 100, 10, 0, {5, 0}, {60, 20}},
        {"hanging: high end on the bottom",
         {10, 20, 110, 220},
         0,
         0,
         100,
         10,
         0,
         {5, 100},
         {60, 220}},
        {"linear truncates: 1 of 3", {0, 0, 10, 10}, 0, 0, 3, 3, 0, {1, 1}, {3, 3}},
        {"linear truncates: 2 of 3", {0, 0, 10, 10}, 0, 0, 3, 3, 0, {2, 2}, {6, 6}},
        {"truncation toward zero upward", {0, 0, 10, 10}, 1, 0, 3, 3, 0, {1, 1}, {3, 7}},
        {"negative low end", {0, 0, 10, 10}, 1, -5, 5, 10, 0, {0, 0}, {0, 5}},
        {"square root: 2500 of 10000", {0, 0, 100, 100}, 0, 0, 10000, 100, 1, {0, 2500}, {0, 50}},
        {"square root: 100 of 10000", {0, 0, 100, 100}, 0, 0, 10000, 100, 1, {0, 100}, {0, 10}},
        {"square root: 0", {0, 0, 100, 100}, 0, 0, 10000, 100, 1, {0, 0}, {0, 0}},
        {"square root: 10000", {0, 0, 100, 100}, 0, 0, 10000, 100, 1, {0, 10000}, {0, 100}},
        {"square root growing", {0, 0, 100, 100}, 1, 0, 10000, 100, 1, {0, 2500}, {0, 50}},
        {"empty x window", {40, 40, 90, 90}, 1, 0, 10, 0, 0, {3, 10}, {0, 40}},
        {"empty y window, linear", {40, 40, 90, 90}, 1, 7, 7, 10, 0, {3, 7}, {55, 0}},
        {"empty y window, square root", {40, 40, 90, 90}, 1, 7, 7, 10, 1, {3, 7}, {55, 90}},
        {"below the square-root range", {0, 0, 100, 100}, 1, 0, 100, 10, 1, {0, -50}, {0, 100}},
    };
    for (const auto &c : cases) {
        const GrFrame f = frameOver(nullptr, c.plot, c.growUp, c.lo, c.hi, c.n, c.sqrtScale);
        const GPoint p = mapped(f, c.in.x, c.in.y);
        EXPECT_EQ(p.x, c.out.x) << c.name;
        EXPECT_EQ(p.y, c.out.y) << c.name;
    }
}

TEST(GrFrame, MapPointAcceptsTheSamePointForInAndOut)
{
    const GrFrame f = frameOver(nullptr, {0, 0, 100, 100}, 1, 0, 10, 10);
    // Mapped in place, x becomes 3 * 100 / 10 = 30 and y becomes 100 - 4 * 100 / 10 = 60.
    GPoint p = {3, 4};
    GrFrameMapPoint(&f, &p, &p);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 60);
}

TEST(GrFrame, ExtremeValuesMapWithoutOverflow)
{
    // The range spans 2^32 - 1, so the difference of its ends already needs more than 32 bits,
    // before any multiplication by the plot height.
    const GrFrame f = frameOver(nullptr, {0, 0, 16383, 16383}, 1, INT32_MIN, INT32_MAX, 1);
    EXPECT_EQ(mapped(f, 0, INT32_MAX).y, 0);
    EXPECT_EQ(mapped(f, 0, INT32_MIN).y, 16383);
    // An inverted window one apart: the quotient 2^31 does not fit 32 bits.
    const GrFrame inverted = frameOver(nullptr, {0, -1, 1, 0}, 0, 0, -1, 1);
    // The quotient is -2^31 * 1 / -1 = 2^31. Adding the plot top of -1 brings it to 2^31 - 1,
    // which fits again, so the sum has to be formed in the wider type before it is narrowed.
    EXPECT_EQ(mapped(inverted, 0, INT32_MIN).y, INT32_MAX);
    // Values far outside the input range 0..1 end at the limits of the output: INT32_MAX in the
    // first call, the low end 5 in the second.
    EXPECT_EQ(GrSqrtScale(INT32_MAX, 0, 1, 0, INT32_MAX), INT32_MAX);
    EXPECT_EQ(GrSqrtScale(INT32_MIN, 0, 1, 5, 9), 5);
}

TEST(GrFrame, SeriesValuesSaturateAndMayBeFlooredAtZero)
{
    GrFrame f;
    const GRect plot = {0, 0, 9, 9};
    GrFrameInit(&f, nullptr, &plot, 1);
    f.multiplier = 10;
    // The multiplier of 10 is applied first and the result saturates: 2000000000 becomes 2 * 10^10
    // and is held at INT32_MAX instead of wrapping. With the floor on, negative results become 0
    // while the upper limit still holds.
    const struct {
        int32_t floor, value, mapped;
    } cases[] = {
        {0, 37, 370}, {0, 2000000000, INT32_MAX}, {0, -2000000000, INT32_MIN}, {0, -5, -50},
        {1, -5, 0},   {1, -2000000000, 0},        {1, 2000000000, INT32_MAX}};
    for (const auto &c : cases) {
        f.floorZero = c.floor;
        EXPECT_EQ(GrSeriesValue(&f, c.value), c.mapped) << c.value << " floor " << c.floor;
    }
}

TEST(GrFrame, ScanWidensTheRangeOrClampsTheSeries)
{
    GrFrame f;
    const GRect plot = {0, 0, 9, 9};
    GrFrameInit(&f, nullptr, &plot, 1);
    int32_t a[] = {5, 9}, b[] = {-2, 3};
    // Without a clamp limit a scan changes the frame and not the samples. The second scan adds to
    // the range of the first: -2 lowers yMin, while 3 leaves yMax at 9.
    GrFrameScan(&f, a, 2);
    GrFrameScan(&f, b, 2);
    EXPECT_EQ(f.yMin, -2);
    EXPECT_EQ(f.yMax, 9);

    // A nonzero limit switches the scan to rewriting the samples in place, into 0..5500. The range
    // collected so far must stay as it was, although 7000 lies far above it.
    f.clampLimit = 5500;
    int32_t fill[] = {-3, 7000, 4000};
    GrFrameScan(&f, fill, 3);
    EXPECT_EQ(fill[0], 0);
    EXPECT_EQ(fill[1], 5500);
    EXPECT_EQ(fill[2], 4000);
    EXPECT_EQ(f.yMin, -2);
    EXPECT_EQ(f.yMax, 9);

    // Back in widening mode, a count of 0 or less must read nothing; if the 100 were looked at,
    // yMax would rise from 9.
    f.clampLimit = 0;
    int32_t big[] = {100};
    GrFrameScan(&f, big, 0);
    GrFrameScan(&f, big, -1);
    EXPECT_EQ(f.yMax, 9);
}

TEST(GrFrame, SetViewUsesTheExplicitXRangeOnlyWhenItIsNotEmpty)
{
    // Equal ends count as no range, even when they are not zero: 7..7 with n = 12 gives 0..12. A
    // real range such as 0..600 wins over n, here 0.
    const struct {
        int32_t xMin, xMax, n, left, right;
    } cases[] = {{7, 7, 12, 0, 12}, {0, 0, 168, 0, 168}, {0, 600, 0, 0, 600}, {-4, 4, 9, -4, 4}};
    for (const auto &c : cases) {
        GrFrame f;
        const GRect plot = {0, 0, 9, 9};
        GrFrameInit(&f, nullptr, &plot, 1);
        f.xMin = c.xMin;
        f.xMax = c.xMax;
        f.yMin = -3;
        f.yMax = 44;
        GrFrameSetView(&f, c.n);
        EXPECT_EQ(f.view.left, c.left) << c.xMin << ".." << c.xMax;
        EXPECT_EQ(f.view.right, c.right) << c.xMin << ".." << c.xMax;
        // The view keeps the low value in top and the high one in bottom, whichever way the graph
        // grows.
        EXPECT_EQ(f.view.top, -3);
        EXPECT_EQ(f.view.bottom, 44);
    }
}

// Past 10000 the ladder goes on in steps of ten times the threshold; from 1e8 on it gives
// the largest code that fits 32 bits. The quotient is compared exactly: a value on a
// threshold takes the next row whatever the divisor.
TEST(GrChooseScale, ThresholdLadder)
{
    // Rows on both sides of a threshold pin the exact comparison. 5 / 2 must reach the 2.5 row and
    // give 50, where a truncated quotient of 2 would give 25. INT32_MAX - 1 over INT32_MAX is just
    // under 1 and gives 10, where rounding to 1 would give 25. A divisor of 0 gives the same code
    // as 1, and -7 over -3 gives the lowest code, not that of the positive quotient 2.33.
    const struct {
        int32_t value, divisor, code;
    } cases[] = {
        {-1, 1, -200},
        {INT32_MIN, 1000, -200},
        {0, 1, -200},
        {4, 1000, -200},
        {5, 1000, -100},
        {1, 200, -100},
        {1, 100, -20},
        {5, 100, -10},
        {1, 10, -2},
        {3, 10, -2},
        {1, 2, 10},
        {999, 1000, 10},
        {1000, 1000, 25},
        {1, 1, 25},
        {5, 2, 50},
        {5, 1, 125},
        {25, 2, 250},
        {1249, 100, 125},
        {25, 1, 500},
        {40, 1, 500},
        {50, 1, 1000},
        {100, 1, 2500},
        {250, 1, 5000},
        {500, 1, 10000},
        {1000, 1, 25000},
        {2500, 1, 50000},
        {4999999, 1000, 50000},
        {5000000, 1000, 100000},
        {9999, 1, 100000},
        {10000, 1, 250000},
        {24999, 1, 250000},
        {25000, 1, 500000},
        {50000, 1, 1000000},
        {100000, 1, 2500000},
        {250000, 1, 5000000},
        {500000, 1, 10000000},
        {1000000, 1, 25000000},
        {INT32_MAX, 1000, 25000000},
        {2500000, 1, 50000000},
        {5000000, 1, 100000000},
        {10000000, 1, 250000000},
        {25000000, 1, 500000000},
        {50000000, 1, 1000000000},
        {99999999, 1, 1000000000},
        {100000000, 1, 1000000000},
        {INT32_MAX, 1, 1000000000},
        {5, 0, 125},
        {-7, -3, -200},
        {INT32_MAX, INT32_MAX, 25},
        {INT32_MAX - 1, INT32_MAX, 10},
        {INT32_MIN, INT32_MAX, -200},
        {1, INT32_MAX, -200},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GrChooseScale(c.value, c.divisor), c.code) << c.value << " / " << c.divisor;
}

TEST(GrPointInSegmentBox, BoxOfSlantedSegmentsOnly)
{
    // The last case has a segment that falls in y as x grows: its box is x -5..0 and y 1..9, so
    // (-2,7) is inside. The ends therefore have to be ordered separately on each axis.
    const struct {
        GPoint p, a, b;
        int32_t hit;
    } cases[] = {
        {{10, 0}, {0, 0}, {10, 10}, 1}, // box, not distance
        {{5, 5}, {10, 10}, {0, 0}, 1},  // either order
        {{0, 10}, {0, 0}, {10, 10}, 1}, // edges inclusive
        {{11, 5}, {0, 0}, {10, 10}, 0}, //
        {{5, -1}, {0, 0}, {10, 10}, 0}, //
        {{5, 0}, {0, 0}, {10, 0}, 0},   // horizontal segment never hits
        {{0, 5}, {0, 0}, {0, 10}, 0},   // vertical segment never hits
        {{3, 3}, {3, 3}, {3, 3}, 0},    // a point
        {{-2, 7}, {-5, 9}, {0, 1}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GrPointInSegmentBox(&c.p, &c.a, &c.b), c.hit)
            << "(" << c.p.x << "," << c.p.y << ") in (" << c.a.x << "," << c.a.y << ")-(" << c.b.x
            << "," << c.b.y << ")";
}

TEST(GrSetupPalette, Entries0To25WithTranslucentShadesOnRequest)
{
    for (int32_t transparent : {1, 0}) {
        // The marker is written again before each round, so the opaque round cannot pass on
        // entries left by the translucent one.
        for (uint32_t i = 0; i < 256; ++i)
            g_grPalette[i] = 0x12345678u;
        GrSetupPalette(nullptr, transparent);
        for (int i = 0; i < 26; ++i) {
            const RGBA c = graphcheck::colour(i, transparent != 0);
            EXPECT_EQ(g_grPalette[i], SetColorRGBA(c.r, c.g, c.b, c.a))
                << "entry " << i << " transparent " << transparent;
        }
        EXPECT_EQ(g_grPalette[26], 0x12345678u) << "entries above 25 are left alone";
    }
}

// Series drawn on the recording device: palette entry k holds the colour
// value k, so the art shows palette indices.
class SeriesTest : public ::testing::Test
{
  protected:
    // Entry 0 is left out. In the art the indices above 9 show as letters: 12 is c, 13 is d and 14
    // is e.
    void SetUp() override
    {
        for (uint32_t k = 1; k < 30; ++k)
            grSetAlphaEntry(nullptr, k, 0, 0, 0, int32_t(k));
    }
    // The device is 16 wide and 12 high, so its last row is 11;
    // FloorZeroDrawsNegativeValuesOnTheBaseline relies on that.
    Recorder rec{16, 12};
};

TEST_F(SeriesTest, FillSeriesDropsEveryOutlinePixelToTheBaseline)
{
    // Sample i of n stands at window position n - 1 - i. With a plot 7 wide and n = 3 that gives x
    // = 2 * 7 / 3 = 4, then 2, then 0, so the columns right of 4 stay empty. The range 0..4 over 4
    // rows makes one unit one row: the growing graph has the 3 on row 1, and the hanging one is
    // its mirror image.
    int32_t values[] = {1, 3, 0}; // newest first
    const struct {
        const char *name;
        int32_t growUp, style;
        std::string art;
    } cases[] = {
        {"segments, growing", 1, GR_STYLE_SEGMENTS,
         artRows({"........", "..c.....", ".ccc....", ".cccc...", "ccccc..."})},
        {"steps, growing", 1, GR_STYLE_STEPS,
         artRows({"........", "..ccc...", "..ccc...", "..ccc...", "ccccc..."})},
        {"segments, hanging", 0, GR_STYLE_SEGMENTS,
         artRows({"ccccc...", ".cccc...", ".ccc....", "..c.....", "........"})},
    };
    for (const auto &c : cases) {
        rec.clear();
        GrFrame f = frameOver(rec.gc(), {0, 0, 7, 4}, c.growUp, 0, 4, 3);
        GrFrameFillSeries(&f, values, 3, 12, c.style);
        EXPECT_EQ(rec.art(0, 0, 7, 4), c.art) << c.name;
        // The fill leaves the address of the frame in the context. It is compared here while f is
        // alive, as each round has its own frame.
        EXPECT_EQ(rec.gc()->userData, &f) << c.name;
    }
}

TEST_F(SeriesTest, SeriesWithFewerThanTwoSamplesDrawOnlyADash)
{
    int32_t one[] = {3};
    GrFrame f = frameOver(rec.gc(), {0, 0, 7, 4}, 1, 0, 4, 1);
    GrFrameFillSeries(&f, one, 1, 5, GR_STYLE_SEGMENTS);
    GrFrameDrawSeries(&f, one, 1, 5, 1, GR_STYLE_SEGMENTS);
    GrFrameDrawSeries(&f, one, 1, 5, 1, GR_STYLE_STEPS);
    // A dash needs one sample, so a count of 0 must draw nothing in this style either.
    GrFrameDrawSeries(&f, one, 0, 5, 1, GR_STYLE_DASHES);
    EXPECT_TRUE(rec.pixels().empty());
    // The single sample maps to x = 0 and row 4 - 3 = 1. Its dash runs from there to column 6, one
    // short of the right edge at 7.
    GrFrameDrawSeries(&f, one, 1, 5, 1, GR_STYLE_DASHES);
    EXPECT_EQ(rec.art(0, 0, 7, 4),
              artRows({"........", "5555555.", "........", "........", "........"}));
}

// An empty series reads no value and draws nothing, but still sets the colour and the pen
// first, as for any series (the device learns the colour either way).
TEST_F(SeriesTest, EmptySeriesStillSetsColourAndPen)
{
    const struct {
        int32_t style, width;
    } cases[] = {{GR_STYLE_SEGMENTS, 4}, {GR_STYLE_DASHES, 1}, {GR_STYLE_STEPS, 1}};
    for (const auto &c : cases) {
        GrFrame f = frameOver(rec.gc(), {0, 0, 7, 4}, 1, 0, 4, 1);
        // Colour and width start at values that differ from the expected ones, so a call that
        // returned early without setting them would be noticed.
        grSetColor(rec.gc(), 1);
        grSetLineWidth(rec.gc(), 9);
        // The null pointer shows that no sample is read when the count is 0.
        GrFrameDrawSeries(&f, nullptr, 0, 21, 4, c.style);
        EXPECT_TRUE(rec.pixels().empty()) << "style " << c.style;
        EXPECT_EQ(GGetFGColor(rec.gc()), g_grPalette[21]) << "style " << c.style;
        // Segments use the requested width in both directions, while dashes and steps keep the pen
        // 1 wide and apply the width to its height.
        EXPECT_EQ(rec.gc()->lineWidth, c.width) << "style " << c.style;
        EXPECT_EQ(rec.gc()->lineHeight, 4) << "style " << c.style;
    }
}

TEST_F(SeriesTest, LevelDashesSkipZeroesAndStandAtThePreviousLevel)
{
    int32_t values[] = {4, 0, 4};
    GrFrame f = frameOver(rec.gc(), {0, 0, 9, 4}, 1, 0, 4, 3);
    // The samples stand at x = 6, 3 and 0. The middle one is zero and gets no dash, which leaves
    // columns 3 to 5 empty. The pen extends downwards, so the dash on row 4 also covers row 5,
    // below the plot, and the art is read one row further.
    GrFrameDrawSeries(&f, values, 3, 13, 2, GR_STYLE_DASHES);
    EXPECT_EQ(rec.gc()->lineWidth, 1);
    EXPECT_EQ(rec.gc()->lineHeight, 2);
    // Element 0: from just short of the right edge to its own x at its level;
    // element 2 at the level of element 1 (0); the pen is 1 wide and 2 high.
    EXPECT_EQ(rec.art(0, 0, 9, 5), artRows({"......ddd.", "......ddd.", "..........", "..........",
                                            "ddd.......", "ddd......."}));
}

TEST_F(SeriesTest, StepsAndPolylines)
{
    int32_t values[] = {1, 3, 0};
    GrFrame f = frameOver(rec.gc(), {0, 0, 7, 4}, 1, 0, 4, 3);
    // From the oldest sample on the left, the line runs along row 4 to x = 2, up to row 1, across
    // to x = 4 and down to row 3. It ends at the newest sample and does not go on to the right
    // edge.
    GrFrameDrawSeries(&f, values, 3, 14, 1, GR_STYLE_STEPS);
    EXPECT_EQ(rec.art(0, 0, 7, 4),
              artRows({"........", "..eee...", "..e.e...", "..e.e...", "eee....."}));
    rec.clear();
    GrFrameDrawSeries(&f, values, 3, 6, 3, GR_STYLE_SEGMENTS);
    EXPECT_EQ(rec.gc()->lineWidth, 3);
    EXPECT_EQ(rec.gc()->lineHeight, 3);
    // The pixels of the 3-wide pen have to go before the thin line is compared.
    rec.clear();
    GrFrameDrawSeries(&f, values, 3, 6, 1, GR_STYLE_SEGMENTS);
    EXPECT_EQ(rec.art(0, 0, 7, 4),
              artRows({"........", "..6.....", ".6.6....", ".6..6...", "6......."}));
    rec.clear();
    GrFrameDrawSeries(&f, values, 3, 6, 1, 7); // unknown style
    EXPECT_TRUE(rec.pixels().empty());
}

TEST_F(SeriesTest, FloorZeroDrawsNegativeValuesOnTheBaseline)
{
    // The range is 0..4 on rows 4..0, so -8 maps to row 4 + 8 = 12 without the floor, one past the
    // last device row. With the floor it counts as 0 and stays on row 4.
    int32_t values[] = {2, -8};
    for (int32_t floor : {1, 0}) {
        rec.clear();
        GrFrame f = frameOver(rec.gc(), {0, 0, 3, 4}, 1, 0, 4, 2);
        f.floorZero = floor;
        GrFrameDrawSeries(&f, values, 2, 6, 1, GR_STYLE_SEGMENTS);
        // Rows grow downwards, so the lowest point on the picture is the one with the greatest y.
        int32_t lowest = INT32_MIN;
        for (const GPoint &p : rec.points())
            lowest = std::max(lowest, p.y);
        EXPECT_EQ(lowest, floor ? 4 : 11) << "floorZero " << floor; // clamped into the clip
    }
    // The floor works on the mapped value, unlike the clamp limit of GrFrameScan, which writes to
    // the array.
    EXPECT_EQ(values[1], -8) << "the series itself is not changed";
}

TEST_F(SeriesTest, ZeroAxesCrossAtTheDataOrigin)
{
    // Value 0 lies halfway in -5..5, so the horizontal axis is on row 9 - 5 * 8 / 10 = 5. Position
    // 0 is the left edge, column 2. Both lines include their end pixels and use the colour that
    // the caller has set.
    GrFrame f = frameOver(rec.gc(), {2, 1, 9, 9}, 1, -5, 5, 10);
    grSetColor(rec.gc(), 3);
    GrFrameDrawZeroAxes(&f);
    EXPECT_EQ(rec.art(0, 0, 10, 10),
              artRows({"...........", "..3........", "..3........", "..3........", "..3........",
                       "..33333333.", "..3........", "..3........", "..3........", "..3........",
                       "..........."}));
}

TEST(GrLocalTime, NullResultGivesZerosOrKeepsTheRecord)
{
    SKIP_WITHOUT_UNREPRESENTABLE_TIME();
    std::tm tm;
    // This call fills the record first, so that there is something to keep. tm_year counts from
    // 1900, so 70 means 1970.
    GrLocalTime(0, &tm, false);
    EXPECT_EQ(tm.tm_year, 70);
    // A year beyond the range of tm: localtime returns null.
    const std::time_t far = unrepresentableTime();
    // The keeping call has to come before the zeroing one, which wipes the 70 it is checked
    // against.
    GrLocalTime(far, &tm, true);
    EXPECT_EQ(tm.tm_year, 70) << "kept";
    GrLocalTime(far, &tm, false);
    EXPECT_EQ(tm.tm_year, 0);
    // Days of the month count from 1, so a 0 here cannot come from a converted time.
    EXPECT_EQ(tm.tm_mday, 0);
    EXPECT_EQ(tm.tm_hour, 0);
}

} // namespace
