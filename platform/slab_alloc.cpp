// The built-in platform allocator: slab_dmalloc, slab_dcalloc and
// slab_cbcontext_free on top of malloc and free. Each block carries a header
// with its size and the caller's module and line, and live blocks form a list,
// so that tests can count them and print a leak report. Thread-safe: one
// mutex guards the list, the counters and the test's failure countdown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "include/vekg_platform.h"
#include "platform/scoped_lock.h"
#include "platform/slab_debug.h"

namespace
{

struct alignas(std::max_align_t) BlockHeader {
    BlockHeader *prev;
    BlockHeader *next;
    uint32_t size;
    int32_t line;
    const char *module;
};

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;

BlockHeader *g_live = nullptr;
SlabStats g_stats = {};
uint32_t g_failCountdown = 0;
bool g_failDelivered = false;

bool shouldFail()
{
    ScopedLock lock(&g_mutex);
    ++g_stats.attempts;
    if (g_failCountdown == 0)
        return false;
    if (--g_failCountdown != 0)
        return false;
    g_failDelivered = true;
    return true;
}

void *track(BlockHeader *h, uint32_t size, const char *module, int32_t line)
{
    ScopedLock lock(&g_mutex);
    h->prev = nullptr;
    h->next = g_live;
    h->size = size;
    h->line = line;
    h->module = module;
    if (g_live)
        g_live->prev = h;
    g_live = h;
    ++g_stats.liveBlocks;
    ++g_stats.allocations;
    g_stats.liveBytes += size;
    if (g_stats.liveBytes > g_stats.peakBytes)
        g_stats.peakBytes = g_stats.liveBytes;
    return h + 1;
}

void untrack(BlockHeader *h)
{
    ScopedLock lock(&g_mutex);
    if (h->prev)
        h->prev->next = h->next;
    else
        g_live = h->next;
    if (h->next)
        h->next->prev = h->prev;
    --g_stats.liveBlocks;
    g_stats.liveBytes -= h->size;
}

// Room for the header in front of size bytes; false where size_t is too
// narrow to hold the sum (a 32-bit host asked for nearly 4 GiB).
bool blockFits(uint64_t size)
{
    return size <= SIZE_MAX - sizeof(BlockHeader);
}

} // namespace

extern "C" VEKG_API void *slab_dmalloc(uint32_t size, const char *module, int32_t line)
{
    if (shouldFail() || !blockFits(size))
        return nullptr;
    void *raw = std::malloc(sizeof(BlockHeader) + size);
    if (!raw)
        return nullptr;
    return track(static_cast<BlockHeader *>(raw), size, module, line);
}

extern "C" VEKG_API void *slab_dcalloc(uint32_t count, uint32_t size, const char *module,
                                       int32_t line)
{
    if (shouldFail())
        return nullptr;
    uint64_t total = static_cast<uint64_t>(count) * size;
    if (total > UINT32_MAX || !blockFits(total))
        return nullptr;
    void *raw = std::calloc(1, sizeof(BlockHeader) + static_cast<size_t>(total));
    if (!raw)
        return nullptr;
    return track(static_cast<BlockHeader *>(raw), static_cast<uint32_t>(total), module, line);
}

extern "C" VEKG_API void slab_cbcontext_free(void *block, const char *, int32_t)
{
    if (!block)
        return;
    BlockHeader *h = static_cast<BlockHeader *>(block) - 1;
    untrack(h);
    std::free(h);
}

void SlabGetStats(SlabStats *stats)
{
    ScopedLock lock(&g_mutex);
    *stats = g_stats;
}

void SlabResetPeak()
{
    ScopedLock lock(&g_mutex);
    g_stats.peakBytes = g_stats.liveBytes;
}

void SlabFailAfter(uint32_t n)
{
    ScopedLock lock(&g_mutex);
    g_failCountdown = n;
    g_failDelivered = false;
}

bool SlabFailureDelivered()
{
    ScopedLock lock(&g_mutex);
    return g_failDelivered;
}

uint32_t SlabReportLeaks(FILE *out)
{
    ScopedLock lock(&g_mutex);
    uint32_t n = 0;
    for (BlockHeader *h = g_live; h; h = h->next, ++n)
        std::fprintf(out, "leak: %u bytes from %s:%d\n", h->size, h->module ? h->module : "?",
                     static_cast<int>(h->line));
    return n;
}
