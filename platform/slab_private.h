// The built-in allocator's state, one record of its own: the allocator stands
// in for the platform's, so its state is not the library's and is absent where
// the platform provides slab_*. Shared by platform/slab_alloc.cpp and its test
// bookkeeping in platform/slab_hooks.cpp.
#ifndef VEKG_SLAB_PRIVATE_H
#define VEKG_SLAB_PRIVATE_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "platform/slab_debug.h"

struct alignas(std::max_align_t) SlabBlockHeader {
    SlabBlockHeader *prev;
    SlabBlockHeader *next;
    uint32_t size;
    int32_t line;
    const char *module;
    bool mapped; // obtained with mmap (a large zeroed block), not malloc
};

// One mutex guards the list, the counters and the test's failure countdown.
struct SlabState {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    SlabBlockHeader *live = nullptr; // every live block, newest first
    SlabStats stats = {};
    uint32_t failCountdown = 0; // allocation calls until the armed failure; 0: none armed
    bool failDelivered = false;
};

extern SlabState g_slab;

#endif
