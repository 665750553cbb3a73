// Circles: one integer midpoint walk over the second octant, plotted as eight
// points (outline, DrawPointCoord) or four right-to-left lines (filled disc,
// DrawLineCoord, in the background colour). No slot of its own.
#include "gc/gc_private.h"

namespace
{

// Coordinate sums wrap as on the 32-bit target instead of overflowing.
inline int32_t add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int32_t sub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// c + v or c - v, wrapping as add and sub do.
inline int32_t offset(int32_t c, int32_t v, bool minus)
{
    return int32_t(uint32_t(c) + (minus ? 0u - uint32_t(v) : uint32_t(v)));
}

// The eight points of a walk position, in drawing order: point(octant, x, y),
// octant k at (cx +- x, cy +- y) for k < 4 and at (cx +- y, cy -+ x) after.
// A loop, not eight calls: one copy of point's body.
template <typename Point>
inline void forEachOctant(int32_t cx, int32_t cy, int32_t x, int32_t y, Point point)
{
    constexpr uint8_t kMinusX = 0xAA, kMinusY = 0x3C; // bit k: octant k subtracts
    for (int k = 0; k < 8; ++k) {
        const int32_t u = k < 4 ? x : y, v = k < 4 ? y : x;
        point(k, offset(cx, u, (kMinusX >> k) & 1), offset(cy, v, (kMinusY >> k) & 1));
    }
}

// The four rows of a walk position, each from right to left: row(quarter, x1, x2, y),
// quarter k from cx + h to cx - h on row cy +- v (h, v: x, y for k < 2, else y, x).
template <typename Row>
inline void forEachRow(int32_t cx, int32_t cy, int32_t x, int32_t y, Row row)
{
    constexpr uint8_t kMinusRow = 0x6; // bit k: quarter k's row lies above cy
    for (int k = 0; k < 4; ++k) {
        const int32_t h = k < 2 ? x : y, v = k < 2 ? y : x;
        row(k, add(cx, h), sub(cx, h), offset(cy, v, (kMinusRow >> k) & 1));
    }
}

// ---- Large pens: each octant, and each quarter of a disc's rows, is a chain
// of overlapping blocks that adds only what is new (GCTrailBlock) ----

bool thickPenApplies(GC *gc)
{
    return GCPenIsLarge(GCPenOf(gc)) && GCSlotIsStandard(gc, GSLOT_DRAW_POINT_COORD) &&
           GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD);
}

struct ThickPen {
    GC *gc;
    GCPen pen;
    GCArea area;
    GCBlockTrail trails[8];
    bool covered; // a block held the whole pixel area: nothing more can change

    explicit ThickPen(GC *g) : gc(g), pen(GCPenOf(g)), area{0, 0, -1, -1}, trails{}, covered(false)
    {
        GCArea a;
        if (GCPixelArea(gc, &a))
            area = a;
    }
    void add(int chain, const GCArea &block)
    {
        covered = covered || (area.left <= area.right && area.top <= area.bottom &&
                              block.left <= area.left && block.right >= area.right &&
                              block.top <= area.top && block.bottom >= area.bottom);
        GCTrailBlock(&trails[chain], block,
                     [this](const GCArea &part) { GCDrawBlockPixels(gc, area, part); });
    }
    // One point of octant k, as the point slot draws it.
    void point(int k, int32_t x, int32_t y)
    {
        GCStepPattern(gc);
        if (gc->patternOn)
            add(k, GCPenBlock(pen, x, y));
    }
    // One solid row of quarter k, clamped into the clip as the line walk clamps it.
    void row(int k, int32_t xa, int32_t xb, int32_t y)
    {
        GPoint a = {xa, y}, b = {xb, y};
        ClipPointAgainstRect(&a, &gc->clip);
        ClipPointAgainstRect(&b, &gc->clip);
        const int64_t left = a.x < b.x ? a.x : b.x, right = a.x < b.x ? b.x : a.x;
        gc->patternOn = 1; // what the row's first point does without a pattern
        add(k, {left - pen.left, a.y - pen.up, right + pen.right, a.y + pen.down});
    }
};

// The eight points of a walk position: points, or their large-pen form.
struct OutlinePlot {
    GC *gc;
    int32_t cx, cy;
    ThickPen *thick;
    bool done() const
    {
        return thick && thick->covered;
    }
    void operator()(int32_t x, int32_t y)
    {
        if (!thick) {
            forEachOctant(cx, cy, x, y,
                          [this](int, int32_t px, int32_t py) { GDrawPointCoord(gc, px, py); });
            return;
        }
        ThickPen *pen = thick;
        forEachOctant(cx, cy, x, y,
                      [pen](int k, int32_t px, int32_t py) { pen->point(k, px, py); });
    }
};

// The four rows of a walk position (lines, or in a large pen solid blocks or
// dashed rows of a column cover), and the same rows repeated.
struct RowsPlot {
    GC *gc;
    int32_t cx, cy;
    ThickPen *thick;       // solid rows in a large pen
    GCColumnCover *covers; // dashed rows in a large pen, one cover per quarter
    void operator()(int32_t x, int32_t y)
    {
        forEachRow(cx, cy, x, y, [this](int k, int32_t x1, int32_t x2, int32_t row) {
            if (thick)
                thick->row(k, x1, x2, row);
            else if (covers)
                covers[k].row(x1, x2, row);
            else
                GDrawLineCoord(gc, x1, row, x2, row);
        });
    }
    struct At {
        RowsPlot *rows;
        int32_t x, y;
    };
    static void drawAt(void *at)
    {
        const At *a = static_cast<const At *>(at);
        (*a->rows)(a->x, a->y);
    }
    void repeat(uint64_t repeats, uint64_t points, int32_t x, int32_t y)
    {
        if (thick) {
            (*this)(x, y); // solid: every repeat draws the same pixels
            GCAdvancePattern(gc, (repeats - 1) * points);
        } else {
            At at = {this, x, y};
            GCRepeatDraw(gc, repeats, points, drawAt, &at);
        }
    }
};

// Covers for the four quarters of a dashed disc in a large pen: rows of the
// first and third quarters move up as the walk goes on, of the others down.
// Not where coordinates wrap: the rows would not move one way.
bool beginCovers(GC *gc, int32_t cx, int32_t cy, int32_t r, GCColumnCover (&covers)[4])
{
    const int64_t reach = r < 0 ? -int64_t(r) : r;
    if (int64_t(cx) - reach < INT32_MIN || int64_t(cx) + reach > INT32_MAX ||
        int64_t(cy) - reach < INT32_MIN || int64_t(cy) + reach > INT32_MAX)
        return false;
    for (int k = 0; k < 4; ++k) {
        if (!covers[k].begin(gc, GCDrawBlockPixels, k % 2 == 1)) {
            for (GCColumnCover &c : covers)
                c.end();
            return false;
        }
    }
    return true;
}

// ---- Skipping what cannot reach the surface (outlines of huge circles) ----

// Radii up to this walk every step: the skip test would cost more than it saves.
constexpr int32_t kSkipFromRadius = 64;

// The floor of the square root of n. Out of line: the row and the column
// searches share one copy.
[[gnu::noinline]] uint64_t isqrt(uint64_t n)
{
    uint64_t root = 0, bit = uint64_t(1) << 62;
    while (bit > n)
        bit >>= 2;
    while (bit) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

struct Range {
    int32_t lo, hi; // empty when lo > hi
};

Range within32(int64_t lo, int64_t hi)
{
    return {int32_t(lo > INT32_MIN ? lo : INT32_MIN), int32_t(hi < INT32_MAX ? hi : INT32_MAX)};
}

// Steps for a coordinate u moving up (or down) by at most one per step to
// enter r, counted modulo 2^32 as the coordinates wrap; for an empty r more
// steps than any walk has.
uint32_t stepsToEnter(int32_t u, bool up, const Range &r)
{
    if (r.lo > r.hi)
        return UINT32_MAX;
    if (u >= r.lo && u <= r.hi)
        return 0;
    return up ? uint32_t(r.lo) - uint32_t(u) : uint32_t(u) - uint32_t(r.hi);
}

// The fewest steps before c + x or c - x enters r, and before c + y or c - y
// does: x grows by one a step, y shrinks by at most one.
void fewestSteps(int32_t c, int32_t x, int32_t y, const Range &r, uint32_t fewest[2])
{
    for (int i = 0; i < 4; ++i) {
        const bool ofX = i < 2, minus = i & 1;
        const uint32_t steps = stepsToEnter(offset(c, ofX ? x : y, minus), ofX != minus, r);
        uint32_t &f = fewest[i / 2];
        f = !minus || steps < f ? steps : f;
    }
}

// A lower bound on the steps from (x, y) on before any of the eight points
// can reach the area. Octants 0 to 3 pair the columns cx +- x with the rows
// cy +- y, octants 4 to 7 the columns cx +- y with the rows cy +- x; over
// such pairs the least of the larger is the larger of the least.
uint32_t unreachableSteps(int32_t cx, int32_t cy, int32_t x, int32_t y, const Range &h,
                          const Range &v)
{
    uint32_t columns[2], rows[2];
    fewestSteps(cx, x, y, h, columns);
    fewestSteps(cy, x, y, v, rows);
    const uint32_t first = columns[0] > rows[1] ? columns[0] : rows[1];
    const uint32_t last = columns[1] > rows[0] ? columns[1] : rows[0];
    return first < last ? first : last;
}

// The walk's last x: the first at which x >= y.
int32_t lastColumn(int32_t r)
{
    int64_t lo = 1, hi = r;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (mid >= GCCircleRowAt(r, int32_t(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return int32_t(lo);
}

bool outlineCanSkip(GC *gc, int32_t r)
{
    return r > kSkipFromRadius && GCSlotIsStandard(gc, GSLOT_DRAW_POINT_COORD) &&
           GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD);
}

// ---- Skipping repeated rows of huge filled discs ----

// The walk's position and its decision terms (see GCWalkCircle).
struct WalkState {
    int64_t x;
    int32_t y;
    int64_t d, e;
};

void stepWalk(WalkState &w)
{
    if (w.d < 0) {
        w.d += 2 * w.x + 3;
        w.e += 2;
    } else {
        --w.y;
        w.d += w.e;
        w.e += 4;
    }
    ++w.x;
}

// The walk's state at x > 0, from the closed form one column back (the last
// column may not follow it) and one step of the walk.
WalkState walkStateAt(int32_t r, int64_t x)
{
    const int64_t back = x - 1;
    WalkState w;
    w.x = back;
    w.y = GCCircleRowAt(r, int32_t(back));
    w.d = (back + 1) * (back + 1) + int64_t(w.y) * w.y - w.y - int64_t(r) * r;
    w.e = 2 * back - 2 * int64_t(w.y) + 5;
    stepWalk(w);
    return w;
}

// What a walk does at a position w: draws it, or passes over the steps from
// it on; returns the steps taken, from 1 to left (the steps to the walk's end).
using WalkVisit = uint64_t (*)(void *context, const WalkState &w, uint64_t left);

// The walk of GCWalkCircle, jumping over the steps a visit takes at once: while
// x < y as GCWalkCircle walks, or when skipping up to the walk's last column
// as the closed form finds it. One copy for the outline and the disc.
void walkCircle(int32_t r, bool skipping, WalkVisit visit, void *context)
{
    const int64_t last = skipping ? lastColumn(r) : INT32_MAX;
    WalkState w = {0, r, 1 - int64_t(r), 5 - 2 * int64_t(r)};
    while (w.x <= last) {
        const uint64_t n = visit(context, w, uint64_t(last - w.x) + 1);
        if (n == 1) {
            if (!skipping && w.x >= w.y)
                return;
            stepWalk(w);
            continue;
        }
        if (w.x + int64_t(n) > last)
            return;
        w = walkStateAt(r, w.x + int64_t(n));
    }
}

struct OutlineWalk {
    GC *gc;
    int32_t cx, cy;
    OutlinePlot *plot;
    bool skipping;
    Range h, v; // where a point can reach the surface
};

// The outline's plot, or when skipping a jump over the steps whose points
// cannot reach the surface, the pattern advanced by their eight points each.
uint64_t visitOutline(void *context, const WalkState &w, uint64_t left)
{
    OutlineWalk &o = *static_cast<OutlineWalk *>(context);
    uint64_t n = 0;
    if (o.skipping)
        n = o.plot->done() ? left : unreachableSteps(o.cx, o.cy, int32_t(w.x), w.y, o.h, o.v);
    if (n == 0) {
        (*o.plot)(int32_t(w.x), w.y);
        return 1;
    }
    n = n < left ? n : left;
    GCAdvancePattern(o.gc, 8 * n);
    return n;
}

// Moves of one in direction dir that keep the clamp of u into lo..hi (the
// coordinates wrap at the ends of the 32-bit range).
uint32_t keptMoves(int32_t u, int dir, int32_t lo, int32_t hi)
{
    if (dir > 0) {
        if (u >= hi)
            return uint32_t(INT32_MAX) - uint32_t(u);
        return u < lo ? uint32_t(lo) - uint32_t(u) : 0;
    }
    if (u <= lo)
        return uint32_t(u) - uint32_t(INT32_MIN);
    return u > hi ? uint32_t(u) - uint32_t(hi) : 0;
}

// The first column at which the walk's y is at most t (the closed form's
// column, never later than the walk's).
int64_t columnWhereRowAtMost(int32_t r, int64_t t)
{
    const int64_t rest = int64_t(r) * r - t * (t + 1);
    if (rest <= 0)
        return 0;
    int64_t x = int64_t(isqrt(uint64_t(rest)));
    return x * x < rest ? x + 1 : x;
}

// Steps after the current one that keep the clamp of a coordinate c + sign*y,
// which moves only when y steps down.
uint64_t keptStepsOfRow(const WalkState &w, int32_t r, int32_t u, int dir, int32_t lo, int32_t hi)
{
    const uint64_t moves = keptMoves(u, dir, lo, hi);
    if (moves >= uint64_t(w.y))
        return UINT64_MAX;
    const int64_t change = columnWhereRowAtMost(r, int64_t(w.y) - int64_t(moves) - 1);
    return change > w.x + 1 ? uint64_t(change - w.x - 1) : 0;
}

// Steps after the current one for which the four rows of a position, clamped
// into the clip as the line walk clamps them, stay the same: their ends
// cx +- x, cx +- y and their rows cy +- x, cy +- y (x grows, y shrinks).
uint64_t keptStepsOfRows(const WalkState &w, int32_t r, int32_t cx, int32_t cy, const GRect &c)
{
    uint64_t least = UINT64_MAX;
    for (int i = 0; i < 8; ++i) {
        const bool ofX = i < 4, minus = i & 1, rows = i & 2;
        const int32_t u = offset(rows ? cy : cx, ofX ? int32_t(w.x) : w.y, minus);
        const int32_t lo = rows ? c.top : c.left, hi = rows ? c.bottom : c.right;
        const int dir = minus == ofX ? -1 : 1;
        const uint64_t kept =
            ofX ? keptMoves(u, dir, lo, hi) : keptStepsOfRow(w, r, u, dir, lo, hi);
        least = kept < least ? kept : least;
    }
    return least;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The walk points of one row as the line walk clamps it, and whether its
// pen blocks can reach the surface.
uint64_t rowPoints(int32_t xa, int32_t xb, int32_t row, const GRect &c, const GCArea *area,
                   bool *reaches)
{
    const int32_t a = clampTo(xa, c.left, c.right), b = clampTo(xb, c.left, c.right);
    const int32_t y = clampTo(row, c.top, c.bottom);
    const int32_t from = a < b ? a : b, to = a < b ? b : a;
    *reaches = *reaches || (area && y >= area->top && y <= area->bottom && from <= area->right &&
                            to >= area->left);
    return uint64_t(uint32_t(to) - uint32_t(from)) + 1;
}

uint64_t rowsPoints(const WalkState &w, int32_t cx, int32_t cy, const GRect &c, const GCArea *area,
                    bool *reaches)
{
    uint64_t points = 0;
    *reaches = false;
    forEachRow(cx, cy, int32_t(w.x), w.y, [&](int, int32_t x1, int32_t x2, int32_t row) {
        points += rowPoints(x1, x2, row, c, area, reaches);
    });
    return points;
}

bool discCanSkip(GC *gc, int32_t r)
{
    const GRect &c = gc->clip;
    return outlineCanSkip(gc, r) && GCSlotIsStandard(gc, GSLOT_DRAW_LINE_COORD) &&
           c.left <= c.right && c.top <= c.bottom;
}

struct DiscWalk {
    GC *gc;
    int32_t cx, cy, r;
    RowsPlot *rows;
    bool skipping;
    GRect clip;
    const GCArea *reach; // where a row's points can reach the surface; null: nowhere
};

// The disc's rows, or when skipping: steps whose four clamped rows repeat
// drawn as one repeated group (pattern phase computed), or only counted when
// none of the rows can reach the surface.
uint64_t visitDisc(void *context, const WalkState &w, uint64_t left)
{
    DiscWalk &d = *static_cast<DiscWalk *>(context);
    const uint64_t kept = d.skipping ? keptStepsOfRows(w, d.r, d.cx, d.cy, d.clip) : 0;
    if (kept == 0) {
        (*d.rows)(int32_t(w.x), w.y);
        return 1;
    }
    bool reaches = false;
    const uint64_t points = rowsPoints(w, d.cx, d.cy, d.clip, d.reach, &reaches);
    uint64_t repeats = kept < left - 1 ? kept + 1 : left;
    const uint64_t most = (uint64_t(1) << 62) / points; // repeats * points in 64 bits
    repeats = repeats < most ? repeats : most;
    if (reaches)
        d.rows->repeat(repeats, points, int32_t(w.x), w.y);
    else
        GCAdvancePattern(d.gc, repeats * points);
    return repeats;
}

void fillDisc(GC *gc, int32_t cx, int32_t cy, int32_t r, RowsPlot &rows)
{
    GCArea area;
    DiscWalk d = {gc, cx, cy, r, &rows, discCanSkip(gc, r), gc->clip, nullptr};
    if (d.skipping && GCPointArea(gc, &area))
        d.reach = &area;
    walkCircle(r, d.skipping, visitDisc, &d);
}

// The disc's rows in a large pen: solid ones as blocks, dashed ones through
// a column cover per quarter (or row by row where the covers cannot be had).
void fillThickDisc(GC *gc, int32_t cx, int32_t cy, int32_t r)
{
    if (!gc->pattern) {
        ThickPen pen(gc);
        RowsPlot rows = {gc, cx, cy, &pen, nullptr};
        fillDisc(gc, cx, cy, r, rows);
        return;
    }
    GCColumnCover covers[4] = {};
    const bool covered = beginCovers(gc, cx, cy, r, covers);
    RowsPlot rows = {gc, cx, cy, nullptr, covered ? covers : nullptr};
    fillDisc(gc, cx, cy, r, rows);
    for (GCColumnCover &c : covers)
        c.end();
}

void drawOutline(GC *gc, int32_t cx, int32_t cy, int32_t r, OutlinePlot &outline)
{
    OutlineWalk o = {gc, cx, cy, &outline, outlineCanSkip(gc, r), {1, 0}, {1, 0}};
    GCArea area;
    if (o.skipping && GCPointArea(gc, &area)) {
        o.h = within32(area.left, area.right);
        o.v = within32(area.top, area.bottom);
    }
    walkCircle(r, o.skipping, visitOutline, &o);
}

} // namespace

int32_t GCCircleRowAt(int32_t r, int32_t x)
{
    // The walk keeps y while d = (x + 1)^2 + y^2 - y - r^2 < 0, so at column x
    // it stands on the largest y with y (y - 1) < r^2 - x^2.
    const int64_t rest = int64_t(r) * r - int64_t(x) * x;
    if (rest <= 0)
        return 0;
    int64_t y = int64_t((1 + isqrt(4 * uint64_t(rest) + 1)) / 2);
    while (y > 0 && y * (y - 1) >= rest)
        --y;
    while ((y + 1) * y < rest)
        ++y;
    return int32_t(y);
}

extern "C" {

VEKG_API void GDrawCircleCoord(GC *gc, int32_t cx, int32_t cy, int32_t radius)
{
    if (!gc)
        return;
    const bool thick = thickPenApplies(gc);
    if (gc->rasterOp & ROP_FILL) {
        const uint32_t foreground = gc->fgBytes;
        gc->fgBytes = gc->bgBytes;
        if (thick && GCSlotIsStandard(gc, GSLOT_DRAW_LINE_COORD)) {
            fillThickDisc(gc, cx, cy, radius);
        } else {
            RowsPlot rows = {gc, cx, cy, nullptr, nullptr};
            fillDisc(gc, cx, cy, radius, rows);
        }
        gc->fgBytes = foreground;
    }
    if (thick) {
        ThickPen pen(gc);
        OutlinePlot outline = {gc, cx, cy, &pen};
        drawOutline(gc, cx, cy, radius, outline);
    } else {
        OutlinePlot outline = {gc, cx, cy, nullptr};
        drawOutline(gc, cx, cy, radius, outline);
    }
}

VEKG_API void GDrawCirclePoint(GC *gc, const GPoint *centre, int32_t radius)
{
    if (!centre)
        return;
    GDrawCircleCoord(gc, centre->x, centre->y, radius);
}

VEKG_API void GDrawCircleRect(GC *gc, const GRect *r)
{
    if (!r)
        return;
    // Halving is an arithmetic shift right; sums and differences in 64 bits.
    const int64_t rx = (int64_t(r->right) - r->left) >> 1;
    const int64_t ry = (int64_t(r->bottom) - r->top) >> 1;
    const int32_t cx = int32_t((int64_t(r->left) + r->right) >> 1);
    const int32_t cy = int32_t((int64_t(r->top) + r->bottom) >> 1);
    GDrawCircleCoord(gc, cx, cy, int32_t(rx < ry ? rx : ry));
}

} // extern "C"
