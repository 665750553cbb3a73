// Bounded work for any argument: a call may name points and rows far beyond
// the surface (huge pens, fills over the whole coordinate range, an off-screen
// clip). What cannot reach the surface is skipped, and the dash pattern is
// advanced over it in one computation instead of point by point, so that the
// pixels and the pattern state are exactly those of the walk. A large pen's
// blocks are written only where they add to the block before them. This applies
// only while the slots involved are the generic ones or a device's declared
// equivalents: a slot the caller replaced still sees every call.
#include <atomic>

#include "gc/gc_private.h"
#include "gc/process_state.h"

namespace
{

GMethod genericOf(int id)
{
    switch (id) {
    case GSLOT_DRAW_PIXEL_COORD:
        return asMethod(GCDrawPixelCoord);
    case GSLOT_DRAW_POINT_COORD:
        return asMethod(GCDrawPointCoord);
    case GSLOT_DRAW_LINE_COORD:
        return asMethod(GCDrawLineCoord);
    default:
        return nullptr;
    }
}

// Sum of the pattern's runs: the number of points after which it repeats.
uint64_t patternCycle(const uint32_t *pattern)
{
    uint64_t sum = 0;
    for (const uint32_t *p = pattern; *p; ++p)
        sum += *p;
    return sum;
}

uint64_t gcd(uint64_t a, uint64_t b)
{
    while (b) {
        uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

} // namespace

void GCDeclareEquivalentSlot(int id, GMethod method)
{
    if (id >= 0 && id < GSLOT_COUNT)
        g_vekg.equivalent.method[id].store(method, std::memory_order_relaxed);
}

bool GCSlotIsStandard(const GC *gc, int id)
{
    const GMethod m = gc->methods[id];
    return m == genericOf(id) ||
           (m && m == g_vekg.equivalent.method[id].load(std::memory_order_relaxed));
}

bool GCPointArea(GC *gc, GCArea *area)
{
    const GCPen pen = GCPenOf(gc);
    if (pen.empty() || !GCPixelArea(gc, area))
        return false;
    // A point at x paints x - left .. x + right: it reaches the pixels from
    // L to R when L - right <= x <= R + left.
    area->left -= pen.right;
    area->right += pen.left;
    area->top -= pen.down;
    area->bottom += pen.up;
    return true;
}

void GCDrawBlockPixels(GC *gc, const GCArea &area, const GCArea &b)
{
    const int64_t left = b.left > area.left ? b.left : area.left;
    const int64_t right = b.right < area.right ? b.right : area.right;
    const int64_t top = b.top > area.top ? b.top : area.top;
    const int64_t bottom = b.bottom < area.bottom ? b.bottom : area.bottom;
    if (left > right || top > bottom)
        return;
    const GDrawCoordFn drawPixel = gcSlot<GDrawCoordFn>(gc, GSLOT_DRAW_PIXEL_COORD);
    // Cut to the (pixel) area, the block lies on the surface: 32 bits hold it,
    // also one past its last column and row.
    for (int32_t col = int32_t(left); col <= int32_t(right); ++col)
        for (int32_t row = int32_t(top); row <= int32_t(bottom); ++row)
            drawPixel(gc, col, row);
}

uint64_t GCStepsToNextOn(const GC *gc)
{
    const uint32_t *pattern = gc->pattern;
    if (!pattern || pattern[0] == 0)
        return 0;
    if (gc->patternCount > 0)
        return gc->patternOn ? 0 : gc->patternCount; // the run goes on, then a drawn one
    if (!gc->patternOn || pattern[gc->patternIndex] == 0)
        return 0; // the next step starts a drawn run
    // The next step starts the following run: a skipped one, unless the pattern restarts.
    return pattern[gc->patternIndex + 1];
}

void GCAdvancePattern(GC *gc, uint64_t steps)
{
    const uint32_t *pattern = gc->pattern;
    if (!pattern) {
        if (steps)
            gc->patternOn = 1;
        return;
    }
    uint64_t cycle = 0;
    while (steps > 0) {
        if (gc->patternCount > 0) {
            const uint64_t take = steps < gc->patternCount ? steps : gc->patternCount;
            gc->patternCount -= uint32_t(take);
            steps -= take;
            continue;
        }
        GCStepPattern(gc);
        --steps;
        if (pattern[0] == 0)
            return; // no runs: every further step leaves this state as it is
        // At the first point of the first run the pattern repeats every cycle points.
        if (gc->patternIndex == 0 && gc->patternOn && gc->patternCount == pattern[0] - 1) {
            if (!cycle)
                cycle = patternCycle(pattern);
            steps %= cycle;
        }
    }
}

namespace
{

// GCRepeatDraw, for the fill's rows too: a draw is a whole line, so the
// indirect call costs nothing.
void repeatLine(GC *gc, uint64_t repeats, uint64_t points, void (*draw)(void *), void *context)
{
    if (repeats == 0)
        return;
    const uint32_t *pattern = gc->pattern;
    if (!pattern || pattern[0] == 0) {
        draw(context); // every repeat draws the same points
        GCAdvancePattern(gc, (repeats - 1) * points);
        return;
    }
    // A repeat's pixels depend only on the pattern's phase at its start. After
    // at most `settle` repeats the phase is periodic with `period` repeats,
    // so later ones draw nothing new.
    const uint64_t cycle = patternCycle(pattern);
    const uint64_t period = cycle / gcd(points % cycle, cycle);
    const uint64_t settle = (uint64_t(gc->patternCount) + cycle) / points + 2;
    uint64_t seen = 0;
    while (repeats > 0) {
        if (seen >= settle + period) {
            GCAdvancePattern(gc, repeats * points);
            return;
        }
        if (gc->patternCount >= points && !gc->patternOn) {
            // Whole repeats inside a skipped run draw nothing.
            uint64_t skip = gc->patternCount / points;
            skip = skip < repeats ? skip : repeats;
            GCAdvancePattern(gc, skip * points);
            repeats -= skip;
            seen += skip;
            continue;
        }
        const bool whole = gc->patternCount >= points && gc->patternOn;
        draw(context);
        --repeats;
        ++seen;
        if (whole) {
            // Every point drawn: the rest can add nothing.
            GCAdvancePattern(gc, repeats * points);
            return;
        }
    }
}

} // namespace

namespace
{

// The x range a clamped row covers, as the line walk's endpoints are clamped.
void clampedRow(const GRect &clip, int32_t x1, int32_t x2, int64_t *from, int64_t *to)
{
    GPoint a = {x1, clip.top}, b = {x2, clip.top};
    ClipPointAgainstRect(&a, &clip);
    ClipPointAgainstRect(&b, &clip);
    *from = a.x < b.x ? a.x : b.x;
    *to = a.x < b.x ? b.x : a.x;
}

void drawRow(GC *gc, GCLineFn line, int32_t x1, int64_t y, int32_t x2)
{
    line(gc, GCLineArgs{x1, int32_t(y), x2, int32_t(y)});
}

// One row of a fill: through its column cover, or through the line.
struct FillRow {
    GC *gc;
    GCLineFn line;
    GCColumnCover *cover; // null: the line
    int32_t x1, x2, y;
};

// Rows first..last of the clip rectangle; empty when first > last.
struct RowSpan {
    int32_t first, last;
    bool has(int32_t y) const
    {
        return y >= first && y <= last;
    }
};

// The rows lo..hi within the clip's rows.
RowSpan rowsWithin(int64_t lo, int64_t hi, const GRect &clip)
{
    lo = lo > clip.top ? lo : clip.top;
    hi = hi < clip.bottom ? hi : clip.bottom;
    return lo <= hi ? RowSpan{int32_t(lo), int32_t(hi)} : RowSpan{1, 0};
}

void drawFillRow(void *context)
{
    const FillRow *f = static_cast<const FillRow *>(context);
    if (f->cover)
        f->cover->row(f->x1, f->x2, f->y);
    else
        drawRow(f->gc, f->line, f->x1, f->y, f->x2);
}

// Out of line: the walk's search and the column cover share one copy.
[[gnu::noinline]] bool offsetsWithin(int64_t start, int32_t sign, int64_t lo, int64_t hi,
                                     uint64_t limit, uint64_t *from, uint64_t *to);

} // namespace

bool GCColumnCover::begin(GC *g, GCBlockFn b, bool down)
{
    gc = g;
    block = b;
    downwards = down;
    pen = GCPenOf(g);
    edge = nullptr;
    if (!GCPixelArea(g, &pixels))
        return false;
    const uint64_t columns = uint64_t(pixels.right - pixels.left) + 1;
    edge = static_cast<int32_t *>(
        slab_dmalloc(uint32_t(columns * sizeof(int32_t)), __FILE__, __LINE__));
    if (!edge)
        return false; // the rows are then drawn one by one
    for (uint64_t i = 0; i < columns; ++i)
        edge[i] = int32_t(downwards ? pixels.top - 1 : pixels.bottom + 1);
    return true;
}

void GCColumnCover::end()
{
    if (edge)
        slab_cbcontext_free(edge, __FILE__, __LINE__);
    edge = nullptr;
}

void GCColumnCover::paint(int32_t c0, int32_t c1, int32_t top, int32_t bottom)
{
    const int32_t on = gc->patternOn;
    gc->patternOn = 1; // for the pixel slot
    const int32_t left = int32_t(pixels.left);
    // The rows of column x not yet written: past its edge, within top..bottom.
    auto fromOf = [&](int32_t x) {
        const int32_t past = edge[x - left] + 1;
        return past > top ? past : top;
    };
    auto toOf = [&](int32_t x) {
        const int32_t past = edge[x - left] - 1;
        return past < bottom ? past : bottom;
    };
    for (int32_t x = c0; x <= c1;) {
        const int32_t from = downwards ? fromOf(x) : top, to = downwards ? bottom : toOf(x);
        int32_t last = x;
        while (last < c1 && (downwards ? fromOf(last + 1) == from : toOf(last + 1) == to))
            ++last;
        if (from <= to) {
            block(gc, pixels, GCArea{x, from, last, to});
            for (int32_t k = x; k <= last; ++k)
                edge[k - left] = downwards ? to : from;
        }
        x = last + 1;
    }
    gc->patternOn = on;
}

void GCColumnCover::row(int32_t x1, int32_t x2, int64_t y)
{
    GPoint a = {x1, int32_t(y)}, b = {x2, int32_t(y)};
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    const int32_t sign = b.x < a.x ? -1 : 1;
    const uint64_t last = uint64_t(b.x < a.x ? int64_t(a.x) - b.x : int64_t(b.x) - a.x);
    const int64_t top = a.y - pen.up > pixels.top ? a.y - pen.up : pixels.top;
    const int64_t bottom = a.y + pen.down < pixels.bottom ? a.y + pen.down : pixels.bottom;
    uint64_t from, to, coreFrom = 0, coreTo = 0;
    if (top > bottom || !offsetsWithin(a.x, sign, pixels.left - pen.right, pixels.right + pen.left,
                                       last, &from, &to)) {
        GCAdvancePattern(gc, last + 1);
        return;
    }
    // The points whose block holds every column of the area.
    const bool core = offsetsWithin(a.x, sign, pixels.right - pen.right, pixels.left + pen.left,
                                    last, &coreFrom, &coreTo);
    // Every block met here reaches the pixel area: its rows and columns are
    // cut to it.
    const int32_t rowTop = int32_t(top), rowBottom = int32_t(bottom);
    bool pending = false;
    int32_t p0 = 0, p1 = 0;
    auto cover = [&](int64_t lo, int64_t hi) {
        const int32_t c0 = int32_t(lo > pixels.left ? lo : pixels.left);
        const int32_t c1 = int32_t(hi < pixels.right ? hi : pixels.right);
        if (pending && c0 <= p1 + 1 && c1 >= p0 - 1) {
            p0 = c0 < p0 ? c0 : p0;
            p1 = c1 > p1 ? c1 : p1;
            return;
        }
        if (pending)
            paint(p0, p1, rowTop, rowBottom);
        pending = true;
        p0 = c0;
        p1 = c1;
    };
    GCAdvancePattern(gc, from);
    uint64_t rest = last - to; // the points after the reaching ones
    for (uint64_t i = from; i <= to; ++i) {
        if (core && i == coreFrom) {
            const uint64_t wait = GCStepsToNextOn(gc);
            if (wait <= coreTo - coreFrom) {
                // That point covers every column: the rest adds nothing.
                GCAdvancePattern(gc, wait + 1);
                cover(pixels.left, pixels.right);
                rest = last - (coreFrom + wait);
                break;
            }
            GCAdvancePattern(gc, coreTo - coreFrom + 1);
            i = coreTo;
            continue;
        }
        GCStepPattern(gc);
        if (gc->patternOn) {
            const int64_t x = a.x + sign * int64_t(i);
            cover(x - pen.left, x + pen.right);
        }
    }
    GCAdvancePattern(gc, rest);
    if (pending)
        paint(p0, p1, rowTop, rowBottom);
}

void GCRepeatDraw(GC *gc, uint64_t repeats, uint64_t points, void (*draw)(void *context),
                  void *context)
{
    repeatLine(gc, repeats, points, draw, context);
}

void GCFillRows(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GCLineFn line,
                GCBlockFn block)
{
    const GRect clip = gc->clip;
    const bool bounded = GCSlotIsStandard(gc, GSLOT_DRAW_LINE_COORD) &&
                         GCSlotIsStandard(gc, GSLOT_DRAW_POINT_COORD) &&
                         GCSlotIsStandard(gc, GSLOT_DRAW_PIXEL_COORD) && clip.left <= clip.right &&
                         clip.top <= clip.bottom;
    if (!bounded) {
        for (int64_t y = y1; y <= y2; ++y)
            drawRow(gc, line, x1, y, x2);
        return;
    }
    if (y1 > y2)
        return;
    int64_t from, to;
    clampedRow(clip, x1, x2, &from, &to);
    // The walk's points per row; rows and points are both below 2^32, so
    // their products below fit in 64 bits.
    const uint64_t points = uint64_t(to - from) + 1;
    GCArea area;
    const bool reachable = GCPointArea(gc, &area) && from <= area.right && to >= area.left;
    GCColumnCover cover = {};
    const bool covering = block && gc->pattern && GCPenIsLarge(GCPenOf(gc)) && reachable &&
                          cover.begin(gc, block, true);
    FillRow fill = {gc, line, covering ? &cover : nullptr, x1, x2, 0};
    // Rows above the clip all clamp to its top row, rows below it to its
    // bottom row: each step takes the rows y..last that draw one row alike.
    const int32_t top = clip.top, bottom = clip.bottom;
    const int32_t insideLast = y2 < bottom ? y2 : bottom;
    const RowSpan reach = reachable ? rowsWithin(area.top, area.bottom, clip) : RowSpan{1, 0};
    const RowSpan hold =
        covering ? rowsWithin(cover.firstRowHoldingAll(), cover.lastRowHoldingAll(), clip)
                 : RowSpan{1, 0};
    for (int32_t y = y1;;) {
        const int32_t row = y < top ? top : (y > bottom ? bottom : y);
        const bool reaches = reach.has(row);
        int32_t last = y;
        if (y < top) {
            last = y2 < top - 1 ? y2 : top - 1;
        } else if (y > bottom) {
            last = y2;
        } else if (reaches && hold.has(y)) {
            // These rows all paint every row of the area: repeats of one row.
            last = hold.last < insideLast ? hold.last : insideLast;
        } else if (!reaches) {
            // Up to the next row that reaches the surface, or the last inside.
            const bool before = reach.first <= reach.last && y < reach.first;
            last = before && reach.first - 1 < insideLast ? reach.first - 1 : insideLast;
        }
        const uint64_t repeats = uint64_t(uint32_t(last) - uint32_t(y)) + 1;
        fill.y = row;
        if (!reaches)
            GCAdvancePattern(gc, repeats * points);
        else if (repeats == 1)
            drawFillRow(&fill);
        else
            repeatLine(gc, repeats, points, drawFillRow, &fill);
        if (last == y2)
            break;
        y = last + 1;
    }
    cover.end();
}

namespace
{

struct QuotRem {
    uint64_t quot, rem;
};

// floor((a * b + c) / d) and its remainder, exact in 64 bits for b < 2^32 and
// a, c, d < 2^46, where a * b alone may need 78 bits: b is split into 16-bit
// halves and the high half's product reduced modulo d first.
QuotRem mulAddDiv(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    VEKG_ASSERT(b >> 32 == 0 && a >> 46 == 0 && c >> 46 == 0 && d >> 46 == 0 && d > 0);
    const uint64_t high = a * (b >> 16);
    const uint64_t low = ((high % d) << 16) + a * (b & 0xffff) + c;
    return {((high / d) << 16) + low / d, low % d};
}

// A walk along its major axis: step i moves the major coordinate to
// major0 + majorSign * i and the minor one to minor0 + minorSign * k(i), where
// k(i) = floor((2m i + m - 1) / 2M) for the pixel counts M >= m of the axes.
// The recurrence keeps its error term in [0, 2M): it starts at 2M - m, loses
// 2m a step and gains 2M with each minor step, so this is its closed form,
// and the error term at step i is 2M - 1 - ((2m i + m - 1) mod 2M).
struct Walk {
    int64_t major0, minor0;
    int32_t majorSign, minorSign;
    uint64_t majorCount, minorCount; // M and m
    bool steep;                      // y is the major axis
};

// Out of line: the state at a step and the steps in an area share one copy.
[[gnu::noinline]] Walk walkOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const uint64_t columns = uint64_t(x2 < x1 ? int64_t(x1) - x2 : int64_t(x2) - x1) + 1;
    const uint64_t rows = uint64_t(y2 < y1 ? int64_t(y1) - y2 : int64_t(y2) - y1) + 1;
    const int32_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    if (columns < rows)
        return {y1, x1, sy, sx, rows, columns, true};
    return {x1, y1, sx, sy, columns, rows, false};
}

// The first step whose minor offset k(i) reaches k: the least i with
// 2m i + m - 1 >= 2M k.
uint64_t firstStepAt(const Walk &w, uint64_t k)
{
    if (k == 0)
        return 0;
    return mulAddDiv(2 * w.majorCount, k, w.minorCount, 2 * w.minorCount).quot;
}

// The offsets o >= 0 with lo <= start + sign * o <= hi, within 0..limit.
bool offsetsWithin(int64_t start, int32_t sign, int64_t lo, int64_t hi, uint64_t limit,
                   uint64_t *from, uint64_t *to)
{
    int64_t a = sign > 0 ? lo - start : start - hi;
    int64_t b = sign > 0 ? hi - start : start - lo;
    a = a > 0 ? a : 0;
    b = b < int64_t(limit) ? b : int64_t(limit);
    if (a > b)
        return false;
    *from = uint64_t(a);
    *to = uint64_t(b);
    return true;
}

} // namespace

GCWalkState GCWalkStateAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t step)
{
    const Walk w = walkOf(x1, y1, x2, y2);
    const QuotRem k = mulAddDiv(2 * w.minorCount, step, w.minorCount - 1, 2 * w.majorCount);
    const int64_t major = w.major0 + w.majorSign * int64_t(step);
    const int64_t minor = w.minor0 + w.minorSign * int64_t(k.quot);
    const int64_t e = int64_t(2 * w.majorCount - 1 - k.rem);
    if (w.steep)
        return {int32_t(minor), int32_t(major), e};
    return {int32_t(major), int32_t(minor), e};
}

int GCTrailPieces(GCBlockTrail *trail, const GCArea &b, GCArea pieces[4])
{
    const GCArea p = trail->last;
    trail->last = b;
    if (!trail->any || b.left > p.right || b.right < p.left || b.top > p.bottom ||
        b.bottom < p.top) {
        trail->any = true;
        pieces[0] = b;
        return 1;
    }
    int n = 0;
    if (b.top < p.top)
        pieces[n++] = GCArea{b.left, b.top, b.right, p.top - 1};
    if (b.bottom > p.bottom)
        pieces[n++] = GCArea{b.left, p.bottom + 1, b.right, b.bottom};
    const int64_t top = b.top > p.top ? b.top : p.top;
    const int64_t bottom = b.bottom < p.bottom ? b.bottom : p.bottom;
    if (b.left < p.left)
        pieces[n++] = GCArea{b.left, top, p.left - 1, bottom};
    if (b.right > p.right)
        pieces[n++] = GCArea{p.right + 1, top, b.right, bottom};
    return n;
}

bool GCThickLineCore(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GCPen &pen,
                     uint64_t *from, uint64_t *to)
{
    GCArea pixels;
    if (GCWalkLength(x1, y1, x2, y2) < kGCWalkSkipFrom || !GCPixelArea(gc, &pixels))
        return false;
    // The centres whose block holds every pixel of the area.
    const GCArea core = {pixels.right - pen.right, pixels.bottom - pen.down, pixels.left + pen.left,
                         pixels.top + pen.up};
    return core.left <= core.right && core.top <= core.bottom &&
           GCWalkStepsIn(x1, y1, x2, y2, core, from, to);
}

bool GCStepsReaching(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t from,
                     uint64_t to, uint64_t *first, uint64_t *last)
{
    GCArea area;
    if (!GCPointArea(gc, &area) || !GCWalkStepsIn(x1, y1, x2, y2, area, first, last) ||
        *last < from || *first > to) {
        GCAdvancePattern(gc, to - from + 1);
        return false;
    }
    *first = *first > from ? *first : from;
    *last = *last < to ? *last : to;
    GCAdvancePattern(gc, *first - from);
    return true;
}

bool GCWalkStepsIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GCArea &area,
                   uint64_t *first, uint64_t *last)
{
    const Walk w = walkOf(x1, y1, x2, y2);
    const uint64_t length = w.majorCount - 1, minorLength = w.minorCount - 1;
    const int64_t majorLo = w.steep ? area.top : area.left;
    const int64_t majorHi = w.steep ? area.bottom : area.right;
    const int64_t minorLo = w.steep ? area.left : area.top;
    const int64_t minorHi = w.steep ? area.right : area.bottom;
    uint64_t from, to, kFrom, kTo;
    if (!offsetsWithin(w.major0, w.majorSign, majorLo, majorHi, length, &from, &to) ||
        !offsetsWithin(w.minor0, w.minorSign, minorLo, minorHi, minorLength, &kFrom, &kTo))
        return false;
    // The steps whose minor offset lies in kFrom..kTo.
    const uint64_t minorFrom = firstStepAt(w, kFrom);
    const uint64_t minorTo = kTo == minorLength ? length : firstStepAt(w, kTo + 1) - 1;
    from = from > minorFrom ? from : minorFrom;
    to = to < minorTo ? to : minorTo;
    if (from > to)
        return false;
    *first = from;
    *last = to;
    return true;
}
