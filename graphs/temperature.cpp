// The temperature graph: the value history graph with negative samples lifted
// in place by an offset (50, 100, 200, 500, ...), labels of its own that
// start at minus a tenth of the offset, and the samples as one thin polyline.
// Draws through the gr layer and the graph toolkit; no allocation.
#include <climits>
#include <ctime>

#include "graphs/graphs_private.h"

namespace
{

// The lift, in tenths of a labelled unit, for the smallest sample lo and the largest hi
// at the divisor d: 50 for lo / d above -50, 100 above -100, then the first of 200, 500,
// 1000, 2000, 5000, ... that lifts lo to 0 or above. Stops at the last lift that keeps the
// lifted hi in 32 bits; what is then still below 0 is drawn on the bottom line.
int32_t offsetFor(int32_t lo, int32_t hi, int32_t d)
{
    if (lo >= 0)
        return 0;
    const int64_t room = int64_t(INT32_MAX) - (hi > 0 ? hi : 0);
    int64_t best = 0, offset = 50;
    // The lifts 50, 100, 200, 500, 1000, 2000, 5000, ...: twice, twice, two and a half times
    // the one before (phase 0, 1, 2).
    for (int32_t phase = 0; offset * d <= room; phase = phase == 2 ? 0 : phase + 1) {
        best = offset;
        // 50 and 100 must lift above 0; from 200 on reaching 0 is enough.
        if (offset <= 100 ? lo > -offset * d : lo >= -offset * d)
            break;
        offset = phase == 2 ? (offset >> 1) * 5 : offset * 2;
    }
    return int32_t(best);
}

bool known(int32_t value)
{
    return value != VEK_UNKNOWN_SAMPLE;
}

// A sample lifted, wrapping as the 32-bit target does.
int32_t lifted(int32_t value, int32_t lift)
{
    return int32_t(uint32_t(value) + uint32_t(lift));
}

// Smallest and largest known sample after the lift, both starting from 0.
void sampleRange(const int32_t *values, int32_t count, int32_t lift, int32_t *lo, int32_t *hi)
{
    *lo = 0;
    *hi = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!known(values[i]))
            continue;
        const int32_t v = lifted(values[i], lift);
        if (v < *lo)
            *lo = v;
        if (v > *hi)
            *hi = v;
    }
}

// Lift the caller's known samples in place.
void shiftSamples(int32_t *values, int32_t count, int32_t lift)
{
    for (int32_t i = 0; i < count; ++i) {
        if (known(values[i]))
            values[i] = lifted(values[i], lift);
    }
}

GPoint samplePoint(const GrFrame *frame, const int32_t *values, int32_t count, int32_t k,
                   int32_t lift)
{
    GPoint p = {count - 1 - k, GrSeriesValue(frame, lifted(values[k], lift))};
    GrFrameMapPoint(frame, &p, &p);
    return p;
}

// The curve: straight segments between neighbouring known samples, newest first;
// a column shared by several samples shows the range of theirs. With gaps, a known
// sample without a known neighbour is a dot.
void drawCurve(GrFrame *frame, const int32_t *values, int32_t count, int32_t lift, bool gaps)
{
    GC *gc = frame->gc;
    grSetColor(gc, GR_ORANGE);
    grSetLineWidth(gc, 1);
    grSetLineHeight(gc, 1);
    GPoint newer = {0, 0}; // the point of sample i - 1
    for (int32_t i = 0; i < count;) {
        const GPoint first = samplePoint(frame, values, count, i, lift);
        if (i > 0 && known(values[i]) && known(values[i - 1]))
            grLine(gc, newer.x, newer.y, first.x, first.y);
        // The samples i..j share a column.
        int32_t j = i, top = INT32_MAX, bottom = INT32_MIN;
        GPoint p = first;
        for (;;) {
            if (known(values[j])) {
                top = p.y < top ? p.y : top;
                bottom = p.y > bottom ? p.y : bottom;
            }
            if (j + 1 >= count || GrSampleColumn(frame, count, j + 1) != first.x)
                break;
            p = samplePoint(frame, values, count, ++j, lift);
        }
        newer = p;
        const bool alone =
            (i == 0 || !known(values[i - 1])) && (j + 1 >= count || !known(values[j + 1]));
        if (top < bottom || (top == bottom && alone && gaps))
            grLine(gc, first.x, top, first.x, bottom);
        i = j + 1;
    }
}

// The scale of the samples and its labels, at least minScale. A nearly flat
// curve gets a fine scale whose labels may be wider than the margin
// ("-19.996"), so that their first characters would be cut at the picture's
// edge: the scale steps up the ladder until every label fits left of the axis ticks.
int32_t scaleToFitLabels(GrFrame *frame, uint32_t mode, int32_t minScale, GrAxisLabels *labels)
{
    const GrFrame unscaled = *frame;
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    const int32_t chosen = GrChooseScale(frame->yMax, d);
    int32_t scale = GrZovSetScale(frame, mode, chosen > minScale ? chosen : minScale);
    GrTempAxisLabels(frame->valueOffset, scale, labels);
    // The labels end at plot.left - 3 (GrZovDrawValueAxis): columns 0 to that one are theirs.
    const int32_t room = frame->plot.left - 2;
    while (!GrLabelsFit(frame->gc, labels->row, room)) {
        const int32_t next = GrCoarserScale(scale);
        if (next == scale)
            break; // the largest scale: its labels are as short as they get
        *frame = unscaled;
        scale = GrZovSetScale(frame, mode, next);
        GrTempAxisLabels(frame->valueOffset, scale, labels);
    }
    return scale;
}

// A fifth of the axis span of scale code c (c / 100 units, or 1 / -10c), the step of
// its labels, in ten-thousandths of a unit.
int64_t labelStepOf(int32_t scale)
{
    return scale >= 1 ? int64_t(scale) * 20 : int64_t(200 / -scale); // scale >= -200
}

// Whether an axis from minus a tenth of offset on the scale has a label on 0 (or its
// top, the unit's line, on 0 or below).
bool zeroLabelled(int64_t offset, int32_t scale)
{
    const int64_t bottom = offset * 1000, step = labelStepOf(scale);
    return bottom % step == 0 || bottom >= 5 * step;
}

// The smallest offset from offset on whose axis the scale has a label on 0.
int64_t offsetWithZeroLabel(int64_t offset, int32_t scale)
{
    int64_t a = labelStepOf(scale), b = 1000;
    while (b != 0) { // a becomes gcd(step, 1000)
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    const int64_t unit = labelStepOf(scale) / a; // tenths
    return (offset + unit - 1) / unit * unit;
}

// The frame's range and scale with the axis starting at minus a tenth of the lift
// offset, lowered where the scale's labels would step over 0: a curve crossing 0
// gets a labelled 0 line. The frame's valueOffset is the axis' offset; returns it.
int32_t scaleAxis(GrFrame *frame, uint32_t mode, const int32_t *values, int32_t count,
                  int32_t offset, GrAxisLabels *labels)
{
    const GrFrame start = *frame;
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    int32_t lo = 0, largest = 0;
    sampleRange(values, count, 0, &lo, &largest);
    int64_t axis = offset;
    int32_t minScale = INT32_MIN;
    for (;;) {
        *frame = start;
        frame->valueOffset = int32_t(axis);
        int32_t hi = 0;
        sampleRange(values, count, int32_t(axis * d), &lo, &hi);
        frame->yMin = lo;
        frame->yMax = hi;
        const int32_t scale = scaleToFitLabels(frame, mode, minScale, labels);
        if (zeroLabelled(axis, scale))
            return int32_t(axis);
        const int64_t raised = offsetWithZeroLabel(offset, scale);
        if (raised * d > int64_t(INT32_MAX) - largest)
            return int32_t(axis); // no room in 32 bits: the axis keeps its labels
        axis = raised;
        minScale = scale;
    }
}
char tempMark(const GrRequest &request)
{
    return request.decimalMark ? request.decimalMark : '.';
}

// The caller's fixed value axis (d samples a labelled unit): no lift, samples far
// beyond it held where their lines still leave the plot where they would.
void fixTempAxis(GrFrame *frame, const GrNotes &notes, int32_t d, const int32_t *values,
                 int32_t count, GrAxisLabels *labels)
{
    int32_t lower, upper;
    GrFixedRange(notes, values, count, d, &lower, &upper);
    const int64_t span = int64_t(upper) - lower;
    const int64_t low = lower - 64 * span, high = upper + 64 * span;
    frame->yMin = lower;
    frame->yMax = upper;
    frame->cut = 1;
    frame->cutLow = int32_t(low < INT32_MIN ? INT32_MIN : low);
    frame->cutHigh = int32_t(high > INT32_MAX ? INT32_MAX : high);
    GrComputeAxisLabels(labels, int64_t(lower) * 10000 / d, span * 2000 / d, '.');
}

// The rows of the request's thresholds on the lifted axis, INT32_MIN beyond it.
void thresholdRows(const GrFrame *frame, const GrNotes &n, int32_t lift, int32_t rows[])
{
    for (int32_t k = 0; k < n.thresholdCount; ++k) {
        const int32_t v = n.thresholds[k].value;
        int64_t y = (int64_t(v) + lift) * frame->multiplier;
        if (frame->divisor > 1)
            y /= frame->divisor;
        const bool on = y >= frame->view.top && y <= frame->view.bottom;
        rows[k] = on ? samplePoint(frame, &v, 1, 0, lift).y : INT32_MIN;
    }
}

// The curve, and the arrows beyond a fixed axis: the temperature's layer of GrZovDrawLayers.
struct TempCurve {
    const int32_t *values;
    int32_t count, lift;
    bool gaps, fixed;
};

void drawTempSeries(GrFrame *frame, const void *context)
{
    const TempCurve &c = *static_cast<const TempCurve *>(context);
    drawCurve(frame, c.values, c.count, c.lift, c.gaps);
    if (c.fixed)
        GrMarkBeyond(frame, c.values, c.count, frame->yMin, frame->yMax, false);
}

} // namespace

void GrTempAxisLabels(int32_t offset, int32_t scale, GrAxisLabels *labels)
{
    // The axis spans c / 100 units (or 1 / -10c) from minus a tenth of the offset, in
    // ten-thousandths of a unit; the divisor of the mode cancels.
    GrComputeAxisLabels(labels, -int64_t(offset) * 1000, labelStepOf(scale), '.');
}

extern "C" {

VEKG_API int32_t GrZovCreateTempImage(const char *baseName, int32_t width, int32_t height,
                                      int32_t png, const char *unitText, uint32_t mode,
                                      int32_t interval, int32_t count, int32_t *values)
{
    return GrZovCreateTempImageAt(baseName, width, height, png, unitText, mode, interval, count,
                                  values, int64_t(std::time(nullptr)));
}

} // extern "C"

int32_t GrZovCreateTempImageAt(const char *baseName, int32_t width, int32_t height, int32_t png,
                               const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                               int32_t *values, int64_t now)
{
    return GrZovTempImageAt(baseName, width, height, png, unitText, mode, interval, count, values,
                            now, values);
}

int32_t GrZovTempImageAt(const char *baseName, int32_t width, int32_t height, int32_t png,
                         const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                         const int32_t *values, int64_t now, int32_t *liftInPlace)
{
    return GrDrawTemperature(GrFileRequest(baseName, png, now), width, height, unitText, mode,
                             interval, count, values, liftInPlace);
}

int32_t GrDrawTemperature(const GrRequest &given, int32_t width, int32_t height,
                          const char *unitText, uint32_t mode, int32_t interval, int32_t count,
                          const int32_t *values, int32_t *liftInPlace)
{
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    const int32_t tenths = 10 * d; // samples per labelled unit
    GrRequest request = given;
    GrNoteBlock block;
    const GrSeriesNotes series = {GR_ORANGE, "temperature", tenths, tempMark(request)};
    GrPlanSeriesNotes(&block, &request, width, &height, unitText, series, count, values);
    const bool fixed = request.notes.hasLower || request.notes.hasUpper;
    GrFrame frame;
    if (!GrZovOpenPlot(request, width, height, count, values, &frame))
        return -1;
    // The caller's samples get the lift of the offset table; the axis may start lower.
    // A fixed axis has no lift.
    int32_t offset = 0;
    if (count >= 1 && !fixed) {
        int32_t lo, hi;
        sampleRange(values, count, 0, &lo, &hi);
        if (lo < 0)
            offset = offsetFor(lo, hi, d);
    }
    const int32_t lift = offset * d;
    GrAxisLabels labels;
    int32_t axisLift = 0;
    if (fixed) {
        fixTempAxis(&frame, request.notes, tenths, values, count, &labels);
    } else {
        axisLift = scaleAxis(&frame, mode, values, count, offset, &labels) * d;
        // Samples still below 0 after the largest lift are drawn on the bottom grid line.
        frame.yMin = 0;
        frame.floorZero = 1;
    }
    const int32_t slots = mode <= 1 ? count - 1 : count;
    GrFrameSetView(&frame, slots);

    const bool gaps = GrHasUnknown(values, count, VEK_UNKNOWN_SAMPLE);
    int32_t levels[VEK_MAX_THRESHOLDS];
    thresholdRows(&frame, request.notes, axisLift, levels);
    // The curve goes over the outline: a level on the axis' lowest value (-20.0
    // lifted by 20, 0.0 without a lift) lies on its bottom line and would
    // otherwise vanish under it.
    const TempCurve curve = {values, count, axisLift, gaps, fixed};
    const GrZovLayers z = {&request,       unitText, mode,   interval, count,     values,
                           labels.row,     gaps,     true,   true,     INT32_MIN, nullptr,
                           drawTempSeries, &curve,   levels, &series,  &block,    height};
    const int32_t status = GrZovDrawLayers(&frame, z);
    if (liftInPlace && lift != 0)
        shiftSamples(liftInPlace, count, lift);
    return status;
}
