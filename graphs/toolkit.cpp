// The graph toolkit: plot frames mapping data onto pixels (linear or square
// root), filled and line series, zero axes, the scale ladder, the graph
// palette and local time. Draws through the gr layer and GDrawLineCB.
#include <climits>
#include <cstring>

#include "gc/gc_private.h"
#include "gr/gr_private.h"
#include "graphs/graphs_private.h"

namespace
{

// a + span * (v - lo) / (hi - lo), truncating; hi != lo.
int32_t interpolate(int32_t a, int32_t span, int32_t v, int32_t lo, int32_t hi)
{
    const int64_t num = int64_t(span) * (int64_t(v) - lo), den = int64_t(hi) - lo;
    // Operands that fit 32 bits take the core's divide instead of the 64-bit
    // division routine; both truncate towards zero alike.
    if (num > INT32_MIN && num <= INT32_MAX && den >= INT32_MIN && den <= INT32_MAX)
        return int32_t(a + int64_t(int32_t(num) / int32_t(den)));
    return int32_t(a + num / den);
}

GPoint mapSample(const GrFrame *frame, int32_t x, int32_t value)
{
    GPoint p = {x, GrSeriesValue(frame, value)};
    GrFrameMapPoint(frame, &p, &p);
    return p;
}

struct PaletteEntry {
    uint8_t red, green, blue;
};

// Indexed by GrColour (graphs/graphs_private.h), in its order.
const PaletteEntry kGraphPalette[GR_PALETTE_SIZE] = {
    {0, 0, 0},       {128, 128, 128}, {200, 200, 200}, {246, 246, 246}, {0, 48, 200},
    {0, 200, 0},     {64, 140, 140},  {248, 168, 40},  {248, 96, 0},    {248, 248, 200},
    {255, 255, 255}, {184, 224, 224}, {224, 240, 232}, {100, 150, 250}, {150, 200, 250},
    {248, 96, 96},   {255, 255, 255}, {200, 200, 200}, {128, 128, 128}, {141, 191, 238},
    {246, 214, 164}, {216, 226, 230}, {255, 197, 11},  {48, 216, 64},   {255, 217, 102},
    {166, 226, 105},
};

// The same roles for a dark page: the page itself dark, text, ticks and series light, the
// plot a step above the page and the grid a step above the plot, so that text keeps 4.5:1
// against everything it lies on and a series 3:1 (tests/test_targets.cpp measures each pair).
const PaletteEntry kDarkGraphPalette[GR_PALETTE_SIZE] = {
    {236, 238, 242}, {200, 204, 210}, {112, 118, 128}, {40, 44, 52},    {110, 150, 255},
    {70, 210, 100},  {80, 200, 200},  {248, 168, 40},  {248, 96, 0},    {74, 70, 34},
    {16, 17, 20},    {184, 224, 224}, {34, 80, 62},    {110, 160, 250}, {150, 200, 250},
    {250, 110, 110}, {16, 17, 20},    {170, 180, 200}, {60, 64, 72},    {141, 191, 238},
    {246, 214, 164}, {74, 80, 92},    {255, 197, 11},  {48, 216, 64},   {255, 217, 102},
    {166, 226, 105},
};

// The codes of the ladder in order. Each stands for the values below its threshold: code x
// 100 thousandths, or 1000 / -code for the codes below 0 (whole numbers of thousandths
// both). Past 10000 the ladder goes on in the same pattern of ten times the code while it
// fits in 32 bits; larger values take the last code.
const int32_t kScaleLadder[] = {-200,     -100,     -20,       -10,       -2,        10,
                                25,       50,       125,       250,       500,       1000,
                                2500,     5000,     10000,     25000,     50000,     100000,
                                250000,   500000,   1000000,   2500000,   5000000,   10000000,
                                25000000, 50000000, 100000000, 250000000, 500000000, 1000000000};
constexpr int32_t kLargestScale = 1000000000;

// A 128-bit unsigned value as two halves: 32-bit targets have no __int128.
struct Wide {
    uint64_t hi, lo;
};

Wide multiplyWide(uint64_t a, uint64_t b)
{
    const uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | uint32_t(p00)};
}

// floor(sqrt(n)) in the width of n: 32 bits where n fits, which a 32-bit core computes
// faster. There Newton's steps come down to the root from a power of two at or above it
// (the core's divide takes a few steps where the digits take up to sixteen); 64 bits go
// digit by digit.
template <typename Unsigned> Unsigned squareRootFloor(Unsigned n)
{
    if (sizeof(Unsigned) <= sizeof(unsigned)) {
        if (n < 2)
            return n;
        unsigned x = 1u << ((33 - __builtin_clz(unsigned(n))) / 2);
        for (;;) {
            const unsigned y = (x + unsigned(n) / x) / 2;
            if (y >= x)
                return Unsigned(x);
            x = y;
        }
    }
    Unsigned root = 0;
    Unsigned bit = Unsigned(1) << (8 * sizeof(Unsigned) - 2);
    while (bit > n)
        bit >>= 2;
    for (; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// t = span * sqrt(num / den) for 0 < num, den < 2^32 and 0 < span < 2^32: stores floor(t) and
// whether t is a whole number; false when t is 2^32 or more. Exact: floor(t) is the root of
// floor(t^2), and t is whole when t^2 is that root's square.
bool sqrtOffset(uint64_t num, uint64_t den, uint64_t span, uint64_t *whole, bool *exact)
{
    // t^2 * den, below 2^96; below 2^64 for spans under 2^16 (every plot's).
    const uint64_t spanSquared = span * span;
    const Wide square =
        spanSquared >> 32 == 0 ? Wide{0, spanSquared * num} : multiplyWide(spanSquared, num);
    if (square.hi >= den)
        return false; // t^2 >= 2^64
    uint64_t quotient = 0;
    if (square.hi == 0 && square.lo >> 32 == 0) {
        quotient = uint32_t(square.lo) / uint32_t(den); // den < 2^32: no 64-bit division
    } else if (square.hi == 0) {
        quotient = square.lo / den;
    } else {
        // Long division in 32-bit digits; square.hi < den keeps each digit below 2^32.
        const uint64_t upper = (square.hi << 32) | (square.lo >> 32);
        const uint64_t lower = ((upper % den) << 32) | uint32_t(square.lo);
        quotient = ((upper / den) << 32) | (lower / den);
    }
    const uint64_t remainder = square.lo - quotient * den; // below den, so exact modulo 2^64
    *whole = quotient >> 32 == 0 ? squareRootFloor(uint32_t(quotient)) : squareRootFloor(quotient);
    *exact = remainder == 0 && *whole * *whole == quotient;
    return true;
}

} // namespace

int32_t GrSeriesValue(const GrFrame *frame, int32_t value)
{
    int64_t y = int64_t(value) * frame->multiplier;
    if (frame->divisor > 1)
        y /= frame->divisor;
    if (frame->floorZero && y < 0)
        y = 0;
    if (frame->cut)
        y = y < frame->cutLow ? frame->cutLow : y > frame->cutHigh ? frame->cutHigh : y;
    if (y > INT32_MAX)
        return INT32_MAX;
    if (y < INT32_MIN)
        return INT32_MIN;
    return int32_t(y);
}

void GrFrameInit(GrFrame *frame, GC *gc, const GRect *plot, int32_t growUp)
{
    std::memset(frame, 0, sizeof *frame);
    frame->gc = gc;
    frame->plot = *plot;
    frame->view = *plot;
    frame->multiplier = 1;
    frame->growUp = growUp;
}

void GrFrameScan(GrFrame *frame, int32_t *values, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = values[i];
        if (frame->clampLimit != 0) {
            if (v > frame->clampLimit)
                values[i] = frame->clampLimit;
            else if (v < 0)
                values[i] = 0;
        } else {
            if (v < frame->yMin)
                frame->yMin = v;
            if (v > frame->yMax)
                frame->yMax = v;
        }
    }
}

void GrFrameSetView(GrFrame *frame, int32_t n)
{
    if (frame->xMin != frame->xMax) {
        frame->view.left = frame->xMin;
        frame->view.right = frame->xMax;
    } else {
        frame->view.left = 0;
        frame->view.right = n;
    }
    frame->view.top = frame->yMin;
    frame->view.bottom = frame->yMax;
}

void GrFrameMapPoint(const GrFrame *frame, const GPoint *in, GPoint *out)
{
    const GRect &plot = frame->plot;
    const GRect &view = frame->view;
    const int32_t x = in->x, y = in->y;
    int32_t px = 0, py = 0;
    if (view.right != view.left)
        px = interpolate(plot.left, plot.right - plot.left, x, view.left, view.right);
    if (frame->sqrtScale) {
        py = frame->growUp ? GrSqrtScale(y, view.top, view.bottom, plot.bottom, plot.top)
                           : GrSqrtScale(y, view.top, view.bottom, plot.top, plot.bottom);
    } else if (view.bottom != view.top) {
        py = frame->growUp
                 ? interpolate(plot.bottom, plot.top - plot.bottom, y, view.top, view.bottom)
                 : interpolate(plot.top, plot.bottom - plot.top, y, view.top, view.bottom);
    }
    out->x = px;
    out->y = py;
}

int32_t GrSqrtScale(int32_t v, int32_t lo, int32_t hi, int32_t p0, int32_t p1)
{
    int64_t num = int64_t(v) - lo, den = int64_t(hi) - lo;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const int64_t span = int64_t(p1) - p0;
    // Below the low end (or without a range) the root has no value: such a value sits on p0.
    if (den == 0 || num <= 0 || span == 0)
        return p0;
    if (num == den)
        return p1;
    uint64_t offset = 0;
    bool exact = false;
    if (!sqrtOffset(uint64_t(num), uint64_t(den), uint64_t(span < 0 ? -span : span), &offset,
                    &exact))
        return span > 0 ? INT32_MAX : INT32_MIN;
    // p0 + offset is the floor of the pixel (span > 0), p0 - offset its ceiling (span < 0);
    // truncation towards zero takes the other neighbour of a fraction beyond zero.
    int64_t pixel = span > 0 ? int64_t(p0) + int64_t(offset) : int64_t(p0) - int64_t(offset);
    if (!exact && span > 0 && pixel < 0)
        pixel += 1;
    else if (!exact && span < 0 && pixel > 0)
        pixel -= 1;
    return int32_t(pixel > INT32_MAX ? INT32_MAX : pixel < INT32_MIN ? INT32_MIN : pixel);
}

namespace
{

// The curve of a series segment by segment: line(gc, a, b, data) for each
// straight piece, two for a step.
using CurveLine = void (*)(GC *gc, GPoint a, GPoint b, void *data);

void walkCurve(const GrFrame *frame, const int32_t *values, int32_t n, int32_t style,
               CurveLine line, void *data)
{
    GPoint prev = {0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const GPoint p = mapSample(frame, n - 1 - i, values[i]);
        if (i > 0) {
            if (style == GR_STYLE_STEPS) {
                line(frame->gc, prev, GPoint{prev.x, p.y}, data);
                line(frame->gc, GPoint{prev.x, p.y}, p, data);
            } else {
                line(frame->gc, prev, p, data);
            }
        }
        prev = p;
    }
}

// A line of the curve to the baseline, pixel by pixel through the GC.
void fillLineToBaseline(GC *gc, GPoint a, GPoint b, void *frame)
{
    gc->userData = frame;
    GDrawLineCB(gc, a.x, a.y, b.x, b.y, GrFillToBaseline);
}

// The curve pixels of one column waiting for the device's column fill (its
// acceleration table): a column takes the rows from the base to its farthest
// pixels, so its topmost and its lowest pixel stand for all of them.
struct ColumnGather {
    const GCAcceleration *fast;
    void *fill;
    int32_t base;
    int32_t x, top, bottom;
    bool pending;
};

// Of two pixels on the same side of the base, the farther one's column holds
// the nearer one's (the clip clamps both and the base alike).
void addColumn(const ColumnGather &g, int32_t x, int32_t top, int32_t bottom)
{
    if (top < g.base)
        g.fast->columnFillAdd(g.fill, x, top);
    if (bottom > g.base || top >= g.base)
        g.fast->columnFillAdd(g.fill, x, bottom);
}

void flushColumn(ColumnGather *g)
{
    if (g->pending)
        addColumn(*g, g->x, g->top, g->bottom);
    g->pending = false;
}

// The gather's column so far, and a pixel more of the curve.
void gatherPixel(ColumnGather *g, int32_t x, int32_t y)
{
    if (g->pending && x == g->x) {
        g->top = y < g->top ? y : g->top;
        g->bottom = y > g->bottom ? y : g->bottom;
        return;
    }
    flushColumn(g);
    *g = {g->fast, g->fill, g->base, x, y, y, true};
}

// GDrawLineCB's callback of a long line.
void gatherPixelOf(GC *gc, int32_t x, int32_t y)
{
    gatherPixel(static_cast<ColumnGather *>(gc->userData), x, y);
}

// Lines under 2^28 pixels each way are walked here, with GCWalkLine's steps
// but 32-bit error terms (a 32-bit core pays several instructions for each
// 64-bit step) and without a call per pixel.
constexpr int64_t kShortWalk = int64_t(1) << 28;

// GDrawLineCB's pixels of a to b (both clamped into the clip rectangle) into the gather.
void gatherLine(GC *gc, GPoint a, GPoint b, void *gather)
{
    ColumnGather *g = static_cast<ColumnGather *>(gather);
    ClipPointAgainstRect(&a, &gc->clip);
    ClipPointAgainstRect(&b, &gc->clip);
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    if (dx <= -kShortWalk || dx >= kShortWalk || dy <= -kShortWalk || dy >= kShortWalk) {
        gc->userData = g;
        GDrawLineCB(gc, a.x, a.y, b.x, b.y, gatherPixelOf);
        return;
    }
    const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int32_t columns = int32_t(dx < 0 ? -dx : dx) + 1, rows = int32_t(dy < 0 ? -dy : dy) + 1;
    const bool yMajor = columns < rows;
    const int32_t steps = (yMajor ? rows : columns) - 1;
    const int32_t major2 = 2 * (steps + 1), minor2 = 2 * (yMajor ? columns : rows);
    const int32_t majorX = yMajor ? 0 : sx, majorY = yMajor ? sy : 0;
    const int32_t minorX = yMajor ? sx : 0, minorY = yMajor ? 0 : sy;
    int32_t x = a.x, y = a.y, e = major2 - minor2 / 2;
    int32_t column = g->x, top = g->top, bottom = g->bottom;
    bool pending = g->pending;
    for (int32_t k = 0;; ++k) {
        if (pending && x == column) {
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        } else {
            if (pending)
                addColumn(*g, column, top, bottom);
            column = x;
            top = bottom = y;
            pending = true;
        }
        if (k == steps)
            break;
        e -= minor2;
        if (e < 0) {
            x += minorX;
            y += minorY;
            e += major2;
        }
        x += majorX;
        y += majorY;
    }
    g->x = column;
    g->top = top;
    g->bottom = bottom;
    g->pending = pending;
}

} // namespace

void GrFrameFillSeries(GrFrame *frame, const int32_t *values, int32_t n, uint32_t colour,
                       int32_t style)
{
    GC *gc = frame->gc;
    grSetColor(gc, colour);
    grSetLineWidth(gc, 1);
    // The device gathers the columns and writes them row by row where it can;
    // otherwise each curve pixel draws its line to the baseline.
    const GCAcceleration *fast = GCAccelerationOf(gc);
    const int32_t base = frame->growUp ? frame->plot.bottom : frame->plot.top;
    void *fill = n >= 2 && fast ? fast->columnFillBegin(gc, base) : nullptr;
    if (fill) {
        ColumnGather gather = {fast, fill, base, 0, 0, 0, false};
        walkCurve(frame, values, n, style, gatherLine, &gather);
        flushColumn(&gather);
        fast->columnFillEnd(fill);
        gc->userData = frame;
        return;
    }
    walkCurve(frame, values, n, style, fillLineToBaseline, frame);
}

void GrFillToBaseline(GC *gc, int32_t x, int32_t y)
{
    const GrFrame *frame = static_cast<const GrFrame *>(gc->userData);
    const int32_t base = frame->growUp ? frame->plot.bottom : frame->plot.top;
    GDrawLineCoord(gc, x, y, x, base);
}

void GrFrameDrawSeries(GrFrame *frame, const int32_t *values, int32_t n, uint32_t colour,
                       int32_t pen, int32_t style)
{
    GC *gc = frame->gc;
    grSetColor(gc, colour);
    grSetLineWidth(gc, style == GR_STYLE_SEGMENTS ? pen : 1);
    grSetLineHeight(gc, pen);
    if (n < 1)
        return; // the pen is set, but there is no newest sample to start from
    GPoint prev = mapSample(frame, n, values[0]);
    for (int32_t i = 0; i < n; ++i) {
        const GPoint p = mapSample(frame, n - 1 - i, values[i]);
        switch (style) {
        case GR_STYLE_SEGMENTS:
            if (i > 0)
                grLine(gc, prev.x, prev.y, p.x, p.y);
            break;
        case GR_STYLE_DASHES:
            // A dash at the previous level up to just short of prev; none for a gap (0).
            if (GrSeriesValue(frame, values[i]) != 0)
                grLine(gc, prev.x - 1, prev.y, p.x, prev.y);
            break;
        case GR_STYLE_STEPS:
            if (i > 0) {
                grLine(gc, prev.x, prev.y, prev.x, p.y);
                grLine(gc, prev.x, p.y, p.x, p.y);
            }
            break;
        default:
            break;
        }
        prev = p;
    }
}

void GrFrameDrawZeroAxes(const GrFrame *frame)
{
    GC *gc = frame->gc;
    const GPoint zero = {0, 0};
    GPoint o;
    GrFrameMapPoint(frame, &zero, &o);
    grLine(gc, frame->plot.left, o.y, frame->plot.right, o.y);
    grLine(gc, o.x, frame->plot.top, o.x, frame->plot.bottom);
}

int32_t GrChooseScale(int32_t value, int32_t divisor)
{
    // value / divisor < threshold / 1000, cross-multiplied. The loop ends at the first product
    // above value x 1000 (below 2^41), and each threshold is at most 2.5 times the one before:
    // no product reaches 2^43.
    const int64_t scaled = int64_t(value) * 1000;
    const int64_t d = divisor > 1 ? divisor : 1;
    for (const int32_t code : kScaleLadder) {
        const int64_t threshold = code > 0 ? int64_t(code) * 100 : 1000 / -code;
        if (scaled < threshold * d)
            return code;
    }
    return kLargestScale;
}

int32_t GrCoarserScale(int32_t code)
{
    for (size_t k = 0; k + 1 < sizeof kScaleLadder / sizeof kScaleLadder[0]; ++k) {
        if (kScaleLadder[k] == code)
            return kScaleLadder[k + 1];
    }
    return code;
}

bool GrLabelsFit(GC *gc, const char *const labels[5], int32_t room)
{
    for (int32_t k = 0; k < 5; ++k) {
        GRect box = {0, 0, 0, 0};
        GTextRect(gc, &box, labels[k]);
        if (box.right + 1 > room)
            return false;
    }
    return true;
}

int32_t GrPointInSegmentBox(const GPoint *p, const GPoint *a, const GPoint *b)
{
    if (a->x == b->x || a->y == b->y)
        return 0;
    const int32_t left = a->x < b->x ? a->x : b->x;
    const int32_t right = a->x < b->x ? b->x : a->x;
    const int32_t top = a->y < b->y ? a->y : b->y;
    const int32_t bottom = a->y < b->y ? b->y : a->y;
    return left <= p->x && p->x <= right && top <= p->y && p->y <= bottom;
}

void GrSetupPalette(GC *gc, int32_t transparent)
{
    GrSetupThemePalette(gc, transparent, VEK_THEME_LIGHT);
}

void GrSetupThemePalette(GC *gc, int32_t transparent, int32_t theme)
{
    const PaletteEntry *table = theme == VEK_THEME_DARK ? kDarkGraphPalette : kGraphPalette;
    for (uint32_t i = 0; i < GR_PALETTE_SIZE; ++i) {
        const PaletteEntry &e = table[i];
        if (i == GR_BACKGROUND)
            grSetAlphaEntry(gc, i, e.red, e.green, e.blue, transparent ? 0 : 255);
        else if (i == GR_DAY_ODD || i == GR_DAY_EVEN)
            grSetAlphaEntry(gc, i, e.red, e.green, e.blue, transparent ? 64 : 255);
        else
            grSetColorEntry(gc, i, e.red, e.green, e.blue);
    }
}

int32_t GrFinish(GC *gc)
{
    return grClose(gc);
}

void GrLocalTime(int64_t t, std::tm *out, bool keepOnNull)
{
    // tzset first, as localtime does on every call: TZ may have changed.
    tzset();
    GrLocalTimeSameZone(t, out, keepOnNull);
}

bool GrLocalTimeSameZone(int64_t t, std::tm *out, bool keepOnNull)
{
    const std::time_t local = std::time_t(t);
    std::tm tm; // localtime_r may have filled part of it when it fails
    if (int64_t(local) == t && localtime_r(&local, &tm)) {
        *out = tm;
        return true;
    }
    if (!keepOnNull)
        std::memset(out, 0, sizeof *out);
    return false;
}

GRect GrClipToPlot(const GrFrame *frame)
{
    const GRect saved = frame->gc->clip;
    GSetClipRect(frame->gc, &frame->plot);
    return saved;
}

const char *GrWithMark(const char *label, char mark, char *buf, size_t size)
{
    if (!label || mark == 0)
        return label;
    size_t n = 0;
    for (; label[n] && n + 1 < size; ++n)
        buf[n] = label[n] == '.' || label[n] == ',' ? mark : label[n];
    if (label[n])
        return label;
    buf[n] = 0;
    return buf;
}

GrRequest GrFileRequest(const char *baseName, int32_t png, int64_t now)
{
    return {{baseName, nullptr, nullptr, png == 1 ? 1 : 0},
            now,
            0,
            VEK_COMPRESSION_DEFAULT,
            1,
            VEK_THEME_LIGHT};
}

GC *GrOpenPicture(const GrRequest &request, int32_t width, int32_t height, int32_t transparent)
{
    const int64_t total = int64_t(height) + request.extraRows;
    const int32_t rows = total > INT32_MAX ? INT32_MAX : int32_t(total);
    const PaletteEntry &page =
        (request.theme == VEK_THEME_DARK ? kDarkGraphPalette : kGraphPalette)[GR_BACKGROUND];
    const GrEncoding encoding = {request.compression, request.scale,
                                 uint32_t(page.red) << 16 | uint32_t(page.green) << 8 | page.blue};
    GC *gc = grInitEncoded(&request.target, width, rows, encoding);
    if (!gc)
        return nullptr;
    grUseOwnPalette(gc); // pictures drawn at once keep their own colours
    GrSetupThemePalette(gc, transparent, request.theme);
    grSetColor(gc, GR_BACKGROUND);
    grSetFillColor(gc, GR_BACKGROUND);
    grFillRect(gc, 0, 0, width - 1, rows - 1);
    return gc;
}

void GrLabelsInit(GrLabelSet *set, int32_t width, int32_t height)
{
    set->width = width;
    set->height = height;
    set->count = 0;
}

GRect GrLabelBox(GC *gc, int32_t x, int32_t y, const char *text)
{
    GRect box = {0, 0, 0, 0};
    GTextRect(gc, &box, text);
    const int32_t n = int32_t(std::strlen(text));
    int32_t first = 0, last = n - 1;
    while (first < n && text[first] == ' ')
        ++first;
    while (last >= first && text[last] == ' ')
        --last;
    if (first > last || gc->font < 0 || gc->font >= g_fonts)
        return {1, 0, 0, 0};
    const int32_t cw = g_font[gc->font].width;
    const int32_t w = box.right + 1, h = box.bottom + 1;
    const int32_t dx = gc->textAlignH == 2 ? w - 1 : gc->textAlignH == 1 ? w >> 1 : 0;
    const int32_t dy = gc->textAlignV == 2 ? h - 1 : gc->textAlignV == 1 ? h >> 1 : 0;
    GRect r = {x - dx, y - dy, x - dx + w - 1, y - dy + h - 1};
    if (gc->textDirection == 3) { // reads upward: the first character at the bottom
        const int32_t bottom = r.bottom;
        r.bottom = bottom - first * cw;
        r.top = bottom - (last + 1) * cw + 1;
    } else if (gc->textDirection == 0) {
        const int32_t left = r.left;
        r.left = left + first * cw;
        r.right = left + (last + 1) * cw - 1;
    }
    return r;
}

namespace
{

// Half the cell of the GC's font, across and down the picture.
void halfCell(GC *gc, int32_t *halfW, int32_t *halfH)
{
    const GFont &f = g_font[gc->font];
    const bool turned = gc->textDirection % 2 != 0;
    *halfW = (turned ? f.height : f.width) / 2;
    *halfH = (turned ? f.width : f.height) / 2;
}

// Blank pixels between the spans a0..a1 and b0..b1; -1 when they share one.
int32_t gapBetween(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    return a1 < b0 ? b0 - a1 - 1 : b1 < a0 ? a0 - b1 - 1 : -1;
}

} // namespace

bool GrLabelFits(const GrLabelSet *set, GC *gc, const GRect &box)
{
    if (box.left > box.right || box.left < 0 || box.top < 0 || box.right >= set->width ||
        box.bottom >= set->height || set->count >= GR_LABELS_MAX)
        return false;
    int32_t halfW, halfH;
    halfCell(gc, &halfW, &halfH);
    for (int32_t k = 0; k < set->count; ++k) {
        const GRect &o = set->box[k];
        const int32_t w = halfW > set->halfW[k] ? halfW : set->halfW[k];
        const int32_t h = halfH > set->halfH[k] ? halfH : set->halfH[k];
        if (gapBetween(box.left, box.right, o.left, o.right) < w &&
            gapBetween(box.top, box.bottom, o.top, o.bottom) < h)
            return false;
    }
    return true;
}

bool GrKeepLabel(GrLabelSet *set, GC *gc, int32_t x, int32_t y, const char *text)
{
    const GRect box = GrLabelBox(gc, x, y, text);
    if (!GrLabelFits(set, gc, box))
        return false;
    int32_t halfW, halfH;
    halfCell(gc, &halfW, &halfH);
    set->box[set->count] = box;
    set->halfW[set->count] = int16_t(halfW);
    set->halfH[set->count] = int16_t(halfH);
    ++set->count;
    return true;
}

bool GrDrawLabel(GrLabelSet *set, GC *gc, int32_t x, int32_t y, const char *text)
{
    if (!GrKeepLabel(set, gc, x, y, text))
        return false;
    grText(gc, x, y, text);
    return true;
}

int32_t GrLabelStride(int64_t span, int64_t candidates, int32_t extent, int32_t half)
{
    const int64_t need = int64_t(extent) + half;
    if (span < 1)
        return INT32_MAX; // no room: the first candidate only
    if (candidates < 1)
        candidates = 1;
    // floor(s x span / candidates) >= need.
    const int64_t s = (need * candidates + span - 1) / span;
    return s < 1 ? 1 : s > INT32_MAX ? INT32_MAX : int32_t(s);
}

bool GrLabelCovers(const GrLabelSet *set, int32_t x, int32_t y)
{
    for (int32_t k = 0; k < set->count; ++k) {
        const GRect &b = set->box[k];
        if (b.left <= x && x <= b.right && b.top <= y && y <= b.bottom)
            return true;
    }
    return false;
}

void GrLineAroundLabels(const GrLabelSet *set, GC *gc, int32_t x, int32_t y0, int32_t y1)
{
    // The pen reaches at most this far either side of x.
    const int32_t reach = gc->lineWidth > 1 ? gc->lineWidth / 2 : 0;
    const int32_t step = y1 >= y0 ? 1 : -1;
    // Piece by piece from y0.
    for (int32_t from = y0; step > 0 ? from <= y1 : from >= y1;) {
        const int32_t lo = step > 0 ? from : y1, hi = step > 0 ? y1 : from;
        // The kept label across the rest of the line nearest to from.
        bool cut = false;
        int32_t nearEdge = 0, farEdge = 0;
        for (int32_t k = 0; k < set->count; ++k) {
            const GRect &b = set->box[k];
            if (b.right < x - reach || b.left > x + reach || b.bottom < lo || b.top > hi)
                continue;
            const int32_t near = step > 0 ? b.top : b.bottom, far = step > 0 ? b.bottom : b.top;
            if (!cut || (step > 0 ? near < nearEdge : near > nearEdge)) {
                nearEdge = near;
                farEdge = far;
            }
            cut = true;
        }
        if (!cut) {
            grLine(gc, x, from, x, y1);
            return;
        }
        if (step > 0 ? nearEdge > from : nearEdge < from)
            grLine(gc, x, from, x, nearEdge - step);
        const int32_t start =
            step > 0 ? (nearEdge > from ? nearEdge : from) : (nearEdge < from ? nearEdge : from);
        // The rows left out take their steps of the dash pattern, as the whole line would.
        for (int32_t y = start; step > 0 ? y <= farEdge && y <= y1 : y >= farEdge && y >= y1;
             y += step)
            GCStepPattern(gc);
        from = farEdge + step;
    }
}
