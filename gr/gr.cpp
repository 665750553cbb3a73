// The gr convenience layer: one call opens a cleared "BMP" picture, one writes
// it; colours are picked by index from a process-wide table of 256 values.
// Draws through the G dispatchers only; keeps no GC of its own.
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "gr/gr_private.h"

// The layer's palette: colour values by index, all 0 (transparent black) at start.
uint32_t g_grPalette[256];

namespace
{

constexpr uint32_t kPaletteSize = 256;

// The gr table gc's colours come from: its own, or the process-wide one.
uint32_t *paletteOf(GC *gc)
{
    uint32_t *own = gc ? GCRecordOf(gc)->grPalette : nullptr;
    return own ? own : g_grPalette;
}

// draw(gc, a, b, c, d) with ROP_FILL added to the raster operation for it.
void drawFilled(GC *gc, void (*draw)(GC *, int32_t, int32_t, int32_t, int32_t), int32_t a,
                int32_t b, int32_t c, int32_t d)
{
    const uint32_t previous = GSetRasterOp(gc, GGetRasterOp(gc) | ROP_FILL);
    draw(gc, a, b, c, d);
    GSetRasterOp(gc, previous);
}

void drawCircle(GC *gc, int32_t cx, int32_t cy, int32_t radius, int32_t)
{
    GDrawCircleCoord(gc, cx, cy, radius);
}

} // namespace

void grUseOwnPalette(GC *gc)
{
    GCRecord *record = GCRecordOf(gc);
    std::memcpy(record->ownGrPalette, g_grPalette, sizeof record->ownGrPalette);
    record->grPalette = record->ownGrPalette;
}

extern "C" {

// A picture of the bitmap device opened with params, cleared to black, font 2,
// clipping on. A GC that fails to open is freed: left registered, it would
// stay on the list for the life of the process.
static GC *openCleared(const GDevice *device, void *params)
{
    GC *gc = GCRegisterAndOpen(device, params);
    if (!gc)
        return nullptr;
    GRect screen;
    GGetScreenRect(gc, &screen);
    GSetClipRect(gc, &screen);
    GSetBGColor(gc, SetColorRGB(0, 0, 0));
    GClear(gc);
    GSetFont(gc, 2);
    GSetRasterOp(gc, ROP_CLIP | 1u);
    return gc;
}

VEKG_API GC *grInit(const char *baseName, int32_t width, int32_t height, int32_t png)
{
    GBmpOpenParams params = {baseName, width, height, png};
    return openCleared(&gbmpdev, &params);
}

VEKG_API GC *grInitTarget(const VekTarget *target, int32_t width, int32_t height)
{
    return grInitEncoded(target, width, height, kGrPlainEncoding);
}

VEKG_API int32_t grClose(GC *gc)
{
    const int32_t status = CloseGC(gc);
    FreeGC(gc);
    return status;
}

VEKG_API void grSetAlphaEntry(GC *gc, uint32_t index, int32_t red, int32_t green, int32_t blue,
                              int32_t alpha)
{
    if (index < kPaletteSize)
        paletteOf(gc)[index] = SetColorRGBA(red, green, blue, alpha);
}

VEKG_API void grSetColorEntry(GC *gc, uint32_t index, int32_t red, int32_t green, int32_t blue)
{
    grSetAlphaEntry(gc, index, red, green, blue, 255); // SetColorRGB's opaque alpha
}

VEKG_API void grSetColor(GC *gc, uint32_t index)
{
    if (gc && index < kPaletteSize)
        GSetFGColor(gc, paletteOf(gc)[index]);
}

VEKG_API void grSetFillColor(GC *gc, uint32_t index)
{
    if (gc && index < kPaletteSize)
        GSetBGColor(gc, paletteOf(gc)[index]);
}

VEKG_API void grSetLineWidth(GC *gc, int32_t size)
{
    GSetLineWidth(gc, size);
    GSetLineHeight(gc, size);
}

VEKG_API void grSetLineHeight(GC *gc, int32_t height)
{
    GSetLineHeight(gc, height);
}

VEKG_API void grSetPattern(GC *gc, const uint32_t *pattern)
{
    GSetPattern(gc, pattern);
}

VEKG_API void grLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    GDrawLineCoord(gc, x1, y1, x2, y2);
}

VEKG_API void grRect(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    GDrawRectCoord(gc, x1, y1, x2, y2);
}

VEKG_API void grFillRect(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    drawFilled(gc, GDrawRectCoord, x1, y1, x2, y2);
}

VEKG_API void grText(GC *gc, int32_t x, int32_t y, const char *text)
{
    GDrawTextCoord(gc, x, y, text);
}

VEKG_API void grSetTextAlign(GC *gc, int32_t horizontal, int32_t vertical)
{
    GSetTextAlign(gc, horizontal, vertical);
}

VEKG_API void grSetTextDirection(GC *gc, int32_t direction)
{
    GSetTextDirection(gc, direction);
}

VEKG_API void grCircle(GC *gc, int32_t cx, int32_t cy, int32_t radius)
{
    drawFilled(gc, drawCircle, cx, cy, radius, 0);
}

VEKG_API void grCircumference(GC *gc, int32_t cx, int32_t cy, int32_t radius)
{
    GDrawCircleCoord(gc, cx, cy, radius);
}

} // extern "C"

GC *grInitEncoded(const VekTarget *target, int32_t width, int32_t height,
                  const GrEncoding &encoding)
{
    BmpTargetParams params = {target,           width, height, encoding.compression, encoding.scale,
                              encoding.backdrop};
    return openCleared(&g_bmpTargetDevice, &params);
}
