// The line-statistics graph: a week of hourly downstream (growing up) and
// upstream (hanging down) rates on square-root scales, error-ratio strips, a
// time band with hour ticks and event marks, and a date band of day shades.
// Draws through the gr layer and the graph toolkit; the layout formulas hold
// for any size, and pixels of inverted areas are clipped by the device.
#include <climits>
#include <cstdio>
#include <cstring>

#include "graphs/graphs_private.h"

namespace
{

constexpr int32_t kHours = VEK_HOURS;
constexpr int32_t kWeekSpan = 601200; // 167 hours: the oldest sample's start before time

const uint32_t kNoonPattern[] = {4, 2, 0};
const uint32_t kEventPattern[] = {1, 1, 0};

// The bands and plots of a width x height picture.
struct Layout {
    int32_t left, right; // x range shared by every area
    int32_t h2;          // 2 (H - 49) / 3
    GRect downPlot, upPlot, downBerStrip, upBerStrip;
    int32_t bandTop, bandBottom, bandMiddle; // time band
};

Layout makeLayout(int32_t width, int32_t height)
{
    Layout l;
    l.left = 96;
    l.right = width - 33;
    l.h2 = 2 * (height - 49) / 3;
    l.downPlot = {l.left, 32, l.right, l.h2 + 13};
    l.upPlot = {l.left, l.h2 + 51, l.right, height - 17};
    l.downBerStrip = {l.left, (l.h2 + 13) - (l.h2 - 19) / 6, l.right, l.h2 + 13};
    l.upBerStrip = {l.left, l.h2 + 51, l.right, (l.h2 + 51) + ((height - 17) - (l.h2 + 51)) / 6};
    l.bandTop = l.h2 + 19;
    l.bandBottom = l.h2 + 45;
    l.bandMiddle = l.h2 + 32;
    return l;
}

// 110 % of a range top, truncating; saturated where the 32-bit result would wrap.
int32_t withHeadroom(int32_t top)
{
    const int64_t v = int64_t(top) * 110 / 100;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// A rate frame: at least 5000 kbit/s, 10 % headroom, the fill series clamped into it.
void setupRateFrame(GrFrame *frame, GC *gc, const GRect *plot, int32_t growUp, int32_t *rate1,
                    int32_t *rate2, int32_t *refRate, int32_t *fillRate)
{
    GrFrameInit(frame, gc, plot, growUp);
    frame->yMax = 5000;
    GrFrameScan(frame, rate1, kHours);
    GrFrameScan(frame, rate2, kHours);
    GrFrameScan(frame, refRate, kHours);
    frame->clampLimit = withHeadroom(frame->yMax);
    GrFrameScan(frame, fillRate, kHours);
    frame->yMax = withHeadroom(frame->yMax);
    frame->sqrtScale = 1;
    GrFrameSetView(frame, kHours);
}

// Error counts to ratios of the reference rate in 1/10000 (unsigned, wrapping product).
void convertBer(uint32_t *ber, const int32_t *refRate)
{
    for (int32_t i = 0; i < kHours; ++i)
        ber[i] = refRate[i] == 0 ? 0 : ber[i] * 10000u / uint32_t(refRate[i]);
}

void setupBerFrame(GrFrame *frame, GC *gc, const GRect *strip, int32_t growUp, uint32_t *ber)
{
    GrFrameInit(frame, gc, strip, growUp);
    frame->yMax = 100;
    // The ratios are scanned as the signed values the frame works with.
    GrFrameScan(frame, reinterpret_cast<int32_t *>(ber), kHours);
    // The top goes up to a whole percent, so that its label names it.
    const int64_t whole = (int64_t(frame->yMax) + 99) / 100 * 100;
    if (whole <= INT32_MAX)
        frame->yMax = int32_t(whole);
    GrFrameSetView(frame, kHours);
}

int32_t pixelX(const GrFrame *frame, int32_t x)
{
    const GPoint in = {x, 0};
    GPoint out;
    GrFrameMapPoint(frame, &in, &out);
    return out.x;
}

// The local date's day number in the Gregorian calendar, 1 January of the
// year 1 being day 1; consecutive dates have consecutive numbers, also from
// 31 December to 1 January.
int64_t dayNumber(const std::tm &tm)
{
    const int64_t years = int64_t(tm.tm_year) + 1900 - 1; // full years before this one
    return years * 365 + years / 4 - years / 100 + years / 400 + tm.tm_yday + 1;
}

// Days are shaded alternately: odd day numbers one way, even ones the other.
uint32_t dayShade(const std::tm &tm)
{
    return (dayNumber(tm) & 1) ? GR_DAY_ODD : GR_DAY_EVEN;
}

void setColours(GC *gc, uint32_t colour)
{
    grSetColor(gc, colour);
    grSetFillColor(gc, colour);
}

// A local date, hour and daylight-saving state.
struct LocalHour {
    int year, yday, hour, isdst;
    bool operator==(const LocalHour &o) const
    {
        return year == o.year && yday == o.yday && hour == o.hour && isdst == o.isdst;
    }
};

LocalHour localHourOf(const std::tm &tm)
{
    return {tm.tm_year, tm.tm_yday, tm.tm_hour, tm.tm_isdst};
}

LocalHour localHourAt(int64_t t)
{
    std::tm tm;
    GrLocalTimeSameZone(t, &tm, false);
    return localHourOf(tm);
}

// The local hours of the first events, converted once for the whole week
// instead of once per hour; events beyond them are converted per hour.
struct EventHours {
    static constexpr uint32_t kCached = 64;
    LocalHour hours[kCached];
    uint32_t cached;
    const VekEvent *rest; // the first event not cached
    uint32_t restCount;
};

void cacheEventHours(const VekData *data, EventHours *cache)
{
    const VekEvent *e = data->events;
    uint32_t seen = 0;
    for (; e && seen < data->eventCount && seen < EventHours::kCached; ++seen, e = e->next)
        cache->hours[seen] = localHourAt(e->time);
    cache->cached = seen;
    cache->rest = e;
    cache->restCount = data->eventCount - seen;
}

uint32_t countEvents(const EventHours &cache, const std::tm &tm)
{
    const LocalHour hour = localHourOf(tm);
    uint32_t k = 0;
    for (uint32_t i = 0; i < cache.cached; ++i)
        k += cache.hours[i] == hour;
    const VekEvent *e = cache.rest;
    for (uint32_t seen = 0; e && seen < cache.restCount; ++seen, e = e->next)
        k += localHourAt(e->time) == hour;
    return k;
}

void drawEventMarks(GC *gc, const Layout &l, int32_t px, uint32_t k)
{
    grSetLineWidth(gc, 1);
    setColours(gc, k <= 10 ? GR_EVENTS_FEW : GR_EVENTS_MANY);
    grSetPattern(gc, kEventPattern);
    grLine(gc, px, l.h2 + 51, px, l.h2 + 13);
    grSetPattern(gc, nullptr);
    // The marks keep the pen 1 pixel high: 3 or 5 pixels wide, 1 high.
    GSetLineWidth(gc, k <= 2 ? 3 : 5);
    grLine(gc, px, l.h2 + 15, px, l.h2 + 15);
    grLine(gc, px, l.h2 + 49, px, l.h2 + 49);
    grSetLineWidth(gc, 1);
}

void drawHourTick(GC *gc, const Layout &l, int32_t px, int32_t hour)
{
    const int32_t m = l.bandMiddle;
    grSetColor(gc, GR_BLACK);
    if (hour % 4 == 0) {
        grLine(gc, px, m - 6, px, m - 2);
        GSetFont(gc, 0);
        grSetTextAlign(gc, 1, 0);
        char label[16];
        std::snprintf(label, sizeof label, "%d", hour);
        grText(gc, px, m, label);
    } else if (hour % 2 == 0) {
        grLine(gc, px, m - 5, px, m - 3);
    } else {
        grLine(gc, px, m - 4, px, m - 4);
    }
}

void drawHours(GC *gc, const Layout &l, const GrFrame *down, const VekData *data, int32_t width,
               int32_t height)
{
    const int64_t t0 = int64_t(data->time) - kWeekSpan;
    std::tm tm;
    grSetLineHeight(gc, 1);
    GrLocalTime(std::time_t(t0), &tm, false);
    setColours(gc, dayShade(tm));
    grFillRect(gc, l.left, l.bandTop, l.right, l.bandBottom);
    grFillRect(gc, l.left, 0, l.right, 32);

    // The zone was read by the first conversion; the others reuse it.
    EventHours events;
    cacheEventHours(data, &events);
    for (int32_t h = 0; h < kHours; ++h) {
        GrLocalTimeSameZone(t0 + int64_t(3600) * h, &tm, false);
        GSetFont(gc, 2);
        const int32_t px = pixelX(down, h);
        grSetLineWidth(gc, 1);
        if (tm.tm_hour == 0) {
            int32_t px24 = pixelX(down, h + 24);
            if (px24 > width - 33)
                px24 = width - 33;
            grSetColor(gc, GR_BLACK);
            grLine(gc, px, 32, px, l.h2 + 13);
            grLine(gc, px, l.h2 + 51, px, height - 17);
            setColours(gc, dayShade(tm));
            grFillRect(gc, px, l.bandTop, px24, l.bandBottom);
            grFillRect(gc, px, 0, px24, 32);
        } else if (tm.tm_hour == 12) {
            char date[48];
            std::snprintf(date, sizeof date, "%2d.%02d.%02d", tm.tm_mday, tm.tm_mon + 1,
                          tm.tm_year - 100);
            grSetColor(gc, GR_TEXT);
            grSetTextAlign(gc, 1, 1);
            grText(gc, px, 16, date);
            grSetColor(gc, GR_FRAME);
            grSetPattern(gc, kNoonPattern);
            grLine(gc, px, 32, px, l.h2 + 13);
            grLine(gc, px, l.h2 + 51, px, height - 17);
            grSetPattern(gc, nullptr);
        }
        const uint32_t k = countEvents(events, tm);
        if (k >= 1)
            drawEventMarks(gc, l, px, k);
        drawHourTick(gc, l, px, tm.tm_hour);
    }
}

void drawRateLines(GrFrame *frame, const int32_t *refRate, const int32_t *rate1,
                   const int32_t *rate2, const int32_t *fillRate)
{
    GrFrameDrawSeries(frame, refRate, kHours, GR_REF_RATE, 7, GR_STYLE_DASHES);
    GrFrameDrawSeries(frame, rate1, kHours, GR_RATE1, 3, GR_STYLE_DASHES);
    GrFrameDrawSeries(frame, rate2, kHours, GR_RATE2, 3, GR_STYLE_DASHES);
    GrFrameDrawSeries(frame, fillRate, kHours, GR_CURVE, 3, GR_STYLE_SEGMENTS);
}

void drawBerLabels(GC *gc, const GrFrame *down, const GrFrame *up)
{
    char label[24];
    grSetTextAlign(gc, 0, 2);
    grSetColor(gc, GR_ORANGE);
    grSetLineWidth(gc, 1);
    const GRect &d = down->plot;
    grText(gc, d.right + 2, d.bottom, "BER");
    std::snprintf(label, sizeof label, "%d%%", down->yMax / 100);
    grText(gc, d.right + 2, d.top, label);
    grLine(gc, d.right - 5, d.top, d.right + 5, d.top);
    grLine(gc, d.right, d.top, d.right, d.bottom);

    const GRect &u = up->plot;
    grSetTextAlign(gc, 0, 0);
    std::snprintf(label, sizeof label, "%d%%", up->yMax / 100);
    grText(gc, u.right + 2, u.bottom, label);
    grLine(gc, u.right - 5, u.bottom, u.right + 5, u.bottom);
    grLine(gc, u.right, u.top, u.right, u.bottom);
}

const char kRateUnit[] = "Mbit/s";

// A tick in Mbit/s: a whole number as "%3d", else rounded to one decimal.
void formatRate(char *out, size_t size, int64_t kbits)
{
    if (kbits % 1000 == 0) {
        std::snprintf(out, size, "%3d", int32_t(kbits / 1000));
        return;
    }
    const int64_t tenths = ((kbits < 0 ? -kbits : kbits) + 50) / 100;
    std::snprintf(out, size, "%s%d.%d", kbits < 0 ? "-" : "", int32_t(tenths / 10),
                  int32_t(tenths % 10));
}

// The box of the non-blank characters of text placed with the GC's font at (x, y) with
// the alignment (2, alignV); the leading blanks of "%3d" are left out.
GRect inkBox(GC *gc, int32_t x, int32_t y, int32_t alignV, const char *text)
{
    GRect box = {0, 0, 0, 0};
    GTextRect(gc, &box, text);
    const int32_t width = box.right + 1, height = box.bottom + 1;
    int32_t blanks = 0;
    while (text[blanks] == ' ')
        ++blanks;
    box.right = x;
    box.left = x - width + 1 + blanks * g_font[gc->font].width;
    box.top = alignV == 0 ? y : alignV == 1 ? y - (height >> 1) : y - height + 1;
    box.bottom = box.top + height - 1;
    return box;
}

bool boxesMeet(const GRect &a, const GRect &b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

} // namespace

void GrDrawRateAxis(const GrFrame *frame, const char *title)
{
    GC *gc = frame->gc;
    const GRect &plot = frame->plot;
    const int64_t r = (int64_t(frame->yMax) - frame->yMin) / 5;
    const int64_t u = r < 1000 ? 1000 : 5000;
    int64_t step = ((r + u - 1) / u * u) >> 1;
    if (step < 1)
        step = 1;

    // The unit stands at the end with the highest values.
    const int32_t unitY = frame->growUp ? plot.top : plot.bottom;
    const int32_t unitAlignV = frame->growUp ? 0 : 2;
    const GRect unitBox = inkBox(gc, plot.left - 24, unitY, unitAlignV, kRateUnit);
    // Labels all end in one column and go up the axis in order: a label can only
    // meet the last one drawn, or the unit.
    GRect lastBox = unitBox;
    bool anyDrawn = false;

    grSetTextAlign(gc, 2, 1);
    for (int64_t tick = int64_t(frame->yMin) + step; tick < frame->view.bottom; tick += step) {
        const GPoint in = {0, int32_t(tick)};
        GPoint p;
        GrFrameMapPoint(frame, &in, &p);
        grSetColor(gc, GR_FRAME);
        grSetLineWidth(gc, 1);
        grLine(gc, plot.left, p.y, plot.right, p.y);
        char label[24];
        formatRate(label, sizeof label, tick);
        const GRect box = inkBox(gc, p.x - 2, p.y, 1, label);
        if (boxesMeet(box, unitBox) || (anyDrawn && boxesMeet(box, lastBox)))
            continue; // a crowded label is left out; its grid line stays
        grSetColor(gc, GR_TEXT);
        grText(gc, p.x - 2, p.y, label);
        lastBox = box;
        anyDrawn = true;
    }

    grSetColor(gc, GR_TEXT);
    grSetTextDirection(gc, 0);
    grSetTextAlign(gc, 2, unitAlignV);
    grText(gc, plot.left - 24, unitY, kRateUnit);

    grSetColor(gc, GR_TEXT);
    grSetTextDirection(gc, 3);
    grSetTextAlign(gc, 1, 1);
    if (title)
        grText(gc, plot.left - 48, (plot.top + plot.bottom) >> 1, title);
    grSetTextDirection(gc, 0);
}

extern "C" {

VEKG_API int32_t GrTest(const char *baseName, int32_t width, int32_t height, int32_t png,
                        VekData *data)
{
    if (!data)
        return vekFail(EINVAL);
    GC *gc = GrOpenImage(baseName, width, height, png, 1);
    if (!gc)
        return -1;
    const Layout l = makeLayout(width, height);

    setColours(gc, GR_PLOT);
    grFillRect(gc, l.downPlot.left, l.downPlot.top, l.downPlot.right, l.downPlot.bottom);
    grFillRect(gc, l.upPlot.left, l.upPlot.top, l.upPlot.right, l.upPlot.bottom);

    GrFrame up, down, upBer, downBer;
    setupRateFrame(&up, gc, &l.upPlot, 0, data->upRate1, data->upRate2, data->upRefRate,
                   data->upFillRate);
    setupRateFrame(&down, gc, &l.downPlot, 1, data->downRate1, data->downRate2, data->downRefRate,
                   data->downFillRate);
    convertBer(data->downBer, data->downRefRate);
    convertBer(data->upBer, data->upRefRate);
    setupBerFrame(&downBer, gc, &l.downBerStrip, 1, data->downBer);
    setupBerFrame(&upBer, gc, &l.upBerStrip, 0, data->upBer);

    GrFrameFillSeries(&up, data->upFillRate, kHours, GR_AREA, GR_STYLE_SEGMENTS);
    GrFrameFillSeries(&down, data->downFillRate, kHours, GR_AREA, GR_STYLE_SEGMENTS);
    GrFrameFillSeries(&upBer, reinterpret_cast<const int32_t *>(data->upBer), kHours, GR_ORANGE,
                      GR_STYLE_SEGMENTS);
    GrFrameFillSeries(&downBer, reinterpret_cast<const int32_t *>(data->downBer), kHours, GR_ORANGE,
                      GR_STYLE_SEGMENTS);

    grSetColor(gc, GR_BLACK);
    grSetLineWidth(gc, 1);
    GrDrawRateAxis(&up, " Upstream ");
    GrDrawRateAxis(&down, " Downstream ");

    drawHours(gc, l, &down, data, width, height);

    GSetFont(gc, 2);
    grSetColor(gc, GR_BLACK);
    grSetLineWidth(gc, 1);
    GrFrameDrawZeroAxes(&up);
    GrFrameDrawZeroAxes(&down);

    drawRateLines(&up, data->upRefRate, data->upRate1, data->upRate2, data->upFillRate);
    drawRateLines(&down, data->downRefRate, data->downRate1, data->downRate2, data->downFillRate);

    drawBerLabels(gc, &downBer, &upBer);
    return GrFinish(gc);
}

} // extern "C"
