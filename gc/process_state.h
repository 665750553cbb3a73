// The library's mutable process-wide state in one record, g_vekg, defined in
// gc/process_state.cpp. Each module reaches its part through it; the types of
// the parts stay with their modules' private headers. Every initialiser is a
// constant, so the record is ready before any constructor runs (a C program's
// static link has no C++ start-up of its own).
//
// Where each piece lives and what a fresh process has:
//   g_vekg.bmp           devices/gbmpdev.cpp: the last close status (-1) and the
//                        mutex of g_pMainBuffer; every picture's own state (frame,
//                        palette, colour finder, output, disc stamps) is its GC's
//   g_vekg.registry      gc/gdevice.cpp: the mutex of the GC list
//   g_vekg.equivalent    gc/bounded.cpp: device slots declared equal to the
//                        generic ones (none)
//   g_vekg.textRows      gc/text.cpp: the device's glyph row writer and its
//                        point slot method (none)
//   g_vekg.hooks         the test switches, at their defaults: the bitmap
//                        device's (write fault off, no close fault, unnamed
//                        temporaries, fsync, fast paths), set by the hooks of
//                        platform/test_hooks.cpp, and the powerline graph's
//                        direct dots (off) and room for its dots' first
//                        pairs (the default), set by graphs/direct_dots.cpp,
//                        and the observer of drawn text (none), set by
//                        GCObserveText. Each picture's file sink is pointed at
//                        the device's at its open, unless the picture has a
//                        record of its own (BmpSetPictureSwitches); the sink
//                        reads them at its open and close, never per write.
// Outside the record:
//   g_pMainBuffer, gbmpdev  devices/gbmpdev.cpp  exported, named by the public header
//   g_pGCList               gc/gdevice.cpp       exported, named by the public header
//   g_grPalette             gr/gr.cpp            exported; all 0
//   g_font, g_fonts         gc/fonts.cpp         exported constants
//   the last error          gc/library.cpp       one per thread (thread_local)
//   the built-in allocator  platform/slab_alloc.cpp: its own record, g_slab
//                           (platform/slab_private.h), absent where the platform
//                           provides the allocator; the failure countdown is off
#ifndef VEKG_PROCESS_STATE_H
#define VEKG_PROCESS_STATE_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "gc/gc_private.h"
#include "io/sinks.h"

struct GrDirectDots;

// What the bitmap device keeps for the process: each GC's picture is its
// own (devices/gbmpdev_private.h, BmpPicture).
struct VekgBmpDevice {
    std::atomic<int32_t> lastCloseStatus{-1}; // of the last close in the process
    // Held while g_pMainBuffer changes: pictures open and close on any thread.
    pthread_mutex_t mainBufferMutex = PTHREAD_MUTEX_INITIALIZER;
};

struct VekgRegistry {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

// Per slot, a device method that behaves exactly like the generic one. Every
// device open declares it again, possibly from several threads at once.
struct VekgEquivalentSlots {
    std::atomic<GMethod> method[GSLOT_COUNT] = {};
};

// The device's row writer for text (gc/text.cpp, GCDeclareTextRows), and the
// point slot method it belongs to.
struct VekgTextRows {
    std::atomic<GMethod> point{nullptr};
    std::atomic<GCTextRowFn> write{nullptr};
};

// The bitmap device's test switches: its file sinks' (each picture's sink
// points here unless the picture has its own) and those read at registration.
struct VekgBmpSwitches : FileSinkSwitches {
    bool fastPaths = true;         // later registrations install the fast slots 15-18
    bool accelerationTable = true; // later registrations give the GC the acceleration table
};

struct VekgTestHooks {
    VekgBmpSwitches bmp;
    const GrDirectDots *directDots = nullptr; // the powerline graph's reference method; null: off
    uint32_t firstPairRoom = 0;         // bytes for the powerline dots' first pairs; 0: the default
    GCTextObserver textDrawn = nullptr; // told of every text drawn (box and text); null: off
};

struct VekgState {
    VekgBmpDevice bmp;
    VekgRegistry registry;
    VekgEquivalentSlots equivalent;
    VekgTextRows textRows;
    VekgTestHooks hooks;
};

extern VekgState g_vekg;

// Put every piece back as a fresh process has it: the record (the mutexes
// excepted, which are never held between calls), the gr colour table and the
// allocator's failure countdown. Test-only
// (platform/test_hooks.cpp): tests and fuzzers call it before every test and
// every input.
void VekgResetProcessState();

#endif
