// Fast versions of the point, line, rectangle and fill slots (15-18) for the
// bitmap device: runs written straight into the frame buffer (memset for rows,
// a stride walk for columns, blocks for thick points), with the generic
// slots' exact pixels and GC state. Each one falls back to its generic slot
// as soon as a slot it builds on is not the device's own or the generic one.
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"

namespace
{

bool g_fastPaths = true;

bool slotHolds(const GC *gc, int id, GMethod a, GMethod b)
{
    return gc->methods[id] == a || gc->methods[id] == b;
}

// Pixels end in the device's one-byte writer behind the generic clip test.
bool pixelTierIsOurs(const GC *gc)
{
    return gc->methods[GSLOT_DRAW_PIXEL_DIRECT] == asMethod(BmpDrawPixelDirect8) &&
           gc->methods[GSLOT_DRAW_PIXEL_COORD] == asMethod(GCDrawPixelCoord);
}

bool pointTierIsOurs(const GC *gc)
{
    return pixelTierIsOurs(gc) && slotHolds(gc, GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord),
                                            asMethod(GCDrawPointCoord));
}

bool lineTierIsOurs(const GC *gc)
{
    return pointTierIsOurs(gc) && slotHolds(gc, GSLOT_DRAW_LINE_COORD, asMethod(BmpDrawLineCoord),
                                            asMethod(GCDrawLineCoord));
}

bool fillSlotIsOurs(const GC *gc)
{
    return slotHolds(gc, GSLOT_FILL_RECT_COORD, asMethod(BmpFillRectCoord),
                     asMethod(GCFillRectCoord));
}

// Where one call's pixels may land: the frame buffer less what the device
// drops (off the surface) and, with ROP_CLIP, what the clip test drops.
struct Target {
    uint8_t *buffer;
    int64_t stride;
    int64_t left, top, right, bottom; // inclusive; empty when left > right or top > bottom
    uint8_t colour;
};

Target targetOf(const GC *gc, uint32_t bytes)
{
    Target t;
    t.buffer = g_pMainBuffer;
    t.stride = g_bmpState.stride;
    t.left = 0;
    t.top = 0;
    t.right = t.buffer ? int64_t(g_bmpDrawWidth) - 1 : -1;
    t.bottom = t.buffer ? int64_t(g_bmpDrawHeight) - 1 : -1;
    if (gc->rasterOp & ROP_CLIP) {
        const GRect &c = gc->clip;
        t.left = c.left > t.left ? c.left : t.left;
        t.top = c.top > t.top ? c.top : t.top;
        t.right = c.right < t.right ? c.right : t.right;
        t.bottom = c.bottom < t.bottom ? c.bottom : t.bottom;
    }
    t.colour = uint8_t(bytes);
    return t;
}

// The pen block around a point spans x - left .. x + right, y - up .. y + down.
struct Pen {
    int64_t left, right, up, down;
    bool empty() const
    {
        return left + right < 0 || up + down < 0;
    }
    bool single() const
    {
        return left == 0 && right == 0 && up == 0 && down == 0;
    }
};

Pen penOf(const GC *gc)
{
    const int64_t w = gc->lineWidth, h = gc->lineHeight;
    return {(w - 1) / 2, w / 2, (h - 1) / 2, h / 2};
}

// Every pixel of the rectangle that the target accepts.
void fillBlock(const Target &t, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    if (left < t.left)
        left = t.left;
    if (top < t.top)
        top = t.top;
    if (right > t.right)
        right = t.right;
    if (bottom > t.bottom)
        bottom = t.bottom;
    if (left > right || top > bottom)
        return;
    uint8_t *p = t.buffer + top * t.stride + left;
    const size_t n = size_t(right - left + 1);
    if (n == 1) {
        for (int64_t y = top; y <= bottom; ++y, p += t.stride)
            *p = t.colour;
        return;
    }
    for (int64_t y = top; y <= bottom; ++y, p += t.stride)
        std::memset(p, t.colour, n);
}

inline void plotPixel(const Target &t, int64_t x, int64_t y)
{
    if (x >= t.left && x <= t.right && y >= t.top && y <= t.bottom)
        t.buffer[y * t.stride + x] = t.colour;
}

inline void plotBlock(const Target &t, const Pen &pen, int64_t x, int64_t y)
{
    if (pen.single())
        plotPixel(t, x, y);
    else
        fillBlock(t, x - pen.left, y - pen.up, x + pen.right, y + pen.down);
}

// A solid line with a pen larger than one pixel: the walk's points, run by
// run along the major axis, each run's pen blocks joined into one rectangle.
void drawRuns(const Target &t, const Pen &pen, const GPoint &a, const GPoint &b)
{
    const bool flat = (b.x < a.x ? int64_t(a.x) - b.x : int64_t(b.x) - a.x) >=
                      (b.y < a.y ? int64_t(a.y) - b.y : int64_t(b.y) - a.y);
    int64_t x0 = a.x, y0 = a.y, x1 = a.x, y1 = a.y;
    auto flush = [&] {
        fillBlock(t, (x0 < x1 ? x0 : x1) - pen.left, (y0 < y1 ? y0 : y1) - pen.up,
                  (x0 < x1 ? x1 : x0) + pen.right, (y0 < y1 ? y1 : y0) + pen.down);
    };
    GCWalkLine(a.x, a.y, b.x, b.y, [&](int64_t x, int64_t y) {
        if (flat ? y != y0 : x != x0) {
            flush();
            x0 = x;
            y0 = y;
        }
        x1 = x;
        y1 = y;
    });
    flush();
}

// GCDrawLineCoord with every point in device form bytes: endpoints clamped
// into the clip rectangle, one pattern step and one pen block per point.
void drawLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bytes)
{
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    const Target t = targetOf(gc, bytes);
    const Pen pen = penOf(gc);
    if (!gc->pattern) {
        gc->patternOn = 1; // what the first point's step does without a pattern
        if (pen.empty())
            return;
        if (a.y == b.y || a.x == b.x) {
            // A row or a column: the pen blocks join into one rectangle.
            const int64_t left = a.x < b.x ? a.x : b.x, right = a.x < b.x ? b.x : a.x;
            const int64_t top = a.y < b.y ? a.y : b.y, bottom = a.y < b.y ? b.y : a.y;
            fillBlock(t, left - pen.left, top - pen.up, right + pen.right, bottom + pen.down);
            return;
        }
        if (pen.single())
            GCWalkLine(a.x, a.y, b.x, b.y, [&](int64_t x, int64_t y) { plotPixel(t, x, y); });
        else
            drawRuns(t, pen, a, b);
        return;
    }
    GCWalkLine(a.x, a.y, b.x, b.y, [&](int64_t x, int64_t y) {
        GCStepPattern(gc);
        if (gc->patternOn && !pen.empty())
            plotBlock(t, pen, x, y);
    });
}

void backgroundRow(GC *gc, const GCLineArgs &l)
{
    drawLine(gc, l.x1, l.y1, l.x2, l.y2, gc->bgBytes);
}

// GCFillRectCoord: rows y1..y2 from x1 to x2 in the background colour.
void fillRect(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (y1 > y2)
        return;
    const uint32_t bytes = gc->bgBytes;
    if (gc->pattern) {
        GCFillRows(gc, x1, y1, x2, y2, backgroundRow);
        return;
    }
    // Solid: every row is clamped into the clip rectangle like a line's
    // endpoints, and the clamped rows are the rows between the clamped corners.
    gc->patternOn = 1;
    const Pen pen = penOf(gc);
    if (pen.empty())
        return;
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    const int64_t left = a.x < b.x ? a.x : b.x, right = a.x < b.x ? b.x : a.x;
    fillBlock(targetOf(gc, bytes), left - pen.left, int64_t(a.y) - pen.up, right + pen.right,
              int64_t(b.y) + pen.down);
}

bool overlaps(const GRect &r, const GRect &c)
{
    return !(r.right < c.left || c.right < r.left || r.bottom < c.top || c.bottom < r.top);
}

} // namespace

void BmpDrawPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!pixelTierIsOurs(gc)) {
        GCDrawPointCoord(gc, x, y);
        return;
    }
    GCStepPattern(gc);
    if (!gc->patternOn)
        return;
    const Pen pen = penOf(gc);
    if (!pen.empty())
        plotBlock(targetOf(gc, gc->fgBytes), pen, x, y);
}

void BmpDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!pointTierIsOurs(gc)) {
        GCDrawLineCoord(gc, x1, y1, x2, y2);
        return;
    }
    drawLine(gc, x1, y1, x2, y2, gc->fgBytes);
}

void BmpFillRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!lineTierIsOurs(gc)) {
        GCFillRectCoord(gc, x1, y1, x2, y2);
        return;
    }
    fillRect(gc, x1, y1, x2, y2);
}

// GCDrawRectCoord: optional clip (its edge mask) and fill, then the surviving edges.
void BmpDrawRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!lineTierIsOurs(gc) || !fillSlotIsOurs(gc)) {
        GCDrawRectCoord(gc, x1, y1, x2, y2);
        return;
    }
    GRect r = {x1, y1, x2, y2};
    int32_t edges = 15;
    if (gc->rasterOp & ROP_CLIP) {
        if (!overlaps(r, gc->clip))
            return;
        edges = ClipRectAgainstRect(&r, &gc->clip);
    }
    if (gc->rasterOp & ROP_FILL)
        fillRect(gc, r.left, r.top, r.right, r.bottom);
    const uint32_t bytes = gc->fgBytes;
    if (edges & 8)
        drawLine(gc, r.left, r.top, r.right, r.top, bytes);
    if (edges & 2)
        drawLine(gc, r.left, r.bottom, r.right, r.bottom, bytes);
    if (edges & 4)
        drawLine(gc, r.left, r.top, r.left, r.bottom, bytes);
    if (edges & 1)
        drawLine(gc, r.right, r.top, r.right, r.bottom, bytes);
}

int32_t BmpInstallFastPaths(GC *gc)
{
    if (!g_fastPaths)
        return 0;
    const struct {
        int32_t id;
        GMethod method;
    } methods[] = {
        {GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord)},
        {GSLOT_DRAW_LINE_COORD, asMethod(BmpDrawLineCoord)},
        {GSLOT_DRAW_RECT_COORD, asMethod(BmpDrawRectCoord)},
        {GSLOT_FILL_RECT_COORD, asMethod(BmpFillRectCoord)},
    };
    for (const auto &m : methods)
        if (RegisterGCMethod(gc, m.id, m.method) != 0)
            return -1;
    return 0;
}

void BmpUseFastPaths(int on)
{
    g_fastPaths = on != 0;
}
