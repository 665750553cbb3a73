// One picture of the bitmap device: the record each GC of the device has
// (frame, palette, colour finder, output, disc stamps, column fill), the
// limits of an open, and how a GC's record is found.
#ifndef VEKG_BMP_PICTURE_H
#define VEKG_BMP_PICTURE_H

#include <cstddef>
#include <cstdint>

#include "encode/encode.h"
#include "gc/gc_private.h"
#include "include/vekg.h"
#include "io/sinks.h"

// Limits of an open: each side 1 to 16384 pixels, at most 64 MiB of frame
// buffer, a composed file name of at most 255 characters.
constexpr int32_t kBmpMaxSide = 16384;
constexpr int64_t kBmpMaxBufferBytes = kGCMaxFrameBytes;
constexpr size_t kBmpMaxPath = kFileSinkMaxPath;

// A picture's size, format, frame and output from its last open; the
// initialisers are the state before the first open: 800 x 600, no buffer.
struct GBmpState {
    VekWriteFn write = nullptr; // or the caller's sink while open
    void *writeContext = nullptr;
    int32_t pngOutput = 0; // 1: PNG on close, 0: BMP
    int32_t width = 800;
    int32_t height = 600;
    int32_t stride = 800; // bytes from one frame-buffer row to the next
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t bitsPerPixel = 8; // always 8
    int32_t bufferSize = 0;
    uint32_t paletteCount = 0; // palette entries in use, 0 to 256
    uint8_t *buffer = nullptr;
    int32_t compression = 0;      // VEK_COMPRESSION_*: how its PNG is deflated
    int32_t scale = 1;            // each pixel written as a scale x scale block
    uint32_t backdrop = 0xFFFFFF; // 0xRRGGBB the BMP composes translucent colours over
};

struct GBmpInfo {
    uint8_t palette[256][4]; // BMP_PAL_* order (encode/encode.h)
};

// The rows of a small disc, from its centre (devices/fastpaths.cpp): the
// half width of each row's fill (the widest of the walk's rows there), each
// row's first pixel as an offset in a frame buffer of the stamp's stride and
// its length, and per row 0xFF where an outline point lies, from the row's
// first pixel (GCFrameRows::discRows). Made on first use for a stride.
constexpr int32_t kBmpStampRadius = 7; // rows of at most 15 pixels
struct BmpDiscStamp {
    int64_t stride = 0;                        // 0: not made yet
    int8_t half[2 * kBmpStampRadius + 1] = {}; // -1: no fill in that row
    int32_t rowStart[2 * kBmpStampRadius + 1] = {};
    uint8_t rowLength[2 * kBmpStampRadius + 1] = {};
    int32_t rows = 0;
    uint8_t outline[2 * kBmpStampRadius + 1][16] = {};
};

// The state of a fill of columns (BmpColumnFillBegin below).
struct BmpColumnFill {
    GC *gc;
    int32_t baseRow;                    // the base row clamped into the clip rectangle
    int32_t left, right, top0, bottom0; // the target
    int32_t up, down;                   // the pen's rows above and below a point
    int16_t *top, *bottom;              // per column of the target; empty: top > bottom
    int32_t first, last;                // columns touched
    int32_t rowTop, rowBottom;          // rows touched; none while rowTop > rowBottom
    int32_t drawn;                      // 1 once a column was added
    uint8_t *frame;                     // the picture's frame buffer and its stride
    int64_t stride;
};

// Everything a picture of the device is drawn into and written from, one for
// each GC of the device: made when the GC is registered (BmpEntry), its frame
// buffer and output from a successful open to the end of the close, released
// with the GC (FreeGC). Pictures of different GCs may be open at once.
struct BmpPicture {
    GBmpState state; // the last open's size and format: 800 x 600 before any
    GBmpInfo info = {};
    // The pixel writers' bounds: the live frame buffer's size, 0 x 0 without
    // one, so a stray draw before open or after close writes nothing.
    uint32_t drawWidth = 0;
    uint32_t drawHeight = 0;
    bool open = false; // from a successful open to the end of its close
    // Entries are unique (one is added only when missing): the entry a colour
    // of the same class was last found in is tried first.
    uint32_t found[8] = {};
    FileSink output; // the file while one is open, else closed
    // The test switches of this picture's file; null: the process's (g_vekg.hooks.bmp).
    FileSinkSwitches *switches = nullptr;
    BmpDiscStamp stamps[kBmpStampRadius + 1]; // by radius, each made on its first disc
    BmpColumnFill columnFill; // the graphs' column fill, through the acceleration table
};

void BmpReleasePicture(void *picture);

// gc's picture record; null for a GC that the device did not make.
inline BmpPicture *BmpPictureOf(const GC *gc)
{
    const GCRecord *record = gc ? GCRecordOf(gc) : nullptr;
    return record && record->releaseDevice == BmpReleasePicture
               ? static_cast<BmpPicture *>(record->device)
               : nullptr;
}

// gc's picture while it is open; null otherwise: the device's slots draw only into it.
inline BmpPicture *BmpOpenPictureOf(const GC *gc)
{
    BmpPicture *p = BmpPictureOf(gc);
    return p && p->open ? p : nullptr;
}

#endif
