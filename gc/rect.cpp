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
    GRect r = {x1, y1, x2, y2};
    int32_t edges = 15; // 1 right, 2 bottom, 4 left, 8 top
    if (gc->rasterOp & ROP_CLIP) {
        if (!GCRectsOverlap(r, gc->clip))
            return;
        // Only edges of the requested rectangle are outlined, never the clip border.
        edges = ClipRectAgainstRect(&r, &gc->clip);
    }
    if (gc->rasterOp & ROP_FILL)
        GFillRectCoord(gc, r.left, r.top, r.right, r.bottom);
    if (edges & 8)
        GDrawLineCoord(gc, r.left, r.top, r.right, r.top);
    if (edges & 2)
        GDrawLineCoord(gc, r.left, r.bottom, r.right, r.bottom);
    if (edges & 4)
        GDrawLineCoord(gc, r.left, r.top, r.left, r.bottom);
    if (edges & 1)
        GDrawLineCoord(gc, r.right, r.top, r.right, r.bottom);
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
