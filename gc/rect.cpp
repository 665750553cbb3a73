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
    GCFillRows(gc, x1, y1, x2, y2, drawLine);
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
