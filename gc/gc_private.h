// What the gc modules share: the always-on assertion and typed slot access.
#ifndef VEKG_GC_PRIVATE_H
#define VEKG_GC_PRIVATE_H

#include <cstddef>

#include "include/vekg.h"

// A programming error stops the process, in release builds too.
[[noreturn]] void vekgAssertFail(const char *expr, const char *file, int line, const char *func);
#define VEKG_ASSERT(expr) ((expr) ? (void)0 : vekgAssertFail(#expr, __FILE__, __LINE__, __func__))

// The reason VekLastError reports on this thread: an errno code, 0 for success.
void vekSetLastError(int32_t code);
// Record code as the reason and return -1, the failure result.
int32_t vekFail(int32_t code);
// A zeroed block from the platform allocator, charged to the caller's file and
// line; the reason is cleared, or ENOMEM with a null result.
void *vekAllocZeroed(uint32_t size, const char *file, int32_t line);
// A zeroed T from vekAllocZeroed, set up by init; null when out of memory.
template <typename T> inline T *vekAllocRecord(void (*init)(T *), const char *file, int32_t line)
{
    T *record = static_cast<T *>(vekAllocZeroed(sizeof(T), file, line));
    if (record)
        init(record);
    return record;
}

// A GC as AllocGC makes it: the public record, then what only the library
// knows of it. Every GC the library hands out is one (GCs on the list, and
// those of grInit); a copy of the public record is not a GC.
struct GCRecord {
    GC gc;
    uint32_t thread;               // the registering thread's number, 0 before registration
    void *device;                  // the device's own record of this GC (its picture)
    void (*releaseDevice)(void *); // frees it with the GC; null when there is none
    uint32_t *grPalette;           // the gr colours of this GC; null: the process-wide table
    uint32_t ownGrPalette[256];    // where grPalette points once the GC has its own
    const struct GCAcceleration *acceleration; // the device's fast ways; null: none
};

inline GCRecord *GCRecordOf(const GC *gc)
{
    return reinterpret_cast<GCRecord *>(const_cast<GC *>(gc));
}

// The largest frame buffer any device of the library opens, in bytes.
constexpr int64_t kGCMaxFrameBytes = 64 * 1024 * 1024;

// The rows of grCircle's disc of a small radius in a frame: each row's first pixel as an
// offset from the centre, its length (1 to 15) and 0xFF where an outline point lies, from
// the row's first pixel.
struct GCDiscRows {
    int32_t rows;
    const int32_t *start;
    const uint8_t *length;
    const uint8_t (*outline)[16];
};

// The frame of an open picture, one byte per pixel: row y starts at pixels + y * stride.
// discRows: where non-null, while the GC's slots, pen and pattern stay as they are,
// grCircle's disc of radius 0 to 7 inside the clip rectangle and the frame is the rows it
// gives in uint8_t(bgBytes) with the outline's points in uint8_t(fgBytes), and patternOn 1
// after it, so that a caller may write it itself; 1 with *rows set.
struct GCFrameRows {
    uint8_t *pixels;
    int32_t width;
    int32_t height;
    int64_t stride;
    int32_t (*discRows)(GC *gc, int32_t radius, GCDiscRows *rows);
};

// Faster ways a device may offer the graphs to draw what its slots would draw,
// found through the GC (GCAccelerationOf). A device that has the table fills
// every entry; each entry says when it does not apply, and the caller then
// draws the same pixels through the slots.
struct GCAcceleration {
    // grCircle(gc, cx, cy, radius) at once: 1 when drawn, 0 when not a case for it.
    int32_t (*drawDisc)(GC *gc, int32_t cx, int32_t cy, int32_t radius);
    // GDrawLineCoord(x, y, x, base) for every point added, in the foreground
    // colour at Begin, written at End; Begin gives the fill, or null when it
    // does not apply.
    void *(*columnFillBegin)(GC *gc, int32_t base);
    void (*columnFillAdd)(void *fill, int32_t x, int32_t y);
    void (*columnFillEnd)(void *fill);
    // The open picture's frame: 1 with *rows set, 0 when there is none to reach.
    int32_t (*frameRows)(const GC *gc, GCFrameRows *rows);
};

inline const GCAcceleration *GCAccelerationOf(const GC *gc)
{
    return gc ? GCRecordOf(gc)->acceleration : nullptr;
}

// RegisterDeviceGC and OpenGC of the device's name as one step, so that no
// other thread's registration comes between: the GC opened is the one
// registered. Null (and nothing registered) when either fails.
GC *GCRegisterAndOpen(const GDevice *device, void *params);

// The method in slot id of gc, as the slot's own function type.
template <typename Fn> inline Fn gcSlot(const GC *gc, int id)
{
    return reinterpret_cast<Fn>(gc->methods[id]);
}

template <typename Fn> inline GMethod asMethod(Fn fn)
{
    return reinterpret_cast<GMethod>(fn);
}

// One entry of a device's method table.
struct GCSlotMethod {
    int32_t id;
    GMethod method;
};

// Put every method of the table into its slot (RegisterGCMethod cannot fail
// for a GC and a method).
template <size_t N> inline void GCInstallMethods(GC *gc, const GCSlotMethod (&methods)[N])
{
    for (const GCSlotMethod &m : methods)
        RegisterGCMethod(gc, m.id, m.method);
}

// The pen block of a point (x, y): columns x - left .. x + right, rows
// y - up .. y + down. Truncating divisions put an even pen's extra column on
// the right and its extra row below; a size of 0 is one pixel, below 0 none.
// Its tests stay inline under -Os: every line drawn asks them.
struct GCPen {
    int64_t left, right, up, down;
    __attribute__((always_inline)) bool empty() const
    {
        return left + right < 0 || up + down < 0;
    }
    __attribute__((always_inline)) bool single() const
    {
        return left == 0 && right == 0 && up == 0 && down == 0;
    }
};

inline GCPen GCPenOf(const GC *gc)
{
    const int64_t w = gc->lineWidth, h = gc->lineHeight;
    return {(w - 1) / 2, w / 2, (h - 1) / 2, h / 2};
}

// One step of the dash pattern: runs of pattern[] points alternate between
// drawn and skipped, starting with a drawn run; the 0 entry restarts it.
inline void GCStepPattern(GC *gc)
{
    const uint32_t *pattern = gc->pattern;
    if (!pattern) {
        gc->patternOn = 1;
        return;
    }
    if (gc->patternCount > 0) {
        --gc->patternCount;
        return;
    }
    if (pattern[gc->patternIndex] == 0) {
        // Only a pattern whose first entry is 0 rests on its terminator: it
        // has no runs, so it draws every point and nothing past it is read.
        gc->patternIndex = 0;
        gc->patternOn = 1;
        return;
    }
    gc->patternOn = !gc->patternOn;
    ++gc->patternIndex;
    if (pattern[gc->patternIndex] == 0) {
        gc->patternIndex = 0;
        gc->patternOn = 1;
    }
    gc->patternCount = pattern[gc->patternIndex];
    if (gc->patternCount > 0)
        --gc->patternCount; // this point is the first of the new run
}

// ---- Clipping (gc/clip.cpp) ----

// True when (x, y) lies in r, edges included (never for a reversed r).
bool GCPointInRect(int32_t x, int32_t y, const GRect &r);
// The overlap test of ClipRectAgainstRect: touching edges overlap.
bool GCRectsOverlap(const GRect &r, const GRect &c);
// An inclusive 64-bit rectangle; empty when left > right or top > bottom.
struct GCArea {
    int64_t left, top, right, bottom;
};
// Cut an area to the rectangle c (it may become empty).
void GCCutArea(GCArea *area, const GRect &c);
// The pixels that can reach the surface: the screen, and the clip rectangle
// with ROP_CLIP. False when there are none.
bool GCPixelArea(GC *gc, GCArea *area);

// The outline slot's rule, shared by the generic slot and the device's fast
// one: with ROP_CLIP a rectangle missing the clip rectangle draws nothing and
// the rest is cut to it, so that only edges of the request are outlined, never
// the clip border; with ROP_FILL fill(gc, left, top, right, bottom) first;
// then, unless skipEdges(gc, rect) says the fill already covers them, the
// remaining edges top, bottom, left, right through line(gc, x1, y1, x2, y2).
template <typename Fill, typename Line, typename Skip>
inline void GCOutlineRect(GC *gc, GRect r, Fill fill, Line line, Skip skipEdges)
{
    int32_t edges = 15; // 1 right, 2 bottom, 4 left, 8 top
    if (gc->rasterOp & ROP_CLIP) {
        if (!GCRectsOverlap(r, gc->clip))
            return;
        edges = ClipRectAgainstRect(&r, &gc->clip);
    }
    if (gc->rasterOp & ROP_FILL)
        fill(gc, r.left, r.top, r.right, r.bottom);
    if (skipEdges(gc, r))
        return;
    if (edges & 8)
        line(gc, r.left, r.top, r.right, r.top);
    if (edges & 2)
        line(gc, r.left, r.bottom, r.right, r.bottom);
    if (edges & 4)
        line(gc, r.left, r.top, r.left, r.bottom);
    if (edges & 1)
        line(gc, r.right, r.top, r.right, r.bottom);
}

// ---- Glyph rows (gc/text.cpp) ----

// One row of a text's glyph cells for a device to write at once: row `row` of
// the bitmaps of glyphs first..last of text, the first min(width, 8) columns
// of each, the first cell at (x, y) and each next one (dx, dy) further on. A
// set bit is drawn in foreground, a clear one in the background colour with
// fill. Every coordinate fits in 32 bits.
struct GCTextRow {
    const GFont *font;
    const char *text;
    int64_t first, last;
    int32_t row;
    int64_t x, y;
    int32_t dx, dy;
    uint32_t foreground;
    bool fill;
};
// Draws the row exactly as the point slot would draw it cell by cell with a
// one-pixel pen and no pattern (pixels and patternOn); 1 when it did, 0 when
// the GC is not a case for it and the caller draws the cells.
using GCTextRowFn = int32_t (*)(GC *gc, const GCTextRow &row);
// A device declares fn as the row writer of its point slot method: text drawn
// with that method in the point slot, a one-pixel pen and no pattern goes to fn.
void GCDeclareTextRows(GMethod point, GCTextRowFn fn);

// Told of every text GDrawText draws: the GC (its font, direction and colour in force),
// the box and the text. Test-only (platform/test_hooks.cpp): one observer for the
// process, null to stop.
using GCTextObserver = void (*)(GC *gc, const GRect &box, const char *text);
void GCObserveText(GCTextObserver fn);

// ---- Bounded work (gc/bounded.cpp) ----

// A device declares method as behaving exactly like the generic slot id (the
// pixel, point and line slots), so that skipping unreachable work applies to it.
void GCDeclareEquivalentSlot(int id, GMethod method);
// True when slot id holds the generic method or its declared equivalent.
bool GCSlotIsStandard(const GC *gc, int id);

// The point centres whose pen block reaches GCPixelArea. False when none does.
bool GCPointArea(GC *gc, GCArea *area);

// Pen blocks up to this many pixels are drawn whole, point by point.
constexpr int64_t kGCSmallBlock = 256;
inline bool GCPenIsLarge(const GCPen &pen)
{
    return !pen.empty() && (pen.left + pen.right + 1) * (pen.up + pen.down + 1) > kGCSmallBlock;
}
inline GCArea GCPenBlock(const GCPen &pen, int64_t x, int64_t y)
{
    return {x - pen.left, y - pen.up, x + pen.right, y + pen.down};
}

// The blocks of a chain of points in one colour, drawn in order: each block
// less the chain's last one is what it adds to their union. In a chain whose
// block edges each move one way (a line's walk, one octant of a circle, the
// rows of one quarter of a disc) every pixel is then written once, however
// large the pen.
struct GCBlockTrail {
    bool any;
    GCArea last;
};
// What b adds to the trail, as up to four rectangles in pieces (gc/bounded.cpp);
// returns their number. b becomes the trail's last block.
int GCTrailPieces(GCBlockTrail *trail, const GCArea &b, GCArea pieces[4]);
template <typename Write>
inline void GCTrailBlock(GCBlockTrail *trail, const GCArea &b, Write write)
{
    GCArea pieces[4];
    const int n = GCTrailPieces(trail, b, pieces);
    for (int i = 0; i < n; ++i)
        write(pieces[i]);
}
// The pixels of b within area through the pixel slot, as the point slot
// draws a block (the caller has checked that the pixel slot is standard).
void GCDrawBlockPixels(GC *gc, const GCArea &area, const GCArea &b);
// Exactly steps calls of GCStepPattern, in time linear in the pattern's runs.
void GCAdvancePattern(GC *gc, uint64_t steps);

struct GCLineArgs {
    int32_t x1, y1, x2, y2;
};
using GCLineFn = void (*)(GC *gc, const GCLineArgs &line);
// Writes block (cut to the pixel area pixels) in the colour of the fill.
using GCBlockFn = void (*)(GC *gc, const GCArea &pixels, const GCArea &block);

// Draws the same line, of `points` walk points, `repeats` times in a row
// (draw(context) draws it once): the pixels and pattern state of all repeats,
// in time bounded by the pattern.
void GCRepeatDraw(GC *gc, uint64_t repeats, uint64_t points, void (*draw)(void *context),
                  void *context);

// The rows of a dashed fill or disc quarter in a large pen, in one colour:
// their blocks overlap from row to row, and the rows move one way (downwards
// or upwards). Each column of the pixel area keeps its last row written, and
// a row writes only past it, so every pixel is written once. A row ends at
// its first drawn point whose block holds every column.
struct GCColumnCover {
    GC *gc;
    GCBlockFn block;
    bool downwards;
    GCPen pen;
    GCArea pixels;
    int32_t *edge; // per column of the pixel area; null when begin failed

    // False when there is no pixel area or no memory (end is still safe).
    bool begin(GC *gc, GCBlockFn block, bool downwards);
    void end();
    // The row from x1 to x2 at y, clamped as the line walk clamps it, with
    // the pattern stepped for every point.
    void row(int32_t x1, int32_t x2, int64_t y);
    // The rows y whose block holds every row of the pixel area.
    int64_t firstRowHoldingAll() const
    {
        return pixels.bottom - pen.down;
    }
    int64_t lastRowHoldingAll() const
    {
        return pixels.top + pen.up;
    }

  private:
    // Columns c0..c1 and rows top..bottom, all within the pixel area.
    void paint(int32_t c0, int32_t c1, int32_t top, int32_t bottom);
};

// The fill's rows y1..y2 from x1 to x2 through line, skipping rows that
// cannot reach the surface and repeating rows clamped to the same clip edge.
// A dashed fill in a large pen writes what its rows add through block instead.
void GCFillRows(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GCLineFn line,
                GCBlockFn block);

// The y at column x of the midpoint walk of a circle of radius r > 0 (second
// octant), in closed form: exact for every column before the walk's last,
// which may stand one row higher.
int32_t GCCircleRowAt(int32_t r, int32_t x);

// The midpoint walk of a circle of radius r: visit(x, y) for every position
// of the second octant from (0, r) on while x < y (the last one visited may
// have x == y or x == y + 1), or up to column lastX. d is the midpoint
// decision value and e its diagonal-step increment, kept by second differences
// (64-bit: 1 - r and 5 - 2r overflow for extreme radii). The circle slots and
// the bitmap device's disc both walk with it.
template <typename Visit>
inline void GCWalkCircle(int32_t r, Visit visit, int32_t lastX = INT32_MAX)
{
    int32_t x = 0, y = r;
    int64_t d = 1 - int64_t(r), e = 5 - 2 * int64_t(r);
    visit(x, y);
    while (x < y && x < lastX) {
        if (d < 0) {
            d += 2 * int64_t(x) + 3;
            e += 2;
        } else {
            --y;
            d += e;
            e += 4;
        }
        ++x;
        visit(x, y);
    }
}

// The line walk: Bresenham with the pixel counts DX = dx + 1 and DY = dy + 1 in
// the error terms, so the minor steps spread evenly over the covered cells; a
// minor step is taken only when the error falls below zero (ties stay nearer
// the start). The walk's steps are numbered from 0 (the first endpoint) to
// the major-axis distance (the second). Counts and error terms are 64-bit:
// clamped endpoints may be up to 2^32 - 1 apart when the clip rectangle is huge.
struct GCWalkState {
    int32_t x, y;
    int64_t e; // the error term before the step's update
};
// The number of steps after the first endpoint: the major-axis distance.
inline uint64_t GCWalkLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int64_t dx = x2 < x1 ? int64_t(x1) - x2 : int64_t(x2) - x1;
    const int64_t dy = y2 < y1 ? int64_t(y1) - y2 : int64_t(y2) - y1;
    return uint64_t(dx < dy ? dy : dx);
}
// The walk's state at step, in closed form (gc/bounded.cpp); step <= GCWalkLength.
GCWalkState GCWalkStateAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t step);
// The steps first..last whose points lie in area (they are consecutive, as
// both coordinates move monotonically). False when no point does.
bool GCWalkStepsIn(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GCArea &area,
                   uint64_t *first, uint64_t *last);

// The walk from one step on, for both the x-major and the y-major walk: each
// step moves (majorX, majorY) and, when the error falls below zero, also
// (minorX, minorY).
struct GCWalkLoop {
    int32_t x, y; // the step's point
    int32_t majorX, majorY, minorX, minorY;
    int64_t e, major2, minor2; // the error term; twice the major and minor pixel counts
};
// The walk at step first, first <= GCWalkLength. Apart from the loops so that
// a build for size keeps one copy of its 64-bit arithmetic for every walk.
inline GCWalkLoop GCWalkFrom(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t first)
{
    const int64_t dx = x2 < x1 ? int64_t(x1) - x2 : int64_t(x2) - x1;
    const int64_t dy = y2 < y1 ? int64_t(y1) - y2 : int64_t(y2) - y1;
    const int32_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const int64_t columns = dx + 1, rows = dy + 1;
    const bool yMajor = columns < rows;
    GCWalkState s = {x1, y1, yMajor ? 2 * rows - columns : 2 * columns - rows};
    if (first > 0)
        s = GCWalkStateAt(x1, y1, x2, y2, first);
    if (yMajor)
        return {s.x, s.y, 0, sy, sx, 0, s.e, 2 * rows, 2 * columns};
    return {s.x, s.y, sx, 0, 0, sy, s.e, 2 * columns, 2 * rows};
}

// The loop of one walk with its major axis a: plot(a, b) after each step.
template <typename Plot>
inline void GCWalkAxis(int32_t a, int32_t b, int32_t sa, int32_t sb, int64_t major2, int64_t minor2,
                       int64_t e, uint64_t count, Plot &plot)
{
    for (; count > 0; --count) {
        e -= minor2;
        if (e < 0) {
            b += sb;
            e += major2;
        }
        a += sa;
        plot(a, b);
    }
}

// Calls plot(x, y) for the walk's steps first..last, first <= last <= GCWalkLength.
template <typename Plot>
inline void GCWalkLineSteps(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t first,
                            uint64_t last, Plot plot)
{
    const GCWalkLoop w = GCWalkFrom(x1, y1, x2, y2, first);
    plot(w.x, w.y);
    if (w.majorX != 0) {
        GCWalkAxis(w.x, w.y, w.majorX, w.minorY, w.major2, w.minor2, w.e, last - first, plot);
    } else {
        auto yMajor = [&plot](int32_t y, int32_t x) { plot(x, y); };
        GCWalkAxis(w.y, w.x, w.majorY, w.minorX, w.major2, w.minor2, w.e, last - first, yMajor);
    }
}

// Calls plot(x, y) for every pixel from the first endpoint to the second.
template <typename Plot>
inline void GCWalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot)
{
    GCWalkLineSteps(x1, y1, x2, y2, 0, GCWalkLength(x1, y1, x2, y2), plot);
}

// Lines of fewer steps are walked whole: finding the surface costs more.
constexpr uint64_t kGCWalkSkipFrom = 256;

// The steps first..last of from..to whose block can reach the surface, the
// pattern advanced over the steps before them (gc/bounded.cpp). False when
// none can: then the pattern is advanced over all of from..to.
bool GCStepsReaching(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t from,
                     uint64_t to, uint64_t *first, uint64_t *last);

// The walk of a line whose points are drawn as the point slot draws them (plot
// steps the pattern, where there is one, and draws the point's pen block):
// only the steps whose block can reach the surface are walked, the pattern is
// advanced over the others. The caller checks that the point and pixel slots
// are the standard ones. GCWalkStepsReaching walks the steps from..to,
// GCWalkLineReaching the whole line (short ones without the search).
template <typename Plot>
inline void GCWalkStepsReaching(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                uint64_t from, uint64_t to, Plot plot)
{
    uint64_t first = from, last = to;
    if (GCWalkLength(x1, y1, x2, y2) >= kGCWalkSkipFrom &&
        !GCStepsReaching(gc, x1, y1, x2, y2, from, to, &first, &last))
        return;
    GCWalkLineSteps(x1, y1, x2, y2, first, last, plot);
    if (last < to)
        GCAdvancePattern(gc, to - last);
}

template <typename Plot>
inline void GCWalkLineReaching(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot)
{
    GCWalkStepsReaching(gc, x1, y1, x2, y2, 0, GCWalkLength(x1, y1, x2, y2), plot);
}

// Steps of the pattern before its next drawn point (0: the next step draws).
uint64_t GCStepsToNextOn(const GC *gc);

// The steps from..to of the line's walk whose points' pen blocks each hold
// every pixel of the pixel area (gc/bounded.cpp). False when there are none,
// or when the line is too short for the search to pay.
bool GCThickLineCore(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GCPen &pen,
                     uint64_t *from, uint64_t *to);

// GCWalkLineReaching for a large pen: a drawn point whose block holds the
// whole pixel area paints all that the line can, so the walk ends at the
// first one and the rest only steps the pattern. The parts before and after
// the core are walked by one loop (one copy of the walk and its plot).
template <typename Plot>
inline void GCWalkThickLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const GCPen &pen, Plot plot)
{
    const uint64_t length = GCWalkLength(x1, y1, x2, y2);
    uint64_t from, to;
    const bool core = GCThickLineCore(gc, x1, y1, x2, y2, pen, &from, &to);
    // The part a..b - 1 of the walk: before the core, or all of it without one.
    uint64_t a = 0, b = core ? from : length + 1;
    for (;;) {
        if (a < b)
            GCWalkStepsReaching(gc, x1, y1, x2, y2, a, b - 1, plot);
        if (!core || a > 0)
            return;
        const uint64_t wait = GCStepsToNextOn(gc);
        if (wait <= to - from) {
            GCAdvancePattern(gc, wait);
            const GCWalkState s = GCWalkStateAt(x1, y1, x2, y2, from + wait);
            plot(s.x, s.y);
            GCAdvancePattern(gc, length - (from + wait));
            return;
        }
        GCAdvancePattern(gc, to - from + 1);
        a = to + 1;
        b = length + 1;
    }
}

#endif
