// The built-in allocator's bookkeeping for tests and benchmarks (declared in
// platform/slab_debug.h): counters, leak report and the failure countdown.
// Built only into the internal library, and only with the built-in allocator.
#include <cstdio>

#include "platform/scoped_lock.h"
#include "platform/slab_private.h"

void SlabGetStats(SlabStats *stats)
{
    ScopedLock lock(&g_slab.mutex);
    *stats = g_slab.stats;
}

void SlabResetPeak()
{
    ScopedLock lock(&g_slab.mutex);
    g_slab.stats.peakBytes = g_slab.stats.liveBytes;
}

void SlabFailAfter(uint32_t n)
{
    ScopedLock lock(&g_slab.mutex);
    g_slab.failCountdown = n;
    g_slab.failDelivered = false;
}

bool SlabFailureDelivered()
{
    ScopedLock lock(&g_slab.mutex);
    return g_slab.failDelivered;
}

uint32_t SlabReportLeaks(FILE *out)
{
    ScopedLock lock(&g_slab.mutex);
    uint32_t n = 0;
    for (SlabBlockHeader *h = g_slab.live; h; h = h->next, ++n)
        std::fprintf(out, "leak: %u bytes from %s:%d\n", h->size, h->module ? h->module : "?",
                     static_cast<int>(h->line));
    return n;
}
