// Text in the built-in bitmap fonts: GTextRect measures, GDrawText draws into a box in one of
// four directions, GDrawTextPoint/GDrawTextCoord place the box by the GC's alignment. Every glyph
// pixel goes through DrawPointCoord (pen size, pattern, clip); at most 8 columns of a glyph are
// drawn, and the text is not cut to the box.
#include <cstring>

#include "gc/gc_private.h"

namespace
{

// Positions wrap like the device's 32-bit arithmetic instead of overflowing.
int32_t wrapped(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v)));
}

int64_t textLength(const char *text)
{
    return text ? int64_t(std::strlen(text)) : 0;
}

const uint8_t *glyphRows(const GFont &font, char ch)
{
    const uint8_t code = uint8_t(ch);
    const uint8_t glyph = font.charMap ? font.charMap[code] : code;
    return font.bitmap + size_t(glyph) * size_t(font.bytesPerGlyph);
}

int32_t glyphColumns(const GFont &font)
{
    return font.width < 8 ? font.width : 8;
}

// One glyph cell: a set bit in the foreground, a clear one in the background under ROP_FILL.
void plotCell(GC *gc, bool set, uint32_t foreground, int64_t x, int64_t y)
{
    if (set)
        gc->fgBytes = foreground;
    else if (gc->rasterOp & ROP_FILL)
        gc->fgBytes = gc->bgBytes;
    else
        return;
    GDrawPointCoord(gc, wrapped(x), wrapped(y));
}

// Directions 0, 2 and 3: the whole string one glyph row at a time.
void drawByRows(GC *gc, const GFont &font, const GRect &box, const char *text, bool turned)
{
    const int64_t n = textLength(text), w = glyphColumns(font);
    const uint32_t foreground = gc->fgBytes;
    for (int32_t r = 0; r < font.height; ++r) {
        for (int64_t k = 0; k < n; ++k) {
            const uint8_t bits = glyphRows(font, text[k])[r];
            for (int32_t c = 0; c < w; ++c) {
                const int64_t along = k * w + c;
                const bool set = bits & (0x80 >> c);
                if (turned)
                    plotCell(gc, set, foreground, int64_t(box.left) + r, box.bottom - along);
                else
                    plotCell(gc, set, foreground, box.left + along, int64_t(box.top) + r);
            }
        }
    }
}

// Direction 1: glyph after glyph down one column, starting one row below the box's top.
void drawStacked(GC *gc, const GFont &font, const GRect &box, const char *text)
{
    const int64_t n = textLength(text), w = glyphColumns(font), h = font.height;
    const uint32_t foreground = gc->fgBytes;
    for (int64_t k = 0; k < n; ++k) {
        const uint8_t *rows = glyphRows(font, text[k]);
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c)
                plotCell(gc, rows[r] & (0x80 >> c), foreground, int64_t(box.left) + c,
                         int64_t(box.top) + 1 + k * h + r);
        }
    }
}

// The GC's font; null for a number outside the table (written straight into the GC).
const GFont *fontOf(const GC *gc)
{
    return gc->font >= 0 && gc->font < g_fonts ? &g_font[gc->font] : nullptr;
}

// Offset of the anchor from the box's first column (row) for an alignment.
int32_t alignOffset(int32_t alignment, int32_t size)
{
    if (alignment == 2)
        return wrapped(int64_t(size) - 1);
    if (alignment == 1)
        return size >> 1;
    return 0;
}

} // namespace

extern "C" {

VEKG_API void GTextRect(GC *gc, GRect *r, const char *text)
{
    if (!gc || !r)
        return;
    const GFont *known = fontOf(gc);
    if (!known) {
        r->right = wrapped(int64_t(r->left) - 1); // the empty box: the text draws nothing
        r->bottom = wrapped(int64_t(r->top) - 1);
        return;
    }
    const GFont &font = *known;
    const int64_t along = textLength(text) * font.width;
    if (gc->textDirection >= 1 && gc->textDirection <= 3) {
        r->right = wrapped(int64_t(r->left) + font.height - 1);
        r->bottom = wrapped(r->top + along - 1);
    } else {
        r->right = wrapped(r->left + along - 1);
        r->bottom = wrapped(int64_t(r->top) + font.height - 1);
    }
}

VEKG_API void GDrawText(GC *gc, const GRect *box, const char *text)
{
    const GFont *known = gc && box ? fontOf(gc) : nullptr;
    if (!known)
        return;
    const GFont &font = *known;
    const uint32_t foreground = gc->fgBytes;
    if (gc->textDirection == 1)
        drawStacked(gc, font, *box, text);
    else
        drawByRows(gc, font, *box, text, gc->textDirection == 2 || gc->textDirection == 3);
    gc->fgBytes = foreground;
}

VEKG_API void GDrawTextPoint(GC *gc, const GPoint *anchor, const char *text)
{
    if (!gc || !anchor)
        return;
    GRect box = {0, 0, 0, 0};
    GTextRect(gc, &box, text);
    const int32_t dx = alignOffset(gc->textAlignH, wrapped(int64_t(box.right) + 1));
    const int32_t dy = alignOffset(gc->textAlignV, wrapped(int64_t(box.bottom) + 1));
    box.left = wrapped(int64_t(anchor->x) - dx);
    box.top = wrapped(int64_t(anchor->y) - dy);
    box.right = wrapped(int64_t(box.right) + box.left);
    box.bottom = wrapped(int64_t(box.bottom) + box.top);
    GDrawText(gc, &box, text);
}

VEKG_API void GDrawTextCoord(GC *gc, int32_t x, int32_t y, const char *text)
{
    const GPoint anchor = {x, y};
    GDrawTextPoint(gc, &anchor, text);
}

} // extern "C"
