// The library's mutable process-wide state in one record, g_vekg, defined in
// gc/process_state.cpp. Each module reaches its part through it; the types of
// the parts stay with their modules' private headers. Every initialiser is a
// constant, so the record is ready before any constructor runs (a C program's
// static link has no C++ start-up of its own).
//
// Where each piece lives and what a fresh process has:
//   g_vekg.bmp           devices/gbmpdev.cpp: device state (800 x 600, no buffer),
//                        palette (empty), the pixel writers' bounds (0 x 0), the
//                        picture's owner (none), the last close status (-1)
//   g_vekg.colourFinder  devices/gbmpdev.cpp, BmpConvColorToBytes: the palette
//                        entries last found per colour class (hints only)
//   g_vekg.output        devices/output_file.cpp: the open picture's file (none)
//   g_vekg.stamps        devices/fastpaths.cpp: disc stamps (none made)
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
//                        pairs (the default), set by graphs/direct_dots.cpp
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

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"

struct GrDirectDots;

struct VekgBmpDevice {
    GBmpState state;
    GBmpInfo info = {};
    // The pixel writers' bounds: the live frame buffer's size, 0 x 0 without
    // one, so a stray draw before open or after close writes nothing.
    uint32_t drawWidth = 0;
    uint32_t drawHeight = 0;
    int32_t lastCloseStatus = -1;
    // The GC whose open holds the picture, from its open to the end of its
    // close; null when none does. Only that GC's slots reach the picture.
    std::atomic<const GC *> owner{nullptr};
};

// Entries are unique (one is added only when missing): the entry a colour of
// the same class was last found in is tried first. A few classes, for colours
// that alternate.
struct VekgColourFinder {
    uint32_t found[8] = {};
};

// The disc stamps (22 KB) have storage of their own, zero at start: inside
// the record, whose other defaults are not all zero, they would be carried in
// the library file's data segment.
extern BmpDiscStamp g_vekgDiscStamps[kBmpStampRadius + 1];

struct VekgDiscStamps {
    BmpDiscStamp *byRadius = g_vekgDiscStamps;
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

struct VekgTestHooks {
    GBmpSwitches bmp;
    const GrDirectDots *directDots = nullptr; // the powerline graph's reference method; null: off
    uint32_t firstPairRoom = 0; // bytes for the powerline dots' first pairs; 0: the default
};

struct VekgState {
    VekgBmpDevice bmp;
    VekgColourFinder colourFinder;
    BmpOutput output;
    VekgDiscStamps stamps;
    VekgRegistry registry;
    VekgEquivalentSlots equivalent;
    VekgTextRows textRows;
    VekgTestHooks hooks;
};

extern VekgState g_vekg;

// True when gc's open holds the bitmap device's picture: the device's slots
// act on the picture only for that GC. Read on every pixel; the owner itself
// set the value it compares with, so no ordering is needed.
inline bool BmpHoldsPicture(const GC *gc)
{
    return g_vekg.bmp.owner.load(std::memory_order_relaxed) == gc;
}

// Put every piece back as a fresh process has it: the record (the registry's
// mutex excepted, which is never held between calls), the gr colour table and
// the allocator's failure countdown. The device's pieces, the output file and
// the hooks stay as they are while a picture is open. Test-only
// (platform/test_hooks.cpp): tests and fuzzers call it before every test and
// every input.
void VekgResetProcessState();

#endif
