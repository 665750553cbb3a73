// The hooks that turn the bitmap device's test switches (g_bmpSwitches). Built
// only into the internal library that tests, fuzzers and benchmarks link: the
// released library keeps the defaults and has no way to change them.
#include "devices/gbmpdev_private.h"

void BmpSetWriteFaultAfter(int64_t bytes)
{
    g_bmpSwitches.writeFaultBudget = bytes < 0 ? -1 : bytes;
}

void BmpSetCloseFault(int on)
{
    g_bmpSwitches.closeFault = on != 0;
}

void BmpUseUnnamedTemporaries(int on)
{
    g_bmpSwitches.unnamedTemporaries = on != 0;
}

void BmpUseFsync(int on)
{
    g_bmpSwitches.fsync = on != 0;
}

void BmpUseFastPaths(int on)
{
    g_bmpSwitches.fastPaths = on != 0;
}
