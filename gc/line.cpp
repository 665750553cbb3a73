// The line walker: every pixel of a straight line, endpoints included, handed
// to a callback; the line slot uses it with the point slot (GDrawPointCoord).
// Endpoints are clamped into the clip rectangle, not cut at its border.
#include <cstdlib>

#include "gc/gc_private.h"

namespace
{

// Bresenham with the pixel counts DX = dx + 1 and DY = dy + 1 in the error
// terms, so the minor steps spread evenly over the covered cells; a minor step
// is taken only when the error falls below zero (ties stay nearer the start).
// Counts and error terms are 64-bit: clamped endpoints may be up to 2^32 - 1
// apart when the clip rectangle is huge.
void walkLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GDrawPixelFn fn)
{
    const int64_t dx = std::llabs(int64_t(x2) - x1), dy = std::llabs(int64_t(y2) - y1);
    const int32_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const int64_t columns = dx + 1, rows = dy + 1;
    int32_t x = x1, y = y1;
    fn(gc, x, y);
    if (columns < rows) {
        int64_t e = 2 * rows - columns;
        for (int64_t i = 0; i < dy; ++i) {
            e -= 2 * columns;
            if (e < 0) {
                x += sx;
                e += 2 * rows;
            }
            y += sy;
            fn(gc, x, y);
        }
    } else {
        int64_t e = 2 * columns - rows;
        for (int64_t i = 0; i < dx; ++i) {
            e -= 2 * rows;
            if (e < 0) {
                y += sy;
                e += 2 * columns;
            }
            x += sx;
            fn(gc, x, y);
        }
    }
}

} // namespace

extern "C" {

VEKG_API void GDrawLineCB(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GDrawPixelFn fn)
{
    // Always, with or without ROP_CLIP: a line leaving the clip rectangle
    // runs to its clamped endpoint and so changes direction.
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    walkLine(gc, a.x, a.y, b.x, b.y, fn);
}

VEKG_API void GCDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    GDrawLineCB(gc, x1, y1, x2, y2, GDrawPointCoord);
}

} // extern "C"
