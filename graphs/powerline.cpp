// The powerline graph: value pairs as dots on one common scale (600 to 1800),
// pairs on the same pixel merged into larger dots, a limit zone in yellow,
// labels and captions. Draws through the gr layer and the graph toolkit. The
// pairs are merged before the picture opens, into a count per pixel of the
// plot and its rim and a list of those pixels in first-pair order: memory
// follows the plot and the distinct dots, not the pairs; it is released before
// the labels.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "graphs/graphs_private.h"

static_assert(offsetof(GrLinkPoint, x) == 0 && offsetof(GrLinkPoint, y) == 4 &&
                  offsetof(GrLinkPoint, hits) == 8 && sizeof(GrLinkPoint) == 12,
              "GrLinkPoint: x, y and hits, 32 bits each, in this order");

const char *const g_linkLabels[5][5] = {
    {"0", "150", "300", "450", "600"},   {"0", "225", "450", "675", "900"},
    {"0", "300", "600", "900", "1200"},  {"0", "375", "750", "1125", "1500"},
    {"0", "450", "900", "1350", "1800"},
};

namespace
{

int32_t labelRowOf(int32_t scaleTop)
{
    return scaleTop / 300 - 2;
}

GPoint mapPair(const GrFrame *frame, int32_t x, int32_t y)
{
    GPoint p = {x, y};
    GrFrameMapPoint(frame, &p, &p);
    return p;
}

void drawGrid(GC *gc, const GRect &plot)
{
    const uint32_t h = uint32_t(plot.bottom - plot.top);
    const uint32_t w = uint32_t(plot.right - plot.left);
    for (uint32_t i = 0; i <= 8; ++i) {
        const int32_t y = int32_t(uint32_t(plot.bottom) - ((i * h) >> 3));
        grSetColor(gc, GR_GRID);
        grLine(gc, plot.left, y, plot.right, y);
        grSetColor(gc, GR_BLACK);
        if (i % 2 == 0)
            grLine(gc, plot.left, y, plot.left + 3, y);
        else
            grLine(gc, plot.left, y, plot.left, y);
    }
    for (uint32_t i = 0; i <= 8; ++i) {
        const int32_t x = int32_t(uint32_t(plot.left) + ((i * w) >> 3));
        grSetColor(gc, GR_GRID);
        grLine(gc, x, plot.bottom, x, plot.top);
        grSetColor(gc, GR_BLACK);
        if (i % 2 == 0)
            grLine(gc, x, plot.bottom, x, plot.bottom - 3);
        else
            grLine(gc, x, plot.bottom, x, plot.bottom);
    }
}

// The plot's pixels and those within a dot's radius of it: a dot centred
// elsewhere draws only outside the plot, where the margins paint over it.
struct DotArea {
    int32_t left, top, width, height;
    bool holds(int32_t x, int32_t y) const
    {
        return uint32_t(x - left) < uint32_t(width) && uint32_t(y - top) < uint32_t(height);
    }
};

DotArea dotAreaOf(const GRect &plot)
{
    const int64_t reach = kGrLinkLargestDot + 1;
    const int64_t l = plot.left < plot.right ? plot.left : plot.right;
    const int64_t r = plot.left < plot.right ? plot.right : plot.left;
    const int64_t t = plot.top < plot.bottom ? plot.top : plot.bottom;
    const int64_t b = plot.top < plot.bottom ? plot.bottom : plot.top;
    return {int32_t(l - reach), int32_t(t - reach), int32_t(r - l + 1 + 2 * reach),
            int32_t(b - t + 1 + 2 * reach)};
}

// A block of the list of dot pixels in the order of their first pairs.
struct OrderBlock {
    OrderBlock *next;
    uint32_t used, size;
    uint32_t cells[1]; // size of them
};

constexpr uint32_t kOrderBlockCells = 16384;

// A pixel beyond the dot area (only pairs beyond the scale get there): it
// draws nothing that stays, but its colours may be converted first.
struct FarDot {
    int32_t x, y;
    uint32_t hits; // 0: free slot
    uint32_t firstPair;
};

// The merged dots: hits per pixel of the dot area (saturated at kGrLinkLargestDot),
// the pixels in first-pair order, and the pixels beyond the area.
struct DotSet {
    DotArea area;
    uint8_t *hits;
    OrderBlock *first, *last;
    FarDot *far;
    uint32_t farMask;
    int32_t farFirstOfLargest; // far slot of the first far dot of the largest class, or -1
};

void freeDots(DotSet *dots)
{
    for (OrderBlock *b = dots->first; b;) {
        OrderBlock *next = b->next;
        slab_cbcontext_free(b, __FILE__, __LINE__);
        b = next;
    }
    if (dots->hits)
        slab_cbcontext_free(dots->hits, __FILE__, __LINE__);
    if (dots->far)
        slab_cbcontext_free(dots->far, __FILE__, __LINE__);
    *dots = DotSet{};
}

bool appendCell(DotSet *dots, uint32_t cell, uint32_t remaining)
{
    OrderBlock *b = dots->last;
    if (!b || b->used == b->size) {
        const uint32_t size = remaining < kOrderBlockCells ? remaining : kOrderBlockCells;
        const size_t bytes = offsetof(OrderBlock, cells) + size_t(size) * sizeof(uint32_t);
        b = static_cast<OrderBlock *>(slab_dmalloc(uint32_t(bytes), __FILE__, __LINE__));
        if (!b)
            return false;
        b->next = nullptr;
        b->used = 0;
        b->size = size;
        (dots->last ? dots->last->next : dots->first) = b;
        dots->last = b;
    }
    b->cells[b->used++] = cell;
    return true;
}

// Slots for n pixels beyond the dot area: a power of two at least twice n.
uint32_t farSlots(uint32_t n)
{
    uint32_t slots = 16;
    while (slots / 2 < n)
        slots *= 2;
    return slots;
}

uint32_t hashPixel(int32_t x, int32_t y)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h;
}

void countFar(DotSet *dots, const GPoint &p, uint32_t pair)
{
    for (uint32_t s = hashPixel(p.x, p.y) & dots->farMask;; s = (s + 1) & dots->farMask) {
        FarDot &d = dots->far[s];
        if (d.hits == 0) {
            d = {p.x, p.y, 1, pair};
            return;
        }
        if (d.x == p.x && d.y == p.y) {
            d.hits += d.hits < kGrLinkLargestDot;
            return;
        }
    }
}

// Pixel of each value 0..top on each axis, when the pairs outnumber them.
struct AxisTables {
    int32_t top;
    int32_t *x, *y; // null: map every pair
};

GPoint mapValues(const GrFrame *frame, const AxisTables &t, uint16_t x, uint16_t y)
{
    if (t.x && x <= t.top && y <= t.top)
        return {t.x[x], t.y[y]};
    return mapPair(frame, x, y);
}

// Merges the pairs: one mapping per pair, a count per pixel, a list entry per
// new pixel. False when memory runs out (the set is then empty).
bool collectDots(const GrFrame *frame, int32_t count, const uint16_t *xs, const uint16_t *ys,
                 uint32_t beyondScale, DotSet *dots)
{
    *dots = DotSet{};
    dots->farFirstOfLargest = -1;
    dots->area = dotAreaOf(frame->plot);
    const DotArea &a = dots->area;
    const uint64_t cells = uint64_t(a.width) * uint64_t(a.height);
    dots->hits = static_cast<uint8_t *>(slab_dcalloc(uint32_t(cells), 1, __FILE__, __LINE__));
    if (beyondScale > 0) {
        dots->farMask = farSlots(beyondScale) - 1;
        dots->far = static_cast<FarDot *>(
            slab_dcalloc(dots->farMask + 1, sizeof(FarDot), __FILE__, __LINE__));
    }
    AxisTables t = {frame->xMax, nullptr, nullptr};
    if (count > 2 * (t.top + 1))
        t.x = static_cast<int32_t *>(
            slab_dmalloc(uint32_t(2 * (t.top + 1) * sizeof(int32_t)), __FILE__, __LINE__));
    bool ok = dots->hits && (beyondScale == 0 || dots->far) && (count <= 2 * (t.top + 1) || t.x);
    if (ok && t.x) {
        t.y = t.x + t.top + 1;
        for (int32_t v = 0; v <= t.top; ++v) {
            const GPoint p = mapPair(frame, v, v);
            t.x[v] = p.x;
            t.y[v] = p.y;
        }
    }
    uint32_t distinct = 0;
    for (int32_t i = 0; ok && i < count; ++i) {
        if (xs[i] == 0 && ys[i] == 0)
            continue;
        const GPoint p = mapValues(frame, t, xs[i], ys[i]);
        if (!a.holds(p.x, p.y)) {
            countFar(dots, p, uint32_t(i));
            continue;
        }
        const uint32_t cell = uint32_t(p.y - a.top) * uint32_t(a.width) + uint32_t(p.x - a.left);
        uint8_t &h = dots->hits[cell];
        if (h == 0) {
            // At most one new pixel per pair left, and no more than the area has.
            const uint64_t left =
                uint64_t(count - i) < cells - distinct ? uint64_t(count - i) : cells - distinct;
            ok = appendCell(dots, cell, uint32_t(left));
            ++distinct;
        }
        h += h < kGrLinkLargestDot;
    }
    if (t.x)
        slab_cbcontext_free(t.x, __FILE__, __LINE__);
    if (!ok)
        freeDots(dots);
    return ok;
}

// The box GrPointInSegmentBox tests for the segment p-q; empty (left > right)
// for a level or upright segment.
GRect segmentBox(const GPoint &p, const GPoint &q)
{
    if (p.x == q.x || p.y == q.y)
        return {1, 0, 0, 0};
    return {p.x < q.x ? p.x : q.x, p.y < q.y ? p.y : q.y, p.x < q.x ? q.x : p.x,
            p.y < q.y ? q.y : p.y};
}

bool inBox(const GRect &r, int32_t x, int32_t y)
{
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

struct DotPainter {
    GC *gc;
    GRect boxA, boxB; // the limit zone: the boxes of the segments o-a and o-b
    int32_t zone;     // -1 before the first dot
    bool set[2];      // the zone's colours have been set
    int32_t zoneOf(int32_t x, int32_t y) const
    {
        return inBox(boxA, x, y) || inBox(boxB, x, y);
    }
    // The colours are set only when the zone changes.
    void enterZone(int32_t inZone)
    {
        if (inZone == zone)
            return;
        GrLinkSetDotColours(gc, inZone);
        zone = inZone;
        set[inZone] = true;
    }
    void dot(int32_t x, int32_t y, uint32_t hits)
    {
        enterZone(zoneOf(x, y));
        const int32_t radius = int32_t(hits > kGrLinkLargestDot ? kGrLinkLargestDot : hits) + 1;
        if (!BmpDrawDisc(gc, x, y, radius))
            grCircle(gc, x, y, radius);
    }
};

// The first far dot of the largest class and whether each zone has far dots.
void scanFarDots(DotSet *dots, const DotPainter &painter, uint32_t *largest, bool zones[2])
{
    *largest = 0;
    for (uint32_t s = 0; dots->far && s <= dots->farMask; ++s) {
        const FarDot &d = dots->far[s];
        if (d.hits == 0)
            continue;
        zones[painter.zoneOf(d.x, d.y)] = true;
        const FarDot *best =
            dots->farFirstOfLargest < 0 ? nullptr : &dots->far[dots->farFirstOfLargest];
        if (!best || d.hits > best->hits || (d.hits == best->hits && d.firstPair < best->firstPair))
            dots->farFirstOfLargest = int32_t(s);
    }
    if (dots->farFirstOfLargest >= 0)
        *largest = dots->far[dots->farFirstOfLargest].hits;
}

// The first pair on a pixel of the dot area.
uint32_t firstPairOn(const GrFrame *frame, const DotArea &a, uint32_t cell, int32_t count,
                     const uint16_t *xs, const uint16_t *ys)
{
    for (int32_t i = 0; i < count; ++i) {
        if (xs[i] == 0 && ys[i] == 0)
            continue;
        const GPoint p = mapPair(frame, xs[i], ys[i]);
        if (a.holds(p.x, p.y) &&
            uint32_t(p.y - a.top) * uint32_t(a.width) + uint32_t(p.x - a.left) == cell)
            return uint32_t(i);
    }
    return 0;
}

// Draws larger dots first (hits 6 and more, then 5 down to 1), each class in
// first-pair order, so smaller ones lie on top. Dots beyond the dot area draw
// nothing that stays; they count only for the order in which the zone colours
// are first set (the palette's order): the first dot of the largest class
// sets its zone's colours first, and a zone seen only there is set at the end.
void drawDots(GC *gc, DotSet *dots, const GrFrame *frame, int32_t count, const uint16_t *xs,
              const uint16_t *ys, const GPoint &o, const GPoint &a, const GPoint &b)
{
    DotPainter painter = {gc, segmentBox(o, a), segmentBox(o, b), -1, {false, false}};
    const DotArea &area = dots->area;
    uint32_t farLargest = 0;
    bool farZones[2] = {false, false};
    scanFarDots(dots, painter, &farLargest, farZones);
    if (farLargest > 0) {
        uint32_t nearLargest = 0, nearFirst = 0;
        for (const OrderBlock *blk = dots->first; blk; blk = blk->next)
            for (uint32_t i = 0; i < blk->used; ++i)
                if (dots->hits[blk->cells[i]] > nearLargest) {
                    nearLargest = dots->hits[blk->cells[i]];
                    nearFirst = blk->cells[i];
                }
        const FarDot &f = dots->far[dots->farFirstOfLargest];
        if (farLargest > nearLargest ||
            (farLargest == nearLargest &&
             f.firstPair < firstPairOn(frame, area, nearFirst, count, xs, ys)))
            painter.enterZone(painter.zoneOf(f.x, f.y));
    }
    // A pass ends at its class's last dot: the dots of each class are counted first.
    uint32_t inClass[kGrLinkLargestDot + 1] = {};
    for (const OrderBlock *blk = dots->first; blk; blk = blk->next)
        for (uint32_t i = 0; i < blk->used; ++i)
            ++inClass[dots->hits[blk->cells[i]]];
    for (uint32_t r = kGrLinkLargestDot; r >= 1; --r) {
        uint32_t left = inClass[r];
        for (const OrderBlock *blk = dots->first; blk && left > 0; blk = blk->next)
            for (uint32_t i = 0; i < blk->used && left > 0; ++i) {
                const uint32_t cell = blk->cells[i];
                if (dots->hits[cell] != r)
                    continue;
                --left;
                painter.dot(area.left + int32_t(cell % uint32_t(area.width)),
                            area.top + int32_t(cell / uint32_t(area.width)), r);
            }
    }
    for (int32_t z = 0; z < 2; ++z)
        if (farZones[z] && !painter.set[z])
            painter.enterZone(z);
}

// The frame of the pairs: both axes from 0 to the scale top of the largest
// value. beyondScale counts the pairs with a value above the scale top.
GrFrame pairFrame(const GRect &plot, int32_t count, const uint16_t *xs, const uint16_t *ys,
                  uint32_t *beyondScale)
{
    GrFrame frame;
    GrFrameInit(&frame, nullptr, &plot, 1);
    int32_t largest = 0;
    uint32_t beyond = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = xs[i] > ys[i] ? xs[i] : ys[i];
        largest = v > largest ? v : largest;
        beyond += v > 1800;
    }
    frame.xMax = frame.yMax = GrLinkScaleTop(largest);
    GrFrameSetView(&frame, 0);
    *beyondScale = beyond;
    return frame;
}

// The dots of a call: the merged set, or with the direct method (a test
// switch) its records.
struct Dots {
    DotSet set;
    const GrDirectDots *direct;
    GrLinkPoint *records;
    int32_t used;
};

void releaseDots(Dots *dots)
{
    freeDots(&dots->set);
    if (dots->records)
        dots->direct->release(dots->records);
    dots->records = nullptr;
}

// 0; ENOMEM when memory runs out, EINVAL for a plot larger than any picture's;
// nothing is then held.
int32_t mergeDots(const GrFrame *frame, int32_t count, const uint16_t *xs, const uint16_t *ys,
                  uint32_t beyondScale, Dots *dots)
{
    *dots = Dots{};
    if (count == 0)
        return 0;
    if (const GrDirectDots *direct = g_vekg.hooks.directDots) {
        dots->direct = direct;
        dots->records = direct->merge(frame, count, xs, ys, &dots->used);
        return dots->records ? 0 : ENOMEM;
    }
    const DotArea area = dotAreaOf(frame->plot);
    if (uint64_t(area.width) * uint64_t(area.height) > 2 * uint64_t(kBmpMaxBufferBytes))
        return EINVAL;
    return collectDots(frame, count, xs, ys, beyondScale, &dots->set) ? 0 : ENOMEM;
}

void drawLabels(GC *gc, const GRect &plot, int32_t scaleTop)
{
    const char *const *row = g_linkLabels[labelRowOf(scaleTop)];
    const uint32_t h = uint32_t(plot.bottom - plot.top);
    const uint32_t w = uint32_t(plot.right - plot.left);
    GSetFont(gc, 1);
    grSetTextDirection(gc, 0);
    grSetTextAlign(gc, 1, 0);
    grSetColor(gc, GR_TEXT);
    for (uint32_t i = 2; i <= 8; i += 2) {
        if (row[i / 2])
            grText(gc, int32_t(uint32_t(plot.left) + ((i * w) >> 3)), plot.bottom + 5, row[i / 2]);
    }
    grSetTextAlign(gc, 2, 1);
    for (uint32_t i = 2; i <= 8; i += 2) {
        if (row[i / 2])
            grText(gc, plot.left - 3, int32_t(uint32_t(plot.bottom) - ((i * h) >> 3)) + 1,
                   row[i / 2]);
    }
    grSetTextAlign(gc, 2, 0);
    grText(gc, plot.left - 3, plot.bottom + 5, "0");
}

void drawCaptions(GC *gc, const GRect &plot, const char *xCaption, const char *yCaption,
                  const char *title)
{
    grSetColor(gc, GR_TEXT);
    if (title) {
        GSetFont(gc, 2);
        grSetTextAlign(gc, 1, 2);
        grSetTextDirection(gc, 0);
        grText(gc, plot.left + (plot.right - plot.left) / 2, plot.top - 10, title);
    }
    if (xCaption) {
        GSetFont(gc, 1);
        grSetTextAlign(gc, 1, 0);
        grSetTextDirection(gc, 0);
        grText(gc, plot.left + (plot.right - plot.left) / 2, plot.bottom + 24, xCaption);
    }
    if (yCaption) {
        GSetFont(gc, 1);
        grSetTextAlign(gc, 2, 1);
        grSetTextDirection(gc, 3);
        grText(gc, plot.left - 40, plot.bottom + (plot.top - plot.bottom) / 2, yCaption);
    }
}

} // namespace

int32_t GrLinkScaleTop(int32_t largest)
{
    if (largest <= 600)
        return 600;
    if (largest <= 900)
        return 900;
    if (largest <= 1200)
        return 1200;
    if (largest <= 1500)
        return 1500;
    return 1800;
}

void GrLinkSetDotColours(GC *gc, int32_t inZone)
{
    grSetColor(gc, inZone ? GR_DOT_IN_ZONE : GR_DOT);
    grSetFillColor(gc, inZone ? GR_DOT_FILL_IN_ZONE : GR_DOT_FILL);
}

extern "C" {

VEKG_API int32_t GrPlcCreateImage(const char *baseName, int32_t width, int32_t height, int32_t png,
                                  int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                  const char *limitText, const char *xCaption, const char *yCaption,
                                  const char *title)
{
    return GrDrawPowerline(GrFileRequest(baseName, png, 0), width, height, count, xValues, yValues,
                           limitText, xCaption, yCaption, title);
}

} // extern "C"

int32_t GrDrawPowerline(const GrRequest &request, int32_t width, int32_t height, int32_t count,
                        const uint16_t *xValues, const uint16_t *yValues, const char *limitText,
                        const char *xCaption, const char *yCaption, const char *title)
{
    // A negative count, or samples promised but not given, draws nothing.
    if (count < 0 || (count > 0 && (!xValues || !yValues)))
        return vekFail(EINVAL);
    // A size below one pixel, which the open refuses with the same reason, is
    // refused before the plot is laid out: its edges would overflow.
    if (width < 1 || height < 1)
        return vekFail(EINVAL);
    const GRect plot = {56, 32, width - 17, height - 41};
    uint32_t beyondScale = 0;
    GrFrame frame = pairFrame(plot, count, xValues, yValues, &beyondScale);
    const int32_t scaleTop = frame.xMax;
    // The dots are merged before the picture is opened: without memory for
    // them the call fails and an earlier picture stays as it was.
    Dots dots;
    const int32_t merged = mergeDots(&frame, count, xValues, yValues, beyondScale, &dots);
    if (merged != 0)
        return vekFail(merged);
    GC *gc = GrOpenPicture(request, width, height, 0);
    if (!gc) {
        releaseDots(&dots);
        return -1;
    }
    frame.gc = gc;

    grSetColor(gc, GR_FRAME);
    grSetFillColor(gc, GR_PLOT);
    grFillRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    drawGrid(gc, plot);

    if (count > 0) {
        const int32_t limit = limitText ? int32_t(uint16_t(std::atoi(limitText) / 4)) : 0;
        const GPoint a = mapPair(&frame, limit, scaleTop);
        const GPoint b = mapPair(&frame, scaleTop, limit);
        const GPoint o = mapPair(&frame, 0, 0);
        if (dots.records)
            dots.direct->draw(gc, dots.records, dots.used, o, a, b);
        else
            drawDots(gc, &dots.set, &frame, count, xValues, yValues, o, a, b);
        releaseDots(&dots);
    }

    grSetColor(gc, GR_FRAME);
    grRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    grSetFillColor(gc, GR_WHITE);
    grSetColor(gc, GR_WHITE);
    grFillRect(gc, 0, 0, plot.left - 1, height - 1);
    grFillRect(gc, plot.right + 1, 0, width - 1, height - 1);
    grFillRect(gc, plot.left, 0, plot.right, plot.top - 1);
    grFillRect(gc, plot.left, plot.bottom + 1, plot.right, height - 1);

    drawLabels(gc, plot, scaleTop);
    drawCaptions(gc, plot, xCaption, yCaption, title);
    return GrFinish(gc);
}
