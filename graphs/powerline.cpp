// The powerline graph: value pairs as dots on one common scale (600 to 1800),
// pairs on the same pixel merged into larger dots, a limit zone in yellow,
// labels and captions. Draws through the gr layer and the graph toolkit; its
// allocations are the merged-dot array and, while merging, a hash index of the
// records by pixel (linear time); both are released before the labels.
#include <cstddef>
#include <cstdlib>

#include "graphs/grtest_private.h"

static_assert(offsetof(GrLinkPoint, x) == 0 && offsetof(GrLinkPoint, y) == 4 &&
                  offsetof(GrLinkPoint, hits) == 8 && sizeof(GrLinkPoint) == 12,
              "GrLinkPoint: x, y and hits, 32 bits each, in this order");

const char *const g_linkLabels[5][5] = {
    {"0", "150", "300", "450", "600"},   {"0", "225", "450", "675", "900"},
    {"0", "300", "600", "900", "1200"},  {"0", "375", "750", "1125", "1500"},
    {"0", "450", "900", "1350", "1800"},
};

namespace
{

constexpr int32_t kLargestDot = 6; // pairs per dot beyond which the radius stays 7

int32_t labelRowOf(int32_t scaleTop)
{
    return scaleTop / 300 - 2;
}

GPoint mapPair(const GrFrame *frame, int32_t x, int32_t y)
{
    GPoint p = {x, y};
    GrFrameMapPoint(frame, &p, &p);
    return p;
}

void drawGrid(GC *gc, const GRect &plot)
{
    const uint32_t h = uint32_t(plot.bottom - plot.top);
    const uint32_t w = uint32_t(plot.right - plot.left);
    for (uint32_t i = 0; i <= 8; ++i) {
        const int32_t y = int32_t(uint32_t(plot.bottom) - ((i * h) >> 3));
        grSetColor(gc, 21);
        grLine(gc, plot.left, y, plot.right, y);
        grSetColor(gc, 0);
        if (i % 2 == 0)
            grLine(gc, plot.left, y, plot.left + 3, y);
        else
            grLine(gc, plot.left, y, plot.left, y);
    }
    for (uint32_t i = 0; i <= 8; ++i) {
        const int32_t x = int32_t(uint32_t(plot.left) + ((i * w) >> 3));
        grSetColor(gc, 21);
        grLine(gc, x, plot.bottom, x, plot.top);
        grSetColor(gc, 0);
        if (i % 2 == 0)
            grLine(gc, x, plot.bottom, x, plot.bottom - 3);
        else
            grLine(gc, x, plot.bottom, x, plot.bottom);
    }
}

// The straightforward merge: a search from the first record for every pair.
// Quadratic; used only when the index cannot be allocated (same records).
int32_t mergeBySearch(const GrFrame *frame, GrLinkPoint *records, int32_t count,
                      const uint16_t *xValues, const uint16_t *yValues)
{
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (xValues[i] == 0 && yValues[i] == 0)
            continue;
        const GPoint p = mapPair(frame, xValues[i], yValues[i]);
        const int32_t r = GrLinkMerge(records, count, &p);
        if (r >= used)
            used = r + 1;
    }
    return used;
}

// Slots of the merge index for count pairs: a power of two at least twice the
// count, so that probes stay short; 0 when it would be too large to ask for.
uint32_t indexSlots(int32_t count)
{
    constexpr uint32_t kMaxSlots = uint32_t(1) << 28;
    uint32_t slots = 16;
    while (slots < kMaxSlots && slots / 2 < uint32_t(count))
        slots *= 2;
    return slots / 2 < uint32_t(count) ? 0 : slots;
}

uint32_t hashPixel(int32_t x, int32_t y)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h;
}

// Draws larger dots first (r = 6 down to 1, six passes over the records), so
// smaller ones lie on top; the colours are set only when the zone changes.
void drawDots(GC *gc, const GrLinkPoint *records, int32_t used, const GPoint &o, const GPoint &a,
              const GPoint &b)
{
    int32_t zone = -1;
    for (uint32_t r = kLargestDot; r >= 1; --r) {
        for (int32_t i = 0; i < used; ++i) {
            const GrLinkPoint &rec = records[i];
            if (rec.hits != r && !(r == kLargestDot && rec.hits > kLargestDot))
                continue;
            const GPoint at = {rec.x, rec.y};
            const int32_t inZone =
                GrPointInSegmentBox(&at, &o, &a) || GrPointInSegmentBox(&at, &o, &b);
            if (inZone != zone) {
                grSetColor(gc, inZone ? 22 : 23);
                grSetFillColor(gc, inZone ? 24 : 25);
                zone = inZone;
            }
            grCircle(gc, rec.x, rec.y, int32_t(r) + 1);
        }
    }
}

void drawLabels(GC *gc, const GRect &plot, int32_t scaleTop)
{
    const char *const *row = g_linkLabels[labelRowOf(scaleTop)];
    const uint32_t h = uint32_t(plot.bottom - plot.top);
    const uint32_t w = uint32_t(plot.right - plot.left);
    GSetFont(gc, 1);
    grSetTextDirection(gc, 0);
    grSetTextAlign(gc, 1, 0);
    grSetColor(gc, 1);
    for (uint32_t i = 2; i <= 8; i += 2) {
        if (row[i / 2])
            grText(gc, int32_t(uint32_t(plot.left) + ((i * w) >> 3)), plot.bottom + 5, row[i / 2]);
    }
    grSetTextAlign(gc, 2, 1);
    for (uint32_t i = 2; i <= 8; i += 2) {
        if (row[i / 2])
            grText(gc, plot.left - 3, int32_t(uint32_t(plot.bottom) - ((i * h) >> 3)) + 1,
                   row[i / 2]);
    }
    grSetTextAlign(gc, 2, 0);
    grText(gc, plot.left - 3, plot.bottom + 5, "0");
}

void drawCaptions(GC *gc, const GRect &plot, const char *xCaption, const char *yCaption,
                  const char *title)
{
    grSetColor(gc, 1);
    if (title) {
        GSetFont(gc, 2);
        grSetTextAlign(gc, 1, 2);
        grSetTextDirection(gc, 0);
        grText(gc, plot.left + (plot.right - plot.left) / 2, plot.top - 10, title);
    }
    if (xCaption) {
        GSetFont(gc, 1);
        grSetTextAlign(gc, 1, 0);
        grSetTextDirection(gc, 0);
        grText(gc, plot.left + (plot.right - plot.left) / 2, plot.bottom + 24, xCaption);
    }
    if (yCaption) {
        GSetFont(gc, 1);
        grSetTextAlign(gc, 2, 1);
        grSetTextDirection(gc, 3);
        grText(gc, plot.left - 40, plot.bottom + (plot.top - plot.bottom) / 2, yCaption);
    }
}

} // namespace

int32_t GrLinkScaleTop(int32_t largest)
{
    if (largest <= 600)
        return 600;
    if (largest <= 900)
        return 900;
    if (largest <= 1200)
        return 1200;
    if (largest <= 1500)
        return 1500;
    return 1800;
}

// Merges the pairs into the zeroed records exactly as GrLinkMerge from the
// first record would, in linear time: an open-addressing index maps a pixel to
// its record. Without memory for the index it falls back to GrLinkMerge itself.
// Returns the number of records in use.
int32_t GrLinkMergePairs(const GrFrame *frame, GrLinkPoint *records, int32_t count,
                         const uint16_t *xValues, const uint16_t *yValues)
{
    const uint32_t slots = indexSlots(count);
    uint32_t *index =
        slots ? static_cast<uint32_t *>(slab_dcalloc(slots, sizeof(uint32_t), __FILE__, __LINE__))
              : nullptr;
    if (!index)
        return mergeBySearch(frame, records, count, xValues, yValues);
    // Records fill up from 0 in the order their pixels first occur, which is
    // where the search from the start puts them; an entry is record number + 1.
    const uint32_t mask = slots - 1;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (xValues[i] == 0 && yValues[i] == 0)
            continue;
        const GPoint p = mapPair(frame, xValues[i], yValues[i]);
        for (uint32_t s = hashPixel(p.x, p.y) & mask;; s = (s + 1) & mask) {
            if (index[s] == 0) {
                records[used] = {p.x, p.y, 1};
                index[s] = uint32_t(++used);
                break;
            }
            GrLinkPoint &rec = records[index[s] - 1];
            if (rec.x == p.x && rec.y == p.y) {
                ++rec.hits;
                break;
            }
        }
    }
    slab_cbcontext_free(index, __FILE__, __LINE__);
    return used;
}

int32_t GrLinkMerge(GrLinkPoint *records, int32_t count, const GPoint *p)
{
    for (int32_t i = 0; i < count; ++i) {
        GrLinkPoint &rec = records[i];
        if (rec.hits == 0) {
            rec.x = p->x;
            rec.y = p->y;
            rec.hits = 1;
            return i;
        }
        if (rec.x == p->x && rec.y == p->y) {
            ++rec.hits;
            return i;
        }
    }
    return -1;
}

extern "C" {

VEKG_API int32_t GrPlcCreateImage(const char *baseName, int32_t width, int32_t height, int32_t png,
                                  int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                  const char *limitText, const char *xCaption, const char *yCaption,
                                  const char *title)
{
    // A negative count, or samples promised but not given, draws nothing.
    if (count < 0 || (count > 0 && (!xValues || !yValues)))
        return vekFail(EINVAL);
    GC *gc = GrOpenImage(baseName, width, height, png, 0);
    if (!gc)
        return -1;

    const GRect plot = {56, 32, width - 17, height - 41};
    GrFrame frame;
    GrFrameInit(&frame, gc, &plot, 1);
    for (int32_t i = 0; i < count; ++i) {
        if (xValues[i] > frame.xMax)
            frame.xMax = xValues[i];
        if (yValues[i] > frame.yMax)
            frame.yMax = yValues[i];
    }
    const int32_t scaleTop = GrLinkScaleTop(frame.xMax > frame.yMax ? frame.xMax : frame.yMax);
    frame.xMax = scaleTop;
    frame.yMax = scaleTop;
    GrFrameSetView(&frame, 0);

    grSetColor(gc, 2);
    grSetFillColor(gc, 3);
    grFillRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    drawGrid(gc, plot);

    const int32_t limit = limitText ? int32_t(uint16_t(std::atoi(limitText) / 4)) : 0;

    GrLinkPoint *records =
        count > 0 ? static_cast<GrLinkPoint *>(
                        slab_dcalloc(uint32_t(count), sizeof(GrLinkPoint), "grtest", __LINE__))
                  : nullptr;
    if (records) {
        const int32_t used = GrLinkMergePairs(&frame, records, count, xValues, yValues);
        const GPoint a = mapPair(&frame, limit, scaleTop);
        const GPoint b = mapPair(&frame, scaleTop, limit);
        const GPoint o = mapPair(&frame, 0, 0);
        drawDots(gc, records, used, o, a, b);
        slab_cbcontext_free(records, "grtest", __LINE__);
    }

    grSetColor(gc, 2);
    grRect(gc, plot.left, plot.top, plot.right, plot.bottom);
    grSetFillColor(gc, 10);
    grSetColor(gc, 10);
    grFillRect(gc, 0, 0, plot.left - 1, height - 1);
    grFillRect(gc, plot.right + 1, 0, width - 1, height - 1);
    grFillRect(gc, plot.left, 0, plot.right, plot.top - 1);
    grFillRect(gc, plot.left, plot.bottom + 1, plot.right, height - 1);

    drawLabels(gc, plot, scaleTop);
    drawCaptions(gc, plot, xCaption, yCaption, title);
    return GrFinish(gc);
}

} // extern "C"
