// The powerline graph: value pairs as dots on one common scale (600 to 1800),
// pairs on the same pixel merged into larger dots, a limit zone in yellow,
// labels and captions. Draws through the gr layer and the graph toolkit, the
// dots inside the frame written straight into its rows where the device gives
// the rows of its discs. The pairs are counted per pixel of the plot and its
// rim, four bits a pixel (in bands of rows on a large plot, or in a hash set
// where few pairs reach it), and the dots are drawn in passes over a bounded
// list of their first pairs or over all pairs: their heap stays within 240 KB
// for any number of pairs on pictures up to 4096 pixels wide (wider ones add
// 14 rows of the picture). Pairs that no dot of the plot can reach are passed
// over.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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

// Where the pairs' dots are, as cells of the dot area (row * pitch + column,
// the pitch the area's width rounded up to even, so that which half of its
// byte a cell's count takes follows from its column): when the pairs
// outnumber the values, per value 0..top the byte of its column and of its
// row in the counts and the shift of its column's half (see tableCell); and
// per axis the least value whose pixel lies beyond the dot area, so that
// pairs far beyond the scale are passed over without mapping.
struct PairMap {
    const GrFrame *frame;
    DotArea area;
    uint32_t pitch;
    int32_t top;
    bool inTable;           // with tables: every value has its entry (none above top)
    uint32_t *column, *row; // null: map every pair
    uint8_t *shift;
    int32_t farX, farY;
};

// The cell of a pair whose values have their table entries.
inline uint32_t tableCell(const PairMap &m, uint32_t x, uint32_t y)
{
    return 2 * (m.column[x] + m.row[y]) + (m.shift[x] >> 2);
}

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

// dotCell for a pair without a table entry: mapped, unless far beyond the scale.
bool mappedCell(const PairMap &m, uint16_t x, uint16_t y, uint32_t *cell)
{
    if ((x | y) == 0 || x >= m.farX || y >= m.farY)
        return false;
    const GPoint p = mapPair(m.frame, x, y);
    if (!m.area.holds(p.x, p.y))
        return false;
    *cell = uint32_t(p.y - m.area.top) * m.pitch + uint32_t(p.x - m.area.left);
    return true;
}

// The cell of a pair's dot: false for (0, 0) and for a pixel beyond the dot area.
inline bool dotCell(const PairMap &m, uint16_t x, uint16_t y, uint32_t *cell)
{
    if (m.column && x <= m.top && y <= m.top) {
        *cell = tableCell(m, x, y);
        return (x | y) != 0;
    }
    return mappedCell(m, x, y, cell);
}

// The memory of the dots beside the frame: the pair tables (at most 16.2 KB),
// the counts and the list of first pairs together take at most kDotBytes;
// with bands, the counts of a band and 14 rows of the picture.
constexpr uint32_t kDotBytes = 240 * 1024;
constexpr uint32_t kCountBytes = 160 * 1024; // counts of a whole plot, or of one band

// The first pair of each dot, in pair order, as the gaps between their
// indices, seven bits a byte (the eighth: more bytes follow). Where they
// outgrow the room the dots' passes go over all pairs.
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
    // Writes gap at `at`, returns the bytes written.
    static uint32_t put(uint8_t *at, uint32_t gap)
    {
        uint32_t n = 0;
        for (; gap > 127; gap >>= 7)
            at[n++] = uint8_t((gap & 127) | 128);
        at[n++] = uint8_t(gap);
        return n;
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
// set of the pixels they hit: whichever takes less memory. A plot whose
// nibbles take more than kCountBytes is counted and drawn in bands of rows.
constexpr uint8_t kDrawn = 8;

struct DotGrid {
    PairMap map;
    uint8_t *cells;                          // dense: two pixels a byte; null when sparse
    uint64_t *slots;                         // sparse: (pixel + 1) << 8 | count; 0: free
    uint32_t mask;                           // slots - 1
    uint32_t inClass[kGrLinkLargestDot + 1]; // pixels of each count
    FirstPairs first;                        // of the whole plot; unused with bands
    int32_t bandRows;                        // rows of the area drawn per band
    uint32_t base, size; // the cells counted: area cells base .. base + size - 1
    uint8_t *savedRows;  // with bands: the picture rows above a band, kept from its dots
    // The slot of a pixel in the sparse set: its own or the free one it would take.
    uint64_t &slotOf(uint32_t c) const
    {
        uint32_t h = c * 0x9E3779B1u;
        h ^= h >> 15;
        for (uint32_t s = h & mask;; s = (s + 1) & mask)
            if (slots[s] == 0 || uint32_t(slots[s] >> 8) == c + 1)
                return slots[s];
    }
    // The counted cell of an area cell, or false outside the band.
    bool counted(uint32_t *c) const
    {
        *c -= base;
        return *c < size;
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
    bool banded() const
    {
        return bandRows < map.area.height;
    }
};

void freeGrid(DotGrid *grid)
{
    void *const blocks[] = {grid->cells, grid->slots, grid->map.column, grid->first.gaps,
                            grid->savedRows};
    for (void *b : blocks)
        if (b)
            slab_cbcontext_free(b, __FILE__, __LINE__);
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

// Slots of a sparse set for the pairs that reach the area, 0 when nibbles
// take less or it would not fit.
uint64_t sparseSlots(const PairMap &m, int32_t count, const uint16_t *xs, const uint16_t *ys,
                     uint64_t dense)
{
    // A sparse set of n pixels takes 16 to 32 bytes each (at most half its slots in use).
    if (uint64_t(count) * 16 >= dense)
        return 0;
    const uint32_t n = pairsOnTheArea(m, count, xs, ys);
    uint64_t slots = 16;
    while (slots < 2 * uint64_t(n))
        slots *= 2;
    return slots * sizeof(uint64_t) < dense && slots * sizeof(uint64_t) <= kCountBytes ? slots : 0;
}

// The pair tables and the counts, dense, sparse or for a band of rows, and
// the list of first pairs or the rows kept above a band (bands: when they
// are needed); false when memory runs out (nothing is then held). width: the
// picture's.
bool allocGrid(const GrFrame *frame, int32_t width, int32_t count, const uint16_t *xs,
               const uint16_t *ys, int32_t largest, bool bands, DotGrid *grid)
{
    *grid = DotGrid{};
    PairMap &m = grid->map;
    m.frame = frame;
    m.area = dotAreaOf(frame->plot);
    m.top = frame->xMax;
    m.inTable = largest <= m.top;
    m.pitch = uint32_t(m.area.width) + (uint32_t(m.area.width) & 1);
    const int32_t right = m.area.left + m.area.width - 1;
    m.farX = farValue(frame, m.top, true, m.area.left, right);
    m.farY = farValue(frame, m.top, false, m.area.top, m.area.bottom());
    uint32_t tableBytes = 0;
    if (count > 2 * (m.top + 1)) {
        tableBytes = uint32_t((m.top + 1) * (2 * sizeof(uint32_t) + 1));
        m.column = static_cast<uint32_t *>(slab_dmalloc(tableBytes, __FILE__, __LINE__));
        if (!m.column)
            return false;
        m.row = m.column + m.top + 1;
        m.shift = reinterpret_cast<uint8_t *>(m.row + m.top + 1);
        for (int32_t v = 0; v <= m.top; ++v) {
            const GPoint p = mapPair(frame, v, v);
            const uint32_t column = uint32_t(p.x - m.area.left);
            m.column[v] = column >> 1;
            m.shift[v] = uint8_t((column & 1) * 4);
            m.row[v] = uint32_t(p.y - m.area.top) * (m.pitch / 2);
        }
    }
    const uint64_t width64 = m.pitch;
    const uint64_t dense = (width64 * uint64_t(m.area.height) + 1) / 2;
    const uint64_t slots = sparseSlots(m, count, xs, ys, dense);
    grid->bandRows = m.area.height;
    grid->size = uint32_t(width64 * uint64_t(m.area.height));
    uint64_t countBytes = slots * sizeof(uint64_t);
    if (slots) {
        grid->mask = uint32_t(slots - 1);
        grid->slots = static_cast<uint64_t *>(
            slab_dcalloc(uint32_t(slots), sizeof(uint64_t), __FILE__, __LINE__));
    } else {
        if (bands && dense > kCountBytes) {
            // A band's own rows and the rows its dots come from above and below.
            uint64_t rows = uint64_t(kCountBytes) * 2 / width64;
            rows = rows > 2 * kDotReach ? rows : 2 * kDotReach + 1;
            grid->bandRows = int32_t(rows) - 2 * kDotReach;
            grid->savedRows = static_cast<uint8_t *>(
                slab_dmalloc(uint32_t(2 * kDotReach * width), __FILE__, __LINE__));
            if (!grid->savedRows) {
                freeGrid(grid);
                return false;
            }
            countBytes = (rows * width64 + 1) / 2;
        } else {
            countBytes = dense;
        }
        grid->cells =
            static_cast<uint8_t *>(slab_dcalloc(uint32_t(countBytes), 1, __FILE__, __LINE__));
    }
    if (!grid->cells && !grid->slots) {
        freeGrid(grid);
        return false;
    }
    if (grid->banded())
        return true;
    // At most five bytes a pair; where many pairs merge, a byte or two a dot.
    FirstPairs &f = grid->first;
    uint32_t room = kDotBytes - tableBytes - uint32_t(countBytes);
    if (g_vekg.hooks.firstPairRoom)
        room = g_vekg.hooks.firstPairRoom;
    f.room = uint64_t(count) * 5 < room ? uint32_t(count) * 5 : room;
    f.gaps = static_cast<uint8_t *>(slab_dmalloc(f.room, __FILE__, __LINE__));
    if (!f.gaps) {
        freeGrid(grid);
        return false;
    }
    return true;
}

// FirstPairs::add out of the counting loop, which then keeps its own values
// in registers.
[[gnu::noinline]] void addFirstPair(FirstPairs *first, int32_t i)
{
    const uint32_t gap = uint32_t(i - first->last);
    if (gap > 127 || first->used == first->room) {
        first->add(i);
        return;
    }
    first->gaps[first->used++] = uint8_t(gap); // the most frequent: one byte with room for it
    first->last = i;
}

// countPairs over the nibbles of the whole area where every value has its
// entry in the pair tables: the grid's fields held in locals, since every
// store of a nibble may alias them. Then the pixels of each count from the
// counts (fewer than the pairs here).
void countWholePlot(DotGrid *grid, int32_t count, const uint16_t *xs, const uint16_t *ys)
{
    const uint32_t *column = grid->map.column, *row = grid->map.row;
    const uint8_t *shifts = grid->map.shift;
    const uint32_t origin = column[0] + row[0]; // the byte of (0, 0), which has no dot
    uint8_t *cells = grid->cells;
    FirstPairs *first = grid->first.gaps ? &grid->first : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t x = xs[i], y = ys[i];
        const uint32_t at = column[x] + row[y];
        if (at == origin && (x | y) == 0)
            continue;
        uint8_t &byte = cells[at];
        const uint32_t shift = shifts[x];
        const uint32_t h = (byte >> shift) & 15;
        if (h == kGrLinkLargestDot)
            continue;
        byte = uint8_t(byte + (1u << shift));
        if (h == 0 && first)
            addFirstPair(first, i);
    }
    uint32_t inClass[16] = {};
    for (uint32_t k = 0, n = (grid->size + 1) / 2; k < n; ++k) {
        ++inClass[cells[k] & 15];
        ++inClass[cells[k] >> 4];
    }
    for (uint32_t r = 1; r <= kGrLinkLargestDot; ++r)
        grid->inClass[r] = inClass[r];
}

// The nibbles of the whole area, and every value in the pair tables.
bool tablesHoldEveryPair(const DotGrid &grid)
{
    return grid.cells && grid.map.column && grid.map.inTable && !grid.banded();
}

// Counts the pairs per pixel in the band whose own rows start at bandTop (the
// whole area without bands): those rows and those its dots come from above
// and below. The first pair of each pixel goes on the list.
void countPairs(DotGrid *grid, int32_t bandTop, int32_t count, const uint16_t *xs,
                const uint16_t *ys)
{
    const DotArea &a = grid->map.area;
    if (grid->banded()) {
        const int32_t top = bandTop - kDotReach > a.top ? bandTop - kDotReach : a.top;
        const int32_t last = bandTop + grid->bandRows - 1 + kDotReach;
        const int32_t bottom = last < a.bottom() ? last : a.bottom();
        grid->base = uint32_t(top - a.top) * grid->map.pitch;
        grid->size = uint32_t(bottom - top + 1) * grid->map.pitch;
        std::memset(grid->cells, 0, (size_t(grid->size) + 1) / 2);
    }
    for (uint32_t &n : grid->inClass)
        n = 0;
    if (tablesHoldEveryPair(*grid)) {
        countWholePlot(grid, count, xs, ys);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c;
        if (!dotCell(grid->map, xs[i], ys[i], &c) || !grid->counted(&c))
            continue;
        const uint8_t h = grid->get(c);
        if (h == kGrLinkLargestDot)
            continue;
        grid->set(c, uint8_t(h + 1));
        if (h > 0)
            --grid->inClass[h];
        else if (grid->first.gaps)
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

// The dots' discs as rows of the frame (GCFrameRows::discRows), rows of 8
// pixels and more first, then those of 4 to 7, then those of 2 or 3; each row
// written as two overlapping stores of 8, 4 or 2 bytes at first and second
// (from the centre). Per zone the stores' bytes in their final colours, the
// fill with the outline's points on it, made when the zone's colours are
// first set.
constexpr int32_t kStampRows = 2 * kDotReach + 1;
struct StampRow {
    int32_t first, second;
    uint8_t bytes[16]; // what the stores at first and second write
};
struct DotStamps { // by radius 2 to kDotReach, at r - 2
    int32_t end[kDotReach - 1][3]; // where the rows of each store width end
    const uint8_t *outline[kDotReach - 1][kStampRows]; // the device's, from the row's first pixel
    StampRow row[2][kDotReach - 1][kStampRows];
};
constexpr int32_t kStoreWidth[3] = {8, 4, 2};

// The stamp of radius r from the device's rows of its disc; false for a row
// that two stores of one of the widths do not cover.
bool makeDotStamp(DotStamps *s, int32_t r, const GCDiscRows &disc)
{
    int32_t n = 0;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const int32_t w = kStoreWidth[kind];
        for (int32_t i = 0; i < disc.rows; ++i) {
            const int32_t length = disc.length[i], first = disc.start[i];
            if (length < w || length >= 2 * w)
                continue;
            s->row[0][r - 2][n] = s->row[1][r - 2][n] = {first, first + length - w, {}};
            s->outline[r - 2][n++] = disc.outline[i];
        }
        s->end[r - 2][kind] = n;
    }
    return n == disc.rows;
}

// The stores of every radius in the colours of zone z: fill bg, outline fg.
void colourDotStamps(DotStamps *s, int32_t z, uint8_t fg, uint8_t bg)
{
    for (int32_t r = 0; r < kDotReach - 1; ++r)
        for (int32_t i = 0, kind = 0; i < s->end[r][2]; ++i) {
            while (i >= s->end[r][kind])
                ++kind;
            StampRow &row = s->row[z][r][i];
            const int32_t w = kStoreWidth[kind], second = row.second - row.first;
            for (int32_t k = 0; k < w; ++k) {
                row.bytes[k] = s->outline[r][i][k] ? fg : bg;
                row.bytes[8 + k] = s->outline[r][i][second + k] ? fg : bg;
            }
        }
}

// The rows of one store width W from row to end.
template <int W> const StampRow *storeRows(uint8_t *centre, const StampRow *row, const StampRow *end)
{
    for (; row < end; ++row) {
        std::memcpy(centre + row->first, row->bytes, W);
        std::memcpy(centre + row->second, row->bytes + 8, W);
    }
    return row;
}

// The disc of radius r in zone z's colours around centre.
void stampDot(const DotStamps &s, uint8_t *centre, int32_t r, int32_t z)
{
    const StampRow *row = s.row[z][r - 2];
    const int32_t *end = s.end[r - 2];
    const StampRow *wide = row + end[0], *mid = row + end[1], *last = row + end[2];
    row = storeRows<8>(centre, row, wide);
    row = storeRows<4>(centre, row, mid);
    storeRows<2>(centre, row, last);
}

struct DotPainter {
    GC *gc;
    GRect boxA, boxB; // the limit zone: the boxes of the segments o-a and o-b
    GRect plot;
    GRect picture;              // the clip rectangle of the picture
    int32_t zone;               // the GC's dot colours: -1 before the first dot
    const GCAcceleration *fast; // the device's table; null: through the slots alone
    GRect cut = {};             // GrLinkDotClip off the plot: picture, or plot and picture
    bool upright = false;       // the plot not turned inside out
    GCFrameRows frame = {};     // with discs: the dots inside the frame written here
    DotStamps *stamps = nullptr;
    GRect stampable[kDotReach + 1] = {}; // by radius: the centres of the dots written here
    bool coloured[2] = {};  // the stamps of each zone made
    int32_t lastZone = -1; // of the last dot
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
        if (stamps && !coloured[inZone]) {
            colourDotStamps(stamps, inZone, uint8_t(gc->fgBytes), uint8_t(gc->bgBytes));
            coloured[inZone] = true;
        }
    }
    // Stamps for the frame: a dot is written there when its disc lies inside
    // the frame and its clip rectangle, the picture's (a dot off an upright
    // plot, cut at the plot's edge, is never inside its clip).
    void useStamps(DotStamps *s)
    {
        for (int32_t r = 2; r <= kDotReach; ++r) {
            GCDiscRows disc;
            if (!frame.discRows(gc, r, &disc) || !makeDotStamp(s, r, disc))
                return;
        }
        stamps = s;
        const GRect inFrame = intersection(picture, {0, 0, frame.width - 1, frame.height - 1});
        for (int32_t r = 2; r <= kDotReach; ++r) {
            const GRect fits = {inFrame.left + r, inFrame.top + r, inFrame.right - r,
                                inFrame.bottom - r};
            stampable[r] = upright ? intersection(fits, plot) : fits;
        }
    }
    // Before other drawing: the GC's colours those of the last dot.
    void finish()
    {
        if (lastZone >= 0)
            enterZone(lastZone);
    }
    void dot(int32_t x, int32_t y, uint32_t hits)
    {
        const int32_t inZone = zoneOf(x, y);
        lastZone = inZone;
        const int32_t radius = int32_t(hits) + 1;
        if (stamps && inBox(stampable[radius], x, y)) {
            if (!coloured[inZone])
                enterZone(inZone);
            stampDot(*stamps, frame.pixels + y * frame.stride + x, radius, inZone);
            gc->patternOn = 1;
            return;
        }
        enterZone(inZone);
        const GRect &clip = !upright || inBox(plot, x, y) ? picture : cut;
        if (!sameRect(clip, gc->clip))
            GSetClipRect(gc, &clip);
        if (!fast || !fast->drawDisc(gc, x, y, radius))
            grCircle(gc, x, y, radius);
    }
};

GPoint pixelOf(const DotGrid &grid, uint32_t c)
{
    const DotArea &a = grid.map.area;
    c += grid.base;
    return {a.left + int32_t(c % grid.map.pitch), a.top + int32_t(c / grid.map.pitch)};
}

// The dots of class r in the order of the first pairs' list, taken off the
// list as they are drawn, so that the passes of the smaller classes read
// only what is left (each pixel is listed once: no mark of its dot drawn). A
// gap rewritten spans the gaps it replaces and takes no more bytes than they
// did: the list is rewritten where it is read.
void drawClassFromList(DotGrid *grid, DotPainter *painter, uint32_t r, const uint16_t *xs,
                       const uint16_t *ys)
{
    const bool tables = tablesHoldEveryPair(*grid);
    FirstPairs &first = grid->first;
    const uint32_t *column = grid->map.column, *row = grid->map.row;
    const uint8_t *shifts = grid->map.shift, *cells = grid->cells;
    uint32_t left = grid->inClass[r], at = 0, kept = 0;
    int32_t i = 0, lastKept = 0;
    while (left > 0 && at < first.used) {
        const uint8_t b = first.gaps[at];
        if (b < 128) {
            i += b;
            ++at;
        } else {
            i = first.next(&at, i);
        }
        uint32_t c = 0; // listed pairs have their cell
        bool ofClass;
        if (tables) {
            const uint32_t at = column[xs[i]] + row[ys[i]], shift = shifts[xs[i]];
            ofClass = (uint32_t(cells[at] >> shift) & 15) == r;
            c = 2 * at + (shift >> 2);
        } else {
            dotCell(grid->map, xs[i], ys[i], &c);
            grid->counted(&c);
            ofClass = grid->get(c) == r;
        }
        if (!ofClass) {
            kept += FirstPairs::put(first.gaps + kept, uint32_t(i - lastKept));
            lastKept = i;
            continue;
        }
        --left;
        const GPoint p = pixelOf(*grid, c);
        painter->dot(p.x, p.y, r);
    }
    if (at < first.used) {
        // The rest as it was, its first gap from the last pair kept.
        i = first.next(&at, i);
        kept += FirstPairs::put(first.gaps + kept, uint32_t(i - lastKept));
        std::memmove(first.gaps + kept, first.gaps + at, first.used - at);
        kept += first.used - at;
    }
    first.used = kept;
}

// Draws the dots counted last, larger ones first (6 pairs and more, then 5
// down to 1), each class in the order of the dots' first pairs, so that
// smaller ones lie on top: a pass per class over the first pairs' list, or
// where it had no room over every pair, up to the class's last dot.
void drawCounted(DotGrid *grid, DotPainter *painter, int32_t count, const uint16_t *xs,
                 const uint16_t *ys)
{
    FirstPairs &first = grid->first;
    if (first.gaps && !first.full) {
        for (uint32_t r = kGrLinkLargestDot; r >= 1; --r)
            drawClassFromList(grid, painter, r, xs, ys);
        return;
    }
    for (uint32_t r = kGrLinkLargestDot; r >= 1; --r) {
        uint32_t left = grid->inClass[r];
        for (int32_t i = 0; left > 0 && i < count; ++i) {
            uint32_t c;
            if (!dotCell(grid->map, xs[i], ys[i], &c) || !grid->counted(&c) || grid->get(c) != r)
                continue;
            grid->set(c, uint8_t(r | kDrawn));
            --left;
            const GPoint p = pixelOf(*grid, c);
            painter->dot(p.x, p.y, r);
        }
    }
}

// The first pair whose pixel in the band has the count hits; its pixel in *p.
int32_t firstPairOfClass(const DotGrid &grid, uint32_t hits, int32_t count, const uint16_t *xs,
                         const uint16_t *ys, GPoint *p)
{
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c;
        if (dotCell(grid.map, xs[i], ys[i], &c) && grid.counted(&c) && grid.get(c) == hits) {
            *p = pixelOf(grid, c);
            return i;
        }
    }
    return -1;
}

// With bands: the zone of the dot that a drawing of the whole plot draws
// first (the first pair's of the largest class), whose colours it sets
// first and so gives the first palette entries; -1 without dots.
int32_t firstZone(DotGrid *grid, const DotPainter &painter, int32_t count, const uint16_t *xs,
                  const uint16_t *ys)
{
    const DotArea &a = grid->map.area;
    uint32_t bestClass = 0;
    int32_t bestPair = -1, zone = -1;
    for (int32_t top = a.top; top <= a.bottom(); top += grid->bandRows) {
        countPairs(grid, top, count, xs, ys);
        uint32_t r = kGrLinkLargestDot;
        while (r >= 1 && grid->inClass[r] == 0)
            --r;
        if (r == 0 || r < bestClass)
            continue;
        GPoint p = {0, 0};
        const int32_t i = firstPairOfClass(*grid, r, count, xs, ys, &p);
        if (r > bestClass || i < bestPair) {
            bestClass = r;
            bestPair = i;
            zone = painter.zoneOf(p.x, p.y);
        }
    }
    return zone;
}

// The frame rows from y, n of them within the picture, copied to or from keep.
void copyRows(const GCFrameRows &s, int32_t y, int32_t n, uint8_t *keep, bool save)
{
    const int32_t from = y > 0 ? y : 0;
    const int32_t to = y + n < s.height ? y + n : s.height;
    for (int32_t row = from; row < to; ++row) {
        uint8_t *frame = s.pixels + size_t(row) * size_t(s.stride);
        uint8_t *copy = keep + size_t(row - y) * size_t(s.width);
        if (save)
            std::memcpy(copy, frame, size_t(s.width));
        else
            std::memcpy(frame, copy, size_t(s.width));
    }
}

void drawDots(GC *gc, DotGrid *grid, int32_t count, const uint16_t *xs, const uint16_t *ys,
              const GPoint &o, const GPoint &a, const GPoint &b)
{
    const GRect picture = gc->clip;
    const GCAcceleration *fast = GCAccelerationOf(gc);
    DotPainter painter = {
        gc, segmentBox(o, a), segmentBox(o, b), grid->map.frame->plot, picture, -1, fast};
    const GRect &plot = painter.plot;
    painter.upright = plot.left <= plot.right && plot.top <= plot.bottom;
    painter.cut = painter.upright ? intersection(plot, picture) : picture;
    DotStamps stamps;
    if (fast && fast->frameRows(gc, &painter.frame) && painter.frame.discRows)
        painter.useStamps(&stamps);
    const DotArea &area = grid->map.area;
    if (!grid->banded()) {
        countPairs(grid, area.top, count, xs, ys);
        drawCounted(grid, &painter, count, xs, ys);
        painter.finish();
        GSetClipRect(gc, &picture);
        return;
    }
    // Band by band, each band's rows get the dots that reach them, in the
    // order of the whole plot; the rows above a band, which its dots also
    // reach, keep what the bands before gave them (bands are drawn only where
    // the device gives its frame rows, see GrDrawPowerline).
    GCFrameRows rows;
    VEKG_ASSERT(fast && fast->frameRows(gc, &rows));
    const int32_t zone = firstZone(grid, painter, count, xs, ys);
    if (zone >= 0)
        painter.enterZone(zone);
    for (int32_t top = area.top; top <= area.bottom(); top += grid->bandRows) {
        countPairs(grid, top, count, xs, ys);
        const bool keep = top > area.top;
        if (keep)
            copyRows(rows, top - 2 * kDotReach, 2 * kDotReach, grid->savedRows, true);
        drawCounted(grid, &painter, count, xs, ys);
        if (keep)
            copyRows(rows, top - 2 * kDotReach, 2 * kDotReach, grid->savedRows, false);
    }
    painter.finish();
    GSetClipRect(gc, &picture);
}

// The frame of the pairs: both axes from 0 to the scale top of the largest value.
GrFrame pairFrame(const GRect &plot, int32_t count, const uint16_t *xs, const uint16_t *ys,
                  int32_t *largestValue)
{
    GrFrame frame;
    GrFrameInit(&frame, nullptr, &plot, 1);
    uint16_t largest = 0; // 16 bits: the loop runs in vector lanes
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t v = xs[i] > ys[i] ? xs[i] : ys[i];
        largest = v > largest ? v : largest;
    }
    *largestValue = largest;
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
int32_t mergeDots(const GrFrame *frame, int32_t width, int32_t count, const uint16_t *xs,
                  const uint16_t *ys, int32_t largest, bool bands, Dots *dots)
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
    if (uint64_t(area.width) * uint64_t(area.height) > 2 * uint64_t(kGCMaxFrameBytes))
        return EINVAL;
    return allocGrid(frame, width, count, xs, ys, largest, bands, &dots->grid) ? 0 : ENOMEM;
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

// A label kept by the spacing rule on a white ground: the dots drawn whole at the plot's
// edge may reach into the margins, and a label's cells show the label alone.
bool drawLabelOnWhite(GrLabelSet *kept, GC *gc, int32_t x, int32_t y, const char *text)
{
    if (!GrKeepLabel(kept, gc, x, y, text))
        return false;
    const GRect &box = kept->box[kept->count - 1];
    grSetColor(gc, GR_WHITE);
    grSetFillColor(gc, GR_WHITE);
    grFillRect(gc, box.left, box.top, box.right, box.bottom);
    grSetColor(gc, GR_TEXT);
    grText(gc, x, y, text);
    return true;
}

// The widest of a row's labels in pixels of the GC's font.
int32_t widestLabel(GC *gc, const char *const *row)
{
    int32_t widest = 0;
    for (int32_t k = 1; k < 5; ++k) {
        GRect box = {0, 0, 0, 0};
        if (row[k])
            GTextRect(gc, &box, row[k]);
        widest = box.right + 1 > widest ? box.right + 1 : widest;
    }
    return widest;
}

// The corner "0" first, then every stride-th label of each axis from the corner.
void drawLabels(GC *gc, const GRect &plot, int32_t scaleTop, GrLabelSet *kept)
{
    const char *const *row = g_linkLabels[labelRowOf(scaleTop)];
    const uint32_t h = uint32_t(plot.bottom - plot.top);
    const uint32_t w = uint32_t(plot.right - plot.left);
    GSetFont(gc, 1);
    grSetTextDirection(gc, 0);
    grSetColor(gc, GR_TEXT);
    grSetTextAlign(gc, 2, 0);
    drawLabelOnWhite(kept, gc, plot.left - 3, plot.bottom + 5, "0");
    const GFont &f = g_font[1];
    // Four labels on every second of eight equal steps of each axis.
    const int32_t across = GrLabelStride(int64_t(w), 4, widestLabel(gc, row), f.width / 2);
    const int32_t upward = GrLabelStride(int64_t(h), 4, f.height, f.height / 2);
    grSetTextAlign(gc, 1, 0);
    for (uint32_t i = 2; i <= 8; i += 2) {
        if (row[i / 2] && int32_t(i / 2) % across == 0)
            drawLabelOnWhite(kept, gc, int32_t(uint32_t(plot.left) + ((i * w) >> 3)),
                             plot.bottom + 5, row[i / 2]);
    }
    grSetTextAlign(gc, 2, 1);
    for (uint32_t i = 2; i <= 8; i += 2) {
        if (row[i / 2] && int32_t(i / 2) % upward == 0)
            drawLabelOnWhite(kept, gc, plot.left - 3,
                             int32_t(uint32_t(plot.bottom) - ((i * h) >> 3)) + 1, row[i / 2]);
    }
}

void drawCaptions(GC *gc, const GRect &plot, const char *xCaption, const char *yCaption,
                  const char *title, GrLabelSet *kept)
{
    grSetColor(gc, GR_TEXT);
    if (title) {
        GSetFont(gc, 2);
        grSetTextAlign(gc, 1, 2);
        grSetTextDirection(gc, 0);
        drawLabelOnWhite(kept, gc, plot.left + (plot.right - plot.left) / 2, plot.top - 10, title);
    }
    if (xCaption) {
        GSetFont(gc, 1);
        grSetTextAlign(gc, 1, 0);
        grSetTextDirection(gc, 0);
        drawLabelOnWhite(kept, gc, plot.left + (plot.right - plot.left) / 2, plot.bottom + 24,
                         xCaption);
    }
    if (yCaption) {
        GSetFont(gc, 1);
        grSetTextAlign(gc, 2, 1);
        grSetTextDirection(gc, 3);
        drawLabelOnWhite(kept, gc, plot.left - 40, plot.bottom + (plot.top - plot.bottom) / 2,
                         yCaption);
    }
}

// The legend under the powerline picture: the dots within and beyond the limit (one
// kind of dot without a limit).
void planPowerlineNotes(GrNoteBlock *block, GrRequest *request, int32_t width, int32_t *height,
                        const char *limitText)
{
    GrNoteInit(block, 56, width);
    if (request->notes.legend) {
        const int32_t limit = limitText ? int32_t(uint16_t(std::atoi(limitText) / 4)) : 0;
        if (limit != 0)
            GrNoteAddSeries(block, GR_DOT_FILL_IN_ZONE, true, "within the limit", nullptr);
        GrNoteAddSeries(block, GR_DOT_FILL, false, limit != 0 ? "beyond the limit" : "pairs",
                        nullptr);
    }
    GrNoteLayout(block);
    GrNotePlan(request, height, block, 120);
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
    return GrDrawPowerline(GrFileRequest(baseName, png, 0), width, height, count, xValues, yValues,
                           limitText, xCaption, yCaption, title);
}

} // extern "C"

int32_t GrDrawPowerline(const GrRequest &given, int32_t width, int32_t height, int32_t count,
                        const uint16_t *xValues, const uint16_t *yValues, const char *limitText,
                        const char *xCaption, const char *yCaption, const char *title)
{
    GrRequest request = given;
    GrNoteBlock block;
    planPowerlineNotes(&block, &request, width, &height, limitText);
    title = title ? title : request.notes.title;
    xCaption = xCaption ? xCaption : request.notes.caption;
    // A negative count, or samples promised but not given, draws nothing.
    if (count < 0 || (count > 0 && (!xValues || !yValues)))
        return vekFail(EINVAL);
    // A size below one pixel, which the open refuses with the same reason, is
    // refused before the plot is laid out: its edges would overflow.
    if (width < 1 || height < 1)
        return vekFail(EINVAL);
    const GRect plot = {56, 32, width - 17, height - 41};
    int32_t largest;
    GrFrame frame = pairFrame(plot, count, xValues, yValues, &largest);
    const int32_t scaleTop = frame.xMax;
    // The dots are merged before the picture is opened: without memory for
    // them the call fails and an earlier picture stays as it was.
    Dots dots;
    const int32_t merged = mergeDots(&frame, width, count, xValues, yValues, largest, true, &dots);
    if (merged != 0)
        return vekFail(merged);
    GC *gc = GrOpenPicture(request, width, height, 0);
    if (!gc) {
        releaseDots(&dots);
        return -1;
    }
    frame.gc = gc;
    // Bands keep the rows above them in the device's frame; on a device that
    // does not give its frame the counts are made whole. Without memory for
    // them the picture is dropped.
    GCFrameRows rows;
    const GCAcceleration *fast = GCAccelerationOf(gc);
    if (!dots.records && dots.grid.banded() && !(fast && fast->frameRows(gc, &rows))) {
        releaseDots(&dots);
        const int32_t whole = mergeDots(&frame, width, count, xValues, yValues, largest, false, &dots);
        if (whole != 0) {
            FreeGC(gc);
            return vekFail(whole);
        }
    }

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

    GrLabelSet kept;
    GrLabelsInit(&kept, width, height);
    drawLabels(gc, plot, scaleTop, &kept);
    drawCaptions(gc, plot, xCaption, yCaption, title, &kept);
    if (block.lines > 0)
        GrNoteDraw(gc, block, height, &kept);
    return GrFinish(gc);
}
