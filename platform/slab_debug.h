// Bookkeeping of the built-in platform allocator, for tests and benchmarks
// (platform/slab_hooks.cpp). Built only into the internal library, and absent
// when the platform provides slab_*.
#ifndef VEKG_SLAB_DEBUG_H
#define VEKG_SLAB_DEBUG_H

#include <cstdint>
#include <cstdio>

struct SlabStats {
    uint32_t liveBlocks;  // blocks allocated and not yet released
    uint64_t liveBytes;   // their requested sizes added up
    uint64_t peakBytes;   // highest liveBytes since the last SlabResetPeak
    uint64_t allocations; // successful allocations since process start
    uint64_t attempts;    // allocation calls since process start, failed ones included
};

void SlabGetStats(SlabStats *stats);
// Start measuring the peak anew from the current live bytes.
void SlabResetPeak();
// Make the nth allocation call from now fail (1: the next one); 0 turns it off.
void SlabFailAfter(uint32_t n);
// True once the armed failure has been delivered.
bool SlabFailureDelivered();
// Print module and line of every live block; returns the number of live blocks.
uint32_t SlabReportLeaks(FILE *out);

#endif
