// The temperature graph: the value history graph with negative samples lifted
// in place by an offset (50, 100, 200, 500, ...), label rows of their own that
// start at minus a tenth of the offset, and the samples as one thin polyline.
// Draws through the gr layer and the graph toolkit; no allocation.
#include <climits>
#include <ctime>

#include "graphs/graphs_private.h"

const char *const g_tempLabels[20][5] = {
    {"-20", "-10", "0", "10", "20"},
    {"-20", "-15", "-10", "-5", "0"},
    {"-20", "-18", "-16", "-14", "-12"},
    {"-20", "-19", "-18", "-17", "-16"},
    {"-20", "-19.5", "-19", "-18.5", "-18"},
    {"-10", "0", "10", "20", "30"},
    {"-10", "-5", "0", "5", "10"},
    {"-10", "-8", "-6", "-4", "-2"},
    {"-10", "-9", "-8", "-7", "-6"},
    {"-10", "-9.5", "-9", "-8.5", "-8"},
    {"-5", "5", "15", "25", "35"},
    {"-5", "0", "5", "10", "15"},
    {"-5", "-3", "-1", "1", "3"},
    {"-5", "-4", "-3", "-2", "-1"},
    {"-5", "-4.5", "-4", "-3.5", "-3"},
    {"0", "10", "20", "30", "40"},
    {"0", "5", "10", "15", "20"},
    {"0", "2", "4", "6", "8"},
    {"0", "1", "2", "3", "4"},
    {"0", "0.5", "1", "1.5", "2"},
};

namespace
{

// The next lift after offset: 50, 100, 200, 500, 1000, 2000, 5000, ...
int64_t nextOffset(int64_t offset)
{
    int64_t lead = offset;
    while (lead >= 10)
        lead /= 10;
    return lead == 2 ? offset * 5 / 2 : offset * 2;
}

// The lift, in tenths of a labelled unit, for the smallest sample lo and the largest hi
// at the divisor d: 50 for lo / d above -50, 100 above -100, then the first of 200, 500,
// 1000, 2000, 5000, ... that lifts lo to 0 or above. Stops at the last lift that keeps the
// lifted hi in 32 bits; what is then still below 0 is drawn on the bottom line.
int32_t offsetFor(int32_t lo, int32_t hi, int32_t d)
{
    if (lo >= 0)
        return 0;
    const int64_t room = int64_t(INT32_MAX) - (hi > 0 ? hi : 0);
    int64_t best = 0;
    for (int64_t offset = 50; offset * d <= room; offset = nextOffset(offset)) {
        best = offset;
        // 50 and 100 must lift above 0; from 200 on reaching 0 is enough.
        if (offset <= 100 ? lo > -offset * d : lo >= -offset * d)
            break;
    }
    return int32_t(best);
}

// Smallest and largest sample, both starting from 0.
void sampleRange(const int32_t *values, int32_t count, int32_t *lo, int32_t *hi)
{
    *lo = 0;
    *hi = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (values[i] < *lo)
            *lo = values[i];
        if (values[i] > *hi)
            *hi = values[i];
    }
}

// Lift the caller's samples in place, wrapping as the 32-bit target does.
void shiftSamples(int32_t *values, int32_t count, int32_t offset)
{
    for (int32_t i = 0; i < count; ++i)
        values[i] = int32_t(uint32_t(values[i]) + uint32_t(offset));
}

// The scale of the samples and its labels. A nearly flat curve gets a fine
// scale whose labels may be wider than the margin ("-19.996"), so that their
// first characters would be cut at the picture's edge: the scale steps up the
// ladder until every label fits left of the axis ticks.
void scaleToFitLabels(GrFrame *frame, uint32_t mode, GrAxisLabels *labels)
{
    const GrFrame unscaled = *frame;
    int32_t scale = GrZovApplyScale(frame, mode);
    GrTempAxisLabels(frame->valueOffset, scale, labels);
    // The labels end at plot.left - 3 (GrZovDrawValueAxis): columns 0 to that one are theirs.
    const int32_t room = frame->plot.left - 2;
    while (!GrLabelsFit(frame->gc, labels->row, room)) {
        const int32_t next = GrCoarserScale(scale);
        if (next == scale)
            return; // the largest scale: its labels are as short as they get
        *frame = unscaled;
        scale = GrZovSetScale(frame, mode, next);
        GrTempAxisLabels(frame->valueOffset, scale, labels);
    }
}

} // namespace

int32_t GrTempLabelRow(int32_t offset, int32_t scale)
{
    int32_t first = 15;
    if (offset == 200)
        first = 0;
    else if (offset == 100)
        first = 5;
    else if (offset == 50)
        first = 10;
    switch (scale) {
    case 2500:
        return first + 1;
    case 1000:
        return first + 2;
    case 500:
        return first + 3;
    case 250:
        return first + 4;
    default:
        return first;
    }
}

bool GrTempHasRow(int32_t offset, int32_t scale)
{
    const bool tableOffset = offset == 0 || offset == 50 || offset == 100 || offset == 200;
    const bool tableScale =
        scale == 5000 || scale == 2500 || scale == 1000 || scale == 500 || scale == 250;
    return tableOffset && tableScale;
}

void GrTempAxisLabels(int32_t offset, int32_t scale, GrAxisLabels *labels)
{
    if (GrTempHasRow(offset, scale)) {
        for (int32_t k = 0; k < 5; ++k)
            labels->row[k] = g_tempLabels[GrTempLabelRow(offset, scale)][k];
        return;
    }
    // The axis spans c / 100 units (or 1 / -10c) from minus a tenth of the offset, in
    // ten-thousandths of a unit; the divisor of the mode cancels.
    const int64_t fifth = scale >= 1 ? int64_t(scale) * 20 : 200 / -int64_t(scale);
    GrComputeAxisLabels(labels, -int64_t(offset) * 1000, fifth, '.');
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
    GrFrame frame;
    GC *gc = GrZovOpenPlot(baseName, width, height, png, count, values, &frame);
    if (!gc)
        return -1;
    const GRect plot = frame.plot;
    const int32_t d = mode < 6 ? g_unitDivisor[mode] : 1;
    if (count >= 1) {
        int32_t lo, hi;
        sampleRange(values, count, &lo, &hi);
        if (lo < 0) {
            frame.valueOffset = offsetFor(lo, hi, d);
            shiftSamples(values, count, frame.valueOffset * d);
            sampleRange(values, count, &lo, &hi);
        }
        frame.yMin = lo;
        frame.yMax = hi;
    }
    GrAxisLabels labels;
    scaleToFitLabels(&frame, mode, &labels);
    // Samples still below 0 after the largest lift are drawn on the bottom grid line.
    frame.yMin = 0;
    frame.floorZero = 1;
    GrFrameSetView(&frame, mode <= 1 ? count - 1 : count);

    GrZovFillPlot(gc, plot);

    GrZovDrawValueAxis(&frame, labels.row, unitText);
    GrZovDrawTimeAxis(&frame, mode, interval, count, now, true);

    // The curve goes over the outline: a level on the axis' lowest value (-20.0
    // lifted by 20, 0.0 without a lift) lies on its bottom line and would
    // otherwise vanish under it.
    GrZovOutlinePlot(gc, plot);
    grSetColor(gc, GR_BLACK);
    grSetLineWidth(gc, 1);
    const GRect picture = GrClipToPlot(&frame);
    GrFrameDrawSeries(&frame, values, count, GR_ORANGE, 1, GR_STYLE_SEGMENTS);
    GSetClipRect(gc, &picture);

    return GrFinish(gc);
}
