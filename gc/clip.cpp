// Clipping: the clip rectangle slot, the screen rectangle, the exported
// point and rectangle clips, and the tests and areas the rasterisers clip
// with (the call tree at the top of gc/point.cpp says which step uses which).
#include "gc/gc_private.h"

namespace
{

// Clamps v into lo..hi, the low end first (so a reversed range gives hi);
// true when v lay in lo..hi (never for a reversed range).
bool clampInto(int32_t &v, int32_t lo, int32_t hi)
{
    const bool inside = lo <= v && v <= hi;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return inside;
}

// Clamps p into r; true when no coordinate had to change.
bool clampPoint(int32_t &x, int32_t &y, const GRect &r)
{
    const bool xKept = clampInto(x, r.left, r.right);
    const bool yKept = clampInto(y, r.top, r.bottom);
    return xKept && yKept;
}

// Moves an edge of a rectangle in to the limit when it lies beyond it (below
// a low limit, above a high one); bit when the edge survived, else 0.
int32_t cutEdge(int32_t *edge, int32_t limit, bool low, int32_t bit)
{
    if (low ? *edge < limit : limit < *edge) {
        *edge = limit;
        return 0;
    }
    return bit;
}

} // namespace

bool GCPointInRect(int32_t x, int32_t y, const GRect &r)
{
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool GCRectsOverlap(const GRect &r, const GRect &c)
{
    return !(r.right < c.left || c.right < r.left || r.bottom < c.top || c.bottom < r.top);
}

void GCCutArea(GCArea *area, const GRect &c)
{
    area->left = c.left > area->left ? c.left : area->left;
    area->top = c.top > area->top ? c.top : area->top;
    area->right = c.right < area->right ? c.right : area->right;
    area->bottom = c.bottom < area->bottom ? c.bottom : area->bottom;
}

bool GCPixelArea(GC *gc, GCArea *area)
{
    // In 32 bits: a surface without pixels gives an empty area at once.
    const int32_t width = GGetWidth(gc), height = GGetHeight(gc);
    int32_t left = 0, top = 0, right = width > 0 ? width - 1 : -1;
    int32_t bottom = height > 0 ? height - 1 : -1;
    if (gc->rasterOp & ROP_CLIP) {
        const GRect &c = gc->clip;
        left = c.left > left ? c.left : left;
        top = c.top > top ? c.top : top;
        right = c.right < right ? c.right : right;
        bottom = c.bottom < bottom ? c.bottom : bottom;
    }
    *area = GCArea{left, top, right, bottom};
    return left <= right && top <= bottom;
}

extern "C" {

VEKG_API int32_t GCSetClipRect(GC *gc, const GRect *rect)
{
    if (!gc || !rect)
        return -1;
    GRect screen;
    GGetScreenRect(gc, &screen);
    gc->clip = *rect;
    // A request wholly outside the screen is kept as requested.
    return ClipRectAgainstRect(&gc->clip, &screen) == 0 ? 1 : 0;
}

VEKG_API void GGetScreenRect(GC *gc, GRect *r)
{
    if (!gc || !r)
        return;
    r->left = 0;
    r->top = 0;
    r->right = GGetWidth(gc) - 1;
    r->bottom = GGetHeight(gc) - 1;
}

VEKG_API int32_t ClipPointAgainstRect(GPoint *p, const GRect *r)
{
    if (!p || !r)
        return 0;
    return clampPoint(p->x, p->y, *r) ? 1 : 0;
}

VEKG_API int32_t ClipRectAgainstRect(GRect *r, const GRect *c)
{
    if (!r || !c)
        return 0;
    if (!GCRectsOverlap(*r, *c))
        return 0; // touching edges do overlap
    // Each bit names an edge of r that survived: 1 right, 2 bottom, 4 left, 8 top.
    return cutEdge(&r->right, c->right, false, 1) | cutEdge(&r->left, c->left, true, 4) |
           cutEdge(&r->bottom, c->bottom, false, 2) | cutEdge(&r->top, c->top, true, 8);
}

} // extern "C"
