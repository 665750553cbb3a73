// libgd's side: the same pictures drawn with libgd's own primitives from the
// same data, as a program using libgd would draw them: a palette image,
// filled rectangles, lines with a thickness, filled polygons for the areas
// under the curves, filled ellipses for the dots (one per pair: libgd has no
// merging), its built-in fonts for the labels, gdImagePng to a file.
#include <gd.h>
#include <gdfonts.h>
#include <gdfontt.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include <vekg.h>

#include "demo_data.h"
#include "peers.h"

namespace
{

// Draws the benchmark pictures with libgd: each draw function creates a palette image, allocates
// its colours, paints from back to front and hands the image to save, which encodes it, frees it
// on every path and returns 0 or -1. Later shapes cover earlier ones, so the order of the calls is
// part of the picture. The helpers turn values into pixel rows and draw curves for the week
// picture. The only drawing state carried between calls is the line thickness held in the image,
// which has to be set back to 1 after thick lines.
int32_t save(gdImagePtr im, const std::string &path)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) {
        gdImageDestroy(im);
        return -1;
    }
    gdImagePng(im, out);
    gdImageDestroy(im);
    // fclose writes out what is still buffered, so a failure at that last moment is also reported
    // as -1.
    return std::fclose(out) == 0 ? 0 : -1;
}

// Indices into the colour table of one image, not RGB values; they mean nothing in another image.
struct Palette {
    int white, light, grid, text, black, fill, line1, line2, line3, ber, dayA, dayB, dotIn, dotOut;
};

Palette allocate(gdImagePtr im)
{
    Palette p;
    // White has to stay first: in a palette image the first colour allocated becomes the
    // background, so the pixels nobody draws on come out white.
    p.white = gdImageColorAllocate(im, 255, 255, 255);
    p.light = gdImageColorAllocate(im, 246, 246, 246);
    p.grid = gdImageColorAllocate(im, 200, 200, 200);
    p.text = gdImageColorAllocate(im, 128, 128, 128);
    p.black = gdImageColorAllocate(im, 0, 0, 0);
    p.fill = gdImageColorAllocate(im, 224, 240, 232);
    p.line1 = gdImageColorAllocate(im, 150, 200, 250);
    p.line2 = gdImageColorAllocate(im, 100, 150, 250);
    p.line3 = gdImageColorAllocate(im, 64, 140, 140);
    p.ber = gdImageColorAllocate(im, 248, 168, 40);
    // Same RGB as grid, but gdImageColorAllocate does not look for an equal colour, so the shade
    // gets an index of its own.
    p.dayA = gdImageColorAllocate(im, 200, 200, 200);
    p.dayB = gdImageColorAllocate(im, 128, 128, 128);
    p.dotIn = gdImageColorAllocate(im, 255, 217, 102);
    p.dotOut = gdImageColorAllocate(im, 166, 226, 105);
    return p;
}

// Maps a value to a pixel row between lo and hi on a square root scale, which spreads the small
// values. With top 10000, lo 32 and hi 432, the value 625 gives f = 0.25: row 332 when the curve
// grows up from hi, row 132 when it grows down from lo.
int sqrtY(int32_t v, int32_t top, int32_t lo, int32_t hi, bool up)
{
    // A value or top of zero or less gives 0, the base line, which avoids both the division by
    // zero and the root of a negative number.
    const double f = top > 0 && v > 0 ? std::sqrt(double(v) / top) : 0.0;
    return up ? int(hi - (hi - lo) * f) : int(lo + (hi - lo) * f);
}

// The area under a series (a polygon down to the base), then its line.
void series(gdImagePtr im, const int32_t *v, int n, int left, int right, int top, int lo, int hi,
            bool up, int fill, int line, int thickness)
{
    std::vector<gdPoint> pts;
    pts.push_back({right, up ? hi : lo});
    // Sample 0 sits at the right edge and sample n - 1 exactly at the left. From 0 to 100 with
    // five samples the columns are 100, 75, 50, 25 and 0. n must be at least 2, because the step
    // divides by n - 1.
    for (int i = 0; i < n; ++i)
        pts.push_back({right - (right - left) * i / (n - 1), sqrtY(v[i], top, lo, hi, up)});
    pts.push_back({left, up ? hi : lo});
    // A negative fill leaves the area out and draws the line alone.
    if (fill >= 0)
        gdImageFilledPolygon(im, pts.data(), int(pts.size()), fill);
    gdImageSetThickness(im, thickness);
    // The first and last points are the corners on the base, so the line joins only the points
    // between them and never runs down the sides of the area.
    for (size_t i = 2; i + 1 < pts.size(); ++i)
        gdImageLine(im, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, line);
    // The thickness belongs to the image, and the grid lines drawn next rely on a pen of 1.
    gdImageSetThickness(im, 1);
}

// Finds the top of a scale: the maximum, but at least 5000, plus a tenth of headroom. An idle line
// gives 5500, a maximum of 20000 gives 22000.
int32_t largest(const int32_t *v, int n)
{
    int32_t m = 5000;
    for (int i = 0; i < n; ++i)
        m = v[i] > m ? v[i] : m;
    return m * 11 / 10;
}

} // namespace

int32_t drawWeekGd(const std::string &path, int32_t width, int32_t height)
{
    const VekData &d = weekData().block;
    gdImagePtr im = gdImageCreate(width, height);
    const Palette c = allocate(im);
    // The height is split into a downstream band of about two thirds, the time band and the
    // upstream band. A height of 600 gives h2 = 367, so downstream covers rows 32 to 380, the day
    // shades 386 to 412 and upstream 418 to 583.
    const int left = 96, right = width - 33, h2 = 2 * (height - 49) / 3;
    const int dTop = 32, dBottom = h2 + 13, uTop = h2 + 51, uBottom = height - 17;
    gdImageFilledRectangle(im, left, dTop, right, dBottom, c.light);
    gdImageFilledRectangle(im, left, uTop, right, uBottom, c.light);
    const int32_t downMax = largest(d.downRefRate, VEK_HOURS);
    const int32_t upMax = largest(d.upRefRate, VEK_HOURS);
    // Downstream rises from the bottom of its band and upstream hangs from the top of its own, so
    // both grow away from the time band. The areas come before the grid, which would otherwise
    // vanish under them.
    series(im, d.downFillRate, VEK_HOURS, left, right, downMax, dTop, dBottom, true, c.fill,
           c.line3, 3);
    series(im, d.upFillRate, VEK_HOURS, left, right, upMax, uTop, uBottom, false, c.fill, c.line3,
           3);
    // Only the four inner lines are drawn, since k = 0 and k = 5 would fall on the edges of the
    // bands.
    for (int k = 1; k < 5; ++k) {
        const int y = dBottom - (dBottom - dTop) * k / 5, yu = uTop + (uBottom - uTop) * k / 5;
        gdImageLine(im, left, y, right, y, c.grid);
        gdImageLine(im, left, yu, right, yu, c.grid);
        char label[16];
        std::snprintf(label, sizeof label, "%3d", downMax * k / 5000);
        gdImageString(im, gdFontGetSmall(), left - 26, y - 6, (unsigned char *)label, c.text);
        gdImageString(im, gdFontGetSmall(), left - 26, yu - 6, (unsigned char *)label, c.text);
    }
    // The time band: day shades, hour ticks and labels, dates at noon.
    const std::time_t t0 = std::time_t(d.time) - 601200;
    // 601200 seconds are 167 hours, so h = 167 lands on d.time. Time runs from left to right here,
    // while the sample arrays start at the right edge.
    for (int h = 0; h < VEK_HOURS; ++h) {
        std::tm tm;
        const std::time_t t = t0 + 3600 * h;
        localtime_r(&t, &tm);
        const int x = left + (right - left) * h / VEK_HOURS;
        if (tm.tm_hour == 0) {
            // The shade reaches to the next midnight, but is cut at VEK_HOURS so that the last day
            // ends at the right edge.
            const int x24 =
                left + (right - left) * (h + 24 > VEK_HOURS ? VEK_HOURS : h + 24) / VEK_HOURS;
            // The parity of the day of the year picks the shade, so neighbouring days within a
            // year differ.
            gdImageFilledRectangle(im, x, h2 + 19, x24, h2 + 45, tm.tm_yday & 1 ? c.dayA : c.dayB);
            gdImageLine(im, x, dTop, x, dBottom, c.black);
            gdImageLine(im, x, uTop, x, uBottom, c.black);
        } else if (tm.tm_hour == 12) {
            char date[32];
            // tm_mon counts from 0 and tm_year from 1900, so 9 March 2024 is printed as "
            // 9.03.24".
            std::snprintf(date, sizeof date, "%2d.%02d.%02d", tm.tm_mday, tm.tm_mon + 1,
                          tm.tm_year - 100);
            gdImageString(im, gdFontGetSmall(), x - 24, 10, (unsigned char *)date, c.text);
            gdImageDashedLine(im, x, dTop, x, dBottom, c.grid);
            gdImageDashedLine(im, x, uTop, x, uBottom, c.grid);
        }
        // The tick follows the shade: midnight fills the whole day ahead, and the ticks of that
        // day's hours then land on top of it.
        gdImageLine(im, x, h2 + 26, x, h2 + 30, c.black);
        if (tm.tm_hour % 4 == 0) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", tm.tm_hour);
            gdImageString(im, gdFontGetTiny(), x - 3, h2 + 32, (unsigned char *)label, c.black);
        }
    }
    // The rate lines as dashes at each hour's level, pen 3 and 7.
    const int32_t *lines[] = {d.downRefRate, d.downRate1, d.downRate2};
    const int colours[] = {c.line3, c.line1, c.line2};
    for (int s = 0; s < 3; ++s) {
        // The reference rate comes first with the widest pen, so the two narrower lines stay
        // visible where they overlap it.
        gdImageSetThickness(im, s == 0 ? 7 : 3);
        // Each dash runs from its sample's column to that of the next one at a constant row, with
        // no vertical joins. The last sample has no next column and gets no dash.
        for (int h = 0; h + 1 < VEK_HOURS; ++h) {
            const int x0 = right - (right - left) * h / (VEK_HOURS - 1);
            const int x1 = right - (right - left) * (h + 1) / (VEK_HOURS - 1);
            const int y = sqrtY(lines[s][h], downMax, dTop, dBottom, true);
            gdImageLine(im, x1, y, x0, y, colours[s]);
        }
    }
    gdImageSetThickness(im, 1);
    gdImageStringUp(im, gdFontGetSmall(), left - 48, (dTop + dBottom) / 2,
                    (unsigned char *)" Downstream ", c.text);
    gdImageStringUp(im, gdFontGetSmall(), left - 48, (uTop + uBottom) / 2,
                    (unsigned char *)" Upstream ", c.text);
    return save(im, path);
}

int32_t drawScatterGd(const std::string &path, const PairSet &p)
{
    const int width = 600, height = 480, left = 56, top = 32, right = width - 17,
              bottom = height - 41;
    gdImagePtr im = gdImageCreate(width, height);
    const Palette c = allocate(im);
    gdImageFilledRectangle(im, left, top, right, bottom, c.light);
    for (int i = 0; i <= 8; ++i) {
        const int y = bottom - (bottom - top) * i / 8, x = left + (right - left) * i / 8;
        gdImageLine(im, left, y, right, y, c.grid);
        gdImageLine(im, x, bottom, x, top, c.grid);
    }
    // Both columns feed one maximum, because the two axes share a scale.
    int32_t largestValue = 0;
    for (size_t i = 0; i < p.tx.size(); ++i) {
        largestValue = p.tx[i] > largestValue ? p.tx[i] : largestValue;
        largestValue = p.rx[i] > largestValue ? p.rx[i] : largestValue;
    }
    // The scale moves in steps, so a maximum of 601 gives 900. It stops at 1200; dots of larger
    // values that fall outside the plot are covered by the white margins below.
    const int32_t scale = largestValue <= 600 ? 600 : largestValue <= 900 ? 900 : 1200;
    for (size_t i = 0; i < p.tx.size(); ++i) {
        // A pair is skipped only when both values are zero; with one zero it is drawn on an axis.
        if (p.tx[i] == 0 && p.rx[i] == 0)
            continue;
        // With scale 600, tx 300 gives column 56 + 527 * 300 / 600 = 319 and rx 150 gives row 439
        // - 407 * 150 / 600 = 338.
        const int x = left + (right - left) * p.tx[i] / scale;
        const int y = bottom - (bottom - top) * p.rx[i] / scale;
        gdImageFilledEllipse(im, x, y, 5, 5, p.tx[i] < 200 ? c.dotIn : c.dotOut);
    }
    gdImageRectangle(im, left, top, right, bottom, c.grid);
    // A dot centred on the edge spills out of the plot. Painting the four margins white trims it,
    // and must come before the labels, which stand in those margins.
    gdImageFilledRectangle(im, 0, 0, left - 1, height - 1, c.white);
    gdImageFilledRectangle(im, right + 1, 0, width - 1, height - 1, c.white);
    gdImageFilledRectangle(im, left, 0, right, top - 1, c.white);
    gdImageFilledRectangle(im, left, bottom + 1, right, height - 1, c.white);
    for (int i = 2; i <= 8; i += 2) {
        char label[8];
        std::snprintf(label, sizeof label, "%d", scale * i / 8);
        gdImageString(im, gdFontGetSmall(), left + (right - left) * i / 8 - 8, bottom + 5,
                      (unsigned char *)label, c.text);
        gdImageString(im, gdFontGetSmall(), left - 30, bottom - (bottom - top) * i / 8 - 6,
                      (unsigned char *)label, c.text);
    }
    gdImageString(im, gdFontGetSmall(), width / 2 - 70, height - 20,
                  (unsigned char *)"Transmit rate (Mbit/s)", c.text);
    gdImageStringUp(im, gdFontGetSmall(), 10, height / 2 + 60,
                    (unsigned char *)"Receive rate (Mbit/s)", c.text);
    gdImageString(im, gdFontGetSmall(), width / 2 - 50, 10, (unsigned char *)"Powerline links",
                  c.black);
    return save(im, path);
}

int32_t drawHistoryGd(const std::string &path, uint32_t mode, int32_t interval,
                      const std::vector<int32_t> &v, bool temperature)
{
    const int width = 600, height = 300, left = 48, top = 16, right = width - 17,
              bottom = height - 33;
    // A working copy, because a temperature graph replaces the samples with the 96 of the demo and
    // ignores v.
    std::vector<int32_t> values = v;
    if (temperature)
        values.assign(kDemoTemperature, kDemoTemperature + 96);
    const int n = int(values.size());
    gdImagePtr im = gdImageCreate(width, height);
    const Palette c = allocate(im);
    gdImageFilledRectangle(im, left, top, right, bottom, c.light);
    // Starting from 0 and 1 keeps zero on the scale and hi - lo at 1 or more, so the divisions
    // below hold for empty or all-zero samples too.
    int32_t lo = 0, hi = 1;
    for (int32_t x : values) {
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    for (int k = 0; k <= 4; ++k) {
        const int y = bottom - (bottom - top) * k / 4;
        gdImageLine(im, left, y, right, y, c.grid);
        char label[16];
        // Integer division cuts towards zero: lo -5 and hi 30 give the labels -5, 3, 12, 21 and
        // 30.
        std::snprintf(label, sizeof label, "%d", lo + (hi - lo) * k / 4);
        gdImageString(im, gdFontGetSmall(), left - 40, y - 6, (unsigned char *)label, c.text);
    }
    // The steps of the samples, newest at the right, and their area.
    std::vector<gdPoint> pts;
    pts.push_back({right, bottom});
    // Every sample takes one nth of the width and adds two points at the same row. With 96 samples
    // over 535 pixels, sample 0 spans columns 583 to 578.
    for (int i = 0; i < n; ++i) {
        const int x0 = right - (right - left) * i / n, x1 = right - (right - left) * (i + 1) / n;
        // The product is taken in 64 bits: the plot is 251 rows high, so a value above about 8.5
        // million would overflow 32 bits.
        const int y = bottom - int(int64_t(bottom - top) * (values[size_t(i)] - lo) / (hi - lo));
        pts.push_back({x0, y});
        pts.push_back({x1, y});
    }
    pts.push_back({left, bottom});
    gdImageFilledPolygon(im, pts.data(), int(pts.size()), c.fill);
    // Leaves out both base corners, and an open polygon has no closing edge, so only the steps are
    // outlined.
    gdImageOpenPolygon(im, pts.data() + 1, int(pts.size()) - 2, c.line2);
    // The time axis: a tick per sample, a label every fourth, from the newest.
    std::time_t t = std::time_t(kDemoWeekTime);
    for (int i = 0; i < n; ++i, t -= interval) {
        const int x = right - (right - left) * i / n;
        gdImageLine(im, x, bottom, x, bottom + 3, c.grid);
        if (i % 4 == 0) {
            std::tm tm;
            localtime_r(&t, &tm);
            char label[8];
            // Mode 3 labels the day of the month, the other modes the hour.
            std::snprintf(label, sizeof label, "%d", mode == 3 ? tm.tm_mday : tm.tm_hour);
            gdImageString(im, gdFontGetTiny(), x - 4, bottom + 7, (unsigned char *)label, c.text);
        }
    }
    gdImageString(im, gdFontGetSmall(), 4, 2, (unsigned char *)(temperature ? "C" : "W"), c.text);
    return save(im, path);
}
