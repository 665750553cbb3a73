// The line walker: every pixel of a straight line, endpoints included, handed
// to a callback; the line slot uses it with the point slot (GDrawPointCoord).
// Endpoints are clamped into the clip rectangle, not cut at its border.
#include "gc/gc_private.h"

namespace
{

// A large pen's blocks overlap along the walk: each point writes only what
// its block adds to the last one drawn.
void drawThickLine(GC *gc, const GPoint &a, const GPoint &b, const GCPen &pen)
{
    GCArea area;
    if (!GCPixelArea(gc, &area))
        area = GCArea{0, 0, -1, -1};
    GCBlockTrail trail = {};
    GCWalkThickLine(gc, a.x, a.y, b.x, b.y, pen, [&](int32_t x, int32_t y) {
        GCStepPattern(gc);
        if (gc->patternOn)
            GCTrailBlock(&trail, GCPenBlock(pen, x, y),
                         [&](const GCArea &part) { GCDrawBlockPixels(gc, area, part); });
    });
}

} // namespace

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
    if (!GCSlotIsStandard(gc, GSLOT_DRAW_POINT_COORD) ||
        !GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD)) {
        GDrawLineCB(gc, x1, y1, x2, y2, GDrawPointCoord);
        return;
    }
    // The points that cannot reach the surface only step the pattern.
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    const GCPen pen = GCPenOf(gc);
    if (GCPenIsLarge(pen)) {
        drawThickLine(gc, a, b, pen);
        return;
    }
    GCWalkLineReaching(gc, a.x, a.y, b.x, b.y,
                       [gc](int32_t x, int32_t y) { GDrawPointCoord(gc, x, y); });
}

} // extern "C"
