// The line walker: every pixel of a straight line, endpoints included, handed
// to a callback; the line slot uses it with the point slot (GDrawPointCoord).
// Endpoints are clamped into the clip rectangle, not cut at its border.
#include "gc/gc_private.h"

extern "C" {

VEKG_API void GDrawLineCB(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GDrawPixelFn fn)
{
    if (!gc || !fn)
        return;
    // Always, with or without ROP_CLIP: a line leaving the clip rectangle
    // runs to its clamped endpoint and so changes direction.
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    GCWalkLine(a.x, a.y, b.x, b.y, [gc, fn](int32_t x, int32_t y) { fn(gc, x, y); });
}

VEKG_API void GCDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!gc)
        return;
    GDrawLineCB(gc, x1, y1, x2, y2, GDrawPointCoord);
}

} // extern "C"
