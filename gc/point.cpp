// Pixels and points: the colour slots, the pixel slot with its clip test and
// pattern gate, and the point slot with pen size and dash pattern. No
// allocation. The clip helpers all these use are in gc/clip.cpp.
//
// Where a drawing call is clipped. The generic chain, each step through the
// slot table, so a device's replacement of any one applies to all above it:
//   GDrawRectCoord -> GCDrawRectCoord (slot 17, gc/rect.cpp)
//       with ROP_CLIP: a rectangle missing the clip rectangle is dropped, the
//       rest cut to it (GCRectsOverlap, ClipRectAgainstRect); only edges of
//       the request are outlined. Then the fill and the edges:
//     -> GFillRectCoord -> GCFillRectCoord (18): rows through DrawLineCoord;
//          rows that cannot reach the pixel area are skipped (GCFillRows)
//     -> GDrawLineCoord -> GCDrawLineCoord (16, gc/line.cpp) -> GDrawLineCB:
//          both endpoints clamped into the clip rectangle, with or without
//          ROP_CLIP (ClipPointAgainstRect)
//       -> GDrawPointCoord -> GCDrawPointCoord (15, here): a large pen block
//            cut to the pixel area (GCPixelArea)
//         -> GCDrawPixelCoord (14, here): with ROP_CLIP a pixel outside the
//              clip rectangle is dropped (GCPointInRect)
//           -> DrawPixelDirect (0), BmpDrawPixelDirect8 for the bitmap
//                device: a pixel off the frame buffer is dropped
// The fast chain of the bitmap device (slots 15 to 18, devices/fastpaths.cpp)
// takes the same rectangle and endpoint rules and writes runs cut to the
// frame buffer and, with ROP_CLIP, the clip rectangle.
#include <algorithm>

#include "gc/gc_private.h"

namespace
{

// A colour and its device form; returns the previous colour.
uint32_t setColour(GC *gc, uint32_t *colour, uint32_t *bytes, uint32_t value)
{
    const uint32_t previous = *colour;
    *colour = value;
    *bytes = GConvColorToBytes(gc, value);
    return previous;
}

// Blocks up to this many pixels are walked as they are: asking for the
// surface's size would cost more than the pixels left out.
bool blockTooLarge(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return (right - left + 1) * (bottom - top + 1) > kGCSmallBlock;
}

} // namespace

extern "C" {

VEKG_API uint32_t GCSetFGColor(GC *gc, uint32_t color)
{
    return gc ? setColour(gc, &gc->fgColor, &gc->fgBytes, color) : 0;
}

VEKG_API uint32_t GCGetFGColor(GC *gc)
{
    return gc ? GConvBytesToColor(gc, gc->fgBytes) : 0;
}

VEKG_API uint32_t GCSetBGColor(GC *gc, uint32_t color)
{
    return gc ? setColour(gc, &gc->bgColor, &gc->bgBytes, color) : 0;
}

VEKG_API uint32_t GCGetBGColor(GC *gc)
{
    return gc ? GConvBytesToColor(gc, gc->bgBytes) : 0;
}

VEKG_API void GCDrawPixelCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    if ((gc->rasterOp & ROP_CLIP) && !GCPointInRect(x, y, gc->clip))
        return;
    if (!gc->patternOn)
        return;
    gcSlot<GDrawPixelDirectFn>(gc, GSLOT_DRAW_PIXEL_DIRECT)(gc, x, y, gc->fgBytes);
}

VEKG_API void GCDrawPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!gc)
        return;
    GCStepPattern(gc);
    // Bounds are 64-bit so a huge pen cannot wrap; columns and rows past the
    // coordinate range do not exist and are left out.
    const GCPen pen = GCPenOf(gc);
    const int64_t left = std::max<int64_t>(x - pen.left, INT32_MIN);
    const int64_t right = std::min<int64_t>(x + pen.right, INT32_MAX);
    const int64_t top = std::max<int64_t>(y - pen.up, INT32_MIN);
    const int64_t bottom = std::min<int64_t>(y + pen.down, INT32_MAX);
    if (left > right || top > bottom)
        return; // an empty block: do not count through a huge pen's other side
    if (blockTooLarge(left, top, right, bottom) && GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD)) {
        // Pixels off the area are dropped by the pixel slot or the device anyway.
        GCArea area;
        if (GCPixelArea(gc, &area))
            GCDrawBlockPixels(gc, area, GCArea{left, top, right, bottom});
        return;
    }
    const GDrawCoordFn drawPixel = gcSlot<GDrawCoordFn>(gc, GSLOT_DRAW_PIXEL_COORD);
    for (int64_t col = left; col <= right; ++col)
        for (int64_t row = top; row <= bottom; ++row)
            drawPixel(gc, int32_t(col), int32_t(row));
}

} // extern "C"
