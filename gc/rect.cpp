// Rectangles from lines: the outline slot (optional clip and fill, then up to
// four edges through DrawLineCoord), the fill slot (rows through DrawLineCoord
// in the background colour) and GClear (the fill slot over the screen).
#include "gc/gc_private.h"

namespace
{

void drawLine(GC *gc, const GCLineArgs &l)
{
    GDrawLineCoord(gc, l.x1, l.y1, l.x2, l.y2);
}

// A solid fill in a large pen: its rows, clamped into the clip rectangle like
// a line's endpoints, are the rows between the clamped corners, and their
// blocks join into one. False when the rows must be drawn one by one.
bool fillSolidBlock(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const GCPen pen = GCPenOf(gc);
    if (gc->pattern || !GCPenIsLarge(pen) || !GCSlotIsStandard(gc, GSLOT_DRAW_LINE_COORD) ||
        !GCSlotIsStandard(gc, GSLOT_DRAW_POINT_COORD) ||
        !GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD))
        return false;
    if (y1 > y2)
        return true;
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    gc->patternOn = 1; // what the first point's step does without a pattern
    GCArea area;
    if (!GCPixelArea(gc, &area))
        return true;
    const int64_t left = a.x < b.x ? a.x : b.x, right = a.x < b.x ? b.x : a.x;
    GCDrawBlockPixels(gc, area, {left - pen.left, a.y - pen.up, right + pen.right, b.y + pen.down});
    return true;
}

} // namespace

extern "C" {

VEKG_API void GCDrawRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!gc)
        return;
    GCOutlineRect(gc, {x1, y1, x2, y2}, GFillRectCoord, GDrawLineCoord,
                  [](GC *, const GRect &) { return false; });
}

VEKG_API void GCFillRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!gc)
        return;
    const uint32_t foreground = gc->fgBytes;
    gc->fgBytes = gc->bgBytes;
    if (!fillSolidBlock(gc, x1, y1, x2, y2))
        GCFillRows(gc, x1, y1, x2, y2, drawLine, GCDrawBlockPixels);
    gc->fgBytes = foreground;
}

VEKG_API void GClear(GC *gc)
{
    if (!gc)
        return;
    GRect screen;
    GGetScreenRect(gc, &screen);
    const uint32_t foreground = gc->fgBytes;
    gc->fgBytes = gc->bgBytes;
    GFillRect(gc, &screen);
    gc->fgBytes = foreground;
}

} // extern "C"
