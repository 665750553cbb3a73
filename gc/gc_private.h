// What the gc modules share: the always-on assertion and typed slot access.
#ifndef VEKG_GC_PRIVATE_H
#define VEKG_GC_PRIVATE_H

#include "include/vekg.h"

// A programming error stops the process, in release builds too.
[[noreturn]] void vekgAssertFail(const char *expr, const char *file, int line, const char *func);
#define VEKG_ASSERT(expr) ((expr) ? (void)0 : vekgAssertFail(#expr, __FILE__, __LINE__, __func__))

// The method in slot id of gc, as the slot's own function type.
template <typename Fn> inline Fn gcSlot(const GC *gc, int id)
{
    return reinterpret_cast<Fn>(gc->methods[id]);
}

template <typename Fn> inline GMethod asMethod(Fn fn)
{
    return reinterpret_cast<GMethod>(fn);
}

// One step of the dash pattern: runs of pattern[] points alternate between
// drawn and skipped, starting with a drawn run; the 0 entry restarts it.
inline void GCStepPattern(GC *gc)
{
    const uint32_t *pattern = gc->pattern;
    if (!pattern) {
        gc->patternOn = 1;
        return;
    }
    if (gc->patternCount > 0) {
        --gc->patternCount;
        return;
    }
    if (pattern[gc->patternIndex] == 0) {
        // Only a pattern whose first entry is 0 rests on its terminator: it
        // has no runs, so it draws every point and nothing past it is read.
        gc->patternIndex = 0;
        gc->patternOn = 1;
        return;
    }
    gc->patternOn = !gc->patternOn;
    ++gc->patternIndex;
    if (pattern[gc->patternIndex] == 0) {
        gc->patternIndex = 0;
        gc->patternOn = 1;
    }
    gc->patternCount = pattern[gc->patternIndex];
    if (gc->patternCount > 0)
        --gc->patternCount; // this point is the first of the new run
}

#endif
