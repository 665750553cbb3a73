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

void plotOctants(GC *gc, int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    GDrawPointCoord(gc, add(cx, x), add(cy, y));
    GDrawPointCoord(gc, sub(cx, x), add(cy, y));
    GDrawPointCoord(gc, add(cx, x), sub(cy, y));
    GDrawPointCoord(gc, sub(cx, x), sub(cy, y));
    GDrawPointCoord(gc, add(cx, y), sub(cy, x));
    GDrawPointCoord(gc, sub(cx, y), sub(cy, x));
    GDrawPointCoord(gc, add(cx, y), add(cy, x));
    GDrawPointCoord(gc, sub(cx, y), add(cy, x));
}

void plotRows(GC *gc, int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    GDrawLineCoord(gc, add(cx, x), add(cy, y), sub(cx, x), add(cy, y));
    GDrawLineCoord(gc, add(cx, x), sub(cy, y), sub(cx, x), sub(cy, y));
    GDrawLineCoord(gc, add(cx, y), sub(cy, x), sub(cx, y), sub(cy, x));
    GDrawLineCoord(gc, add(cx, y), add(cy, x), sub(cx, y), add(cy, x));
}

using Plotter = void (*)(GC *gc, int32_t cx, int32_t cy, int32_t x, int32_t y);

// d is the midpoint decision value and e its diagonal-step increment, kept by
// second differences (64-bit: 1 - r and 5 - 2r overflow for extreme radii).
// The last position plotted may have x == y or x == y + 1.
void walkCircle(GC *gc, int32_t cx, int32_t cy, int32_t r, Plotter plot)
{
    int32_t x = 0, y = r;
    int64_t d = 1 - int64_t(r), e = 5 - 2 * int64_t(r);
    plot(gc, cx, cy, x, y);
    while (x < y) {
        if (d < 0) {
            d += 2 * int64_t(x) + 3;
            e += 2;
        } else {
            --y;
            d += e;
            e += 4;
        }
        ++x;
        plot(gc, cx, cy, x, y);
    }
}

// ---- Skipping what cannot reach the surface (outlines of huge circles) ----

// Radii up to this walk every step: the skip test would cost more than it saves.
constexpr int32_t kSkipFromRadius = 64;

uint64_t isqrt(uint64_t n)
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

// Steps for a coordinate u moving up (or down) by at most one per step to
// enter lo..hi, counted modulo 2^32 as the coordinates wrap.
uint64_t stepsUp(int32_t u, int64_t lo, int64_t hi)
{
    if (lo > hi)
        return UINT64_MAX;
    return u >= lo && u <= hi ? 0 : uint32_t(uint32_t(int32_t(lo)) - uint32_t(u));
}

uint64_t stepsDown(int32_t u, int64_t lo, int64_t hi)
{
    if (lo > hi)
        return UINT64_MAX;
    return u >= lo && u <= hi ? 0 : uint32_t(uint32_t(u) - uint32_t(int32_t(hi)));
}

struct Range {
    int64_t lo, hi; // within the 32-bit coordinates; empty when lo > hi
};

Range within32(int64_t lo, int64_t hi)
{
    return {lo > INT32_MIN ? lo : INT32_MIN, hi < INT32_MAX ? hi : INT32_MAX};
}

uint64_t maxOf(uint64_t a, uint64_t b)
{
    return a > b ? a : b;
}

// A lower bound on the steps from (x, y) on before any of the eight points
// can reach the area: x moves by one per step, y by at most one.
uint64_t unreachableSteps(int32_t cx, int32_t cy, int32_t x, int32_t y, const Range &h,
                          const Range &v)
{
    const int32_t px = add(cx, x), mx = sub(cx, x), py = add(cy, y), my = sub(cy, y);
    const int32_t pyx = add(cx, y), myx = sub(cx, y), pxy = add(cy, x), mxy = sub(cy, x);
    const uint64_t bounds[8] = {
        maxOf(stepsUp(px, h.lo, h.hi), stepsDown(py, v.lo, v.hi)),
        maxOf(stepsDown(mx, h.lo, h.hi), stepsDown(py, v.lo, v.hi)),
        maxOf(stepsUp(px, h.lo, h.hi), stepsUp(my, v.lo, v.hi)),
        maxOf(stepsDown(mx, h.lo, h.hi), stepsUp(my, v.lo, v.hi)),
        maxOf(stepsDown(pyx, h.lo, h.hi), stepsDown(mxy, v.lo, v.hi)),
        maxOf(stepsUp(myx, h.lo, h.hi), stepsDown(mxy, v.lo, v.hi)),
        maxOf(stepsDown(pyx, h.lo, h.hi), stepsUp(pxy, v.lo, v.hi)),
        maxOf(stepsUp(myx, h.lo, h.hi), stepsUp(pxy, v.lo, v.hi)),
    };
    uint64_t least = UINT64_MAX;
    for (uint64_t b : bounds)
        least = b < least ? b : least;
    return least;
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

// walkCircle with plotOctants, jumping over the steps whose points cannot
// reach the surface and advancing the pattern by their eight points each.
void walkOutlineSkipping(GC *gc, int32_t cx, int32_t cy, int32_t r)
{
    GCArea area;
    const bool any = GCPointArea(gc, &area);
    const Range h = any ? within32(area.left, area.right) : Range{1, 0};
    const Range v = any ? within32(area.top, area.bottom) : Range{1, 0};
    const int64_t last = lastColumn(r);
    const int64_t r2 = int64_t(r) * r;
    int64_t x = 0;
    int32_t y = r;
    int64_t d = 1 - int64_t(r), e = 5 - 2 * int64_t(r);
    while (x <= last) {
        const uint64_t skip = unreachableSteps(cx, cy, int32_t(x), y, h, v);
        if (skip > 0) {
            const uint64_t left = uint64_t(last - x) + 1;
            const uint64_t n = skip < left ? skip : left;
            GCAdvancePattern(gc, 8 * n);
            x += int64_t(n);
            if (x > last)
                return;
            // The walk's state one column back, from its closed form (which
            // the last column may not follow), then the walk's own step to x.
            const int64_t back = x - 1;
            y = GCCircleRowAt(r, int32_t(back));
            d = (back + 1) * (back + 1) + int64_t(y) * y - y - r2;
            e = 2 * back - 2 * int64_t(y) + 5;
            if (d < 0) {
                d += 2 * back + 3;
                e += 2;
            } else {
                --y;
                d += e;
                e += 4;
            }
            continue;
        }
        plotOctants(gc, cx, cy, int32_t(x), y);
        if (d < 0) {
            d += 2 * x + 3;
            e += 2;
        } else {
            --y;
            d += e;
            e += 4;
        }
        ++x;
    }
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
    if (gc->rasterOp & ROP_FILL) {
        const uint32_t foreground = gc->fgBytes;
        gc->fgBytes = gc->bgBytes;
        walkCircle(gc, cx, cy, radius, plotRows);
        gc->fgBytes = foreground;
    }
    if (outlineCanSkip(gc, radius))
        walkOutlineSkipping(gc, cx, cy, radius);
    else
        walkCircle(gc, cx, cy, radius, plotOctants);
}

VEKG_API void GDrawCirclePoint(GC *gc, const GPoint *centre, int32_t radius)
{
    GDrawCircleCoord(gc, centre->x, centre->y, radius);
}

VEKG_API void GDrawCircleRect(GC *gc, const GRect *r)
{
    // Halving is an arithmetic shift right; sums and differences in 64 bits.
    const int64_t rx = (int64_t(r->right) - r->left) >> 1;
    const int64_t ry = (int64_t(r->bottom) - r->top) >> 1;
    const int32_t cx = int32_t((int64_t(r->left) + r->right) >> 1);
    const int32_t cy = int32_t((int64_t(r->top) + r->bottom) >> 1);
    GDrawCircleCoord(gc, cx, cy, int32_t(rx < ry ? rx : ry));
}

} // extern "C"
