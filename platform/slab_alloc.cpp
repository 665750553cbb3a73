// The built-in platform allocator: slab_dmalloc, slab_dcalloc and
// slab_cbcontext_free on top of malloc and free. Each block carries a header
// with its size and the caller's module and line, and live blocks form a list,
// so that tests can count them and print a leak report (platform/slab_hooks.cpp,
// built only into the internal library). Thread-safe: one mutex guards the
// state (platform/slab_private.h).
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "include/vekg_platform.h"
#include "platform/scoped_lock.h"
#include "platform/slab_private.h"

SlabState g_slab;

namespace
{

bool shouldFail()
{
    ScopedLock lock(&g_slab.mutex);
    ++g_slab.stats.attempts;
    if (g_slab.failCountdown == 0)
        return false;
    if (--g_slab.failCountdown != 0)
        return false;
    g_slab.failDelivered = true;
    return true;
}

void *track(SlabBlockHeader *h, uint32_t size, const char *module, int32_t line,
            bool mapped = false)
{
    ScopedLock lock(&g_slab.mutex);
    h->mapped = mapped;
    h->prev = nullptr;
    h->next = g_slab.live;
    h->size = size;
    h->line = line;
    h->module = module;
    if (g_slab.live)
        g_slab.live->prev = h;
    g_slab.live = h;
    ++g_slab.stats.liveBlocks;
    ++g_slab.stats.allocations;
    g_slab.stats.liveBytes += size;
    if (g_slab.stats.liveBytes > g_slab.stats.peakBytes)
        g_slab.stats.peakBytes = g_slab.stats.liveBytes;
    return h + 1;
}

void untrack(SlabBlockHeader *h)
{
    ScopedLock lock(&g_slab.mutex);
    if (h->prev)
        h->prev->next = h->next;
    else
        g_slab.live = h->next;
    if (h->next)
        h->next->prev = h->prev;
    --g_slab.stats.liveBlocks;
    g_slab.stats.liveBytes -= h->size;
}

// Zeroed blocks from this size on (the frame buffer of a large picture) come
// from mmap, asked for huge pages where the kernel has them: a fresh picture
// then faults once every 2 MiB instead of once a page (a kernel without them
// refuses the advice, and the block keeps small pages).
constexpr uint64_t kMappedBytes = 8u << 20;

SlabBlockHeader *mapZeroed(uint64_t bytes)
{
    void *p =
        mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, size_t(bytes), MADV_HUGEPAGE);
#endif
    return static_cast<SlabBlockHeader *>(p);
}

// Room for the header in front of size bytes; false where size_t is too
// narrow to hold the sum (a 32-bit host asked for nearly 4 GiB).
bool blockFits(uint64_t size)
{
    return size <= SIZE_MAX - sizeof(SlabBlockHeader);
}

} // namespace

extern "C" VEKG_API void *slab_dmalloc(uint32_t size, const char *module, int32_t line)
{
    if (shouldFail() || !blockFits(size))
        return nullptr;
    void *raw = std::malloc(sizeof(SlabBlockHeader) + size);
    if (!raw)
        return nullptr;
    return track(static_cast<SlabBlockHeader *>(raw), size, module, line);
}

extern "C" VEKG_API void *slab_dcalloc(uint32_t count, uint32_t size, const char *module,
                                       int32_t line)
{
    if (shouldFail())
        return nullptr;
    uint64_t total = static_cast<uint64_t>(count) * size;
    if (total > UINT32_MAX || !blockFits(total))
        return nullptr;
    const uint64_t bytes = sizeof(SlabBlockHeader) + total;
    if (total >= kMappedBytes) {
        if (SlabBlockHeader *h = mapZeroed(bytes))
            return track(h, static_cast<uint32_t>(total), module, line, true);
    }
    void *raw = std::calloc(1, static_cast<size_t>(bytes));
    if (!raw)
        return nullptr;
    return track(static_cast<SlabBlockHeader *>(raw), static_cast<uint32_t>(total), module, line);
}

extern "C" VEKG_API void slab_cbcontext_free(void *block, const char *, int32_t)
{
    if (!block)
        return;
    SlabBlockHeader *h = static_cast<SlabBlockHeader *>(block) - 1;
    untrack(h);
    if (h->mapped)
        munmap(h, sizeof(SlabBlockHeader) + h->size);
    else
        std::free(h);
}
