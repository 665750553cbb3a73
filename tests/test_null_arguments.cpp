// Null pointers and out-of-range fonts: every public function that takes a
// pointer does nothing for a null one and gives its failure result, and a
// font number outside the table draws nothing. The assertions for slot ids
// and abstract slots are tested with the GC record.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

#include "include/vekg.h"
#include "support/recorder.h"

namespace
{

// Handed to GDrawLineCB as the per-pixel callback. Being called at all is the failure, and
// ADD_FAILURE is not fatal, so the remaining calls of the test still run.
void markPixel(GC *, int32_t, int32_t)
{
    ADD_FAILURE() << "a line walked with a null GC";
}

// Value-returning calls must give 0, except the two clip setters, whose failure result is -1. The
// void calls have nothing to compare, so for them the test is that they return without touching
// the null pointer.
TEST(NullArguments, ANullGCDoesNothingAndGettersGiveZero)
{
    GC *const none = nullptr;
    EXPECT_EQ(GGetWidth(none), 0);
    EXPECT_EQ(GGetHeight(none), 0);
    EXPECT_EQ(GConvColorToBytes(none, 0x11223344u), 0u);
    EXPECT_EQ(GConvBytesToColor(none, 5), 0u);
    EXPECT_EQ(GSetFGColor(none, 0xFF0000FFu), 0u);
    EXPECT_EQ(GGetFGColor(none), 0u);
    EXPECT_EQ(GSetBGColor(none, 0xFF0000FFu), 0u);
    EXPECT_EQ(GGetBGColor(none), 0u);
    EXPECT_EQ(GSetLineWidth(none, 3), 0);
    EXPECT_EQ(GSetLineHeight(none, 3), 0);
    EXPECT_EQ(GSetRasterOp(none, ROP_FILL), 0u);
    EXPECT_EQ(GGetRasterOp(none), 0u);
    EXPECT_EQ(GCSetFGColor(none, 1), 0u);
    EXPECT_EQ(GCGetFGColor(none), 0u);
    EXPECT_EQ(GCSetBGColor(none, 1), 0u);
    EXPECT_EQ(GCGetBGColor(none), 0u);
    // A valid rectangle, so the -1 of both clip setters can come only from the null GC.
    const GRect r = {1, 1, 5, 5};
    EXPECT_EQ(GSetClipRect(none, &r), -1);
    EXPECT_EQ(GCSetClipRect(none, &r), -1);

    const GPoint p = {1, 2}, q = {3, 4};
    const GPoint points[] = {p, q};
    const int32_t xs[] = {1, 2}, ys[] = {3, 4};
    // Shared by GGetScreenRect and GTextRect below. It starts at zero, so a right edge written by
    // either one shows in the check at the end.
    GRect box = {0, 0, 0, 0};
    GDrawPixelDirect(none, 1, 1, 1);
    GDrawBegin(none);
    GDrawEnd(none);
    GDrawPointCoord(none, 1, 1);
    GDrawPoint(none, &p);
    GDrawLineCoord(none, 0, 0, 5, 5);
    GDrawLinePoint(none, &p, &q);
    GDrawRectCoord(none, 0, 0, 5, 5);
    GDrawRectPoint(none, &p, &q);
    GDrawRect(none, &r);
    GFillRectCoord(none, 0, 0, 5, 5);
    GFillRectPoint(none, &p, &q);
    GFillRect(none, &r);
    GSetPattern(none, nullptr);
    GSetFont(none, 1);
    GSetTextAlign(none, 1, 1);
    GSetTextDirection(none, 1);
    GMoveToPointCoord(none, 1, 1);
    GMoveToPoint(none, &p);
    GLineToPointCoord(none, 1, 1);
    GLineToPoint(none, &p);
    GPolyLinePoint(none, 2, points);
    GPolygonPoint(none, 2, points);
    GPolyLineCoord(none, 2, xs, ys);
    GPolygonCoord(none, 2, xs, ys);
    GGetScreenRect(none, &box);
    GDrawLineCB(none, 0, 0, 5, 5, markPixel);
    GClear(none);
    GDrawCircleCoord(none, 5, 5, 3);
    GDrawCirclePoint(none, &p, 3);
    GDrawCircleRect(none, &r);
    GTextRect(none, &box, "text");
    GDrawText(none, &r, "text");
    GDrawTextPoint(none, &p, "text");
    GDrawTextCoord(none, 1, 1, "text");
    GCDrawPixelCoord(none, 1, 1);
    GCDrawPointCoord(none, 1, 1);
    GCDrawLineCoord(none, 0, 0, 5, 5);
    GCDrawRectCoord(none, 0, 0, 5, 5);
    GCFillRectCoord(none, 0, 0, 5, 5);
    grSetColor(none, 1);
    grSetFillColor(none, 1);
    grSetLineWidth(none, 2);
    grSetLineHeight(none, 2);
    grSetPattern(none, nullptr);
    grLine(none, 0, 0, 5, 5);
    grRect(none, 0, 0, 5, 5);
    grFillRect(none, 0, 0, 5, 5);
    grText(none, 1, 1, "text");
    grSetTextAlign(none, 1, 1);
    grSetTextDirection(none, 1);
    grCircle(none, 5, 5, 3);
    grCircumference(none, 5, 5, 3);
    EXPECT_EQ(box.right, 0) << "the output rectangle is left alone";
}

// The reverse of the test above: the GC is live and another pointer is null. The calls run in one
// batch, and the recorder, the current point and the clip are examined once after it.
TEST(NullArguments, NullPointsRectanglesArraysAndCallbacksDrawNothing)
{
    Recorder rec;
    GC *gc = rec.gc();
    const GPoint p = {4, 4};
    const GRect r = {2, 2, 8, 8};
    const int32_t xs[] = {1, 9};
    // Puts the current point at unequal, nonzero coordinates, so that a null GMoveToPoint or
    // GLineToPoint that reset it to (0, 0) would be noticed.
    GMoveToPointCoord(gc, 3, 5);
    // A copy by value, not a reference; otherwise the comparison after the batch would compare the
    // clip with itself.
    const GRect clip = gc->clip;

    EXPECT_EQ(GSetClipRect(gc, nullptr), -1);
    EXPECT_EQ(GCSetClipRect(gc, nullptr), -1);
    GDrawPoint(gc, nullptr);
    // Functions with two pointers need a check for each, so the null is passed first in one place
    // and then in the other.
    GDrawLinePoint(gc, nullptr, &p);
    GDrawLinePoint(gc, &p, nullptr);
    GDrawRectPoint(gc, nullptr, &p);
    GDrawRect(gc, nullptr);
    GFillRectPoint(gc, &p, nullptr);
    GFillRect(gc, nullptr);
    GMoveToPoint(gc, nullptr);
    GLineToPoint(gc, nullptr);
    GPolyLinePoint(gc, 3, nullptr);
    GPolygonPoint(gc, 3, nullptr);
    // The count of 2 matches the length of xs, so the missing array is the only thing wrong with
    // this call and the next.
    GPolyLineCoord(gc, 2, xs, nullptr);
    GPolygonCoord(gc, 2, nullptr, xs);
    GGetScreenRect(gc, nullptr);
    GDrawLineCB(gc, 0, 0, 9, 9, nullptr);
    GDrawCirclePoint(gc, nullptr, 3);
    GDrawCircleRect(gc, nullptr);
    GTextRect(gc, nullptr, "text");
    GDrawText(gc, nullptr, "text");
    GDrawTextPoint(gc, nullptr, "text");

    EXPECT_TRUE(rec.pixels().empty()) << rec.art();
    EXPECT_EQ(gc->curX, 3);
    EXPECT_EQ(gc->curY, 5);
    EXPECT_EQ(gc->clip.right, clip.right);
    EXPECT_EQ(gc->clip.bottom, clip.bottom);

    // These are the valid halves of the calls below, each of which has null for its other
    // argument. With nothing to work from, the helpers must leave both values as they are.
    GPoint point = {50, 50};
    GRect rect = r;
    EXPECT_EQ(ClipPointAgainstRect(nullptr, &r), 0);
    EXPECT_EQ(ClipPointAgainstRect(&point, nullptr), 0);
    EXPECT_EQ(ClipRectAgainstRect(nullptr, &r), 0);
    EXPECT_EQ(ClipRectAgainstRect(&rect, nullptr), 0);
    NormRect(nullptr);
    CenterRectH(nullptr, &r);
    CenterRectV(&rect, nullptr);
    CenterRect(&rect, nullptr);
    CenterRectToPoint(&rect, nullptr);
    ExtendRect(nullptr, &r, 2);
    ExtendRect(&rect, nullptr, 2);
    EXPECT_EQ(point.x, 50);
    EXPECT_EQ(rect.left, r.left);
    EXPECT_EQ(rect.bottom, r.bottom);
}

TEST(NullArguments, RegistryAndPicturesRefuseWithAReason)
{
    EXPECT_EQ(CloseGC(nullptr), -1);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(grClose(nullptr), -1);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(RegisterDeviceGC(nullptr), nullptr);
    EXPECT_EQ(VekLastError(), EINVAL);
    // The record itself is not null here; it has a name but no entry function, which must be
    // refused separately.
    const GDevice noEntry = {"NOENTRY", nullptr};
    EXPECT_EQ(RegisterDeviceGC(&noEntry), nullptr);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(OpenGC(nullptr, nullptr), nullptr);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(grInit(nullptr, 20, 10, 1), nullptr);
    EXPECT_EQ(VekLastError(), EINVAL);
    // The list can be expected to be empty because the listener in test_main.cpp resets the
    // process state before each test, so an entry here could come only from the refused calls
    // above.
    EXPECT_EQ(g_pGCList, nullptr) << "nothing stays registered";
    FreeGC(nullptr);

    // The slot and the method are both valid, which leaves the null GC as the reason for -1. The
    // cast is needed because the table holds every method under the one type GMethod.
    EXPECT_EQ(RegisterGCMethod(nullptr, GSLOT_GET_WIDTH, reinterpret_cast<GMethod>(GCGetWidth)),
              -1);
    GC *gc = AllocGC();
    ASSERT_NE(gc, nullptr);
    const GMethod before = gc->methods[GSLOT_DRAW_LINE_COORD];
    EXPECT_EQ(RegisterGCMethod(gc, GSLOT_DRAW_LINE_COORD, nullptr), -1);
    EXPECT_EQ(gc->methods[GSLOT_DRAW_LINE_COORD], before) << "a null method is not installed";
    // Must be given back here, or the listener counts a live block more than before and fails the
    // run.
    FreeGC(gc);
}

// A font number written straight into the GC: no text and an empty box, with
// no read outside the font table (which AddressSanitizer would report).
TEST(FontNumber, OutsideTheTableDrawsNothing)
{
    // One recorder serves all font numbers, so it is cleared on every pass; pixels drawn under one
    // font would otherwise be blamed on the next.
    Recorder rec(64, 32);
    GC *gc = rec.gc();
    // 3 is the first number past the table, since 2 still draws below. -1 would slip past a check
    // of the upper bound alone, and the two extremes would expose an overflow in index arithmetic.
    for (int32_t font : {3, -1, 100, INT32_MAX, INT32_MIN}) {
        gc->font = font;
        rec.clear();
        GDrawTextCoord(gc, 10, 10, "Ag");
        const GRect box = {10, 10, 10, 10};
        GDrawText(gc, &box, "Ag");
        EXPECT_TRUE(rec.pixels().empty()) << "font " << font;
        GRect measured = {5, 7, 0, 0};
        GTextRect(gc, &measured, "Ag");
        // Edges are inclusive, so an empty box ends one before it starts: left 5 gives right 4,
        // and top 7 gives bottom 6.
        EXPECT_EQ(measured.right, 4) << "font " << font;
        EXPECT_EQ(measured.bottom, 6) << "font " << font;
    }
    // The counter-check: the same text at the same place must leave pixels, or the empty results
    // above would prove nothing.
    gc->font = 2;
    GDrawTextCoord(gc, 10, 10, "Ag");
    EXPECT_FALSE(rec.pixels().empty()) << "a font of the table draws";
}

} // namespace
