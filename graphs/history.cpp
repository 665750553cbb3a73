// The value history graph: a value axis raised to the next step of a fixed
// scale with labels from a table, a time axis labelled from the local time,
// and the samples as a filled step curve (modes 0, 1) or as bars (modes 2-5).
// Draws through the gr layer and the graph toolkit; no allocation.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "graphs/graphs_private.h"

const int16_t g_unitDivisor[6] = {100, 100, 1, 1000, 1000, 1000};

const char *const g_historyLabels[19][5] = {
    {"0", "5000", "10000", "15000", "20000"},
    {"0", "2000", "4000", "6000", "8000"},
    {"0", "1000", "2000", "3000", "4000"},
    {"0", "500", "1000", "1500", "2000"},
    {"0", "200", "400", "600", "800"},
    {"0", "100", "200", "300", "400"},
    {"0", "50", "100", "150", "200"},
    {"0", "20", "40", "60", "80"},
    {"0", "10", "20", "30", "40"},
    {"0", "5", "10", "15", "20"},
    {"0", "2,5", "5", "7,5", "10"},
    {"0", "1", "2", "3", "4"},
    {"0", "0,5", "1", "1,5", "2"},
    {"0", "0,2", "0,4", "0,6", "0,8"},
    {"0", "0,1", "0,2", "0,3", "0,4"},
    {"0", "0,02", "0,04", "0,06", "0,08"},
    {"0", "0,01", "0,02", "0,03", "0,04"},
    {"0", "0,002", "0,004", "0,006", "0,008"},
    {"0", "0,001", "0,002", "0,003", "0,004"},
};

namespace
{

// Scale codes of the rows of g_historyLabels, in row order.
const int32_t kHistoryRowCodes[19] = {250000, 100000, 50000, 25000, 10000, 5000, 2500,
                                      1000,   500,    250,   125,   50,    25,   10,
                                      -2,     -10,    -20,   -100,  -200};
constexpr int32_t kDefaultHistoryRow = 8;

// The label of the fifths of a scale code in ten-thousandths of a displayed unit.
int64_t labelFifthOf(int32_t c)
{
    return c >= 1 ? int64_t(c) * 200 : int64_t(2000 / -c); // c >= -200
}

// Per-mode settings of the time axis.
struct ModeSettings {
    uint32_t tickStep;  // S
    uint32_t labelStep; // P
    bool ticks;         // ticks below the axis (modes 0-3)
    bool grid;          // vertical grid lines up to the plot top (modes 2 and above)
    int32_t markBelow;  // highlight line starts this far below the axis
};

// Modes 0 to 3, then the rest.
const ModeSettings kModeSettings[5] = {
    {1, 6, true, false, 5}, {6, 30, true, false, 5}, {1, 4, true, true, 5},
    {1, 4, true, true, 21}, {1, 1, false, true, 21},
};

const ModeSettings &settingsOf(uint32_t mode)
{
    return kModeSettings[mode < 4 ? mode : 4];
}

bool curveMode(uint32_t mode)
{
    return mode <= 1;
}

// Samples intervals across the plot: count - 1 for the curve modes, else count.
int32_t slotsOf(uint32_t mode, int32_t count)
{
    return curveMode(mode) ? count - 1 : count;
}

// t + delta, held at the ends of int64: a 64-bit clock that far out has no
// broken-down time anyway, and the label clock must not overflow. Out of line: the
// time axis steps its clock by the slot inline (clockBack).
[[gnu::noinline]] int64_t clockStep(int64_t t, int64_t delta)
{
    int64_t sum;
    if (__builtin_add_overflow(t, delta, &sum))
        return delta > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// t - interval, held at the ends of int64 as clockStep holds it.
int64_t clockBack(int64_t t, int32_t interval)
{
    int64_t difference;
    if (__builtin_sub_overflow(t, int64_t(interval), &difference))
        return interval > 0 ? INT64_MIN : INT64_MAX;
    return difference;
}

// The sample last converted for a label: its number and time.
struct LabelClock {
    int32_t sample;
    int64_t time;
};

// The broken-down time of label sample j at time t, as converting every sample
// would leave it: converted only for labels; when t does not convert and the
// time is kept, the last sample since the previous label that does gives it.
void labelTime(LabelClock *clock, int32_t j, int64_t t, int32_t interval, std::tm *tm,
               bool keepTimeOnNull)
{
    const LabelClock previous = *clock;
    *clock = {j, t};
    if (GrLocalTimeSameZone(t, tm, keepTimeOnNull) || !keepTimeOnNull)
        return;
    int64_t s = previous.time;
    for (int32_t i = previous.sample + 1; i < j; ++i) {
        s = clockStep(s, -int64_t(interval));
        GrLocalTimeSameZone(s, tm, true);
    }
}

// The first label countdown k0; an interval of 0 or less starts it at 0.
uint32_t firstLabelCountdown(uint32_t mode, int32_t interval, int64_t now, std::tm *tm,
                             bool keepTimeOnNull)
{
    if ((mode != 2 && mode != 3) || interval <= 0)
        return 0;
    if (mode == 2) {
        const int64_t inHour = clockStep(now, interval) % 3600;
        return uint32_t(inHour) / uint32_t(interval);
    }
    GrLocalTime(now, tm, keepTimeOnNull);
    const int32_t sinceMidnight = (tm->tm_hour * 60 + tm->tm_min) * 60 + tm->tm_sec;
    return uint32_t(sinceMidnight) / uint32_t(interval);
}

// The label value of sample j of the mode; lowers the relative counters.
int32_t labelValue(uint32_t mode, const std::tm &tm, int32_t j, int32_t *d, int32_t *month)
{
    switch (mode) {
    case 0:
        return (*d)--;
    case 1: {
        const int32_t v = *d;
        *d -= 5;
        return v;
    }
    case 2:
        return tm.tm_hour;
    case 3:
    case 4:
        return tm.tm_mday;
    case 5: {
        const int32_t v = *month;
        *month = v <= 1 ? 12 : v - 1;
        return v;
    }
    default:
        return j - 1;
    }
}

bool highlighted(uint32_t mode, const std::tm &tm, int32_t value)
{
    switch (mode) {
    case 2:
        return tm.tm_hour == 0;
    case 3:
    case 4:
        return tm.tm_mday == 1;
    case 5:
        return value == 1;
    default:
        return false;
    }
}

// The row of a sample: through the frame (multiplier, divisor, floor at 0),
// or on an axis of its own that reaches below zero, from low (bottom row) over
// span, both in thousandths of a sample.
struct ValueRows {
    const GrFrame *frame;
    bool own;
    int64_t low, span;
};

int32_t rowOf(const ValueRows &rows, int32_t value)
{
    const GRect &plot = rows.frame->plot;
    if (!rows.own) {
        GPoint p = {0, GrSeriesValue(rows.frame, value)};
        GrFrameMapPoint(rows.frame, &p, &p);
        return p.y;
    }
    int64_t u = int64_t(value) * 1000 - rows.low, span = rows.span;
    u = u < 0 ? 0 : u > span ? span : u;
    // Keep u x height in 64 bits: drop the low bits of both, far below a pixel.
    while (span > INT32_MAX) {
        u >>= 1;
        span >>= 1;
    }
    return int32_t(plot.bottom - u * (int64_t(plot.bottom) - plot.top) / span);
}

// The row bars and areas grow from: the bottom line, or the zero line.
int32_t zeroRowOf(const ValueRows &rows)
{
    return rows.own ? rowOf(rows, 0) : rows.frame->plot.bottom;
}

bool known(int32_t value)
{
    return value != VEK_UNKNOWN_SAMPLE;
}

// Bars of one colour waiting to be drawn: side by side bars on the same
// columns, all standing on the zero row, cover exactly what the tallest of them
// up and down covers. Many samples on few columns put most bars on one another.
struct BarRun {
    int32_t left, right, top, bottom;
    bool pending;
};

void flushBars(GC *gc, BarRun *run)
{
    if (run->pending)
        grFillRect(gc, run->left, run->top, run->right, run->bottom);
    run->pending = false;
}

// The column of slot m.
int32_t slotColumn(const GrFrame *frame, int32_t m)
{
    GPoint p = {m, 0};
    GrFrameMapPoint(frame, &p, &p);
    return p.x;
}

// The oldest slot from m down on column x, slot m's: columns follow the slots in
// order, so a gallop from a first step (the slots of the column before) then a
// binary search finds it in a few mappings.
int32_t firstSlotOfColumn(const GrFrame *frame, int32_t m, int32_t x, int32_t step)
{
    int32_t on = m; // slot on is on x
    while (on > 0) {
        const int32_t probe = on > step ? on - step : 0;
        if (slotColumn(frame, probe) != x) {
            int32_t off = probe; // off is not on x, on is
            while (on - off > 1) {
                const int32_t mid = off + (on - off) / 2;
                if (slotColumn(frame, mid) == x)
                    on = mid;
                else
                    off = mid;
            }
            return on;
        }
        on = probe;
        step = step < (1 << 29) ? step * 2 : step;
    }
    return 0;
}

// The smallest and the largest known sample of n, and whether one is unknown.
struct KnownRange {
    int32_t lo, hi;
    bool any, unknown;
};

KnownRange knownRange(const int32_t *values, int32_t n)
{
    // Without branches, on the samples as unsigned numbers in their order: the
    // unknown one (INT32_MIN) becomes 0, and one less the largest of all.
    static_assert(VEK_UNKNOWN_SAMPLE == INT32_MIN, "unknown samples sort first");
    const uint32_t flip = 0x80000000u;
    uint32_t lo = UINT32_MAX, hi = 0, least = UINT32_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t u = uint32_t(values[i]) ^ flip;
        least = u < least ? u : least;
        hi = u > hi ? u : hi;
        lo = u - 1 < lo ? u - 1 : lo;
    }
    return {int32_t((lo + 1) ^ flip), int32_t(hi ^ flip), hi != 0, least == 0};
}

// Bars of the known samples of range, all on columns left to right: a row grows
// with the sample or against it, so the lowest and highest sample bound them all.
void addBars(GC *gc, BarRun *run, int32_t left, int32_t right, const KnownRange &range,
             const ValueRows &rows, int32_t zero)
{
    if (!range.any || left > right)
        return;
    const int32_t a = rowOf(rows, range.lo), b = rowOf(rows, range.hi);
    int32_t top = a < b ? a : b, bottom = a < b ? b : a;
    top = top < zero ? top : zero;
    bottom = bottom > zero ? bottom : zero;
    if (run->pending && left == run->left && right == run->right) {
        run->top = top < run->top ? top : run->top;
        run->bottom = bottom > run->bottom ? bottom : run->bottom;
    } else {
        flushBars(gc, run);
        *run = {left, right, top, bottom, true};
    }
}

// Bars of the long modes: one per known sample, about three quarters of its slot;
// with insideOutline none on the plot's outline, where it would vanish under it (the
// bars of the samples at the ends of a crowded plot). The samples of one column
// go together: the newest of them reaches towards the column to its right, the
// others have a bar of that column alone.
void drawBars(GrFrame *frame, const int32_t *values, int32_t count, const ValueRows &rows,
              bool insideOutline)
{
    GC *gc = frame->gc;
    const int32_t zero = zeroRowOf(rows);
    grSetColor(gc, GR_NEWEST_BAR);
    grSetFillColor(gc, GR_NEWEST_BAR);
    grSetLineWidth(gc, 1);
    const int32_t first = frame->plot.left + 1, last = frame->plot.right - 1;
    auto addBar = [&](BarRun *run, int32_t x, int32_t prevX, const KnownRange &range) {
        const int32_t centre = (x + prevX + 1) >> 1;
        const int32_t dx = x > prevX ? x - prevX : prevX - x;
        const int32_t halfBar = (3 * dx) >> 3;
        int32_t left = centre - halfBar, right = centre + halfBar;
        if (insideOutline) {
            left = left < first ? first : left > last ? last : left;
            right = right > last ? last : right < first ? first : right;
        }
        addBars(gc, run, left, right, range, rows, zero);
    };
    int32_t prevX = slotColumn(frame, count);
    BarRun run = {0, 0, 0, 0, false};
    int32_t slots = 1; // on the column before
    for (int32_t m = count - 1; m >= 0;) {
        const int32_t x = slotColumn(frame, m);
        const int32_t oldest = firstSlotOfColumn(frame, m, x, slots);
        slots = m - oldest + 1;
        addBar(&run, x, prevX, knownRange(values + (count - 1 - m), 1));
        if (m == count - 1) { // the newest bar has a colour of its own
            flushBars(gc, &run);
            grSetColor(gc, GR_ORANGE);
            grSetFillColor(gc, GR_ORANGE);
        }
        if (oldest < m)
            addBar(&run, x, x, knownRange(values + (count - m), m - oldest));
        prevX = x;
        m = oldest - 1;
    }
    flushBars(gc, &run);
}

// A stretch of the step curve: with area the rows from top and bottom to the zero row
// over columns x0..x1, else the curve's line (upright on one column, level on several).
void paintStep(GC *gc, bool area, int32_t zero, int32_t x0, int32_t x1, int32_t top, int32_t bottom)
{
    if (area)
        grFillRect(gc, x0, top < zero ? top : zero, x1, bottom > zero ? bottom : zero);
    else if (x0 == x1)
        grLine(gc, x0, top, x0, bottom);
    else
        grLine(gc, x0, top, x1, top);
}

// The step curve (or with area the area under it) column by column, newest first:
// sample i holds its level from its column to the next newer sample's, and a column
// shared by several samples shows the range of their levels and of the next older
// sample's. Unknown samples reach no rows, and the curve breaks there.
void drawFolded(GrFrame *frame, const int32_t *values, int32_t count, const ValueRows &rows,
                bool area)
{
    GC *gc = frame->gc;
    const int32_t zero = zeroRowOf(rows);
    grSetColor(gc, area ? GR_AREA : GR_CURVE);
    if (area)
        grSetFillColor(gc, GR_AREA);
    grSetLineWidth(gc, 1);
    if (!area)
        grSetLineHeight(gc, 1);
    int32_t newerX = 0;
    for (int32_t i = 0; i < count;) {
        const int32_t x = GrSampleColumn(frame, count, i);
        int32_t j = i;
        while (j + 1 < count && GrSampleColumn(frame, count, j + 1) == x)
            ++j;
        if (i > 0 && known(values[i]) && x + 1 <= newerX - 1) {
            const int32_t y = rowOf(rows, values[i]);
            paintStep(gc, area, zero, x + 1, newerX - 1, y, y);
        }
        int32_t top = INT32_MAX, bottom = INT32_MIN;
        const int32_t last = j + 1 < count && known(values[j]) ? j + 1 : j;
        for (int32_t k = i; k <= last; ++k) {
            if (!known(values[k]))
                continue;
            const int32_t y = rowOf(rows, values[k]);
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        }
        if (top <= bottom)
            paintStep(gc, area, zero, x, x, top, bottom);
        newerX = x;
        i = j + 1;
    }
}

// |v| / 10^decimals in its shortest form: no trailing zeros, no mark for a whole number;
// then suffix, when not 0.
void writeDecimal(char *out, int64_t v, int32_t decimals, char mark, char suffix)
{
    // The digits, least significant first, with at least one before the mark.
    char digits[24];
    uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    int32_t n = 0;
    do {
        const uint64_t q = m / 10;
        digits[n++] = char('0' + int32_t(m - q * 10));
        m = q;
    } while (m != 0 || n <= decimals);
    int32_t low = 0; // the fraction's trailing zeros
    while (low < decimals && digits[low] == '0')
        ++low;
    int32_t at = 0;
    if (v < 0)
        out[at++] = '-';
    for (int32_t i = n - 1; i >= low; --i) {
        if (i == decimals - 1)
            out[at++] = mark;
        out[at++] = digits[i];
    }
    if (suffix)
        out[at++] = suffix;
    out[at] = '\0';
}

} // namespace

void GrFormatAxisValue(char out[GR_AXIS_LABEL_SIZE], int64_t v, char mark)
{
    // v in ten-thousandths of a unit. From 100 000 on: in thousands with "k" while a
    // whole number of thousands under a million, else in millions with "M".
    const int64_t thousand = int64_t(1000) * 10000, million = thousand * 1000;
    const int64_t magnitude = v < 0 ? -v : v;
    if (magnitude < 100 * thousand)
        writeDecimal(out, v, 4, mark, 0);
    else if (magnitude < million && v % thousand == 0)
        writeDecimal(out, v, 7, mark, 'k');
    else
        writeDecimal(out, v, 10, mark, 'M');
}

void GrComputeAxisLabels(GrAxisLabels *labels, int64_t start, int64_t step, char mark)
{
    for (int32_t k = 0; k < 5; ++k) {
        GrFormatAxisValue(labels->text[k], start + k * step, mark);
        labels->row[k] = labels->text[k];
    }
}

int32_t GrHistoryLabelRow(int32_t scale)
{
    for (int32_t row = 0; row < 19; ++row) {
        if (kHistoryRowCodes[row] == scale)
            return row;
    }
    return kDefaultHistoryRow;
}

void GrHistoryAxisLabels(int32_t scale, GrAxisLabels *labels)
{
    for (int32_t row = 0; row < 19; ++row) {
        if (kHistoryRowCodes[row] == scale) {
            for (int32_t k = 0; k < 5; ++k)
                labels->row[k] = g_historyLabels[row][k];
            return;
        }
    }
    // The top stands for c / 10 units (or 1 / -c): a fifth of it in ten-thousandths.
    GrComputeAxisLabels(labels, 0, labelFifthOf(scale), ',');
}

// Out of line: the scale choice shows on its own in profiles.
[[gnu::noinline]] int32_t GrZovApplyScale(GrFrame *frame, uint32_t mode)
{
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    return GrZovSetScale(frame, mode, GrChooseScale(frame->yMax, d));
}

int32_t GrZovSetScale(GrFrame *frame, uint32_t mode, int32_t c)
{
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    if (c >= 1) {
        // The top c x d in tenths of a sample; where that leaves 32 bits, the
        // samples are divided down instead of multiplied up.
        int64_t top = int64_t(c) * d;
        frame->multiplier = 10;
        if (top > INT32_MAX) {
            frame->multiplier = 1;
            frame->divisor = 1;
            top /= 10;
            while (top > INT32_MAX) {
                top /= 10;
                frame->divisor *= 10;
            }
        }
        frame->yMax = int32_t(top);
    } else {
        frame->yMax = d / -c;
    }
    if (frame->yMax == 0)
        frame->yMax = 1;
    return c;
}

void GrZovDrawValueAxis(const GrFrame *frame, const char *const labels[5], const char *unitText,
                        GrLabelSet *kept)
{
    GC *gc = frame->gc;
    const GRect &plot = frame->plot;
    const uint32_t h = uint32_t(plot.bottom - plot.top);
    grSetTextAlign(gc, 2, 2);
    // The unit first, then every s-th label from the bottom, s the stride that keeps the
    // labels of the closest grid lines apart.
    const bool unitKept = unitText && GrKeepLabel(kept, gc, plot.left - 3, plot.top, unitText);
    // The five labels stand on every second of ten equal steps of the axis.
    const int32_t cellH = g_font[gc->font].height;
    const int32_t stride = GrLabelStride(int64_t(plot.bottom) - plot.top, 5, cellH, cellH / 2);
    grSetColor(gc, GR_FRAME);
    grLine(gc, plot.left, plot.top, plot.left, plot.bottom);
    for (uint32_t i = 0; i <= 10; ++i) {
        const int32_t y = int32_t(uint32_t(plot.bottom) - i * h / 10);
        grSetColor(gc, GR_GRID);
        grLine(gc, plot.left, y, plot.right, y);
        grSetColor(gc, GR_FRAME);
        if (i % 2 == 0) {
            char marked[32];
            const char *label =
                i < 10 && labels[i / 2] && int32_t(i / 2) % stride == 0
                    ? GrWithMark(labels[i / 2], frame->decimalMark, marked, sizeof marked)
                    : nullptr;
            const bool own =
                i == 10 ? unitKept : label && GrKeepLabel(kept, gc, plot.left - 3, y, label);
            // A tick whose label is left out stops short of a kept label's cells.
            const int32_t from =
                !own && GrLabelCovers(kept, plot.left - 3, y) ? plot.left - 2 : plot.left - 3;
            grLine(gc, from, y, plot.left, y);
            grSetColor(gc, GR_TEXT);
            if (own)
                grText(gc, plot.left - 3, y, i == 10 ? unitText : label);
        } else {
            grLine(gc, plot.left, y, plot.left, y);
        }
    }
}

namespace
{

// What every slot of one time axis draws with.
struct TimeAxis {
    GC *gc;
    GRect plot;
    ModeSettings s;
    int32_t gridTop;    // top of the grid and highlight lines
    int32_t markBottom; // bottom of the highlight lines
    bool crowded;       // more slots than columns: lines keep apart (see Spacing)
};

// With more slots than columns the lines of neighbouring slots would paint the
// plot: a grid line keeps kGridApart columns from the last one, a highlight
// kHighlightApart from the last highlight, a tick kTickApart from the last tick.
constexpr int32_t kGridApart = 12, kHighlightApart = 24, kTickApart = 2;

struct Spacing {
    int32_t grid = INT32_MAX, highlight = INT32_MAX, tick = INT32_MAX; // last columns drawn
};

// Whether a line at x keeps apart from the last at *last (drawn right to left); records x.
bool keepsApart(const TimeAxis &axis, int32_t x, int32_t *last, int32_t apart)
{
    if (axis.crowded && int64_t(*last) - x < apart)
        return false;
    *last = x;
    return true;
}

// The last tick drawn, while nothing else has been drawn on its column since:
// drawing it again, or a shorter one, changes no pixel. Many samples on few
// columns put most ticks and grid lines on a column that has them already.
struct TickMemo {
    int32_t x = INT32_MIN;
    bool labelled = false;
};

// A slot's tick at gx: with a label the grid line (colour 21) and a long
// tick, without one a short tick; no ticks in the modes without them. Returns
// whether it drew (else nothing changed).
bool drawSlotTick(const TimeAxis &axis, int32_t gx, bool labelled, TickMemo *last, Spacing *spacing)
{
    if (gx == last->x && (last->labelled || !labelled))
        return false;
    if (labelled ? !keepsApart(axis, gx, &spacing->grid, kGridApart)
                 : !keepsApart(axis, gx, &spacing->tick, kTickApart))
        return false;
    spacing->tick = gx;
    last->x = gx;
    last->labelled = labelled;
    GC *gc = axis.gc;
    const int32_t bottom = axis.plot.bottom;
    if (labelled) {
        grSetColor(gc, GR_GRID);
        grLine(gc, gx, bottom, gx, axis.gridTop);
    }
    if (axis.s.ticks) {
        grSetColor(gc, GR_FRAME);
        grLine(gc, gx, bottom + (labelled ? 5 : 3), gx, bottom);
    }
    return true;
}

// Whether a slot's highlight at gx could still be drawn: a crowded axis leaves most
// out, and a slot whose label is not drawn needs no local time then.
bool highlightMayShow(const TimeAxis &axis, int32_t gx, bool mayHighlight, const Spacing &spacing)
{
    return mayHighlight && (!axis.crowded || int64_t(spacing.highlight) - gx >= kHighlightApart);
}

// The highlight line (colour 19, two pixels wide) at gx, around the kept labels.
void drawHighlight(const TimeAxis &axis, int32_t gx, const GrLabelSet *kept)
{
    GC *gc = axis.gc;
    grSetColor(gc, GR_HIGHLIGHT);
    grSetLineWidth(gc, 2);
    GrLineAroundLabels(kept, gc, gx, axis.markBottom, axis.gridTop);
    grSetLineWidth(gc, 1);
}

// A slot's label centred at x below the axis when it is one of every stride-th labels
// (number counts them from the right) and keeps the spacing rule; with highlight the
// highlight line's column gx is noted, to be drawn once every label is placed.
struct Highlights {
    enum { kMax = 64 };
    int32_t x[kMax];
    int32_t count = 0;
};

void drawSlotLabel(const TimeAxis &axis, int32_t x, int32_t value, bool labelled, bool highlight,
                   int32_t gx, GrLabelSet *kept, Highlights *marks, TickMemo *lastTick,
                   Spacing *spacing)
{
    GC *gc = axis.gc;
    if (labelled) {
        char label[16];
        writeDecimal(label, value, 0, 0, 0);
        grSetColor(gc, GR_TEXT);
        GrDrawLabel(kept, gc, x, axis.plot.bottom + 7, label);
    }
    if (!highlight || !keepsApart(axis, gx, &spacing->highlight, kHighlightApart))
        return;
    *lastTick = TickMemo(); // the highlight line covers the tick's column
    if (marks->count < Highlights::kMax) {
        marks->x[marks->count++] = gx;
        return;
    }
    drawHighlight(axis, gx, kept);
}

// Characters of the widest time label of the mode for count samples (the counters of
// modes 0 and 1 go down by 1 or 5 a label).
int32_t widestTimeLabel(uint32_t mode, int32_t count)
{
    int32_t widest = 99; // hours, days of the month, months
    const int32_t labels = count / int32_t(settingsOf(mode).labelStep); // count >= 0
    if (mode == 0)
        widest = -labels;
    else if (mode == 1)
        widest = -5 * labels;
    else if (mode >= 6)
        widest = count;
    char label[GR_AXIS_LABEL_SIZE];
    writeDecimal(label, widest, 0, 0, 0);
    return int32_t(std::strlen(label));
}

} // namespace

namespace
{

// Slots after which both countdowns (ticks and labels) are where they were.
uint32_t countdownCycle(const ModeSettings &s)
{
    uint32_t cycle = s.labelStep;
    while (cycle % s.tickStep != 0)
        cycle += s.labelStep;
    return cycle;
}

// A countdown from k after r more slots: it goes from step - 1 down to 0 and over.
uint32_t countDown(uint32_t k, uint32_t r, uint32_t step)
{
    return r <= k ? k - r : step - 1 - (r - k - 1) % step;
}

// The clock r slots of interval later, held at the ends of int64 as clockStep holds it.
int64_t clockSteps(int64_t t, int32_t interval, uint32_t r)
{
    const int64_t delta = -int64_t(interval) * int64_t(r); // |delta| < 2^63
    return clockStep(t, delta);
}

// Slots from now before the next label that is drawn (every stride-th, number counting
// them): k before the next label, labelStep between labels.
uint64_t slotsBeforeDrawnLabel(uint32_t k, uint32_t labelStep, int32_t number, int32_t stride)
{
    const uint32_t labels = uint32_t((stride - number % stride) % stride);
    return uint64_t(k) + uint64_t(labels) * labelStep;
}

// Labels within the next r slots, with the label countdown at k.
int32_t labelsWithin(uint32_t k, uint32_t r, uint32_t labelStep)
{
    return r > k ? int32_t(1 + (r - k - 1) / labelStep) : 0;
}

// The slots after the one at a (= n / 2 + slot x w, the axis's position) that share
// its column, at most most.
uint32_t slotsLeftOnColumn(uint32_t a, uint32_t w, uint32_t n, uint32_t most)
{
    if (w == 0)
        return most;
    // The column changes where a / n does, or where a wraps past 32 bits.
    const uint64_t next = (uint64_t(a / n) + 1) * n;
    const uint64_t limit = next < (uint64_t(1) << 32) ? next : uint64_t(1) << 32;
    const uint64_t r = (limit - 1 - a) / w;
    return r < most ? uint32_t(r) : most;
}

} // namespace

void GrZovDrawTimeAxis(const GrFrame *frame, uint32_t mode, int32_t interval, int32_t count,
                       int64_t now, bool keepTimeOnNull, GrLabelSet *kept)
{
    GC *gc = frame->gc;
    const GRect &plot = frame->plot;
    const ModeSettings s = settingsOf(mode);
    const int32_t n = slotsOf(mode, count);
    const uint32_t w = uint32_t(plot.right - plot.left);
    const TimeAxis axis = {
        gc, plot, s, s.grid ? plot.top : plot.bottom, plot.bottom + s.markBelow, n > int32_t(w)};

    std::tm tm;
    std::memset(&tm, 0, sizeof tm);
    int64_t t = clockStep(now, mode == 2 ? interval : 0);
    const uint32_t k0 = firstLabelCountdown(mode, interval, now, &tm, keepTimeOnNull);

    grSetTextAlign(gc, 1, 0);
    grSetColor(gc, GR_FRAME);
    grLine(gc, plot.left, plot.bottom, plot.right, plot.bottom);
    // A single sample of the curve modes has no slot to place it in.
    if (n < 1)
        return;

    uint32_t pitch = 0, half = 0;
    if (mode >= 3) {
        pitch = (w + uint32_t(n) / 2) / uint32_t(n);
        half = (w + uint32_t(n)) / (2 * uint32_t(n));
    }
    // Labels stand labelStep of the n slots of the plot's width apart; every stride-th is
    // drawn.
    const int32_t cellW = g_font[gc->font].width;
    const int32_t stride =
        GrLabelStride(int64_t(w) * s.labelStep, n, widestTimeLabel(mode, count) * cellW, cellW / 2);
    GrLocalTime(t, &tm, keepTimeOnNull);
    LabelClock clock = {1, t}; // the conversion above is the first sample's
    int32_t month = tm.tm_mon + 1;
    int32_t d = 0;
    uint32_t c = 0, k = k0, a = uint32_t(n) / 2;
    int32_t number = 0; // of the label, from the right
    TickMemo lastTick;
    Spacing spacing;
    Highlights marks;
    // Labels of the local time only: the others count down without it.
    const bool timeLabels = mode >= 2 && mode <= 4;
    const uint32_t cycle = countdownCycle(s);
    uint32_t quiet = 0; // slots in a row on this column that changed nothing
    int32_t lastX = 0;
    for (int32_t j = 1; j <= count; ++j, a += w) {
        const int32_t x = int32_t(uint32_t(plot.right) - a / uint32_t(n));
        const int32_t gx = int32_t(uint32_t(x) - pitch);
        const bool inCycle = k < s.labelStep;
        bool changed = false;
        if (c == 0) {
            changed = drawSlotTick(axis, gx, k == 0, &lastTick, &spacing);
            c = s.tickStep;
        }
        --c;
        if (k == 0) {
            const bool labelled = number++ % stride == 0;
            if (!timeLabels || labelled || highlightMayShow(axis, gx, j < count, spacing)) {
                changed = true;
                labelTime(&clock, j, t, interval, &tm, keepTimeOnNull);
                const int32_t value = labelValue(mode, tm, j, &d, &month);
                drawSlotLabel(axis, int32_t(uint32_t(x) - half), value, labelled,
                              highlighted(mode, tm, value) && j < count, gx, kept, &marks,
                              &lastTick, &spacing);
            }
            k = s.labelStep;
        }
        --k;
        t = clockBack(t, interval);
        quiet = changed || !inCycle ? 0 : x == lastX ? quiet + 1 : 1;
        lastX = x;
        // A whole cycle of the countdowns on this column changed nothing: neither
        // will the rest of its slots (but the oldest, which has no highlight) up to
        // the next label that is drawn.
        if (quiet >= cycle && j < count) {
            uint32_t r = slotsLeftOnColumn(a, w, uint32_t(n), uint32_t(count - 1 - j));
            const uint64_t before = slotsBeforeDrawnLabel(k, s.labelStep, number, stride);
            r = before < r ? uint32_t(before) : r;
            j += int32_t(r);
            a += r * w;
            number += labelsWithin(k, r, s.labelStep);
            c = countDown(c, r, s.tickStep);
            k = countDown(k, r, s.labelStep);
            t = clockSteps(t, interval, r);
            quiet = 0;
        }
    }
    for (int32_t i = 0; i < marks.count; ++i)
        drawHighlight(axis, marks.x[i], kept);
}

GC *GrZovOpenPlot(const GrRequest &request, int32_t width, int32_t height, int32_t count,
                  const void *values, GrFrame *frame)
{
    // A negative count, or samples promised but not given, draws nothing.
    if (count < 0 || (count > 0 && !values)) {
        vekSetLastError(EINVAL);
        return nullptr;
    }
    GC *gc = GrOpenPicture(request, width, height, 0);
    if (!gc)
        return nullptr;
    const GRect plot = {48, 16, width - 17, height - 33};
    GrFrameInit(frame, gc, &plot, 1);
    frame->decimalMark = request.decimalMark;
    return gc;
}

void GrZovFillPlot(GC *gc, const GRect &plot)
{
    grSetColor(gc, GR_FRAME);
    grSetFillColor(gc, GR_PLOT);
    grFillRect(gc, plot.left, plot.top, plot.right, plot.bottom);
}

void GrZovOutlinePlot(GC *gc, const GRect &plot)
{
    grSetColor(gc, GR_FRAME);
    grRect(gc, plot.left, plot.top, plot.right, plot.bottom);
}

int32_t GrZovDrawLayers(GrFrame *frame, const GrZovLayers &z)
{
    GC *gc = frame->gc;
    const GRect plot = frame->plot;
    GrZovFillPlot(gc, plot);
    if (z.gaps)
        GrDrawGapBands(frame, z.values, z.count, VEK_UNKNOWN_SAMPLE, plot.top + 1, plot.bottom - 1);
    GRect picture = GrClipToPlot(frame);
    if (z.area)
        z.area(frame, z.context);
    GSetClipRect(gc, &picture);

    GrLabelSet kept;
    GrLabelsInit(&kept, plot.right + 17, plot.bottom + 33);
    GrZovDrawValueAxis(frame, z.labels, z.unitText, &kept);
    if (z.zeroRow != INT32_MIN) {
        grSetColor(gc, GR_TEXT);
        grLine(gc, plot.left, z.zeroRow, plot.right, z.zeroRow);
    }
    GrZovDrawTimeAxis(frame, z.mode, z.interval, z.count, z.request->now, z.keepTimeOnNull, &kept);

    if (z.seriesOverOutline)
        GrZovOutlinePlot(gc, plot);
    picture = GrClipToPlot(frame);
    z.series(frame, z.context);
    GSetClipRect(gc, &picture);

    const GrNotes &n = z.request->notes;
    char texts[VEK_MAX_THRESHOLDS][GR_AXIS_LABEL_SIZE];
    const char *fallback[VEK_MAX_THRESHOLDS];
    for (int32_t k = 0; k < n.thresholdCount; ++k) {
        GrFormatSample(texts[k], n.thresholds[k].value, z.notes->divisor, z.notes->mark);
        fallback[k] = texts[k];
    }
    GrDrawThresholds(gc, plot, n, z.thresholdRows, fallback, &kept);
    if (n.title)
        GrDrawTitle(gc, n.title, plot.left, plot.right, plot.top - 2, &kept);
    if (z.block->lines > 0)
        GrNoteDraw(gc, *z.block, z.blockTop, &kept);
    if (!z.seriesOverOutline)
        GrZovOutlinePlot(gc, plot);
    return GrFinish(gc);
}

extern "C" {

VEKG_API int32_t GrZovCreateImage(const char *baseName, int32_t width, int32_t height, int32_t png,
                                  const char *unitText, uint32_t mode, int32_t interval,
                                  int32_t count, const int32_t *values)
{
    return GrZovCreateImageAt(baseName, width, height, png, unitText, mode, interval, count, values,
                              int64_t(std::time(nullptr)));
}

} // extern "C"

namespace
{

// The known samples: their smallest and largest (both from 0), and whether one is unknown.
struct SampleSurvey {
    int32_t lo, hi;
    bool unknown;
};

SampleSurvey surveySamples(const int32_t *values, int32_t count)
{
    const KnownRange r = knownRange(values, count);
    return {r.any && r.lo < 0 ? r.lo : 0, r.any && r.hi > 0 ? r.hi : 0, r.unknown};
}

// A value axis reaching below zero: five label steps of the scale's fifth (its
// top / 5), `below` of them under the zero line. The scale is the smallest code of
// the ladder whose fifths hold the smallest sample below and the largest above.
struct NegativeAxis {
    int32_t scale, below;
    int64_t fifth; // thousandths of a sample
};

// The fifth of scale code c in thousandths of a sample at the divisor d: c x d / 50
// samples for c >= 1, d / (5 (-c)) for c < 0.
int64_t fifthOf(int32_t c, int32_t d)
{
    return c >= 1 ? int64_t(c) * d * 20 : int64_t(d * 200 / -c); // d <= 1000, c >= -200
}

void negativeAxisLabels(const NegativeAxis &axis, GrAxisLabels *labels)
{
    const int64_t step = labelFifthOf(axis.scale);
    GrComputeAxisLabels(labels, -axis.below * step, step, ',');
}

// The axis and its labels; a scale whose labels would be wider than the margin
// ("-20000", "-0,002") gives way to the next coarser one.
NegativeAxis chooseNegativeAxis(const GrFrame *frame, uint32_t mode, int32_t lo, int32_t hi,
                                GrAxisLabels *labels)
{
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    const int64_t low = -int64_t(lo) * 1000, high = int64_t(hi) * 1000;
    // The labels end at plot.left - 3 (GrZovDrawValueAxis): columns 0 to that one are theirs.
    const int32_t room = frame->plot.left - 2;
    NegativeAxis axis = {kHistoryRowCodes[18], 4, 0}; // the finest code, -200
    for (;;) {
        axis.fifth = fifthOf(axis.scale, d);
        // Steps below zero, held at 5 (too many) so that a far negative sample cannot wrap it.
        const int64_t below = (low + axis.fifth - 1) / axis.fifth;
        axis.below = below > 5 ? 5 : int32_t(below);
        if (axis.below <= 4 && (5 - axis.below) * axis.fifth >= high) {
            negativeAxisLabels(axis, labels);
            if (GrLabelsFit(frame->gc, labels->row, room))
                return axis;
        }
        const int32_t next = GrCoarserScale(axis.scale);
        if (next == axis.scale)
            break;
        axis.scale = next;
    }
    // Beyond the ladder: as much room below as the largest sample leaves.
    axis.below = axis.below > 4 ? 4 : axis.below;
    negativeAxisLabels(axis, labels);
    return axis;
}

int32_t divisorOf(uint32_t mode)
{
    return mode < 6 ? g_unitDivisor[mode] : 1;
}

char historyMark(const GrRequest &request)
{
    return request.decimalMark ? request.decimalMark : ',';
}

// The row of a threshold's value, INT32_MIN when it lies beyond the axis.
int32_t thresholdRow(const ValueRows &rows, int32_t value)
{
    if (rows.own) {
        const int64_t u = int64_t(value) * 1000 - rows.low;
        return u < 0 || u > rows.span ? INT32_MIN : rowOf(rows, value);
    }
    const GrFrame *frame = rows.frame;
    int64_t y = int64_t(value) * frame->multiplier;
    if (frame->divisor > 1)
        y /= frame->divisor;
    if (y < frame->view.top || y > frame->view.bottom)
        return INT32_MIN;
    return rowOf(rows, value);
}

// One history to draw: the caller's arguments, what the samples hold, and the
// notes around the plot (the block of legend and summary lines from row blockTop down).
struct History {
    GrFrame *frame;
    const GrRequest *request;
    const char *unitText;
    uint32_t mode;
    int32_t interval, count;
    const int32_t *values;
    SampleSurvey survey;
    GrSeriesNotes series;
    const GrNoteBlock *block;
    int32_t blockTop;
};

// How the samples go onto the chosen axis: plain (no gaps, no negative samples, no
// crowded columns) through the toolkit's series, else column by column; with a zero
// line; with arrows for the samples beyond lower..upper when marked.
struct AxisStyle {
    bool plain, zeroLine, marked;
    int32_t lower, upper;
};

// The layers of GrZovDrawLayers that are the history's own.
struct HistoryLayers {
    const History *h;
    const ValueRows *rows;
    const AxisStyle *style;
};

void drawHistoryArea(GrFrame *frame, const void *context)
{
    const HistoryLayers &c = *static_cast<const HistoryLayers *>(context);
    if (c.style->plain)
        GrFrameFillSeries(frame, c.h->values, c.h->count, GR_AREA, GR_STYLE_STEPS);
    else
        drawFolded(frame, c.h->values, c.h->count, *c.rows, true);
}

void drawHistorySeries(GrFrame *frame, const void *context)
{
    const HistoryLayers &c = *static_cast<const HistoryLayers *>(context);
    const History &h = *c.h;
    const AxisStyle &style = *c.style;
    if (!curveMode(h.mode))
        drawBars(frame, h.values, h.count, *c.rows, !style.plain);
    else if (style.plain)
        GrFrameDrawSeries(frame, h.values, h.count, GR_CURVE, 1, GR_STYLE_STEPS);
    else
        drawFolded(frame, h.values, h.count, *c.rows, false);
    if (style.marked)
        GrMarkBeyond(frame, h.values, h.count, style.lower, style.upper, true);
}

// A history once its value axis is chosen. A curve goes over the plot's outline (a level
// of 0 lies on its bottom line and would vanish under it); bars stand on the outline.
int32_t drawOnAxis(const History &h, const ValueRows &rows, const GrAxisLabels &labels,
                   const AxisStyle &style)
{
    const GrNotes &n = h.request->notes;
    int32_t levels[VEK_MAX_THRESHOLDS];
    for (int32_t k = 0; k < n.thresholdCount; ++k)
        levels[k] = thresholdRow(rows, n.thresholds[k].value);
    const bool curve = curveMode(h.mode);
    const HistoryLayers layers = {&h, &rows, &style};
    const GrZovLayers z = {h.request,
                           h.unitText,
                           h.mode,
                           h.interval,
                           h.count,
                           h.values,
                           labels.row,
                           h.survey.unknown,
                           false,
                           curve,
                           style.zeroLine ? zeroRowOf(rows) : INT32_MIN,
                           curve ? drawHistoryArea : nullptr,
                           drawHistorySeries,
                           &layers,
                           levels,
                           &h.series,
                           h.block,
                           h.blockTop};
    return GrZovDrawLayers(h.frame, z);
}

// The history on the caller's fixed value axis: samples beyond it are held at its
// edge (cut by the plot) and marked with an arrow.
int32_t drawFixedRange(const History &h)
{
    const int32_t d = divisorOf(h.mode);
    int32_t lower, upper;
    GrFixedRange(h.request->notes, h.values, h.count, d, &lower, &upper);
    const int64_t span = (int64_t(upper) - lower) * 1000;
    const ValueRows rows = {h.frame, true, int64_t(lower) * 1000, span};
    GrAxisLabels labels;
    GrComputeAxisLabels(&labels, int64_t(lower) * 10000 / d, span * 2 / d, ',');
    GrFrameSetView(h.frame, slotsOf(h.mode, h.count));
    return drawOnAxis(h, rows, labels, {false, lower < 0 && upper > 0, true, lower, upper});
}

// The history on the table's axis, or where the samples do not suit it as they are:
// unknown ones (a gap: no bar or curve, a pale band), negative ones (an axis through
// zero, bars growing down from it), or more samples than columns (each column the
// tallest bar, or the range of the curve, of its samples).
int32_t drawOnScale(const History &h)
{
    GrFrame *frame = h.frame;
    ValueRows rows = {frame, false, 0, 0};
    GrAxisLabels labels;
    frame->yMax = h.survey.hi;
    if (h.survey.lo < 0) {
        const NegativeAxis axis =
            chooseNegativeAxis(frame, h.mode, h.survey.lo, h.survey.hi, &labels);
        rows = {frame, true, -axis.below * axis.fifth, 5 * axis.fifth};
    } else {
        GrHistoryAxisLabels(GrZovApplyScale(frame, h.mode), &labels);
        frame->yMin = 0;
        frame->floorZero = 1;
    }
    const int32_t slots = slotsOf(h.mode, h.count);
    GrFrameSetView(frame, slots);
    const bool plain =
        !h.survey.unknown && h.survey.lo >= 0 && slots <= frame->plot.right - frame->plot.left;
    return drawOnAxis(h, rows, labels, {plain, rows.own, false, 0, 0});
}

} // namespace

int32_t GrZovCreateImageAt(const char *baseName, int32_t width, int32_t height, int32_t png,
                           const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                           const int32_t *values, int64_t now)
{
    return GrDrawHistory(GrFileRequest(baseName, png, now), width, height, unitText, mode, interval,
                         count, values);
}

int32_t GrDrawHistory(const GrRequest &given, int32_t width, int32_t height, const char *unitText,
                      uint32_t mode, int32_t interval, int32_t count, const int32_t *values)
{
    GrRequest request = given;
    GrNoteBlock block;
    const GrSeriesNotes series = {int32_t(curveMode(mode) ? GR_CURVE : GR_ORANGE), "value",
                                  divisorOf(mode), historyMark(request)};
    GrPlanSeriesNotes(&block, &request, width, &height, unitText, series, count, values);
    GrFrame frame;
    if (!GrZovOpenPlot(request, width, height, count, values, &frame))
        return -1;
    const History h = {&frame,   &request, unitText, mode,
                       interval, count,    values,   surveySamples(values, count),
                       series,   &block,   height};
    if (request.notes.hasLower || request.notes.hasUpper)
        return drawFixedRange(h);
    return drawOnScale(h);
}
