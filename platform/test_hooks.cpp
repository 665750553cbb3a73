// The hooks that turn the test switches of the process state (g_vekg.hooks)
// and the reset of the whole state. Built only into the internal library that
// tests, fuzzers and benchmarks link: the released library keeps the defaults
// and has no way to change them.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "gr/gr_private.h"
#include "platform/slab_debug.h"

void BmpSetWriteFaultAfter(int64_t bytes)
{
    g_vekg.hooks.bmp.writeFaultBudget = bytes < 0 ? -1 : bytes;
}

namespace
{
// A close that fails on a failing disk: the descriptor is gone, the data may be too.
int closeThenFail(FILE *file)
{
    std::fclose(file);
    errno = EIO;
    return EOF;
}
} // namespace

void BmpSetCloseFault(int on)
{
    g_vekg.hooks.bmp.calls.fclose = on ? closeThenFail : nullptr;
}

void BmpSetFileCalls(const BmpFileCalls *calls)
{
    g_vekg.hooks.bmp.calls = calls ? *calls : BmpFileCalls();
}

void BmpUseUnnamedTemporaries(int on)
{
    g_vekg.hooks.bmp.unnamedTemporaries = on != 0;
}

void BmpUseFsync(int on)
{
    g_vekg.hooks.bmp.fsync = on != 0;
}

void BmpUseFastPaths(int on)
{
    g_vekg.hooks.bmp.fastPaths = on != 0;
}

void BmpUseAccelerationTable(int on)
{
    g_vekg.hooks.bmp.accelerationTable = on != 0;
}

void BmpSetPictureSwitches(GC *gc, FileSinkSwitches *switches)
{
    if (BmpPicture *p = BmpPictureOf(gc))
        p->switches = switches;
}

void GCObserveText(GCTextObserver fn)
{
    g_vekg.hooks.textDrawn = fn;
}

void VekgResetProcessState()
{
    VekgState &s = g_vekg;
    s.bmp.lastCloseStatus = -1;
    s.hooks = {};
    for (std::atomic<GMethod> &method : s.equivalent.method)
        method.store(nullptr, std::memory_order_relaxed);
    s.textRows.point.store(nullptr, std::memory_order_relaxed);
    s.textRows.write.store(nullptr, std::memory_order_relaxed);
    std::memset(g_grPalette, 0, sizeof g_grPalette);
    SlabFailAfter(0);
}
