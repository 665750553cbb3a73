// Text in the built-in bitmap fonts: GTextRect measures, GDrawText draws into a box in one of
// four directions, GDrawTextPoint/GDrawTextCoord place the box by the GC's alignment. Every glyph
// pixel goes through DrawPointCoord (pen size, pattern, clip); at most 8 columns of a glyph are
// drawn, and the text is not cut to the box. With the standard point and pixel slots, glyphs
// whose cells cannot reach the surface are passed over with the pattern advanced by their
// points, so a long text costs what its visible part costs.
#include <cstring>

#include "gc/gc_private.h"
#include "gc/process_state.h"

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

// The set bits of a byte (computed: a table would cost the device more bytes than the code).
inline uint32_t bitsSet(uint8_t b)
{
    uint32_t v = b - ((b >> 1) & 0x55u);
    v = (v & 0x33u) + ((v >> 2) & 0x33u);
    return (v + (v >> 4)) & 0x0Fu;
}

// The points plotCell draws for rows first..last of glyphs k0..k1 (none when k0 > k1): one a
// cell under ROP_FILL, else one a set bit. Without a pattern, points only set patternOn, so
// when it is set already they need no counting; with one the count stops at the first.
uint64_t pointsOf(const GC *gc, const GFont &font, const char *text, int64_t k0, int64_t k1,
                  int32_t first, int32_t last)
{
    if (k0 > k1 || first > last || (!gc->pattern && gc->patternOn))
        return 0;
    const int64_t w = glyphColumns(font);
    if (gc->rasterOp & ROP_FILL)
        return uint64_t(k1 - k0 + 1) * uint64_t(last - first + 1) * uint64_t(w);
    const uint8_t mask = uint8_t(0xFF00u >> w);
    uint64_t points = 0;
    for (int64_t k = k0; k <= k1; ++k) {
        const uint8_t *rows = glyphRows(font, text[k]);
        for (int32_t r = first; r <= last; ++r)
            points += bitsSet(uint8_t(rows[r] & mask));
        if (points && !gc->pattern)
            break;
    }
    return points;
}

// Texts of fewer cells are drawn whole: finding the surface costs more.
constexpr int64_t kSkipFromCells = 256;

// Where the glyph cells of a text may reach the surface, once it is known that skipping draws
// what the slow path draws: the standard point and pixel slots, and positions that do not wrap.
struct Reach {
    bool skip;   // false: draw every cell
    bool any;    // some point can reach the surface
    GCArea area; // the point centres that reach it
};

bool fitsInt32(int64_t a, int64_t b)
{
    return a >= INT32_MIN && a <= INT32_MAX && b >= INT32_MIN && b <= INT32_MAX;
}

// cells in all; fits: every cell's position fits in 32 bits (does not wrap).
Reach reachOf(GC *gc, int64_t cells, bool fits)
{
    Reach reach = {false, true, {}};
    if (cells < kSkipFromCells || !fits || !GCSlotIsStandard(gc, GSLOT_DRAW_POINT_COORD) ||
        !GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD))
        return reach;
    reach.skip = true;
    reach.any = GCPointArea(gc, &reach.area);
    return reach;
}

// The device's row writer for the GC's text: declared for the method in its
// point slot, with a one-pixel pen and no pattern; else null.
GCTextRowFn rowWriterOf(const GC *gc)
{
    if (gc->pattern || gc->lineWidth != 1 || gc->lineHeight != 1)
        return nullptr;
    const GMethod point = g_vekg.textRows.point.load(std::memory_order_relaxed);
    if (!point || gc->methods[GSLOT_DRAW_POINT_COORD] != point)
        return nullptr;
    return g_vekg.textRows.write.load(std::memory_order_relaxed);
}

// The glyphs k whose cells along..along + w - 1 (along = k * w from the text's start) meet
// positions from..to of the text's axis; false when none.
bool glyphsMeeting(int64_t from, int64_t to, int64_t w, int64_t n, int64_t *k0, int64_t *k1)
{
    if (to < 0 || from > n * w - 1 || from > to)
        return false;
    *k0 = from < 0 ? 0 : from / w;
    *k1 = to > n * w - 1 ? n - 1 : to / w;
    return true;
}

// One glyph row r of glyphs k0..k1, cell by cell.
void drawRowOf(GC *gc, const GFont &font, const GRect &box, const char *text, bool turned,
               int32_t r, int64_t k0, int64_t k1, uint32_t foreground)
{
    const int64_t w = glyphColumns(font);
    for (int64_t k = k0; k <= k1; ++k) {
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

// Directions 0, 2 and 3: the whole string one glyph row at a time.
void drawByRows(GC *gc, const GFont &font, const GRect &box, const char *text, bool turned)
{
    const int64_t n = textLength(text), w = glyphColumns(font);
    const uint32_t foreground = gc->fgBytes;
    const int64_t cells = n * w;
    const int64_t across = turned ? box.left : box.top;
    const int64_t start = turned ? box.bottom : box.left;
    const int64_t end = turned ? start - cells + 1 : start + cells - 1;
    const bool fits = fitsInt32(start, end) && fitsInt32(across, across + font.height - 1);
    const Reach reach = reachOf(gc, cells, fits);
    GCTextRowFn writer = fits && n > 0 ? rowWriterOf(gc) : nullptr;
    const bool fill = gc->rasterOp & ROP_FILL;
    for (int32_t r = 0; r < font.height; ++r) {
        if (writer) {
            const GCTextRow row = {&font,
                                   text,
                                   0,
                                   n - 1,
                                   r,
                                   turned ? across + r : start,
                                   turned ? start : across + r,
                                   turned ? 0 : 1,
                                   turned ? -1 : 0,
                                   foreground,
                                   fill};
            if (writer(gc, row))
                continue;
            writer = nullptr; // not a case for the device: every row cell by cell
        }
        if (!reach.skip) {
            drawRowOf(gc, font, box, text, turned, r, 0, n - 1, foreground);
            continue;
        }
        // The row's line across the axis, and the span of the axis on the surface.
        const GCArea &a = reach.area;
        const int64_t line = across + r;
        const bool rowReaches = reach.any && (turned ? line >= a.left && line <= a.right
                                                     : line >= a.top && line <= a.bottom);
        int64_t k0 = 0, k1 = -1;
        const bool meets =
            rowReaches &&
            (turned ? glyphsMeeting(box.bottom - a.bottom, box.bottom - a.top, w, n, &k0, &k1)
                    : glyphsMeeting(a.left - box.left, a.right - box.left, w, n, &k0, &k1));
        if (!meets) {
            GCAdvancePattern(gc, pointsOf(gc, font, text, 0, n - 1, r, r));
            continue;
        }
        GCAdvancePattern(gc, pointsOf(gc, font, text, 0, k0 - 1, r, r));
        drawRowOf(gc, font, box, text, turned, r, k0, k1, foreground);
        GCAdvancePattern(gc, pointsOf(gc, font, text, k1 + 1, n - 1, r, r));
    }
}

// Direction 1: glyph after glyph down one column, starting one row below the box's top.
void drawStacked(GC *gc, const GFont &font, const GRect &box, const char *text)
{
    const int64_t n = textLength(text), w = glyphColumns(font), h = font.height;
    const uint32_t foreground = gc->fgBytes;
    const int64_t top = int64_t(box.top) + 1;
    const bool fits = fitsInt32(top, top + n * h - 1) && fitsInt32(box.left, box.left + w - 1);
    const Reach reach = reachOf(gc, n * h, fits);
    int64_t k0 = 0, k1 = n - 1;
    if (reach.skip) {
        const GCArea &a = reach.area;
        const bool columnsReach = reach.any && box.left <= a.right && box.left + w - 1 >= a.left;
        if (!columnsReach || !glyphsMeeting(a.top - top, a.bottom - top, h, n, &k0, &k1)) {
            GCAdvancePattern(gc, pointsOf(gc, font, text, 0, n - 1, 0, font.height - 1));
            return;
        }
        GCAdvancePattern(gc, pointsOf(gc, font, text, 0, k0 - 1, 0, font.height - 1));
    }
    GCTextRowFn writer = fits ? rowWriterOf(gc) : nullptr;
    const bool fill = gc->rasterOp & ROP_FILL;
    for (int64_t k = k0; k <= k1; ++k) {
        const uint8_t *rows = glyphRows(font, text[k]);
        for (int32_t r = 0; r < h; ++r) {
            if (writer) {
                const GCTextRow row = {&font,           text, k, k,          r,   box.left,
                                       top + k * h + r, 1,    0, foreground, fill};
                if (writer(gc, row))
                    continue;
                writer = nullptr;
            }
            for (int32_t c = 0; c < w; ++c)
                plotCell(gc, rows[r] & (0x80 >> c), foreground, int64_t(box.left) + c,
                         top + k * h + r);
        }
    }
    if (reach.skip)
        GCAdvancePattern(gc, pointsOf(gc, font, text, k1 + 1, n - 1, 0, font.height - 1));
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
    if (GCTextObserver observe = g_vekg.hooks.textDrawn)
        observe(gc, *box, text);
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

void GCDeclareTextRows(GMethod point, GCTextRowFn fn)
{
    g_vekg.textRows.write.store(fn, std::memory_order_relaxed);
    g_vekg.textRows.point.store(point, std::memory_order_relaxed);
}
