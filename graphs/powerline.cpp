// The powerline graph: value pairs as dots on one common scale (600 to 1800),
// pairs on the same pixel merged into larger dots, a limit zone in yellow,
// labels and captions. Draws through the gr layer and the graph toolkit. The
// pairs are counted per pixel of the plot and its rim, four bits a pixel (or
// in a hash set where few pairs reach the plot), and the dots are drawn in
// passes over the pairs: no memory per pair. Pairs that no dot of the plot can
// reach are passed over.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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
// elsewhere cannot reach the plot and is not drawn.
struct DotArea {
    int32_t left, top, width, height;
    bool holds(int32_t x, int32_t y) const
    {
        return uint32_t(x - left) < uint32_t(width) && uint32_t(y - top) < uint32_t(height);
    }
    int32_t bottom() const
    {
        return top + height - 1;
    }
};

constexpr int32_t kDotReach = kGrLinkLargestDot + 1; // the largest dot's radius

DotArea dotAreaOf(const GRect &plot)
{
    const int64_t l = plot.left < plot.right ? plot.left : plot.right;
    const int64_t r = plot.left < plot.right ? plot.right : plot.left;
    const int64_t t = plot.top < plot.bottom ? plot.top : plot.bottom;
    const int64_t b = plot.top < plot.bottom ? plot.bottom : plot.top;
    return {int32_t(l - kDotReach), int32_t(t - kDotReach), int32_t(r - l + 1 + 2 * kDotReach),
            int32_t(b - t + 1 + 2 * kDotReach)};
}

// Where the pairs' dots are, as cells of the dot area (row * width + column):
// when the pairs outnumber the values, the column and the row offset of each
// value 0..top; and per axis the least value whose pixel lies beyond the dot
// area, so that pairs far beyond the scale are passed over without mapping.
struct PairMap {
    const GrFrame *frame;
    DotArea area;
    int32_t top;
    uint32_t *column, *row; // null: map every pair
    int32_t farX, farY;
};

// The least value above top whose pixel on one axis (x when across) lies
// outside lo..hi; the pixels move away monotonically. 65536 when there is none.
int32_t farValue(const GrFrame *frame, int32_t top, bool across, int32_t lo, int32_t hi)
{
    auto outside = [&](int32_t v) {
        const GPoint p = mapPair(frame, across ? v : 0, across ? 0 : v);
        const int32_t c = across ? p.x : p.y;
        return c < lo || c > hi;
    };
    if (!outside(65535))
        return 65536;
    int32_t in = top, out = 65535; // pixel of `in` inside (or in = top), of `out` outside
    while (out - in > 1) {
        const int32_t mid = in + (out - in) / 2;
        (outside(mid) ? out : in) = mid;
    }
    return out;
}

// The cell of a pair's dot: false for (0, 0) and for a pixel beyond the dot area.
bool dotCell(const PairMap &m, uint16_t x, uint16_t y, uint32_t *cell)
{
    if (m.column && x <= m.top && y <= m.top) {
        *cell = m.column[x] + m.row[y];
        return (x | y) != 0;
    }
    if ((x | y) == 0 || x >= m.farX || y >= m.farY)
        return false;
    const GPoint p = mapPair(m.frame, x, y);
    if (!m.area.holds(p.x, p.y))
        return false;
    *cell = uint32_t(p.y - m.area.top) * uint32_t(m.area.width) + uint32_t(p.x - m.area.left);
    return true;
}

// The first pair of each dot, in pair order, as the gaps between their
// indices, seven bits a byte (the eighth: more bytes follow). Where they
// outgrow the room (kFirstPairBytes) the dots' passes go over all pairs.
constexpr uint32_t kFirstPairBytes = 128 * 1024;

struct FirstPairs {
    uint8_t *gaps; // null: no room
    uint32_t room, used;
    int32_t last; // the index of the last pair added
    bool full;
    void add(int32_t i)
    {
        uint32_t gap = uint32_t(i - last);
        last = i;
        for (; !full; gap >>= 7) {
            full = used == room;
            if (!full)
                gaps[used++] = uint8_t((gap & 127) | (gap > 127 ? 128 : 0));
            if (gap <= 127)
                return;
        }
    }
    // The pair after `at` bytes read, whose index follows i.
    int32_t next(uint32_t *at, int32_t i) const
    {
        uint32_t gap = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = gaps[(*at)++];
            gap |= uint32_t(b & 127) << shift;
            if (b < 128)
                return i + int32_t(gap);
        }
    }
};

// Hit counts of the pixels of the dot area, four bits each: the count,
// saturated at the largest dot, and kDrawn once its dot is drawn. Kept one
// nibble a pixel, or, where the pairs that reach the area are few, in a hash
// set of the pixels they hit: whichever takes less memory.
constexpr uint8_t kDrawn = 8;

struct DotGrid {
    PairMap map;
    uint8_t *cells;                          // dense: two pixels a byte; null when sparse
    uint64_t *slots;                         // sparse: (pixel + 1) << 8 | count; 0: free
    uint32_t mask;                           // slots - 1
    uint32_t inClass[kGrLinkLargestDot + 1]; // pixels of each count
    FirstPairs first;
    // The slot of a pixel in the sparse set: its own or the free one it would take.
    uint64_t &slotOf(uint32_t c) const
    {
        uint32_t h = c * 0x9E3779B1u;
        h ^= h >> 15;
        for (uint32_t s = h & mask;; s = (s + 1) & mask)
            if (slots[s] == 0 || uint32_t(slots[s] >> 8) == c + 1)
                return slots[s];
    }
    uint8_t get(uint32_t c) const
    {
        if (cells)
            return uint8_t(cells[c >> 1] >> ((c & 1) * 4)) & 15;
        return uint8_t(slotOf(c) & 15);
    }
    void set(uint32_t c, uint8_t v)
    {
        if (cells) {
            const int shift = int((c & 1) * 4);
            cells[c >> 1] = uint8_t((cells[c >> 1] & ~(15 << shift)) | (v << shift));
        } else {
            slotOf(c) = uint64_t(c + 1) << 8 | v;
        }
    }
};

void freeGrid(DotGrid *grid)
{
    if (grid->cells)
        slab_cbcontext_free(grid->cells, __FILE__, __LINE__);
    if (grid->slots)
        slab_cbcontext_free(grid->slots, __FILE__, __LINE__);
    if (grid->map.column)
        slab_cbcontext_free(grid->map.column, __FILE__, __LINE__);
    if (grid->first.gaps)
        slab_cbcontext_free(grid->first.gaps, __FILE__, __LINE__);
    *grid = DotGrid{};
}

// The pairs whose dots may reach the plot.
uint32_t pairsOnTheArea(const PairMap &m, int32_t count, const uint16_t *xs, const uint16_t *ys)
{
    uint32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c;
        n += dotCell(m, xs[i], ys[i], &c);
    }
    return n;
}

// The pair tables and the counts, dense or sparse; false when memory runs
// out (nothing is then held).
bool allocGrid(const GrFrame *frame, int32_t count, const uint16_t *xs, const uint16_t *ys,
               DotGrid *grid)
{
    *grid = DotGrid{};
    PairMap &m = grid->map;
    m.frame = frame;
    m.area = dotAreaOf(frame->plot);
    m.top = frame->xMax;
    const int32_t right = m.area.left + m.area.width - 1;
    m.farX = farValue(frame, m.top, true, m.area.left, right);
    m.farY = farValue(frame, m.top, false, m.area.top, m.area.bottom());
    if (count > 2 * (m.top + 1)) {
        m.column = static_cast<uint32_t *>(
            slab_dmalloc(uint32_t(2 * (m.top + 1) * sizeof(uint32_t)), __FILE__, __LINE__));
        if (!m.column)
            return false;
        m.row = m.column + m.top + 1;
        for (int32_t v = 0; v <= m.top; ++v) {
            const GPoint p = mapPair(frame, v, v);
            m.column[v] = uint32_t(p.x - m.area.left);
            m.row[v] = uint32_t(p.y - m.area.top) * uint32_t(m.area.width);
        }
    }
    const uint64_t dense = (uint64_t(m.area.width) * uint64_t(m.area.height) + 1) / 2;
    // A sparse set of n pixels takes 16 to 32 bytes each (at most half its slots in use).
    uint64_t slots = 0;
    if (uint64_t(count) * 16 < dense) {
        const uint32_t n = pairsOnTheArea(m, count, xs, ys);
        for (slots = 16; slots < 2 * uint64_t(n);)
            slots *= 2;
        if (slots * sizeof(uint64_t) >= dense)
            slots = 0;
    }
    if (slots) {
        grid->mask = uint32_t(slots - 1);
        grid->slots = static_cast<uint64_t *>(
            slab_dcalloc(uint32_t(slots), sizeof(uint64_t), __FILE__, __LINE__));
    } else {
        grid->cells = static_cast<uint8_t *>(slab_dcalloc(uint32_t(dense), 1, __FILE__, __LINE__));
    }
    // At most five bytes a pair; where many pairs merge, a byte or two a dot.
    FirstPairs &f = grid->first;
    const uint32_t room = g_vekg.hooks.firstPairRoom ? g_vekg.hooks.firstPairRoom : kFirstPairBytes;
    f.room = uint64_t(count) * 5 < room ? uint32_t(count) * 5 : room;
    f.gaps = static_cast<uint8_t *>(slab_dmalloc(f.room, __FILE__, __LINE__));
    if ((!grid->cells && !grid->slots) || !f.gaps) {
        freeGrid(grid);
        return false;
    }
    return true;
}

// Counts the pairs per pixel, and the pixels per count.
void countPairs(DotGrid *grid, int32_t count, const uint16_t *xs, const uint16_t *ys)
{
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c;
        if (!dotCell(grid->map, xs[i], ys[i], &c))
            continue;
        const uint8_t h = grid->get(c);
        if (h == kGrLinkLargestDot)
            continue;
        grid->set(c, uint8_t(h + 1));
        if (h > 0)
            --grid->inClass[h];
        else
            grid->first.add(i);
        ++grid->inClass[h + 1];
    }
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

// The pixels in both rectangles; empty (left > right or top > bottom) when none.
GRect intersection(const GRect &a, const GRect &b)
{
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

bool sameRect(const GRect &a, const GRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct DotPainter {
    GC *gc;
    GRect boxA, boxB; // the limit zone: the boxes of the segments o-a and o-b
    GRect plot;
    GRect picture; // the clip rectangle of the picture
    int32_t zone;  // -1 before the first dot
    // The colours are set only when the zone changes.
    void enterZone(int32_t inZone)
    {
        if (inZone == zone)
            return;
        GrLinkSetDotColours(gc, inZone);
        zone = inZone;
    }
    void dot(int32_t x, int32_t y, uint32_t hits)
    {
        enterZone(inBox(boxA, x, y) || inBox(boxB, x, y));
        const GRect clip = GrLinkDotClip(plot, picture, x, y);
        if (!sameRect(clip, gc->clip))
            GSetClipRect(gc, &clip);
        const int32_t radius = int32_t(hits) + 1;
        if (!BmpDrawDisc(gc, x, y, radius))
            grCircle(gc, x, y, radius);
    }
};

// Draws larger dots first (6 pairs and more, then 5 down to 1), each class in
// the order of the dots' first pairs, so that smaller ones lie on top: a pass
// over the pairs per class, up to the class's last dot.
void drawDots(GC *gc, DotGrid *grid, int32_t count, const uint16_t *xs, const uint16_t *ys,
              const GPoint &o, const GPoint &a, const GPoint &b)
{
    const GRect picture = gc->clip;
    DotPainter painter = {gc, segmentBox(o, a), segmentBox(o, b), grid->map.frame->plot, picture,
                          -1};
    countPairs(grid, count, xs, ys);
    const FirstPairs &first = grid->first;
    const DotArea &area = grid->map.area;
    for (uint32_t r = kGrLinkLargestDot; r >= 1; --r) {
        uint32_t left = grid->inClass[r], at = 0;
        // The first pairs of the dots from their list, or where it had no room every pair.
        for (int32_t k = 0, i = 0; left > 0; ++k) {
            if (first.full ? k >= count : at >= first.used)
                break;
            i = first.full ? k : first.next(&at, i);
            uint32_t c;
            if (!dotCell(grid->map, xs[i], ys[i], &c) || grid->get(c) != r)
                continue;
            grid->set(c, uint8_t(r | kDrawn));
            --left;
            painter.dot(area.left + int32_t(c % uint32_t(area.width)),
                        area.top + int32_t(c / uint32_t(area.width)), r);
        }
    }
    GSetClipRect(gc, &picture);
}

// The frame of the pairs: both axes from 0 to the scale top of the largest value.
GrFrame pairFrame(const GRect &plot, int32_t count, const uint16_t *xs, const uint16_t *ys)
{
    GrFrame frame;
    GrFrameInit(&frame, nullptr, &plot, 1);
    int32_t largest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = xs[i] > ys[i] ? xs[i] : ys[i];
        largest = v > largest ? v : largest;
    }
    frame.xMax = frame.yMax = GrLinkScaleTop(largest);
    GrFrameSetView(&frame, 0);
    return frame;
}

// The dots of a call: the hit counts, or with the direct method (a test
// switch) its records.
struct Dots {
    DotGrid grid;
    const GrDirectDots *direct;
    GrLinkPoint *records;
    int32_t used;
};

void releaseDots(Dots *dots)
{
    freeGrid(&dots->grid);
    if (dots->records)
        dots->direct->release(dots->records);
    dots->records = nullptr;
}

// 0; ENOMEM when memory runs out, EINVAL for a plot larger than any picture's;
// nothing is then held.
int32_t mergeDots(const GrFrame *frame, int32_t count, const uint16_t *xs, const uint16_t *ys,
                  Dots *dots)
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
    return allocGrid(frame, count, xs, ys, &dots->grid) ? 0 : ENOMEM;
}

// The limit zone's boundary: a line at the limit on each axis, when the limit
// lies within the scale.
void drawZoneBoundary(GC *gc, int32_t limit, int32_t scaleTop, const GPoint &o, const GPoint &a,
                      const GPoint &b)
{
    if (limit <= 0 || limit >= scaleTop)
        return;
    grSetColor(gc, GR_DOT_IN_ZONE);
    grLine(gc, a.x, o.y, a.x, a.y);
    grLine(gc, o.x, b.y, b.x, b.y);
}

// White around the plot.
void paintMargins(GC *gc, const GRect &plot, int32_t width, int32_t height)
{
    grSetFillColor(gc, GR_WHITE);
    grSetColor(gc, GR_WHITE);
    grFillRect(gc, 0, 0, plot.left - 1, height - 1);
    grFillRect(gc, plot.right + 1, 0, width - 1, height - 1);
    grFillRect(gc, plot.left, 0, plot.right, plot.top - 1);
    grFillRect(gc, plot.left, plot.bottom + 1, plot.right, height - 1);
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

int32_t GrLinkDotReaches(const GRect &plot, int32_t x, int32_t y)
{
    return dotAreaOf(plot).holds(x, y);
}

GRect GrLinkDotClip(const GRect &plot, const GRect &picture, int32_t x, int32_t y)
{
    const bool upright = plot.left <= plot.right && plot.top <= plot.bottom;
    if (!upright || inBox(plot, x, y))
        return picture;
    return intersection(plot, picture);
}

extern "C" {

VEKG_API int32_t GrPlcCreateImage(const char *baseName, int32_t width, int32_t height, int32_t png,
                                  int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                  const char *limitText, const char *xCaption, const char *yCaption,
                                  const char *title)
{
    // A negative count, or samples promised but not given, draws nothing.
    if (count < 0 || (count > 0 && (!xValues || !yValues)))
        return vekFail(EINVAL);
    // A size below one pixel, which the open refuses with the same reason, is
    // refused before the plot is laid out: its edges would overflow.
    if (width < 1 || height < 1)
        return vekFail(EINVAL);
    const GRect plot = {56, 32, width - 17, height - 41};
    GrFrame frame = pairFrame(plot, count, xValues, yValues);
    const int32_t scaleTop = frame.xMax;
    // The dots are merged before the picture is opened: without memory for
    // them the call fails and an earlier picture stays as it was.
    Dots dots;
    const int32_t merged = mergeDots(&frame, count, xValues, yValues, &dots);
    if (merged != 0)
        return vekFail(merged);
    GC *gc = GrOpenImage(baseName, width, height, png, 0);
    if (!gc) {
        releaseDots(&dots);
        return -1;
    }
    frame.gc = gc;

    grSetColor(gc, GR_FRAME);
    grSetFillColor(gc, GR_PLOT);
    grFillRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    drawGrid(gc, plot);
    // Dots on the plot are drawn whole, also where they reach into the
    // margins; the others are cut at its edge. A plot turned inside out by a
    // tiny picture is covered by its margins at the end.
    const bool upright = plot.left <= plot.right && plot.top <= plot.bottom;
    if (upright)
        paintMargins(gc, plot, width, height);

    if (count > 0) {
        const int32_t limit = limitText ? int32_t(uint16_t(std::atoi(limitText) / 4)) : 0;
        const GPoint a = mapPair(&frame, limit, scaleTop);
        const GPoint b = mapPair(&frame, scaleTop, limit);
        const GPoint o = mapPair(&frame, 0, 0);
        drawZoneBoundary(gc, limit, scaleTop, o, a, b);
        if (dots.records)
            dots.direct->draw(gc, dots.records, dots.used, plot, o, a, b);
        else
            drawDots(gc, &dots.grid, count, xValues, yValues, o, a, b);
        releaseDots(&dots);
    }

    grSetColor(gc, GR_FRAME);
    grRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    if (!upright)
        paintMargins(gc, plot, width, height);

    drawLabels(gc, plot, scaleTop);
    drawCaptions(gc, plot, xCaption, yCaption, title);
    return GrFinish(gc);
}

} // extern "C"
