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

// Widen the frame's range over the known values of a rate series.
void scanKnown(GrFrame *frame, const int32_t *values)
{
    for (int32_t i = 0; i < kHours; ++i) {
        const int32_t v = values[i];
        if (v == VEK_UNKNOWN_SAMPLE)
            continue;
        frame->yMin = v < frame->yMin ? v : frame->yMin;
        frame->yMax = v > frame->yMax ? v : frame->yMax;
    }
}

// Clamp the known values of a series into 0..limit in place.
void clampKnown(int32_t *values, int32_t limit)
{
    for (int32_t i = 0; i < kHours; ++i) {
        if (values[i] == VEK_UNKNOWN_SAMPLE)
            continue;
        values[i] = values[i] > limit ? limit : values[i] < 0 ? 0 : values[i];
    }
}

// A rate frame: at least 5000 kbit/s, 10 % headroom, the fill series clamped into it.
void setupRateFrame(GrFrame *frame, GC *gc, const GRect *plot, int32_t growUp, int32_t *rate1,
                    int32_t *rate2, int32_t *refRate, int32_t *fillRate)
{
    GrFrameInit(frame, gc, plot, growUp);
    frame->yMax = 5000;
    scanKnown(frame, rate1);
    scanKnown(frame, rate2);
    scanKnown(frame, refRate);
    clampKnown(fillRate, withHeadroom(frame->yMax));
    frame->yMax = withHeadroom(frame->yMax);
    frame->sqrtScale = 1;
    GrFrameSetView(frame, kHours);
}

// The largest ratio kept, in 1/10000: 20 000 000 %, so that the strip's top,
// rounded up for its label, stays in 32 bits.
constexpr int64_t kLargestRatio = 2000000000;

// Error counts to ratios of the reference rate in 1/10000, the product in 64 bits and
// the ratio held at kLargestRatio; an unknown count or reference gives an unknown ratio.
void convertBer(uint32_t *ber, const int32_t *refRate)
{
    for (int32_t i = 0; i < kHours; ++i) {
        if (ber[i] == VEK_UNKNOWN_RATE)
            continue;
        if (refRate[i] == VEK_UNKNOWN_SAMPLE) {
            ber[i] = VEK_UNKNOWN_RATE; // no ratio without its reference
            continue;
        }
        if (refRate[i] == 0) {
            ber[i] = 0;
            continue;
        }
        // In 32 bits where the product fits: a 32-bit core divides that itself.
        const uint64_t product = uint64_t(ber[i]) * 10000;
        const uint32_t rate = uint32_t(refRate[i]);
        const uint64_t ratio = product >> 32 == 0 ? uint32_t(product) / rate : product / rate;
        ber[i] = uint32_t(ratio < uint64_t(kLargestRatio) ? ratio : uint64_t(kLargestRatio));
    }
}

// The strip's top for its largest ratio: a whole percent up to 1000 %, then
// 1, 2 or 5 times a power of ten percent, each named exactly by a short label.
int32_t berTop(int64_t largest)
{
    if (largest <= 100000)
        return int32_t((largest + 99) / 100 * 100);
    int64_t top = 100000;
    for (int32_t k = 0; top < largest; ++k)
        top = k % 3 == 1 ? top / 2 * 5 : top * 2;
    return int32_t(top);
}

void setupBerFrame(GrFrame *frame, GC *gc, const GRect *strip, int32_t growUp, const uint32_t *ber)
{
    GrFrameInit(frame, gc, strip, growUp);
    int64_t largest = 100;
    for (int32_t i = 0; i < kHours; ++i) {
        if (ber[i] != VEK_UNKNOWN_RATE && ber[i] > largest)
            largest = ber[i];
    }
    frame->yMax = berTop(largest);
    GrFrameSetView(frame, kHours);
}

// The label of a strip's top (1/10000): "37%", "1000%", "20k%", "5M%"; compact, a whole
// number of thousands of percent in thousands ("1k%").
void formatBerTop(char *out, size_t size, int32_t top, bool compact)
{
    const int32_t percent = top / 100;
    if (percent < 10000 && !(compact && percent >= 1000 && percent % 1000 == 0))
        std::snprintf(out, size, "%d%%", percent);
    else if (percent < 1000000)
        std::snprintf(out, size, "%dk%%", percent / 1000);
    else
        std::snprintf(out, size, "%dM%%", percent / 1000000);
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

// The nodes of the event list the picture takes: at most limit, each once (a
// list that runs into a cycle ends where it would repeat). Brent's cycle
// finding: time linear in the nodes, however large the count.
uint32_t distinctEvents(const VekEvent *head, uint32_t limit)
{
    if (!head || limit == 0)
        return 0;
    const VekEvent *tortoise = head, *hare = head->next;
    uint64_t power = 1, length = 1, steps = 1; // hare is node number `steps`
    // A cycle within the first limit nodes is found before node 3 x limit.
    const uint64_t bound = 3 * uint64_t(limit);
    while (hare && hare != tortoise) {
        if (steps >= bound)
            return limit;
        if (power == length) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        hare = hare->next;
        ++length;
        ++steps;
    }
    if (!hare)
        return steps < limit ? uint32_t(steps) : limit;
    // A cycle of `length` nodes; `lead` nodes come before it.
    const VekEvent *a = head, *b = head;
    for (uint64_t i = 0; i < length; ++i)
        b = b->next;
    uint64_t lead = 0;
    for (; a != b; a = a->next, b = b->next)
        ++lead;
    return lead + length < limit ? uint32_t(lead + length) : limit;
}

// Hours on either side of an event's own in which the same local hour may
// stand: the widest change of a zone's offset.
constexpr int64_t kOffsetHours = 27;

// The events of every hour of the week starting at t0 (hourTimes: the local
// times of those hours): each event converted once and counted in each hour
// whose local hour it falls in.
void countEventsPerHour(const VekData *data, int64_t t0, const std::tm hourTimes[kHours],
                        uint32_t counts[kHours])
{
    LocalHour hours[kHours];
    for (int32_t h = 0; h < kHours; ++h) {
        hours[h] = localHourOf(hourTimes[h]);
        counts[h] = 0;
    }
    const uint32_t n = distinctEvents(data->events, data->eventCount);
    const VekEvent *e = data->events;
    for (uint32_t i = 0; i < n; ++i, e = e->next) {
        const int64_t t = int64_t(uint32_t(e->time));
        const int64_t at = t >= t0 ? (t - t0) / 3600 : -((t0 - t + 3599) / 3600);
        if (at < -kOffsetHours || at >= kHours + kOffsetHours)
            continue;
        const LocalHour local = localHourAt(t);
        for (int64_t h = at - kOffsetHours; h <= at + kOffsetHours; ++h)
            if (h >= 0 && h < kHours && hours[h] == local)
                ++counts[h];
    }
}

void drawEventMarks(GC *gc, const Layout &l, int32_t px, uint32_t k, const GrLabelSet *kept)
{
    grSetLineWidth(gc, 1);
    setColours(gc, k <= 10 ? GR_EVENTS_FEW : GR_EVENTS_MANY);
    grSetPattern(gc, kEventPattern);
    GrLineAroundLabels(kept, gc, px, l.h2 + 51, l.h2 + 13);
    grSetPattern(gc, nullptr);
    // The marks keep the pen 1 pixel high: 3 or 5 pixels wide, 1 high.
    GSetLineWidth(gc, k <= 2 ? 3 : 5);
    grLine(gc, px, l.h2 + 15, px, l.h2 + 15);
    grLine(gc, px, l.h2 + 49, px, l.h2 + 49);
    grSetLineWidth(gc, 1);
}

void formatHour(char (&label)[16], int32_t hour)
{
    std::snprintf(label, sizeof label, "%d", hour);
}

// The tick of an hour, and its label where it was kept.
void drawHourTick(GC *gc, const Layout &l, int32_t px, int32_t hour, bool labelled)
{
    const int32_t m = l.bandMiddle;
    grSetColor(gc, GR_BLACK);
    if (hour % 4 == 0) {
        grLine(gc, px, m - 6, px, m - 2);
        GSetFont(gc, 0);
        grSetTextAlign(gc, 1, 0);
        char label[16];
        formatHour(label, hour);
        if (labelled)
            grText(gc, px, m, label);
    } else if (hour % 2 == 0) {
        grLine(gc, px, m - 5, px, m - 3);
    } else {
        grLine(gc, px, m - 4, px, m - 4);
    }
}

// The stride of the hour labels, which stand four hours apart: 1, 2, 3 or 6 (each day
// labelled alike), else whole days.
int32_t hourStride(int32_t width)
{
    const int32_t s =
        GrLabelStride(int64_t(width) * 4, kHours, 2 * g_font[0].width, g_font[0].width / 2);
    if (s <= 3)
        return s;
    const int64_t days = (int64_t(s) + 5) / 6 * 6;
    return days > INT32_MAX ? INT32_MAX : int32_t(days);
}

// Which hours of the week keep their label: every stride-th of the four-hour labels, and
// only where it keeps the spacing rule (the labels are kept before the event lines are
// drawn around them).
void keepHourLabels(GC *gc, const Layout &l, const GrFrame *down, const std::tm hourTimes[kHours],
                    GrLabelSet *kept, bool labelled[kHours])
{
    const int32_t stride = hourStride(down->plot.right - down->plot.left);
    GSetFont(gc, 0);
    grSetTextAlign(gc, 1, 0);
    for (int32_t h = 0; h < kHours; ++h) {
        const std::tm &tm = hourTimes[h];
        labelled[h] = false;
        if (tm.tm_hour % 4 != 0 || (dayNumber(tm) * 6 + tm.tm_hour / 4) % stride != 0)
            continue;
        char label[16];
        formatHour(label, tm.tm_hour);
        labelled[h] = GrKeepLabel(kept, gc, pixelX(down, h), l.bandMiddle, label);
    }
}

// The date labels at noon, drawn once every day's shade is in place: every stride-th day.
struct NoonDates {
    enum { kMax = 9 }; // a week touches at most eight local days
    int32_t x[kMax];
    int64_t day[kMax];
    char text[kMax][48];
    int32_t count = 0;
};

void drawDates(GC *gc, const GrFrame *down, const NoonDates &dates, GrLabelSet *kept)
{
    GSetFont(gc, 2);
    grSetColor(gc, GR_TEXT);
    grSetTextAlign(gc, 1, 1);
    const int32_t widest = 8 * g_font[2].width;
    const int32_t stride = GrLabelStride(int64_t(down->plot.right - down->plot.left) * 24, kHours,
                                         widest, g_font[2].width / 2);
    for (int32_t i = 0; i < dates.count; ++i)
        if (dates.day[i] % stride == 0)
            GrDrawLabel(kept, gc, dates.x[i], 16, dates.text[i]);
}

void drawHours(GC *gc, const Layout &l, const GrFrame *down, const VekData *data, int32_t width,
               int32_t height, GrLabelSet *kept)
{
    const int64_t t0 = int64_t(uint32_t(data->time)) - kWeekSpan;
    // Each hour converted once (a conversion costs more than the rest of an
    // hour's work on the device); the zone is read by the first, the others reuse it.
    std::tm hourTimes[kHours];
    GrLocalTime(t0, &hourTimes[0], false);
    for (int32_t h = 1; h < kHours; ++h)
        GrLocalTimeSameZone(t0 + int64_t(3600) * h, &hourTimes[h], false);
    grSetLineHeight(gc, 1);
    setColours(gc, dayShade(hourTimes[0]));
    grFillRect(gc, l.left, l.bandTop, l.right, l.bandBottom);
    grFillRect(gc, l.left, 0, l.right, 32);

    uint32_t events[kHours];
    countEventsPerHour(data, t0, hourTimes, events);
    bool labelled[kHours];
    keepHourLabels(gc, l, down, hourTimes, kept, labelled);
    NoonDates dates;
    for (int32_t h = 0; h < kHours; ++h) {
        const std::tm &tm = hourTimes[h];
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
            if (dates.count < NoonDates::kMax) {
                std::snprintf(dates.text[dates.count], sizeof dates.text[0], "%2d.%02d.%02d",
                              tm.tm_mday, tm.tm_mon + 1,
                              tm.tm_year % 100); // two digits in 1970 to 2106 too
                dates.x[dates.count] = px;
                dates.day[dates.count++] = dayNumber(tm);
            }
            grSetColor(gc, GR_TEXT);
            grSetTextAlign(gc, 1, 1);
            grSetColor(gc, GR_FRAME);
            grSetPattern(gc, kNoonPattern);
            grLine(gc, px, 32, px, l.h2 + 13);
            grLine(gc, px, l.h2 + 51, px, height - 17);
            grSetPattern(gc, nullptr);
        }
        const uint32_t k = events[h];
        if (k >= 1)
            drawEventMarks(gc, l, px, k, kept);
        drawHourTick(gc, l, px, tm.tm_hour, labelled[h]);
    }
    drawDates(gc, down, dates, kept);
}

// A series drawn run by run of its known hours, as one series where all are known.
struct SeriesStyle {
    uint32_t colour;
    int32_t pen, style;
    bool fill;
};

void drawRun(GrFrame *frame, const int32_t *run, int32_t length, void *context)
{
    const SeriesStyle *s = static_cast<const SeriesStyle *>(context);
    if (s->fill) {
        GrFrameFillSeries(frame, run, length, s->colour, s->style);
        return;
    }
    GrFrameDrawSeries(frame, run, length, s->colour, s->pen, s->style);
    if (length == 1 && s->style == GR_STYLE_SEGMENTS) { // a line of one known hour: a dot
        GPoint p = {0, GrSeriesValue(frame, run[0])};
        GrFrameMapPoint(frame, &p, &p);
        grLine(frame->gc, p.x, p.y, p.x, p.y);
    }
}

void drawKnown(GrFrame *frame, const int32_t *values, int32_t unknown, SeriesStyle style)
{
    GrForEachKnownRun(frame, values, kHours, unknown, drawRun, &style);
}

void drawRateLines(GrFrame *frame, const int32_t *refRate, const int32_t *rate1,
                   const int32_t *rate2, const int32_t *fillRate)
{
    const int32_t u = VEK_UNKNOWN_SAMPLE;
    drawKnown(frame, refRate, u, {GR_REF_RATE, 7, GR_STYLE_DASHES, false});
    drawKnown(frame, rate1, u, {GR_RATE1, 3, GR_STYLE_DASHES, false});
    drawKnown(frame, rate2, u, {GR_RATE2, 3, GR_STYLE_DASHES, false});
    drawKnown(frame, fillRate, u, {GR_CURVE, 3, GR_STYLE_SEGMENTS, false});
}

// The smallest known rate above 0 of a plot's series; 0 when there is none.
int32_t lowestRate(const int32_t *const series[4])
{
    int32_t lowest = 0;
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t i = 0; i < kHours; ++i) {
            const int32_t v = series[k][i];
            if (v > 0 && (lowest == 0 || v < lowest)) // an unknown sample is below 0
                lowest = v;
        }
    return lowest;
}

// Pale bands over the hours where one of a plot's rate series is unknown.
void drawRateGaps(const GrFrame *frame, const int32_t *const series[4])
{
    int32_t marks[kHours];
    bool any = false;
    for (int32_t i = 0; i < kHours; ++i) {
        marks[i] = 0;
        for (int32_t k = 0; k < 4; ++k)
            marks[i] = series[k][i] == VEK_UNKNOWN_SAMPLE ? VEK_UNKNOWN_SAMPLE : marks[i];
        any = any || marks[i] != 0;
    }
    if (any)
        GrDrawGapBands(frame, marks, kHours, VEK_UNKNOWN_SAMPLE, frame->plot.top,
                       frame->plot.bottom);
}

void drawBerGaps(const GrFrame *frame, const uint32_t *ber)
{
    const int32_t *ratios = reinterpret_cast<const int32_t *>(ber);
    const int32_t unknown = int32_t(VEK_UNKNOWN_RATE);
    if (GrHasUnknown(ratios, kHours, unknown))
        GrDrawGapBands(frame, ratios, kHours, unknown, frame->plot.top, frame->plot.bottom);
}

// A strip's top label at (x, y), right of the strip's line at column line: where it would
// leave the picture, in its short form, moved left as far as the column after the line.
void drawBerTopLabel(GC *gc, int32_t x, int32_t y, int32_t line, int32_t top, GrLabelSet *kept)
{
    char label[24];
    formatBerTop(label, sizeof label, top, false);
    GRect box = {0, 0, 0, 0};
    GTextRect(gc, &box, label);
    if (x + box.right > kept->width - 1) {
        formatBerTop(label, sizeof label, top, true);
        GTextRect(gc, &box, label);
        x = kept->width - 1 - box.right;
        if (x <= line)
            return; // no room: left out
    }
    GrDrawLabel(kept, gc, x, y, label);
}

// The strips' top labels first: they name the scale.
void drawBerLabels(GC *gc, const GrFrame *down, const GrFrame *up, GrLabelSet *kept)
{
    grSetTextAlign(gc, 0, 2);
    grSetColor(gc, GR_ORANGE);
    grSetLineWidth(gc, 1);
    const GRect &d = down->plot;
    drawBerTopLabel(gc, d.right + 2, d.top, d.right, down->yMax, kept);
    GrDrawLabel(kept, gc, d.right + 2, d.bottom, "BER");
    grLine(gc, d.right - 5, d.top, d.right + 5, d.top);
    grLine(gc, d.right, d.top, d.right, d.bottom);

    const GRect &u = up->plot;
    grSetTextAlign(gc, 0, 0);
    drawBerTopLabel(gc, u.right + 2, u.bottom, u.right, up->yMax, kept);
    grLine(gc, u.right - 5, u.bottom, u.right + 5, u.bottom);
    grLine(gc, u.right, u.top, u.right, u.bottom);
}

const char kRateUnit[] = "Mbit/s";

// A tick in Mbit/s: a whole number as "%3d", else rounded to one decimal; below
// 0.1 Mbit/s exactly, to the kbit/s ("0.02", "0.005").
void formatRate(char *out, size_t size, int64_t kbits)
{
    if (kbits % 1000 == 0) {
        std::snprintf(out, size, "%3d", int32_t(kbits / 1000));
        return;
    }
    const int64_t magnitude = kbits < 0 ? -kbits : kbits;
    const char *sign = kbits < 0 ? "-" : "";
    if (magnitude < 100) {
        int32_t digits = 3, fraction = int32_t(magnitude);
        for (; fraction % 10 == 0; fraction /= 10)
            --digits;
        std::snprintf(out, size, "%s0.%0*d", sign, digits, fraction);
        return;
    }
    const int64_t tenths = (magnitude + 50) / 100;
    std::snprintf(out, size, "%s%d.%d", sign, int32_t(tenths / 10), int32_t(tenths % 10));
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

// Whether box a comes within half a character cell of box b.
bool crowds(GC *gc, const GRect &a, const GRect &b)
{
    const int32_t dx = g_font[gc->font].width >> 1, dy = g_font[gc->font].height >> 1;
    const GRect wide = {a.left - dx, a.top - dy, a.right + dx, a.bottom + dy};
    return boxesMeet(wide, b);
}

// The label of a rate at row y of a rate axis, right of the axis' label column.
struct RateLabel {
    char text[24];
    GRect box;
};

RateLabel rateLabelAt(const GrFrame *frame, int64_t kbits, int32_t y)
{
    RateLabel label;
    char formatted[24];
    formatRate(formatted, sizeof formatted, kbits);
    const char *text = GrWithMark(formatted, frame->decimalMark, label.text, sizeof label.text);
    if (text != label.text)
        std::snprintf(label.text, sizeof label.text, "%s", text);
    label.box = inkBox(frame->gc, frame->plot.left - 2, y, 1, label.text);
    return label;
}

int32_t rowOfRate(const GrFrame *frame, int64_t kbits)
{
    const GPoint in = {0, int32_t(kbits)};
    GPoint p;
    GrFrameMapPoint(frame, &in, &p);
    return p.y;
}

// The lowest decade of rates in use gets a labelled line below the evenly
// stepped ticks, and so does each decade above it: the first of 1, 2 and 5
// times the lowest decade, then 10, 100, ... times it, each one only where its
// label keeps half a cell from the labels below it, from the first stepped
// tick's and from the unit's. Up to kMaxLowTicks rates, ascending; returns the count.
constexpr int32_t kMaxLowTicks = 12;

int32_t chooseLowTicks(const GrFrame *frame, int64_t lowestRate, int64_t firstTick,
                       const GRect &baseBox, const GRect &unitBox, int64_t ticks[kMaxLowTicks])
{
    GC *gc = frame->gc;
    if (lowestRate <= 0 || lowestRate >= firstTick)
        return 0;
    int64_t decade = 1;
    while (decade * 10 <= lowestRate)
        decade *= 10;
    const bool firstShown = firstTick < frame->view.bottom;
    const GRect firstBox = rateLabelAt(frame, firstTick, rowOfRate(frame, firstTick)).box;
    const int64_t baseline = frame->yMin > 0 ? frame->yMin : 0;
    GRect below = baseBox;
    int32_t n = 0;
    const int64_t lowest[] = {decade, 2 * decade, 5 * decade};
    int32_t k = 0; // candidate of the lowest decade; 3 once past it
    for (int64_t v = decade; v < firstTick && n < kMaxLowTicks;) {
        const GRect box = rateLabelAt(frame, v, rowOfRate(frame, v)).box;
        const bool clear = v > baseline && !crowds(gc, box, below) && !crowds(gc, box, unitBox) &&
                           !(firstShown && crowds(gc, box, firstBox));
        if (clear) {
            ticks[n++] = v;
            below = box;
        }
        if (!clear && k < 2) {
            v = lowest[++k];
        } else {
            k = 3;
            decade *= 10;
            v = decade;
        }
    }
    return n;
}

} // namespace

void GrDrawRateAxis(const GrFrame *frame, const char *title, int32_t lowestRate, GrLabelSet *kept)
{
    GC *gc = frame->gc;
    const GRect &plot = frame->plot;
    const int64_t r = (int64_t(frame->yMax) - frame->yMin) / 5;
    const int64_t u = r < 1000 ? 1000 : 5000;
    int64_t step = ((r + u - 1) / u * u) >> 1;
    if (step < 1)
        step = 1;

    // The unit stands at the end with the highest values and goes first, the baseline's
    // value at the other end next.
    const int32_t unitY = frame->growUp ? plot.top : plot.bottom;
    const int32_t unitAlignV = frame->growUp ? 0 : 2;
    grSetTextAlign(gc, 2, unitAlignV);
    const bool unitKept = GrKeepLabel(kept, gc, plot.left - 24, unitY, kRateUnit);
    const GRect unitBox = inkBox(gc, plot.left - 24, unitY, unitAlignV, kRateUnit);
    grSetTextAlign(gc, 2, 1);
    const int32_t baseY = rowOfRate(frame, frame->yMin);
    const RateLabel base = rateLabelAt(frame, frame->yMin, baseY);
    const bool baseKept = GrKeepLabel(kept, gc, plot.left - 2, baseY, base.text);
    const int64_t firstTick = int64_t(frame->yMin) + step;

    // The lowest decades in use, below the first stepped tick.
    int64_t low[kMaxLowTicks];
    const int32_t lows = chooseLowTicks(frame, lowestRate, firstTick, base.box, unitBox, low);
    for (int32_t i = 0; i < lows; ++i) {
        const int32_t y = rowOfRate(frame, low[i]);
        grSetColor(gc, GR_FRAME);
        grSetLineWidth(gc, 1);
        grLine(gc, plot.left, y, plot.right, y);
        const RateLabel label = rateLabelAt(frame, low[i], y);
        if (!GrKeepLabel(kept, gc, plot.left - 2, y, label.text))
            continue;
        grSetColor(gc, GR_TEXT);
        grText(gc, plot.left - 2, y, label.text);
    }

    // On the square-root scale the ticks crowd towards the top: the closest two give
    // the stride of the labels, every stride-th tick from the bottom.
    int32_t pitch = INT32_MAX, lastY = 0;
    for (int64_t tick = firstTick; tick < frame->view.bottom; tick += step) {
        const int32_t y = rowOfRate(frame, tick);
        if (tick > firstTick) {
            const int32_t dy = y > lastY ? y - lastY : lastY - y;
            pitch = dy < pitch ? dy : pitch;
        }
        lastY = y;
    }
    const int32_t height = g_font[gc->font].height;
    const int32_t stride = GrLabelStride(pitch, 1, height, height / 2);

    int64_t number = 1;
    for (int64_t tick = firstTick; tick < frame->view.bottom; tick += step, ++number) {
        const int32_t y = rowOfRate(frame, tick);
        grSetColor(gc, GR_FRAME);
        grSetLineWidth(gc, 1);
        grLine(gc, plot.left, y, plot.right, y);
        const RateLabel label = rateLabelAt(frame, tick, y);
        // A label left out keeps its grid line.
        if (number % stride != 0 || !GrKeepLabel(kept, gc, plot.left - 2, y, label.text))
            continue;
        grSetColor(gc, GR_TEXT);
        grText(gc, plot.left - 2, y, label.text);
    }
    grSetColor(gc, GR_TEXT);
    grSetTextAlign(gc, 2, 1);
    if (baseKept)
        grText(gc, plot.left - 2, baseY, base.text);

    grSetTextDirection(gc, 0);
    grSetTextAlign(gc, 2, unitAlignV);
    if (unitKept)
        grText(gc, plot.left - 24, unitY, kRateUnit);

    grSetColor(gc, GR_TEXT);
    grSetTextDirection(gc, 3);
    grSetTextAlign(gc, 1, 1);
    if (title)
        GrDrawLabel(kept, gc, plot.left - 48, (plot.top + plot.bottom) >> 1, title);
    grSetTextDirection(gc, 0);
}

namespace
{

// The week's block under its plots: title, caption, the legend, and the
// summary of the carried rate of each direction (before the drawing clamps it).
void planWeekNotes(GrNoteBlock *block, GrRequest *request, int32_t width, int32_t *height,
                   const VekData *data)
{
    const GrNotes &n = request->notes;
    GrNoteInit(block, 96, width);
    GrNoteAddHeading(block, n.title);
    GrNoteAdd(block, GR_NO_SWATCH, true, n.caption);
    if (n.legend) {
        GrNoteAddSeries(block, GR_CURVE, true, "carried", nullptr);
        GrNoteAddSeries(block, GR_REF_RATE, false, "reference", nullptr);
        GrNoteAddSeries(block, GR_RATE1, false, "rate 1", nullptr);
        GrNoteAddSeries(block, GR_RATE2, false, "rate 2", nullptr);
        GrNoteAddSeries(block, GR_ORANGE, false, "error ratio", nullptr);
        GrNoteAddSeries(block, GR_EVENTS_FEW, false, "events", nullptr);
    }
    if (n.summary) {
        const char mark = request->decimalMark ? request->decimalMark : '.';
        const int32_t u = VEK_UNKNOWN_SAMPLE;
        GrNoteAddSummary(block, "down:", GrSummarise(data->downFillRate, kHours, u), 1000, mark,
                         kRateUnit);
        GrNoteAddSummary(block, "up:", GrSummarise(data->upFillRate, kHours, u), 1000, mark,
                         kRateUnit);
    }
    GrNoteLayout(block);
    GrNotePlan(request, height, block, 160);
}

} // namespace

extern "C" {

VEKG_API int32_t GrTest(const char *baseName, int32_t width, int32_t height, int32_t png,
                        VekData *data)
{
    return GrDrawWeek(GrFileRequest(baseName, png, 0), width, height, data);
}

} // extern "C"

int32_t GrDrawWeek(const GrRequest &given, int32_t width, int32_t height, VekData *data)
{
    if (!data)
        return vekFail(EINVAL);
    GrRequest request = given;
    GrNoteBlock block;
    planWeekNotes(&block, &request, width, &height, data);
    GC *gc = GrOpenPicture(request, width, height, 1);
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
    up.decimalMark = down.decimalMark = request.decimalMark;
    convertBer(data->downBer, data->downRefRate);
    convertBer(data->upBer, data->upRefRate);
    setupBerFrame(&downBer, gc, &l.downBerStrip, 1, data->downBer);
    setupBerFrame(&upBer, gc, &l.upBerStrip, 0, data->upBer);

    const int32_t *const upSeries[4] = {data->upRate1, data->upRate2, data->upRefRate,
                                        data->upFillRate};
    const int32_t *const downSeries[4] = {data->downRate1, data->downRate2, data->downRefRate,
                                          data->downFillRate};
    drawRateGaps(&up, upSeries);
    drawRateGaps(&down, downSeries);

    const int32_t u = VEK_UNKNOWN_SAMPLE, unknownRatio = int32_t(VEK_UNKNOWN_RATE);
    drawKnown(&up, data->upFillRate, u, {GR_AREA, 1, GR_STYLE_SEGMENTS, true});
    drawKnown(&down, data->downFillRate, u, {GR_AREA, 1, GR_STYLE_SEGMENTS, true});
    drawBerGaps(&upBer, data->upBer); // over the rate areas, under the ratios
    drawBerGaps(&downBer, data->downBer);
    drawKnown(&upBer, reinterpret_cast<const int32_t *>(data->upBer), unknownRatio,
              {GR_ORANGE, 1, GR_STYLE_SEGMENTS, true});
    drawKnown(&downBer, reinterpret_cast<const int32_t *>(data->downBer), unknownRatio,
              {GR_ORANGE, 1, GR_STYLE_SEGMENTS, true});

    grSetColor(gc, GR_BLACK);
    grSetLineWidth(gc, 1);
    GrLabelSet kept;
    GrLabelsInit(&kept, width, height);
    GrDrawRateAxis(&up, " Upstream ", lowestRate(upSeries), &kept);
    GrDrawRateAxis(&down, " Downstream ", lowestRate(downSeries), &kept);

    drawHours(gc, l, &down, data, width, height, &kept);

    GSetFont(gc, 2);
    grSetColor(gc, GR_BLACK);
    grSetLineWidth(gc, 1);
    GrFrameDrawZeroAxes(&up);
    GrFrameDrawZeroAxes(&down);

    drawRateLines(&up, data->upRefRate, data->upRate1, data->upRate2, data->upFillRate);
    drawRateLines(&down, data->downRefRate, data->downRate1, data->downRate2, data->downFillRate);

    drawBerLabels(gc, &downBer, &upBer, &kept);
    if (block.lines > 0)
        GrNoteDraw(gc, block, height, &kept);
    return GrFinish(gc);
}
