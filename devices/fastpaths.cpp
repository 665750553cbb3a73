// Fast versions of the point, line, rectangle and fill slots (15-18) for the
// bitmap device: runs written straight into the frame buffer (memset for rows,
// a stride walk for columns, blocks for thick points), with the generic
// slots' exact pixels and GC state. Each one falls back to its generic slot
// as soon as a slot it builds on is not the device's own or the generic one.
//
// The fast chain, and where each step clips (the generic chain is at the top
// of gc/point.cpp; the shared helpers are in gc/clip.cpp and gc/gc_private.h):
//   BmpDrawRectCoord (17): GCOutlineRect, the generic slot's rule: with
//       ROP_CLIP a rectangle missing the clip rectangle is dropped, the rest
//       cut to it (ClipRectAgainstRect); then fillRect and drawLine
//   BmpFillRectCoord (18) -> fillRect: the rows' ends clamped into the clip
//       rectangle as a line's endpoints are, then one block
//   BmpDrawLineCoord (16) -> drawLine: both endpoints clamped into the clip
//       rectangle (ClipPointAgainstRect), then rows, columns, runs or points
//   BmpDrawPointCoord (15) -> plotBlock / plotPixel
//     every write is cut to the Target: the frame buffer and, with ROP_CLIP,
//     the clip rectangle (targetOf, GCCutArea), which is what the generic
//     pixel slot's test and the device's writer together let through.
#include <cstdint>
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "gc/process_state.h"

namespace
{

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

// The device's own point and line slots: what the disc and the column fill
// stand in for (with the generic slots they leave the drawing to them).
bool fastLineSlots(const GC *gc)
{
    return pixelTierIsOurs(gc) &&
           gc->methods[GSLOT_DRAW_POINT_COORD] == asMethod(BmpDrawPointCoord) &&
           gc->methods[GSLOT_DRAW_LINE_COORD] == asMethod(BmpDrawLineCoord);
}

bool fillSlotIsOurs(const GC *gc)
{
    return slotHolds(gc, GSLOT_FILL_RECT_COORD, asMethod(BmpFillRectCoord),
                     asMethod(GCFillRectCoord));
}

// Where one call's pixels may land: the frame buffer less what the device
// drops (off the surface) and, with ROP_CLIP, what the clip test drops.
struct Target : GCArea {
    uint8_t *buffer;
    int64_t stride;
    uint8_t colour;
};

Target targetOf(const GC *gc, uint32_t bytes)
{
    Target t;
    const BmpPicture *p = BmpOpenPictureOf(gc);
    t.buffer = p ? p->state.buffer : nullptr;
    t.stride = p ? p->state.stride : 0;
    t.left = 0;
    t.top = 0;
    t.right = t.buffer ? int64_t(p->drawWidth) - 1 : -1;
    t.bottom = t.buffer ? int64_t(p->drawHeight) - 1 : -1;
    if (gc->rasterOp & ROP_CLIP)
        GCCutArea(&t, gc->clip);
    t.colour = uint8_t(bytes);
    return t;
}

// n bytes of colour from p. Short runs (a thick line's rows, narrow columns)
// with a few overlapping stores: a call of memset costs more than they do on
// a small core. Inlined even under -Os, which would make it a call per row.
__attribute__((always_inline)) inline void fillRun(uint8_t *p, uint8_t colour, size_t n)
{
    if (n >= 16) {
        std::memset(p, colour, n);
        return;
    }
    const uint32_t word = colour * 0x01010101u;
    if (n >= 4) {
        std::memcpy(p, &word, 4);
        std::memcpy(p + n - 4, &word, 4);
        if (n > 8) {
            std::memcpy(p + 4, &word, 4);
            std::memcpy(p + n - 8, &word, 4);
        }
    } else if (n > 0) {
        p[0] = colour;
        p[n / 2] = colour;
        p[n - 1] = colour;
    }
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
    // Row counts and steps in native words: 64-bit loop arithmetic costs a
    // 32-bit core several instructions a row.
    const ptrdiff_t stride = ptrdiff_t(t.stride);
    size_t rows = size_t(bottom - top + 1);
    if (n == 1) {
        for (; rows > 0; --rows, p += stride)
            *p = t.colour;
        return;
    }
    for (; rows > 0; --rows, p += stride)
        fillRun(p, t.colour, n);
}

void fillBlock(const Target &t, const GCArea &b)
{
    fillBlock(t, b.left, b.top, b.right, b.bottom);
}

// A point of a walk or a disc, whose coordinates fit in 32 bits as the
// target's bounds do (the frame's, cut to the clip rectangle).
inline void plotPixel(const Target &t, int32_t x, int32_t y)
{
    if (x >= int32_t(t.left) && x <= int32_t(t.right) && y >= int32_t(t.top) &&
        y <= int32_t(t.bottom))
        t.buffer[ptrdiff_t(y) * ptrdiff_t(t.stride) + x] = t.colour;
}

// The block between two corners (clamped into the clip rectangle), widened
// by the pen: a solid row, column or filled rectangle.
void fillBetween(const Target &t, const GCPen &pen, const GPoint &a, const GPoint &b)
{
    const int64_t left = a.x < b.x ? a.x : b.x, right = a.x < b.x ? b.x : a.x;
    const int64_t top = a.y < b.y ? a.y : b.y, bottom = a.y < b.y ? b.y : a.y;
    fillBlock(t, left - pen.left, top - pen.up, right + pen.right, bottom + pen.down);
}

inline void plotBlock(const Target &t, const GCPen &pen, int32_t x, int32_t y)
{
    if (pen.single())
        plotPixel(t, x, y);
    else
        fillBlock(t, x - pen.left, y - pen.up, x + pen.right, y + pen.down);
}

// A solid line with a pen larger than one pixel: the walk's points, run by
// run along the major axis, each run's pen blocks joined into one rectangle.
void drawRuns(GC *gc, const Target &t, const GCPen &pen, const GPoint &a, const GPoint &b)
{
    const bool flat = (b.x < a.x ? int64_t(a.x) - b.x : int64_t(b.x) - a.x) >=
                      (b.y < a.y ? int64_t(a.y) - b.y : int64_t(b.y) - a.y);
    bool started = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the walk's points are 32-bit
    const bool large = GCPenIsLarge(pen);
    GCBlockTrail trail = {}; // a large pen's runs overlap: only what each adds
    auto flush = [&] {
        const GCArea run = {(x0 < x1 ? x0 : x1) - pen.left, (y0 < y1 ? y0 : y1) - pen.up,
                            (x0 < x1 ? x1 : x0) + pen.right, (y0 < y1 ? y1 : y0) + pen.down};
        if (large)
            GCTrailBlock(&trail, run, [&](const GCArea &b) { fillBlock(t, b); });
        else
            fillBlock(t, run);
    };
    auto plot = [&](int32_t x, int32_t y) {
        if (!started || (flat ? y != y0 : x != x0)) {
            if (started)
                flush();
            started = true;
            x0 = x;
            y0 = y;
        }
        x1 = x;
        y1 = y;
    };
    if (large)
        GCWalkThickLine(gc, a.x, a.y, b.x, b.y, pen, plot);
    else
        GCWalkLineReaching(gc, a.x, a.y, b.x, b.y, plot);
    if (started)
        flush();
}

// A dashed row or column in a pen that is not large: the points of one run
// of the pattern share its state, so each run is stepped at once and drawn
// as one block; as the walk, only the steps that can reach the surface.
void drawDashedAxisLine(GC *gc, const Target &t, const GCPen &pen, const GPoint &a, const GPoint &b)
{
    const uint64_t length = GCWalkLength(a.x, a.y, b.x, b.y);
    uint64_t first = 0, last = length;
    if (length >= kGCWalkSkipFrom &&
        !GCStepsReaching(gc, a.x, a.y, b.x, b.y, 0, length, &first, &last))
        return;
    // Along the row (or column) from its first point on, at step k.
    const bool row = a.y == b.y;
    const int64_t start = row ? a.x : a.y, end = row ? b.x : b.y;
    for (uint64_t k = first; k <= last;) {
        GCStepPattern(gc);
        // The next patternCount steps only count down: the same state.
        const uint64_t rest = last - k < gc->patternCount ? last - k : gc->patternCount;
        gc->patternCount -= uint32_t(rest);
        if (gc->patternOn && !pen.empty()) {
            const int64_t lo = end < start ? start - int64_t(k + rest) : start + int64_t(k);
            const int64_t hi = lo + int64_t(rest);
            const int64_t x0 = row ? lo : a.x, x1 = row ? hi : a.x;
            const int64_t y0 = row ? a.y : lo, y1 = row ? a.y : hi;
            fillBlock(t, x0 - pen.left, y0 - pen.up, x1 + pen.right, y1 + pen.down);
        }
        k += rest + 1;
    }
    if (last < length)
        GCAdvancePattern(gc, length - last);
}

// GCDrawLineCoord with every point in device form bytes: endpoints clamped
// into the clip rectangle, one pattern step and one pen block per point.
void drawLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bytes)
{
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    const Target t = targetOf(gc, bytes);
    const GCPen pen = GCPenOf(gc);
    if (!gc->pattern) {
        gc->patternOn = 1; // what the first point's step does without a pattern
        if (pen.empty())
            return;
        if (a.y == b.y || a.x == b.x) {
            fillBetween(t, pen, a, b); // a row or a column: the pen blocks join into one
            return;
        }
        if (pen.single())
            GCWalkLineReaching(gc, a.x, a.y, b.x, b.y,
                               [&](int32_t x, int32_t y) { plotPixel(t, x, y); });
        else
            drawRuns(gc, t, pen, a, b);
        return;
    }
    const bool large = GCPenIsLarge(pen);
    if (!large && (a.x == b.x || a.y == b.y)) {
        drawDashedAxisLine(gc, t, pen, a, b);
        return;
    }
    // One walk for every pen: a large pen's blocks overlap, each adds only what is new.
    GCBlockTrail trail = {};
    auto plot = [&](int32_t x, int32_t y) {
        GCStepPattern(gc);
        if (!gc->patternOn || pen.empty())
            return;
        if (large)
            GCTrailBlock(&trail, GCPenBlock(pen, x, y), [&](const GCArea &p) { fillBlock(t, p); });
        else
            plotBlock(t, pen, x, y);
    };
    if (large)
        GCWalkThickLine(gc, a.x, a.y, b.x, b.y, pen, plot);
    else
        GCWalkLineReaching(gc, a.x, a.y, b.x, b.y, plot);
}

void backgroundRow(GC *gc, const GCLineArgs &l)
{
    drawLine(gc, l.x1, l.y1, l.x2, l.y2, gc->bgBytes);
}

void backgroundBlock(GC *gc, const GCArea &, const GCArea &b)
{
    fillBlock(targetOf(gc, gc->bgBytes), b);
}

// GCFillRectCoord: rows y1..y2 from x1 to x2 in the background colour.
void fillRect(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (y1 > y2)
        return;
    const uint32_t bytes = gc->bgBytes;
    if (gc->pattern) {
        GCFillRows(gc, x1, y1, x2, y2, backgroundRow, backgroundBlock);
        return;
    }
    // Solid: every row is clamped into the clip rectangle like a line's
    // endpoints, and the clamped rows are the rows between the clamped corners.
    gc->patternOn = 1;
    const GCPen pen = GCPenOf(gc);
    if (pen.empty())
        return;
    GPoint a = {x1, y1}, b = {x2, y2};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    fillBetween(targetOf(gc, bytes), pen, a, b); // a.y <= b.y: clamping keeps y1 <= y2
}

// grCircle's disc, for a pen of one pixel without a pattern and a disc inside
// the clip rectangle (so no row is clamped): the rows of the walk in the
// background colour, then its eight points per position in the foreground
// colour. Rows and points of one colour may be written in any order.
void drawDisc(GC *gc, int32_t cx, int32_t cy, int32_t r)
{
    const Target rows = targetOf(gc, gc->bgBytes), points = targetOf(gc, gc->fgBytes);
    const int64_t x0 = cx, y0 = cy;
    GCWalkCircle(r, [&](int64_t x, int64_t y) {
        const int64_t ends[4][2] = {{y, x}, {-y, x}, {-x, y}, {x, y}}; // row, half width
        for (const auto &row : ends)
            fillBlock(rows, x0 - row[1], y0 + row[0], x0 + row[1], y0 + row[0]);
    });
    GCWalkCircle(r, [&](int64_t x, int64_t y) {
        const int64_t pts[8][2] = {{x, y},  {-x, y},  {x, -y}, {-x, -y},
                                   {y, -x}, {-y, -x}, {y, x},  {-y, x}};
        for (const auto &p : pts)
            plotPixel(points, x0 + p[0], y0 + p[1]);
    });
    gc->patternOn = 1;
}

// The outline's points of a stamp in the mask of each row dy + r (s->half set).
void markOutline(BmpDiscStamp *s, int32_t r)
{
    std::memset(s->outline, 0, sizeof s->outline);
    GCWalkCircle(r, [&](int64_t x, int64_t y) {
        const int64_t pts[8][2] = {{x, y},  {-x, y},  {x, -y}, {-x, -y},
                                   {y, -x}, {-y, -x}, {y, x},  {-y, x}};
        for (const auto &p : pts)
            s->outline[p[1] + r][p[0] + s->half[p[1] + r]] = 0xFF;
    });
}

// The stamp of radius r made for the frame buffer's stride. Out of line:
// it runs once per radius and stride, and the discs' path stays short.
[[gnu::noinline]] void makeStamp(BmpDiscStamp &s, int32_t r, int64_t stride)
{
    for (int8_t &h : s.half)
        h = -1;
    GCWalkCircle(r, [&](int64_t x, int64_t y) {
        const int64_t rows[4][2] = {{y, x}, {-y, x}, {-x, y}, {x, y}}; // row, half width
        for (const auto &row : rows)
            if (row[1] > s.half[row[0] + r])
                s.half[row[0] + r] = int8_t(row[1]);
    });
    markOutline(&s, r);
    s.rows = 0;
    for (int32_t dy = -r; dy <= r; ++dy) {
        const int32_t h = s.half[dy + r];
        if (h < 0)
            continue;
        s.rowStart[s.rows] = int32_t(dy * stride - h);
        s.rowLength[s.rows] = uint8_t(2 * h + 1);
        std::memmove(s.outline[s.rows], s.outline[dy + r], sizeof s.outline[0]);
        ++s.rows;
    }
    s.stride = stride;
}

// The picture's stamp of radius r for its frame buffer's stride, made again
// when the stride changed.
const BmpDiscStamp &stampOf(BmpPicture *p, int32_t r)
{
    BmpDiscStamp &s = p->stamps[r];
    if (s.stride != p->state.stride)
        makeStamp(s, r, p->state.stride);
    return s;
}

uint8_t *rowOf(const BmpColumnFill &f, int32_t y)
{
    return f.frame + int64_t(y) * f.stride + f.left + f.first;
}

// Every pixel of the columns' rows tested against the column's bounds.
void paintByTest(const BmpColumnFill &f)
{
    const uint8_t colour = uint8_t(f.gc->fgBytes);
    const int16_t *top = f.top + f.first, *bottom = f.bottom + f.first;
    const int32_t n = f.last - f.first + 1;
    for (int32_t y = f.rowTop; y <= f.rowBottom; ++y) {
        uint8_t *row = rowOf(f, y);
        for (int32_t i = 0; i < n; ++i)
            if (top[i] <= y && y <= bottom[i])
                row[i] = colour;
    }
}

// rows runs of n bytes of colour from p on, stride apart. Out of line: its
// loop then keeps its values in registers, where the column fill's spilled
// them around every memset.
[[gnu::noinline]] void fillRuns(uint8_t *p, ptrdiff_t stride, size_t n, int32_t rows,
                                uint8_t colour)
{
    for (; rows > 0; --rows, p += stride)
        fillRun(p, colour, n);
}

// A bar of columns from `start` on that reach `height` rows from row c.
struct Bar {
    int32_t start, height;
};

// The rows of the columns on one side of row c (up: c and the rows above it,
// else the rows below it): the bars of a histogram, cut into rectangles as
// wide as the columns reaching their rows (a stack of the bars still open).
// Each run of a row is then written once, as a row sweep writes it, but
// without keeping the runs of every row. An empty column reaches no row.
void paintBars(const BmpColumnFill &f, Bar *stack, int32_t c, bool up)
{
    const uint8_t colour = uint8_t(f.gc->fgBytes);
    uint8_t *const origin = f.frame + int64_t(c) * f.stride + f.left;
    const ptrdiff_t stride = up ? -ptrdiff_t(f.stride) : ptrdiff_t(f.stride);
    const int16_t *top = f.top, *bottom = f.bottom;
    const int32_t last = f.last;
    int32_t depth = 0, open = 0; // open: the top bar's height, 0 without one
    for (int32_t i = f.first; i <= last + 1; ++i) {
        int32_t height = 0;
        if (i <= last && top[i] <= bottom[i])
            height = up ? c - top[i] + 1 : bottom[i] - c;
        int32_t start = i;
        while (open > height) {
            const Bar bar = stack[--depth];
            open = depth > 0 ? stack[depth - 1].height : 0;
            const int32_t below = open > height ? open : height;
            // Rows below + 1 .. bar.height away from c, columns bar.start .. i - 1.
            fillRuns(origin + stride * (up ? below : below + 1) + bar.start, stride,
                     size_t(i - bar.start), bar.height - below, colour);
            start = bar.start;
        }
        if (height > open) {
            stack[depth++] = {start, height};
            open = height;
        }
    }
}

// Every column holds the row c where its line meets the clamped base row (or
// the target's edge nearest to it): the rows from c up and those below it are
// each a histogram over the columns, written as rectangles. False when the
// scratch memory is missing (or a column misses c), and the rows are then
// tested pixel by pixel.
bool paintByRuns(const BmpColumnFill &f)
{
    const int32_t c = f.baseRow < f.top0 ? f.top0 : f.baseRow > f.bottom0 ? f.bottom0 : f.baseRow;
    const int16_t *top = f.top, *bottom = f.bottom;
    for (int32_t i = f.first, last = f.last; i <= last; ++i)
        if (top[i] <= bottom[i] && (top[i] > c || bottom[i] < c))
            return false;
    const int32_t n = f.last - f.first + 1;
    Bar *stack =
        static_cast<Bar *>(slab_dmalloc(uint32_t(size_t(n) * sizeof(Bar)), __FILE__, __LINE__));
    if (!stack)
        return false;
    paintBars(f, stack, c, true);
    if (f.rowBottom > c)
        paintBars(f, stack, c, false);
    slab_cbcontext_free(stack, __FILE__, __LINE__);
    return true;
}

// v clamped into lo..hi as ClipPointAgainstRect clamps a coordinate (lo first,
// so an inverted range gives hi).
inline int32_t clampInto(int32_t v, int32_t lo, int32_t hi)
{
    v = v < lo ? lo : v;
    return v > hi ? hi : v;
}

// A solid fill in the outline's colour covers the outline: its block is the
// rectangle between the clamped corners widened by the pen, and every edge
// is a line between two of those corners with the same pen. (The fill has
// then also set patternOn, as the edges would.)
bool edgesLieInTheFill(const GC *gc, const GRect &r)
{
    return (gc->rasterOp & ROP_FILL) && !gc->pattern && r.top <= r.bottom &&
           gc->fgBytes == gc->bgBytes;
}

} // namespace

// A point without a pattern in a pen of one pixel: the commonest point (text,
// circles) with the fewest tests.
bool plotSinglePoint(GC *gc, int32_t x, int32_t y)
{
    if (gc->pattern || gc->lineWidth != 1 || gc->lineHeight != 1)
        return false;
    gc->patternOn = 1;
    const BmpPicture *p = BmpPictureOf(gc);
    if (!p || uint32_t(x) >= p->drawWidth || uint32_t(y) >= p->drawHeight)
        return true;
    if ((gc->rasterOp & ROP_CLIP) && !GCPointInRect(x, y, gc->clip))
        return true;
    p->state.buffer[int64_t(y) * p->state.stride + x] = uint8_t(gc->fgBytes);
    return true;
}

void BmpDrawPointCoord(GC *gc, int32_t x, int32_t y)
{
    if (!pixelTierIsOurs(gc)) {
        GCDrawPointCoord(gc, x, y);
        return;
    }
    if (plotSinglePoint(gc, x, y))
        return;
    GCStepPattern(gc);
    if (!gc->patternOn)
        return;
    const GCPen pen = GCPenOf(gc);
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
    GCOutlineRect(
        gc, {x1, y1, x2, y2}, fillRect,
        [](GC *g, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
            drawLine(g, ax, ay, bx, by, g->fgBytes);
        },
        edgesLieInTheFill);
}

int32_t BmpStampsDiscs(const GC *gc)
{
    return fastLineSlots(gc) && !gc->pattern && GCPenOf(gc).single();
}

int32_t BmpDiscRows(GC *gc, int32_t radius, GCDiscRows *rows)
{
    BmpPicture *p = BmpOpenPictureOf(gc);
    if (!p || radius < 0 || radius > kBmpStampRadius)
        return 0;
    const BmpDiscStamp &s = stampOf(p, radius);
    *rows = {s.rows, s.rowStart, s.rowLength, s.outline};
    return 1;
}

int32_t BmpDrawDisc(GC *gc, int32_t cx, int32_t cy, int32_t radius)
{
    const GRect &c = gc->clip;
    const bool inside = radius >= 0 && int64_t(cx) - radius >= c.left &&
                        int64_t(cx) + radius <= c.right && int64_t(cy) - radius >= c.top &&
                        int64_t(cy) + radius <= c.bottom;
    if (!inside || !BmpOpenPictureOf(gc) || !BmpStampsDiscs(gc))
        return 0;
    // Small discs inside the frame too the powerline graph writes itself from the
    // stamps' rows (GCFrameRows::discRows).
    drawDisc(gc, cx, cy, radius);
    return 1;
}

int32_t BmpColumnFillBegin(GC *gc, int32_t base, BmpColumnFill *fill)
{
    *fill = BmpColumnFill{};
    const GCPen pen = GCPenOf(gc);
    if (!fastLineSlots(gc) || gc->pattern || gc->lineWidth != 1 || pen.empty())
        return 0;
    const Target t = targetOf(gc, gc->fgBytes);
    if (t.left > t.right || t.top > t.bottom)
        return 0;
    const uint32_t columns = uint32_t(t.right - t.left + 1);
    fill->top = static_cast<int16_t *>(
        slab_dmalloc(uint32_t(2 * columns * sizeof(int16_t)), __FILE__, __LINE__));
    if (!fill->top)
        return 0;
    fill->bottom = fill->top + columns;
    for (uint32_t i = 0; i < columns; ++i) {
        fill->top[i] = INT16_MAX;
        fill->bottom[i] = INT16_MIN;
    }
    fill->gc = gc;
    fill->frame = t.buffer;
    fill->stride = t.stride;
    fill->baseRow = clampInto(base, gc->clip.top, gc->clip.bottom);
    fill->left = int32_t(t.left);
    fill->right = int32_t(t.right);
    fill->top0 = int32_t(t.top);
    fill->bottom0 = int32_t(t.bottom);
    fill->up = int32_t(pen.up);
    fill->down = int32_t(pen.down);
    fill->first = INT32_MAX;
    fill->last = INT32_MIN;
    fill->rowTop = INT32_MAX;
    fill->rowBottom = INT32_MIN;
    return 1;
}

// The column of GDrawLineCoord(x, y, x, base): both ends clamped into the clip
// rectangle, the pen's rows above and below, what the target accepts. Every
// column holds the clamped base row (or its pen rows), so the columns at one x
// join into one run.
void BmpColumnFillAdd(BmpColumnFill *fill, int32_t x, int32_t y)
{
    const GRect &c = fill->gc->clip;
    const int32_t ax = clampInto(x, c.left, c.right), ay = clampInto(y, c.top, c.bottom);
    const int32_t by = fill->baseRow;
    fill->drawn = 1;
    if (ax < fill->left || ax > fill->right)
        return;
    // The ends held to the target's rows first: the pen's rows then move them
    // without overflow (top0 >= 0, bottom0 below 2^15, the pen's rows >= 0).
    const int32_t top0 = fill->top0, bottom0 = fill->bottom0;
    int32_t lo = ay < by ? ay : by, hi = ay < by ? by : ay;
    lo = lo > top0 ? lo : top0;
    hi = hi < bottom0 ? hi : bottom0;
    const int32_t top = uint32_t(fill->up) > uint32_t(lo) - uint32_t(top0) ? top0 : lo - fill->up;
    const int32_t bottom =
        uint32_t(fill->down) > uint32_t(bottom0) - uint32_t(hi) ? bottom0 : hi + fill->down;
    if (top > bottom)
        return;
    const int32_t i = ax - fill->left;
    if (top < fill->top[i])
        fill->top[i] = int16_t(top);
    if (bottom > fill->bottom[i])
        fill->bottom[i] = int16_t(bottom);
    fill->first = i < fill->first ? i : fill->first;
    fill->last = i > fill->last ? i : fill->last;
    fill->rowTop = top < fill->rowTop ? top : fill->rowTop;
    fill->rowBottom = bottom > fill->rowBottom ? bottom : fill->rowBottom;
}

// Writes the gathered columns row by row: cache lines in order, whatever the
// width, instead of one frame-buffer row per pixel of a column.
void BmpColumnFillEnd(BmpColumnFill *fill)
{
    if (fill->drawn)
        fill->gc->patternOn = 1; // as each line's first point without a pattern
    if (fill->rowTop <= fill->rowBottom && !paintByRuns(*fill))
        paintByTest(*fill);
    if (fill->top)
        slab_cbcontext_free(fill->top, __FILE__, __LINE__);
    fill->top = fill->bottom = nullptr;
}

void BmpInstallFastPaths(GC *gc)
{
    if (!g_vekg.hooks.bmp.fastPaths)
        return;
    // On the stack: asMethod is a cast, so a static table would need a guarded
    // initialisation (and the C++ runtime in a C program's static link).
    const GCSlotMethod methods[] = {
        {GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord)},
        {GSLOT_DRAW_LINE_COORD, asMethod(BmpDrawLineCoord)},
        {GSLOT_DRAW_RECT_COORD, asMethod(BmpDrawRectCoord)},
        {GSLOT_FILL_RECT_COORD, asMethod(BmpFillRectCoord)},
    };
    GCInstallMethods(gc, methods);
}

// Row `row` of the bitmap of the glyph of character `code`.
inline uint8_t glyphBits(const GCTextRow &row, char code)
{
    const GFont &font = *row.font;
    const uint8_t c = uint8_t(code);
    const uint8_t glyph = font.charMap ? font.charMap[c] : c;
    return font.bitmap[size_t(glyph) * size_t(font.bytesPerGlyph) + row.row];
}

// Cells from..to of a text row (all in the target), glyph by glyph: set bits
// in fg, clear ones in bg when the row fills. The row's coordinates fit in 32
// bits, so do its cell numbers less one (from and to), and the cells between
// them lie in the target: 32-bit steps throughout.
void writeRowCells(const GCTextRow &row, const Target &t, uint32_t w, uint32_t from, uint32_t to,
                   uint8_t fg, uint8_t bg)
{
    const bool along = row.dy == 0;
    const ptrdiff_t stride = along ? 1 : -ptrdiff_t(t.stride);
    const int32_t x = int32_t(along ? row.x + from : row.x);
    const int32_t y = int32_t(along ? row.y : row.y - from);
    uint8_t *cell = t.buffer + ptrdiff_t(y) * ptrdiff_t(t.stride) + x; // cell from
    const uint32_t kFirst = from / w, kLast = to / w;
    for (uint32_t k = kFirst; k <= kLast; ++k) {
        // The glyph's columns c0 .. c1, as bits from bit 7 down.
        const int32_t c0 = k == kFirst ? int32_t(from - k * w) : 0;
        const int32_t c1 = k == kLast ? int32_t(to - k * w) : int32_t(w) - 1;
        const uint32_t columns = (0xFFu >> c0) & (0xFF00u >> (c1 + 1));
        const uint32_t bits = glyphBits(row, row.text[row.first + k]) & columns;
        if (row.fill) {
            for (int32_t c = c0; c <= c1; ++c)
                cell[(c - c0) * stride] = (bits & (0x80u >> c)) ? fg : bg;
        } else {
            for (uint32_t left = bits; left; left &= ~(0x80u >> (__builtin_clz(left) - 24)))
                cell[(__builtin_clz(left) - 24 - c0) * stride] = fg;
        }
        cell += (c1 - c0 + 1) * stride;
    }
}

// The cells of the row that lie in the target are written straight into the
// frame buffer; the point slot would draw them one by one with the same
// tests (frame, clip) and leave patternOn set once it drew any cell.
int32_t BmpDrawTextRow(GC *gc, const GCTextRow &row)
{
    if (!pixelTierIsOurs(gc) || gc->methods[GSLOT_DRAW_POINT_COORD] != asMethod(BmpDrawPointCoord))
        return 0;
    const GFont &font = *row.font;
    const int32_t w = font.width < 8 ? font.width : 8;
    if (row.last < row.first || w <= 0)
        return 1;
    const Target t = targetOf(gc, row.foreground);
    // The cells i in [from, to] lie in the target: the row's fixed coordinate
    // inside it, the moving one between its edges. Coordinates and the last
    // cell's number fit in 32 bits, and so do the differences taken here.
    const uint32_t last = uint32_t(row.last - row.first) * uint32_t(w) + uint32_t(w - 1);
    const int32_t x = int32_t(row.x), y = int32_t(row.y);
    const int32_t left = int32_t(t.left), top = int32_t(t.top);
    const int32_t right = int32_t(t.right), bottom = int32_t(t.bottom);
    uint32_t from = 1, to = 0;
    if (row.dy == 0) {
        if (y >= top && y <= bottom && x <= right) {
            from = x < left ? uint32_t(left) - uint32_t(x) : 0;
            to = uint32_t(right) - uint32_t(x);
        }
    } else if (x >= left && x <= right && y >= top) {
        from = y > bottom ? uint32_t(y) - uint32_t(bottom) : 0;
        to = uint32_t(y) - uint32_t(top);
    }
    to = to < last ? to : last;
    if (t.buffer && from <= to)
        writeRowCells(row, t, uint32_t(w), from, to, uint8_t(row.foreground), uint8_t(gc->bgBytes));
    // Cells off the target step the pattern too: any cell drawn or painted sets patternOn.
    if (row.fill) {
        gc->patternOn = 1;
        return 1;
    }
    const uint8_t mask = uint8_t(0xFF00u >> w);
    for (const char *c = row.text + row.first, *end = row.text + row.last; c <= end; ++c) {
        if (glyphBits(row, *c) & mask) {
            gc->patternOn = 1;
            break;
        }
    }
    return 1;
}
