// Pixels and points: the colour slots, the clip rectangle, the pixel slot
// with its clip test and pattern gate, the point slot with pen size and dash
// pattern, and the two exported clipping helpers. No allocation.
//
// Every generic primitive reaches the device by one path:
//   line (DrawLineCoord) -> point (DrawPointCoord) -> pixel (DrawPixelCoord)
//   -> device (DrawPixelDirect).
// Clipping happens here, in the pixel slot, and nowhere else (the line walk
// only clamps its endpoints); every step goes through the slot table, so a
// device's replacement of any one of them applies to everything above it.
#include <algorithm>

#include "gc/gc_private.h"

namespace
{

// Clamps p into r; true when no coordinate had to change.
inline bool clampPoint(int32_t &x, int32_t &y, const GRect &r)
{
    bool inside = true;
    if (x < r.left) {
        x = r.left;
        inside = false;
    }
    if (x > r.right) {
        x = r.right;
        inside = false;
    }
    if (y < r.top) {
        y = r.top;
        inside = false;
    }
    if (y > r.bottom) {
        y = r.bottom;
        inside = false;
    }
    return inside;
}

// Blocks up to this many pixels are walked as they are: asking for the
// surface's size would cost more than the pixels left out.
bool blockTooLarge(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return (right - left + 1) * (bottom - top + 1) > 256;
}

} // namespace

extern "C" {

VEKG_API uint32_t GCSetFGColor(GC *gc, uint32_t color)
{
    if (!gc)
        return 0;
    const uint32_t previous = gc->fgColor;
    gc->fgColor = color;
    gc->fgBytes = GConvColorToBytes(gc, color);
    return previous;
}

VEKG_API uint32_t GCGetFGColor(GC *gc)
{
    if (!gc)
        return 0;
    return GConvBytesToColor(gc, gc->fgBytes);
}

VEKG_API uint32_t GCSetBGColor(GC *gc, uint32_t color)
{
    if (!gc)
        return 0;
    const uint32_t previous = gc->bgColor;
    gc->bgColor = color;
    gc->bgBytes = GConvColorToBytes(gc, color);
    return previous;
}

VEKG_API uint32_t GCGetBGColor(GC *gc)
{
    if (!gc)
        return 0;
    return GConvBytesToColor(gc, gc->bgBytes);
}

VEKG_API void GCDrawPixelCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    if (gc->rasterOp & ROP_CLIP) {
        int32_t cx = x, cy = y; // test on a copy: the pixel itself stays put
        if (!clampPoint(cx, cy, gc->clip))
            return;
    }
    if (!gc->patternOn)
        return;
    gcSlot<GDrawPixelDirectFn>(gc, GSLOT_DRAW_PIXEL_DIRECT)(gc, x, y, gc->fgBytes);
}

VEKG_API void GCDrawPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    GCStepPattern(gc);
    // The block spans x - (w - 1) / 2 .. x + w / 2 (truncating divisions), the
    // extra column of an even pen on the right; rows likewise, extra row down.
    // Bounds are 64-bit so a huge pen cannot wrap; columns and rows past the
    // coordinate range do not exist and are left out.
    const int64_t w = gc->lineWidth, h = gc->lineHeight;
    int64_t left = std::max<int64_t>(x - (w - 1) / 2, INT32_MIN);
    int64_t right = std::min<int64_t>(x + w / 2, INT32_MAX);
    int64_t top = std::max<int64_t>(y - (h - 1) / 2, INT32_MIN);
    int64_t bottom = std::min<int64_t>(y + h / 2, INT32_MAX);
    if (left > right || top > bottom)
        return; // an empty block: do not count through a huge pen's other side
    GCArea area;
    if (blockTooLarge(left, top, right, bottom) && GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD)) {
        // Pixels off the area are dropped by the pixel slot or the device anyway.
        if (!GCPixelArea(gc, &area))
            return;
        left = std::max(left, area.left);
        right = std::min(right, area.right);
        top = std::max(top, area.top);
        bottom = std::min(bottom, area.bottom);
    }
    const GDrawCoordFn drawPixel = gcSlot<GDrawCoordFn>(gc, GSLOT_DRAW_PIXEL_COORD);
    for (int64_t col = left; col <= right; ++col)
        for (int64_t row = top; row <= bottom; ++row)
            drawPixel(gc, int32_t(col), int32_t(row));
}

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
    if (r->right < c->left || c->right < r->left || r->bottom < c->top || c->bottom < r->top)
        return 0; // no overlap; touching edges do overlap
    // Each bit names an edge of r that survived: 1 right, 2 bottom, 4 left, 8 top.
    int32_t mask = 0;
    if (c->right < r->right)
        r->right = c->right;
    else
        mask |= 1;
    if (r->left < c->left)
        r->left = c->left;
    else
        mask |= 4;
    if (c->bottom < r->bottom)
        r->bottom = c->bottom;
    else
        mask |= 2;
    if (r->top < c->top)
        r->top = c->top;
    else
        mask |= 8;
    return mask;
}

} // extern "C"
