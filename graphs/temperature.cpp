// The temperature graph: the value history graph with negative samples lifted
// in place by a fixed offset (50, 100 or 200), label rows of their own that
// start at minus a tenth of the offset, and the samples as one thin polyline.
// Draws through the gr layer and the graph toolkit; no allocation.
#include <ctime>

#include "graphs/grtest_private.h"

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

// The lift for the smallest sample m (m <= 0).
int32_t offsetFor(int32_t m)
{
    if (m >= 0)
        return 0;
    if (m > -50)
        return 50;
    if (m > -100)
        return 100;
    return 200;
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
    // A negative count, or samples promised but not given, draws nothing.
    if (count < 0 || (count > 0 && !values))
        return vekFail(EINVAL);
    GC *gc = GrOpenImage(baseName, width, height, png, 0);
    if (!gc)
        return -1;

    const GRect plot = {48, 16, width - 17, height - 33};
    GrFrame frame;
    GrFrameInit(&frame, gc, &plot, 1);
    if (count >= 1) {
        int32_t lo, hi;
        sampleRange(values, count, &lo, &hi);
        if (lo < 0) {
            frame.valueOffset = offsetFor(lo);
            shiftSamples(values, count, frame.valueOffset);
            sampleRange(values, count, &lo, &hi);
        }
        frame.yMin = lo;
        frame.yMax = hi;
    }
    const int32_t scale = GrZovApplyScale(&frame, mode);
    // Samples still below 0 after the largest lift are drawn on the bottom grid line.
    frame.yMin = 0;
    frame.floorZero = 1;
    GrFrameSetView(&frame, mode <= 1 ? count - 1 : count);

    grSetColor(gc, 2);
    grSetFillColor(gc, 3);
    grFillRect(gc, plot.left, plot.top, plot.right, plot.bottom);

    GrZovDrawValueAxis(&frame, g_tempLabels[GrTempLabelRow(frame.valueOffset, scale)], unitText);
    GrZovDrawTimeAxis(&frame, mode, interval, count, now, true);

    grSetColor(gc, 0);
    grSetLineWidth(gc, 1);
    GrFrameDrawSeries(&frame, values, count, 7, 1, GR_STYLE_SEGMENTS);

    grSetColor(gc, 2);
    grRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    return GrFinish(gc);
}
