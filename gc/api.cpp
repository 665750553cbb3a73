// The G drawing API: dispatchers that call one method slot each, setters and
// getters of the drawing state kept in the GC, the current point, polylines
// and polygons (segments through DrawLineCoord). A null GC or point does
// nothing (a getter gives 0); nothing here checks values.
#include "gc/gc_private.h"

namespace
{

// Polylines and polygons: one DrawLineCoord per segment, the current point as
// it was before. Inner vertices are drawn twice (end of one segment, start of
// the next), so a dash pattern advances twice there.
void tracePoints(GC *gc, int32_t n, const GPoint *points, bool closed)
{
    // Must come first: points[0] and the current point are read right below. With n = 1 an open
    // path draws nothing, while a closed one still sends one segment from the point to itself.
    if (n < 1 || !gc || !points)
        return;
    // GMoveToPoint and each GLineToPoint overwrite the current point, which serves here as the
    // running start of the next segment.
    const int32_t savedX = gc->curX, savedY = gc->curY;
    GMoveToPoint(gc, &points[0]);
    for (int32_t i = 1; i < n; ++i)
        GLineToPoint(gc, &points[i]);
    // The current point now stands on points[n - 1], so this adds the last edge. Three points give
    // 0-1, 1-2 and, when closed, 2-0.
    if (closed)
        GLineToPoint(gc, &points[0]);
    gc->curX = savedX;
    gc->curY = savedY;
}

// As tracePoints, for coordinates held in two parallel arrays; both must hold at least n entries.
void traceCoords(GC *gc, int32_t n, const int32_t *x, const int32_t *y, bool closed)
{
    if (n < 1 || !gc || !x || !y)
        return;
    const int32_t savedX = gc->curX, savedY = gc->curY;
    GMoveToPointCoord(gc, x[0], y[0]);
    for (int32_t i = 1; i < n; ++i)
        GLineToPointCoord(gc, x[i], y[i]);
    if (closed)
        GLineToPointCoord(gc, x[0], y[0]);
    gc->curX = savedX;
    gc->curY = savedY;
}

// Text alignment: 0 and 2 as given, anything else centres.
int32_t alignment(int32_t value)
{
    // So 1, 3 and -1 all give 1, and the stored alignment is one of 0, 1 and 2.
    return value == 0 || value == 2 ? value : 1;
}

} // namespace

extern "C" {

// ---- Dispatchers ----

VEKG_API void GDrawPixelDirect(GC *gc, int32_t x, int32_t y, uint32_t bytes)
{
    if (!gc)
        return;
    // The value reaches the slot as given, with no GConvColorToBytes on the way.
    gcSlot<GDrawPixelDirectFn>(gc, GSLOT_DRAW_PIXEL_DIRECT)(gc, x, y, bytes);
}

VEKG_API int32_t GGetWidth(GC *gc)
{
    if (!gc)
        return 0;
    return gcSlot<GGetSizeFn>(gc, GSLOT_GET_WIDTH)(gc);
}

VEKG_API int32_t GGetHeight(GC *gc)
{
    if (!gc)
        return 0;
    return gcSlot<GGetSizeFn>(gc, GSLOT_GET_HEIGHT)(gc);
}

VEKG_API uint32_t GConvColorToBytes(GC *gc, uint32_t color)
{
    if (!gc)
        return 0;
    return gcSlot<GConvColorToBytesFn>(gc, GSLOT_CONV_COLOR_TO_BYTES)(gc, color);
}

VEKG_API uint32_t GConvBytesToColor(GC *gc, uint32_t bytes)
{
    if (!gc)
        return 0;
    return gcSlot<GConvBytesToColorFn>(gc, GSLOT_CONV_BYTES_TO_COLOR)(gc, bytes);
}

VEKG_API int32_t GSetClipRect(GC *gc, const GRect *rect)
{
    // A missing GC or rectangle gives -1, not the 0 used elsewhere, and the slot is not called.
    // Otherwise the result is whatever the slot returns.
    if (!gc || !rect)
        return -1;
    return gcSlot<GSetClipRectFn>(gc, GSLOT_SET_CLIP_RECT)(gc, rect);
}

VEKG_API void GDrawBegin(GC *gc)
{
    if (!gc)
        return;
    // No nesting or pairing with GDrawEnd is tracked here: each call goes straight to the slot.
    gcSlot<GHookFn>(gc, GSLOT_DRAW_BEGIN)(gc);
}

VEKG_API void GDrawEnd(GC *gc)
{
    if (!gc)
        return;
    gcSlot<GHookFn>(gc, GSLOT_DRAW_END)(gc);
}

VEKG_API uint32_t GSetFGColor(GC *gc, uint32_t color)
{
    if (!gc)
        return 0;
    return gcSlot<GSetColorFn>(gc, GSLOT_SET_FG_COLOR)(gc, color);
}

VEKG_API uint32_t GGetFGColor(GC *gc)
{
    if (!gc)
        return 0;
    return gcSlot<GGetColorFn>(gc, GSLOT_GET_FG_COLOR)(gc);
}

VEKG_API uint32_t GSetBGColor(GC *gc, uint32_t color)
{
    if (!gc)
        return 0;
    return gcSlot<GSetColorFn>(gc, GSLOT_SET_BG_COLOR)(gc, color);
}

VEKG_API uint32_t GGetBGColor(GC *gc)
{
    if (!gc)
        return 0;
    return gcSlot<GGetColorFn>(gc, GSLOT_GET_BG_COLOR)(gc);
}

VEKG_API void GDrawPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    gcSlot<GDrawCoordFn>(gc, GSLOT_DRAW_POINT_COORD)(gc, x, y);
}

VEKG_API void GDrawPoint(GC *gc, const GPoint *p)
{
    // Only the point needs a test, as it is read here; GDrawPointCoord tests the GC.
    if (!p)
        return;
    GDrawPointCoord(gc, p->x, p->y);
}

VEKG_API void GDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!gc)
        return;
    gcSlot<GDrawCoord2Fn>(gc, GSLOT_DRAW_LINE_COORD)(gc, x1, y1, x2, y2);
}

VEKG_API void GDrawLinePoint(GC *gc, const GPoint *p1, const GPoint *p2)
{
    if (!p1 || !p2)
        return;
    GDrawLineCoord(gc, p1->x, p1->y, p2->x, p2->y);
}

VEKG_API void GDrawRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!gc)
        return;
    gcSlot<GDrawCoord2Fn>(gc, GSLOT_DRAW_RECT_COORD)(gc, x1, y1, x2, y2);
}

VEKG_API void GDrawRectPoint(GC *gc, const GPoint *p1, const GPoint *p2)
{
    if (!p1 || !p2)
        return;
    GDrawRectCoord(gc, p1->x, p1->y, p2->x, p2->y);
}

VEKG_API void GDrawRect(GC *gc, const GRect *r)
{
    if (!r)
        return;
    // The corners go on as they are, left/top first; a reversed rectangle is not put in order.
    GDrawRectCoord(gc, r->left, r->top, r->right, r->bottom);
}

VEKG_API void GFillRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!gc)
        return;
    gcSlot<GDrawCoord2Fn>(gc, GSLOT_FILL_RECT_COORD)(gc, x1, y1, x2, y2);
}

VEKG_API void GFillRectPoint(GC *gc, const GPoint *p1, const GPoint *p2)
{
    if (!p1 || !p2)
        return;
    GFillRectCoord(gc, p1->x, p1->y, p2->x, p2->y);
}

VEKG_API void GFillRect(GC *gc, const GRect *r)
{
    if (!r)
        return;
    GFillRectCoord(gc, r->left, r->top, r->right, r->bottom);
}

// ---- Drawing state ----

VEKG_API int32_t GSetLineWidth(GC *gc, int32_t width)
{
    if (!gc)
        return 0;
    // The old width is returned so that a caller can restore it later. Zero and negative widths
    // are stored too.
    const int32_t previous = gc->lineWidth;
    gc->lineWidth = width;
    return previous;
}

VEKG_API int32_t GSetLineHeight(GC *gc, int32_t height)
{
    if (!gc)
        return 0;
    const int32_t previous = gc->lineHeight;
    gc->lineHeight = height;
    return previous;
}

// The GC keeps the pointer and reads the runs while drawing, so the array must stay alive and end
// with a 0 until another pattern is set. Setting the same pattern again restarts it.
VEKG_API void GSetPattern(GC *gc, const uint32_t *pattern)
{
    if (!gc)
        return;
    // The next point is the first of the first (drawn) run.
    gc->pattern = pattern;
    gc->patternIndex = 0;
    gc->patternOn = 1;
    // For {4, 2, 0} the count starts at 4: four points drawn, then two skipped. Without a pattern
    // the old count stays, and GCAdvancePattern does not read it then.
    if (pattern)
        gc->patternCount = pattern[0];
}

VEKG_API uint32_t GSetRasterOp(GC *gc, uint32_t rop)
{
    if (!gc)
        return 0;
    const uint32_t previous = gc->rasterOp;
    // Replaces all bits at once, including ROP_FILL, which makes GDrawCircleCoord fill the disc.
    // To change one bit, combine it with GGetRasterOp first.
    gc->rasterOp = rop;
    return previous;
}

VEKG_API uint32_t GGetRasterOp(GC *gc)
{
    if (!gc)
        return 0;
    return gc->rasterOp;
}

VEKG_API void GSetFont(GC *gc, int32_t font)
{
    if (!gc)
        return;
    // With three fonts, 2 is kept while 3 and -1 select font 0.
    gc->font = font >= 0 && font < g_fonts ? font : 0;
}

VEKG_API void GSetTextAlign(GC *gc, int32_t horizontal, int32_t vertical)
{
    if (!gc)
        return;
    gc->textAlignH = alignment(horizontal);
    gc->textAlignV = alignment(vertical);
}

VEKG_API void GSetTextDirection(GC *gc, int32_t direction)
{
    if (!gc)
        return;
    // Keeps the low two bits, so the value wraps into 0..3: 4 becomes 0, 5 becomes 1 and -1
    // becomes 3.
    gc->textDirection = direction & 3;
}

// ---- Current point and paths ----

VEKG_API void GMoveToPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    // Draws nothing and leaves the dash pattern where it was, so a new path carries on the running
    // dashes.
    gc->curX = x;
    gc->curY = y;
}

VEKG_API void GMoveToPoint(GC *gc, const GPoint *p)
{
    if (!p)
        return;
    GMoveToPointCoord(gc, p->x, p->y);
}

VEKG_API void GLineToPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    // Draw before moving: the segment starts at the old current point, and the other order would
    // shrink it to a single position.
    GDrawLineCoord(gc, gc->curX, gc->curY, x, y);
    GMoveToPointCoord(gc, x, y);
}

VEKG_API void GLineToPoint(GC *gc, const GPoint *p)
{
    if (!p)
        return;
    GLineToPointCoord(gc, p->x, p->y);
}

VEKG_API void GPolyLinePoint(GC *gc, int32_t n, const GPoint *points)
{
    tracePoints(gc, n, points, false);
}

VEKG_API void GPolygonPoint(GC *gc, int32_t n, const GPoint *points)
{
    // Draws the outline only, whatever the raster op. Two points give the same segment there and
    // back.
    tracePoints(gc, n, points, true);
}

VEKG_API void GPolyLineCoord(GC *gc, int32_t n, const int32_t *x, const int32_t *y)
{
    traceCoords(gc, n, x, y, false);
}

VEKG_API void GPolygonCoord(GC *gc, int32_t n, const int32_t *x, const int32_t *y)
{
    traceCoords(gc, n, x, y, true);
}

} // extern "C"
