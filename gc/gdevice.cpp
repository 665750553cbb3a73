// The GC record's lifecycle and the device registry: allocation with the
// default method table, slot replacement, registration, open and close.
// One mutex guards the registry list, held across a device's open, so GCs
// may be registered, opened and freed from several threads; the device
// decides whether a second open may proceed. Each GC remembers the thread
// that registered it: OpenGC opens only the calling thread's own GCs, so a
// thread never receives a GC another thread registered (and may free).
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gc/gc_private.h"
#include "gc/process_state.h"
#include "platform/scoped_lock.h"

VEKG_API GC *g_pGCList = nullptr;

void vekgAssertFail(const char *expr, const char *file, int line, const char *func)
{
    std::fprintf(stderr, "vekg: %s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
    std::fflush(stderr);
    std::abort();
}

namespace
{

GCRecord *recordOf(GC *gc)
{
    return reinterpret_cast<GCRecord *>(gc);
}

// A number for the calling thread, unique for the life of the process (0 is
// never given).
uint32_t callingThread()
{
    static std::atomic<uint32_t> s_last{0};
    thread_local uint32_t t_number = 0;
    while (t_number == 0)
        t_number = s_last.fetch_add(1, std::memory_order_relaxed) + 1;
    return t_number;
}

// A new GC's state: the default methods, a pen of one pixel. The table is on
// the stack: asMethod is a cast, so a static table would be filled by a
// start-up initialiser, and a GC allocated before it ran would have none.
void setDefaults(GC *gc)
{
    const GMethod defaults[GSLOT_COUNT] = {
        asMethod(GCDrawPixelDirect),  asMethod(GCGetWidth),         asMethod(GCGetHeight),
        asMethod(GCConvColorToBytes), asMethod(GCConvBytesToColor), asMethod(GCSetClipRect),
        asMethod(GCOnOpen),           asMethod(GCOnClose),          asMethod(GCDrawBegin),
        asMethod(GCDrawEnd),          asMethod(GCSetFGColor),       asMethod(GCGetFGColor),
        asMethod(GCSetBGColor),       asMethod(GCGetBGColor),       asMethod(GCDrawPixelCoord),
        asMethod(GCDrawPointCoord),   asMethod(GCDrawLineCoord),    asMethod(GCDrawRectCoord),
        asMethod(GCFillRectCoord),
    };
    for (int32_t id = 0; id < GSLOT_COUNT; ++id)
        RegisterGCMethod(gc, id, defaults[id]);
    gc->lineWidth = 1;
    gc->lineHeight = 1;
}

// A GC for the device with its methods installed, not yet registered.
GC *createDeviceGC(const GDevice *device)
{
    if (!device || !device->entry) {
        vekSetLastError(EINVAL);
        return nullptr;
    }
    GC *gc = AllocGC();
    if (!gc)
        return nullptr;
    gc->device = device;
    vekSetLastError(0);
    if (device->entry(gc) != 0) {
        const int32_t why = VekLastError() == ENOMEM ? ENOMEM : ENODEV;
        FreeGC(gc);
        vekSetLastError(why);
        return nullptr;
    }
    return gc;
}

void linkLocked(GC *gc)
{
    recordOf(gc)->thread = callingThread();
    gc->next = g_pGCList;
    g_pGCList = gc;
}

// Under the registry lock: the newest GC of the device name that the calling
// thread registered, or null.
GC *findOwnLocked(const char *name)
{
    const uint32_t thread = callingThread();
    for (GC *gc = g_pGCList; gc; gc = gc->next) {
        if (recordOf(gc)->thread == thread && gc->device && gc->device->name &&
            std::strcmp(gc->device->name, name) == 0)
            return gc;
    }
    return nullptr;
}

// Under the registry lock: the device's open of a registered GC.
GC *openLocked(GC *gc, void *params)
{
    if (!gc) {
        vekSetLastError(ENODEV);
        return nullptr;
    }
    if (gcSlot<GOnOpenFn>(gc, GSLOT_ON_OPEN)(gc, params) < 0) {
        if (VekLastError() == 0)
            vekSetLastError(EIO); // a device that gave no reason of its own
        return nullptr;
    }
    GRect screen;
    GGetScreenRect(gc, &screen);
    GSetClipRect(gc, &screen);
    return gc;
}

void unlink(GC *gc)
{
    for (GC **link = &g_pGCList; *link; link = &(*link)->next) {
        if (*link == gc) {
            *link = gc->next;
            gc->next = nullptr;
            return;
        }
    }
}

} // namespace

extern "C" {

VEKG_API GC *AllocGC(void)
{
    GCRecord *record =
        static_cast<GCRecord *>(vekAllocZeroed(sizeof(GCRecord), __FILE__, __LINE__));
    if (!record)
        return nullptr;
    setDefaults(&record->gc);
    return &record->gc;
}

VEKG_API int32_t RegisterGCMethod(GC *gc, int32_t id, GMethod method)
{
    if (static_cast<uint32_t>(id) >= GSLOT_COUNT)
        VEKG_ASSERT(0);
    if (!gc || !method)
        return -1;
    gc->methods[id] = method;
    return 0;
}

VEKG_API void FreeGC(GC *gc)
{
    if (!gc)
        return;
    {
        ScopedLock lock(&g_vekg.registry.mutex);
        unlink(gc);
    }
    GCRecord *record = recordOf(gc);
    if (record->releaseDevice)
        record->releaseDevice(record->device);
    slab_cbcontext_free(gc, __FILE__, __LINE__);
}

VEKG_API GC *RegisterDeviceGC(const GDevice *device)
{
    GC *gc = createDeviceGC(device);
    if (!gc)
        return nullptr;
    ScopedLock lock(&g_vekg.registry.mutex);
    linkLocked(gc);
    return gc;
}

VEKG_API GC *OpenGC(const char *name, void *params)
{
    vekSetLastError(0); // an open that succeeds reports no reason
    if (!name) {
        vekSetLastError(EINVAL);
        return nullptr;
    }
    ScopedLock lock(&g_vekg.registry.mutex);
    return openLocked(findOwnLocked(name), params);
}

} // extern "C"

GC *GCRegisterAndOpen(const GDevice *device, void *params)
{
    GC *gc = createDeviceGC(device);
    if (!gc)
        return nullptr;
    GC *opened = nullptr;
    if (!device->name) {
        vekSetLastError(EINVAL);
    } else {
        ScopedLock lock(&g_vekg.registry.mutex);
        linkLocked(gc);
        opened = openLocked(gc, params);
    }
    if (opened != gc) {
        FreeGC(gc); // keeps the open's reason
        return nullptr;
    }
    return gc;
}

extern "C" {

// A device's close reports a failure by leaving a reason set.
VEKG_API int32_t CloseGC(GC *gc)
{
    if (!gc)
        return vekFail(EINVAL);
    vekSetLastError(0);
    gcSlot<GHookFn>(gc, GSLOT_ON_CLOSE)(gc);
    return VekLastError() == 0 ? 0 : -1;
}

// Default slots 0 to 9: the abstract three stop the process, the rest are trivial.
VEKG_API void GCDrawPixelDirect(GC *, int32_t, int32_t, uint32_t)
{
    VEKG_ASSERT(0);
}

VEKG_API int32_t GCGetWidth(GC *)
{
    VEKG_ASSERT(0);
}

VEKG_API int32_t GCGetHeight(GC *)
{
    VEKG_ASSERT(0);
}

VEKG_API uint32_t GCConvColorToBytes(GC *, uint32_t color)
{
    return color;
}

VEKG_API uint32_t GCConvBytesToColor(GC *, uint32_t bytes)
{
    return bytes;
}

VEKG_API int32_t GCOnOpen(GC *, void *)
{
    return 0;
}

VEKG_API void GCOnClose(GC *) {}

VEKG_API void GCDrawBegin(GC *) {}

VEKG_API void GCDrawEnd(GC *) {}

} // extern "C"
