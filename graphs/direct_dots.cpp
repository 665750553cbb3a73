// The direct way of drawing the powerline dots, the tests' reference for the
// merged dots of graphs/powerline.cpp: one record per distinct pixel, counted
// by a linear search (GrLinkMerge), and grCircle for each that may reach the
// plot, class by class from the largest, cut at the plot's edge unless on it. Built only into the
// internal library; GrLinkUseDirectDots puts it into g_vekg.hooks.directDots.
#include "gc/process_state.h"
#include "graphs/graphs_private.h"

namespace
{

GrLinkPoint *mergeDirect(const GrFrame *frame, int32_t count, const uint16_t *xs,
                         const uint16_t *ys, int32_t *used)
{
    GrLinkPoint *records = static_cast<GrLinkPoint *>(
        slab_dcalloc(uint32_t(count), sizeof(GrLinkPoint), __FILE__, __LINE__));
    if (!records)
        return nullptr;
    *used = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (xs[i] == 0 && ys[i] == 0)
            continue;
        GPoint p = {xs[i], ys[i]};
        GrFrameMapPoint(frame, &p, &p);
        const int32_t r = GrLinkMerge(records, count, &p);
        *used = r >= *used ? r + 1 : *used;
    }
    return records;
}

void drawDirectDots(GC *gc, const GrLinkPoint *records, int32_t used, const GRect &plot,
                    const GPoint &o, const GPoint &a, const GPoint &b)
{
    const GRect picture = gc->clip;
    int32_t zone = -1; // the colours are set only when the zone changes
    for (uint32_t r = kGrLinkLargestDot; r >= 1; --r)
        for (int32_t i = 0; i < used; ++i) {
            const GrLinkPoint &rec = records[i];
            if (!GrLinkDotReaches(plot, rec.x, rec.y))
                continue;
            if (rec.hits == r || (r == kGrLinkLargestDot && rec.hits > kGrLinkLargestDot)) {
                const GPoint at = {rec.x, rec.y};
                const int32_t inZone =
                    GrPointInSegmentBox(&at, &o, &a) || GrPointInSegmentBox(&at, &o, &b);
                if (inZone != zone)
                    GrLinkSetDotColours(gc, inZone);
                zone = inZone;
                const GRect clip = GrLinkDotClip(plot, picture, rec.x, rec.y);
                GSetClipRect(gc, &clip);
                grCircle(gc, rec.x, rec.y, int32_t(r) + 1);
            }
        }
    GSetClipRect(gc, &picture);
}

void releaseDirect(GrLinkPoint *records)
{
    slab_cbcontext_free(records, __FILE__, __LINE__);
}

constexpr GrDirectDots kDirectDots = {mergeDirect, drawDirectDots, releaseDirect};

} // namespace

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

void GrLinkUseDirectDots(int on)
{
    g_vekg.hooks.directDots = on ? &kDirectDots : nullptr;
}

void GrLinkSetFirstPairRoom(uint32_t bytes)
{
    g_vekg.hooks.firstPairRoom = bytes;
}
