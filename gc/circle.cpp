// Circles: one integer midpoint walk over the second octant, plotted as eight
// points (outline, DrawPointCoord) or four right-to-left lines (filled disc,
// DrawLineCoord, in the background colour). No slot of its own.
#include "gc/gc_private.h"

namespace
{

// Coordinate sums wrap as on the 32-bit target instead of overflowing.
inline int32_t add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int32_t sub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

void plotOctants(GC *gc, int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    GDrawPointCoord(gc, add(cx, x), add(cy, y));
    GDrawPointCoord(gc, sub(cx, x), add(cy, y));
    GDrawPointCoord(gc, add(cx, x), sub(cy, y));
    GDrawPointCoord(gc, sub(cx, x), sub(cy, y));
    GDrawPointCoord(gc, add(cx, y), sub(cy, x));
    GDrawPointCoord(gc, sub(cx, y), sub(cy, x));
    GDrawPointCoord(gc, add(cx, y), add(cy, x));
    GDrawPointCoord(gc, sub(cx, y), add(cy, x));
}

void plotRows(GC *gc, int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    GDrawLineCoord(gc, add(cx, x), add(cy, y), sub(cx, x), add(cy, y));
    GDrawLineCoord(gc, add(cx, x), sub(cy, y), sub(cx, x), sub(cy, y));
    GDrawLineCoord(gc, add(cx, y), sub(cy, x), sub(cx, y), sub(cy, x));
    GDrawLineCoord(gc, add(cx, y), add(cy, x), sub(cx, y), add(cy, x));
}

using Plotter = void (*)(GC *gc, int32_t cx, int32_t cy, int32_t x, int32_t y);

// d is the midpoint decision value and e its diagonal-step increment, kept by
// second differences (64-bit: 1 - r and 5 - 2r overflow for extreme radii).
// The last position plotted may have x == y or x == y + 1.
void walkCircle(GC *gc, int32_t cx, int32_t cy, int32_t r, Plotter plot)
{
    int32_t x = 0, y = r;
    int64_t d = 1 - int64_t(r), e = 5 - 2 * int64_t(r);
    plot(gc, cx, cy, x, y);
    while (x < y) {
        if (d < 0) {
            d += 2 * int64_t(x) + 3;
            e += 2;
        } else {
            --y;
            d += e;
            e += 4;
        }
        ++x;
        plot(gc, cx, cy, x, y);
    }
}

} // namespace

extern "C" {

VEKG_API void GDrawCircleCoord(GC *gc, int32_t cx, int32_t cy, int32_t radius)
{
    if (!gc)
        return;
    if (gc->rasterOp & ROP_FILL) {
        const uint32_t foreground = gc->fgBytes;
        gc->fgBytes = gc->bgBytes;
        walkCircle(gc, cx, cy, radius, plotRows);
        gc->fgBytes = foreground;
    }
    walkCircle(gc, cx, cy, radius, plotOctants);
}

VEKG_API void GDrawCirclePoint(GC *gc, const GPoint *centre, int32_t radius)
{
    if (!centre)
        return;
    GDrawCircleCoord(gc, centre->x, centre->y, radius);
}

VEKG_API void GDrawCircleRect(GC *gc, const GRect *r)
{
    if (!r)
        return;
    // Halving is an arithmetic shift right; sums and differences in 64 bits.
    const int64_t rx = (int64_t(r->right) - r->left) >> 1;
    const int64_t ry = (int64_t(r->bottom) - r->top) >> 1;
    const int32_t cx = int32_t((int64_t(r->left) + r->right) >> 1);
    const int32_t cy = int32_t((int64_t(r->top) + r->bottom) >> 1);
    GDrawCircleCoord(gc, cx, cy, int32_t(rx < ry ? rx : ry));
}

} // extern "C"
