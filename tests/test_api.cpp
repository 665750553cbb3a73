// The G drawing API: every dispatcher calls its own slot with its arguments
// and passes the result back; the state setters keep their values without
// calling any slot; paths are DrawLineCoord segments that keep the current point.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gc/gc_private.h"
#include "support/recorder.h"

namespace
{

// One recorded slot call. Arguments are widened to 64 bits so that negative coordinates and
// unsigned colour words both keep their value and compare exactly.
struct Call {
    int slot;
    std::vector<int64_t> args;
    bool operator==(const Call &o) const
    {
        return slot == o.slot && args == o.args;
    }
};

// The spies are plain functions with no context argument, so they share this log. A test that
// checks it after other drawing must clear it first.
std::vector<Call> calls;

// Lets a failed comparison print slot numbers and arguments; it sits in the namespace of Call so
// that the test framework finds it.
std::ostream &operator<<(std::ostream &os, const Call &c)
{
    os << "slot " << c.slot << " (";
    for (size_t i = 0; i < c.args.size(); ++i)
        os << (i ? ", " : "") << c.args[i];
    return os << ")";
}

// One spy per slot: records the slot id and its arguments, returns a value
// that tells the slot apart.
template <int S> void spyPixelDirect(GC *, int32_t x, int32_t y, uint32_t bytes)
{
    calls.push_back({S, {x, y, bytes}});
}
// The result carries the slot number: width through slot 1 gives 101 and height through slot 2
// gives 102, so swapped slots show up.
template <int S> int32_t spySize(GC *)
{
    calls.push_back({S, {}});
    return 100 + S;
}
// Mixes the argument into the result, so a lost argument shows as well as a wrong slot: 5 through
// slot 3 gives 5 + 1000 + 3 = 1008.
template <int S> uint32_t spyConvert(GC *, uint32_t value)
{
    calls.push_back({S, {value}});
    return value + 1000 + S;
}
// Dereferences r, so it can only be reached with a real rectangle. It logs the four corners in the
// order given, without sorting them.
template <int S> int32_t spyClip(GC *, const GRect *r)
{
    calls.push_back({S, {r->left, r->top, r->right, r->bottom}});
    return 77;
}
template <int S> int32_t spyOpen(GC *, void *)
{
    calls.push_back({S, {}});
    return 0;
}
template <int S> void spyHook(GC *)
{
    calls.push_back({S, {}});
}
template <int S> uint32_t spyGetColor(GC *)
{
    calls.push_back({S, {}});
    return 2000 + S;
}
template <int S> void spyCoord(GC *, int32_t x, int32_t y)
{
    calls.push_back({S, {x, y}});
}
template <int S> void spyCoord2(GC *, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    calls.push_back({S, {x1, y1, x2, y2}});
}

// A GC whose every slot is a spy.
class SpyGC : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gc = AllocGC();
        ASSERT_NE(gc, nullptr);
        // The position in the array is the slot id registered below, so entry k must be a spy
        // instantiated with k. If GSLOT_COUNT grew without a new entry, the remaining elements
        // would be null methods.
        const GMethod spies[GSLOT_COUNT] = {
            asMethod(spyPixelDirect<0>), asMethod(spySize<1>),      asMethod(spySize<2>),
            asMethod(spyConvert<3>),     asMethod(spyConvert<4>),   asMethod(spyClip<5>),
            asMethod(spyOpen<6>),        asMethod(spyHook<7>),      asMethod(spyHook<8>),
            asMethod(spyHook<9>),        asMethod(spyConvert<10>),  asMethod(spyGetColor<11>),
            asMethod(spyConvert<12>),    asMethod(spyGetColor<13>), asMethod(spyCoord<14>),
            asMethod(spyCoord<15>),      asMethod(spyCoord2<16>),   asMethod(spyCoord2<17>),
            asMethod(spyCoord2<18>),
        };
        for (int id = 0; id < GSLOT_COUNT; ++id)
            RegisterGCMethod(gc, id, spies[id]);
        // Drops whatever the previous test left in the shared log.
        calls.clear();
    }
    void TearDown() override
    {
        FreeGC(gc);
    }
    GC *gc = nullptr;
};

} // namespace

// Each row makes one API call and compares the entire log with a single expected entry, so a
// second slot call fails as surely as a wrong one. The point and rectangle variants must reach the
// same slot as their coordinate forms, with the corners in the order the caller gave them.
TEST_F(SpyGC, DispatchersCallTheirSlotAndReturnItsResult)
{
    const GPoint p1 = {3, -4}, p2 = {-5, 6};
    const GRect r = {7, 8, -9, 10}; // not normalised: corners pass unchanged
    struct Case {
        const char *name;
        // Dispatchers without a result are wrapped with the comma operator, as in "call, -1", so
        // that all rows share one signature.
        std::function<int64_t(GC *)> call; // the result, or -1 for none
        Call expected;
        int64_t result;
    } const cases[] = {
        {"GDrawPixelDirect",
         [](GC *g) { return GDrawPixelDirect(g, 1, 2, 0xabcu), -1; },
         {0, {1, 2, 0xabc}},
         -1},
        {"GGetWidth", [](GC *g) { return int64_t(GGetWidth(g)); }, {1, {}}, 101},
        {"GGetHeight", [](GC *g) { return int64_t(GGetHeight(g)); }, {2, {}}, 102},
        {"GConvColorToBytes",
         [](GC *g) { return int64_t(GConvColorToBytes(g, 5)); },
         {3, {5}},
         1008},
        {"GConvBytesToColor",
         [](GC *g) { return int64_t(GConvBytesToColor(g, 6)); },
         {4, {6}},
         1010},
        {"GSetClipRect",
         [&](GC *g) { return int64_t(GSetClipRect(g, &r)); },
         {5, {7, 8, -9, 10}},
         77},
        {"GDrawBegin", [](GC *g) { return GDrawBegin(g), -1; }, {8, {}}, -1},
        {"GDrawEnd", [](GC *g) { return GDrawEnd(g), -1; }, {9, {}}, -1},
        {"GSetFGColor", [](GC *g) { return int64_t(GSetFGColor(g, 40)); }, {10, {40}}, 1050},
        {"GGetFGColor", [](GC *g) { return int64_t(GGetFGColor(g)); }, {11, {}}, 2011},
        {"GSetBGColor", [](GC *g) { return int64_t(GSetBGColor(g, 41)); }, {12, {41}}, 1053},
        {"GGetBGColor", [](GC *g) { return int64_t(GGetBGColor(g)); }, {13, {}}, 2013},
        {"GDrawPointCoord", [](GC *g) { return GDrawPointCoord(g, -1, 2), -1; }, {15, {-1, 2}}, -1},
        {"GDrawPoint", [&](GC *g) { return GDrawPoint(g, &p1), -1; }, {15, {3, -4}}, -1},
        {"GDrawLineCoord",
         [](GC *g) { return GDrawLineCoord(g, 1, 2, 3, 4), -1; },
         {16, {1, 2, 3, 4}},
         -1},
        {"GDrawLinePoint",
         [&](GC *g) { return GDrawLinePoint(g, &p1, &p2), -1; },
         {16, {3, -4, -5, 6}},
         -1},
        {"GDrawRectCoord",
         [](GC *g) { return GDrawRectCoord(g, 5, 6, 1, 2), -1; },
         {17, {5, 6, 1, 2}},
         -1},
        {"GDrawRectPoint",
         [&](GC *g) { return GDrawRectPoint(g, &p1, &p2), -1; },
         {17, {3, -4, -5, 6}},
         -1},
        {"GDrawRect", [&](GC *g) { return GDrawRect(g, &r), -1; }, {17, {7, 8, -9, 10}}, -1},
        {"GFillRectCoord",
         [](GC *g) { return GFillRectCoord(g, 9, 8, 7, 6), -1; },
         {18, {9, 8, 7, 6}},
         -1},
        {"GFillRectPoint",
         [&](GC *g) { return GFillRectPoint(g, &p2, &p1), -1; },
         {18, {-5, 6, 3, -4}},
         -1},
        {"GFillRect", [&](GC *g) { return GFillRect(g, &r), -1; }, {18, {7, 8, -9, 10}}, -1},
    };
    for (const Case &c : cases) {
        // Cleared for each row, or the calls of earlier rows would be compared too.
        calls.clear();
        const int64_t result = c.call(gc);
        EXPECT_EQ(calls, std::vector<Call>{c.expected}) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// The setters are checked by the previous value they return and by the GC fields they write. The
// log is looked at once at the end, so a slot call from any of them fails the last expectation.
TEST_F(SpyGC, StateFunctionsKeepValuesAndCallNoSlot)
{
    // A new GC has line width 1. The first call returns that, and the second returns the 4 set
    // just before.
    EXPECT_EQ(GSetLineWidth(gc, 4), 1);
    EXPECT_EQ(GSetLineWidth(gc, -7), 4); // unchecked
    EXPECT_EQ(gc->lineWidth, -7);
    EXPECT_EQ(GSetLineHeight(gc, 0), 1);
    EXPECT_EQ(gc->lineHeight, 0);

    EXPECT_EQ(GSetRasterOp(gc, 0x201u), 0u);
    EXPECT_EQ(GSetRasterOp(gc, 0x201u | ROP_FILL), 0x201u); // set for one call ...
    EXPECT_EQ(GSetRasterOp(gc, 0x201u), 0x301u);            // ... and restore
    EXPECT_EQ(GSetRasterOp(gc, 0xdeadbeefu), 0x201u);       // all bits kept
    EXPECT_EQ(GGetRasterOp(gc), 0xdeadbeefu);

    static const uint32_t dashes[] = {3, 2, 0};
    // Index and on-state are first set to values a reset must change; otherwise a GSetPattern that
    // left them alone would pass unnoticed.
    gc->patternIndex = 5;
    gc->patternOn = 0;
    GSetPattern(gc, dashes);
    EXPECT_EQ(gc->pattern, dashes); // the caller's array, not a copy
    EXPECT_EQ(gc->patternIndex, 0);
    EXPECT_EQ(gc->patternOn, 1);
    EXPECT_EQ(gc->patternCount, 3u);
    // Disturbed again, because removing the pattern must restart the index as well.
    gc->patternIndex = 1;
    GSetPattern(gc, nullptr);
    EXPECT_EQ(gc->pattern, nullptr);
    EXPECT_EQ(gc->patternIndex, 0);
    EXPECT_EQ(gc->patternOn, 1);

    GMoveToPointCoord(gc, -3, 9);
    EXPECT_EQ(gc->curX, -3);
    EXPECT_EQ(gc->curY, 9);
    const GPoint p = {12, -13};
    GMoveToPoint(gc, &p);
    EXPECT_EQ(gc->curX, 12);
    EXPECT_EQ(gc->curY, -13);

    // These three are called only for the slot check below; the values they store are tested in
    // FontAlignAndDirectionAreNormalised.
    GSetFont(gc, 2);
    GSetTextAlign(gc, 2, 0);
    GSetTextDirection(gc, 3);
    EXPECT_TRUE(calls.empty()) << calls.size() << " slot calls, first " << calls[0];
}

TEST_F(SpyGC, FontAlignAndDirectionAreNormalised)
{
    // The table relies on exactly three fonts: 2 is the last valid number and 3 the first that
    // falls back to font 0.
    ASSERT_EQ(g_fonts, 3);
    const struct {
        int32_t requested, stored;
    } fonts[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto &f : fonts) {
        // A value that no row expects, so a setter that does nothing cannot pass.
        gc->font = 99;
        GSetFont(gc, f.requested);
        EXPECT_EQ(gc->font, f.stored) << "font " << f.requested;
    }
    // Values outside 0..2 become 1 on either axis; they are neither clamped to the nearest end nor
    // reduced by a remainder, since 5 and 3 both give 1.
    const struct {
        int32_t requested, stored;
    } aligns[] = {{0, 0}, {1, 1}, {2, 2}, {5, 1}, {3, 1}, {-1, 1}, {-2, 1}, {INT32_MIN, 1}};
    for (const auto &a : aligns) {
        GSetTextAlign(gc, a.requested, 0);
        EXPECT_EQ(gc->textAlignH, a.stored) << "horizontal " << a.requested;
        EXPECT_EQ(gc->textAlignV, 0);
        // The same value is now tried on the vertical axis with the horizontal one fixed at 2,
        // which shows that each axis is normalised on its own.
        GSetTextAlign(gc, 2, a.requested);
        EXPECT_EQ(gc->textAlignH, 2);
        EXPECT_EQ(gc->textAlignV, a.stored) << "vertical " << a.requested;
    }
    // Directions wrap modulo 4 with a result of 0..3, also below zero: 6 gives 2 and -1 gives 3,
    // where the C++ remainder would give -1.
    const struct {
        int32_t requested, stored;
    } directions[] = {{0, 0}, {1, 1}, {3, 3}, {4, 0}, {6, 2}, {-1, 3}, {-4, 0}};
    for (const auto &d : directions) {
        GSetTextDirection(gc, d.requested);
        EXPECT_EQ(gc->textDirection, d.stored) << "direction " << d.requested;
    }
}

// The second segment has to start at (10, 20), the end of the first, which proves that the move
// takes effect before the next line and not just in the fields.
TEST_F(SpyGC, LineToDrawsFromTheCurrentPointAndMovesIt)
{
    GMoveToPointCoord(gc, 1, 2);
    GLineToPointCoord(gc, 10, 20);
    EXPECT_EQ(gc->curX, 10);
    EXPECT_EQ(gc->curY, 20);
    const GPoint p = {-4, 5};
    GLineToPoint(gc, &p);
    EXPECT_EQ(gc->curX, -4);
    EXPECT_EQ(gc->curY, 5);
    EXPECT_EQ(calls, (std::vector<Call>{{16, {1, 2, 10, 20}}, {16, {10, 20, -4, 5}}}));
}

// A path of n points makes n - 1 line calls, and a polygon adds one from the last point back to
// the first. A polygon of one point therefore still makes one zero-length call, a polyline of one
// makes none, and counts of 0 or below draw nothing. Point arrays and separate coordinate arrays
// must give identical calls.
TEST_F(SpyGC, PathsAreSegmentsAndKeepTheCurrentPoint)
{
    const GPoint pts[] = {{1, 1}, {5, 1}, {5, 4}, {2, 6}};
    const int32_t xs[] = {1, 5, 5, 2}, ys[] = {1, 1, 4, 6};
    // Named after the vertices they join; close4 closes the four-point polygon from (2, 6) to (1,
    // 1), and close1 joins the first point to itself.
    const Call s01 = {16, {1, 1, 5, 1}}, s12 = {16, {5, 1, 5, 4}}, s23 = {16, {5, 4, 2, 6}},
               close4 = {16, {2, 6, 1, 1}}, close1 = {16, {1, 1, 1, 1}};
    using Path = std::function<void(GC *, int32_t)>;
    const struct {
        const char *name;
        Path draw;
        int32_t n;
        std::vector<Call> segments;
    } cases[] = {
        {"polyline points",
         [&](GC *g, int32_t n) { GPolyLinePoint(g, n, pts); },
         4,
         {s01, s12, s23}},
        {"polyline coords",
         [&](GC *g, int32_t n) { GPolyLineCoord(g, n, xs, ys); },
         4,
         {s01, s12, s23}},
        {"polygon points",
         [&](GC *g, int32_t n) { GPolygonPoint(g, n, pts); },
         4,
         {s01, s12, s23, close4}},
        {"polygon coords",
         [&](GC *g, int32_t n) { GPolygonCoord(g, n, xs, ys); },
         4,
         {s01, s12, s23, close4}},
        {"polyline of one", [&](GC *g, int32_t n) { GPolyLinePoint(g, n, pts); }, 1, {}},
        {"polyline coords of one", [&](GC *g, int32_t n) { GPolyLineCoord(g, n, xs, ys); }, 1, {}},
        {"polygon of one", [&](GC *g, int32_t n) { GPolygonPoint(g, n, pts); }, 1, {close1}},
        {"polygon coords of one",
         [&](GC *g, int32_t n) { GPolygonCoord(g, n, xs, ys); },
         1,
         {close1}},
        {"polyline of none", [&](GC *g, int32_t n) { GPolyLinePoint(g, n, pts); }, 0, {}},
        {"polygon of none", [&](GC *g, int32_t n) { GPolygonPoint(g, n, pts); }, 0, {}},
        {"polygon of -1", [&](GC *g, int32_t n) { GPolygonCoord(g, n, xs, ys); }, -1, {}},
        {"polyline of -1", [&](GC *g, int32_t n) { GPolyLineCoord(g, n, xs, ys); }, -1, {}},
    };
    for (const auto &c : cases) {
        // (30, 40) is no vertex of the paths, so a path function that left the current point at
        // one of its vertices would be noticed.
        GMoveToPointCoord(gc, 30, 40);
        // The log is cleared after the move, so that it holds the calls of the path function and
        // nothing else.
        calls.clear();
        c.draw(gc, c.n);
        EXPECT_EQ(calls, c.segments) << c.name;
        EXPECT_EQ(gc->curX, 30) << c.name;
        EXPECT_EQ(gc->curY, 40) << c.name;
    }
}

// The same paths on the recording device: inner vertices are drawn twice, so
// a dash pattern advances twice there.
TEST(PathPixels, InnerVerticesAreDrawnTwice)
{
    Recorder rec(12, 8);
    GC *gc = rec.gc();
    GSetFGColor(gc, 1);
    const GPoint pts[] = {{1, 1}, {5, 1}, {5, 4}};
    GPolyLinePoint(gc, 3, pts);
    EXPECT_EQ(rec.count(5, 1), 2);
    EXPECT_EQ(rec.count(1, 1), 1);
    EXPECT_EQ(rec.count(5, 4), 1);
    // Both ends of a segment are drawn: five pixels from (1, 1) to (5, 1) and four from (5, 1) to
    // (5, 4), with the corner in both.
    EXPECT_EQ(rec.pixels().size(), 9u);

    // Five points on, one off: the doubled corner (5, 1) is point 5 and 6,
    // so the sixth point is skipped and (5, 2) is the first of the next run.
    rec.clear();
    static const uint32_t dashes[] = {5, 1, 0};
    GSetPattern(gc, dashes);
    GPolyLinePoint(gc, 3, pts);
    EXPECT_EQ(rec.art(0, 0, 6, 5), artRows({
                                       ".......",
                                       ".11111.",
                                       ".....1.",
                                       ".....1.",
                                       ".....1.",
                                       ".......",
                                   }));
    EXPECT_EQ(rec.count(5, 1), 1);
    // Nine positions are visited and one of them falls on the off dash.
    EXPECT_EQ(rec.pixels().size(), 8u);

    rec.clear();
    // Back to solid lines, so that the count below depends on the closing segment and not on a
    // dash.
    GSetPattern(gc, nullptr);
    GPolygonPoint(gc, 1, pts); // a zero-length closing segment: one point
    EXPECT_EQ(rec.points().size(), 1u);
    EXPECT_EQ(rec.count(1, 1), 1);
}
