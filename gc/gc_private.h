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

#endif
