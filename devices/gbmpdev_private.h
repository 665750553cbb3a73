// What the bitmap device shares with the graph code, the tests and the
// benchmarks: its state, its palette, its methods, the two file writers and
// the hooks that report and provoke write failures.
#ifndef VEKG_GBMPDEV_PRIVATE_H
#define VEKG_GBMPDEV_PRIVATE_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <sys/types.h>

#include "encode/encode.h"
#include "gc/gc_private.h"
#include "include/vekg.h"

// Limits of an open: each side 1 to 16384 pixels, at most 64 MiB of frame
// buffer, a composed file name of at most 255 characters.
constexpr int32_t kBmpMaxSide = 16384;
constexpr int64_t kBmpMaxBufferBytes = 64 * 1024 * 1024;
constexpr size_t kBmpMaxPath = 256;

// The one device state, shared by every GC of the device; the initialisers
// are the state before the first open: 800 x 600, no buffer.
struct GBmpState {
    FILE *file = nullptr;       // the output file (see BmpOutputOpen) while open, else null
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

// The device's test switches, at their defaults. The released library keeps
// them so: the hooks that turn them (BmpSetWriteFaultAfter and the others
// below) are in platform/test_hooks.cpp, built only into the internal library
// that tests, fuzzers and benchmarks link.
// The calls of the output file that a test may stand in for, to make them
// fail as a real one would; null: the C library's own.
struct BmpFileCalls {
    int (*fsync)(int fd) = nullptr;
    int (*fclose)(FILE *file) = nullptr;
    int (*fchmod)(int fd, mode_t mode) = nullptr;
    int (*linkat)(int fromDir, const char *from, int toDir, const char *to, int flags) = nullptr;
    // Called once the target is open, before its directory entry is looked up.
    void (*targetOpened)(void) = nullptr;
    // Where the descriptors of this process are named; null: "/proc/self/fd".
    const char *procFds = nullptr;
};

struct GBmpSwitches {
    int64_t writeFaultBudget = -1;  // bytes before every write fails as on a full disk; -1: never
    bool unnamedTemporaries = true; // unnamed temporaries where the file system has them
    bool fsync = true;              // sync the file and its directory before publishing
    bool fastPaths = true;          // later registrations install the fast slots 15-18
    BmpFileCalls calls;
};

// The output file of the open picture (devices/output_file.cpp): how it gets
// to its target, and where that is.
enum class BmpOutputRoute { None, Unnamed, Named, InPlace };
struct BmpOutput {
    BmpOutputRoute route = BmpOutputRoute::None;
    int dirFd = -1;                   // the directory the target resolved to
    int targetFd = -1;                // the existing target, open for writing; -1 for a new file
    char name[NAME_MAX + 1] = {};     // the target's name in dirFd
    char tempName[NAME_MAX + 1] = {}; // the named temporary in dirFd, "" when none exists
    bool replacing = false; // an existing target is replaced: its owner and mode carry over
    mode_t mode = 0;        // the replaced target's permission bits
    uid_t uid = 0;          // and its owner and group
    gid_t gid = 0;
    uint32_t tempCounter = 0; // temporaries named so far, mixed into the next name
};

// The pixels of a small disc, from its centre (devices/fastpaths.cpp): the
// half width of each row's fill (the widest of the walk's rows there) and the
// outline's points, each once; rows and points as offsets in a frame buffer
// of the stamp's stride (at most 16384: an offset fits in 32 bits). Made on
// first use for a stride.
constexpr int32_t kBmpStampRadius = 15;
struct BmpDiscStamp {
    int64_t stride = 0;                        // 0: not made yet
    int8_t half[2 * kBmpStampRadius + 1] = {}; // -1: no fill in that row
    int32_t rowStart[2 * kBmpStampRadius + 1] = {};
    uint8_t rowLength[2 * kBmpStampRadius + 1] = {};
    int32_t rows = 0;
    int32_t offsets[8 * (kBmpStampRadius + 1)] = {};
    int32_t points = 0;
};

// ---- One GC's picture ----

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
    BmpOutput output;
    BmpDiscStamp stamps[kBmpStampRadius + 1]; // by radius, each made on its first disc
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

// ---- Device methods (installed by BmpEntry and BmpOnOpen) ----

// Install the device's seven methods and its fast slots; 0 (slots 8 and 9 keep the
// default hooks, which do nothing).
int32_t BmpEntry(GC *gc);
// Palette index of a colour, adding it while there is room; 0 when the palette is full.
uint32_t BmpConvColorToBytes(GC *gc, uint32_t color);
// Colour of palette entry (low 8 bits of the word); opaque black for an unused index.
uint32_t BmpConvBytesToColor(GC *gc, uint32_t bytes);
// The one-byte pixel writer, installed at registration and again by OnOpen;
// drops pixels off the frame buffer (every pixel while none is open).
void BmpDrawPixelDirect8(GC *gc, int32_t x, int32_t y, uint32_t bytes);
// Surface width (the last opened one, 800 before any open).
int32_t BmpGetWidth(GC *gc);
// Surface height (the last opened one, 600 before any open).
int32_t BmpGetHeight(GC *gc);
// Check the parameters, create the temporary output and the frame buffer; 0 or -1.
int32_t BmpOnOpen(GC *gc, void *params);
// The open parameters of a picture on a target (grInitTarget).
struct BmpTargetParams {
    const VekTarget *target;
    int32_t width;
    int32_t height;
    int32_t compression; // VEK_COMPRESSION_*
    int32_t scale;       // 1 to 4: each pixel written as a scale x scale block
    uint32_t backdrop;   // 0xRRGGBB: what the BMP composes translucent colours over
};
// The device "BMP" whose open takes BmpTargetParams; everything else as gbmpdev.
extern const GDevice g_bmpTargetDevice;
// Write the picture, move it over the target on success, release the frame buffer.
void BmpOnClose(GC *gc);

// ---- Rasteriser fast paths (slots 15-18, installed by BmpEntry) ----

// Each writes runs straight into the frame buffer, the same pixels and the
// same GC state as the generic slot, while the slots below it hold the
// device's own pixel writer (slot 0), GCDrawPixelCoord (slot 14) and the fast
// or generic version of the slots it builds on; otherwise it calls the
// generic slot (GCDrawPointCoord and so on).
void BmpDrawPointCoord(GC *gc, int32_t x, int32_t y);
void BmpDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void BmpDrawRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void BmpFillRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// grCircle (a disc filled in the background colour, outlined in the foreground
// colour) written straight into the frame buffer: 1 when drawn, 0 when the
// circle is not a case for it (the slots below it not the device's, a dash
// pattern, a pen larger than one pixel, a disc not inside the clip rectangle);
// the caller then draws it with grCircle.
int32_t BmpDrawDisc(GC *gc, int32_t cx, int32_t cy, int32_t radius);
// A fill of columns from the points of a curve to one base row, exactly as
// GDrawLineCoord(x, y, x, base) for every point, in the foreground colour at
// Begin, gathered per column and written row by row at End. Begin returns 1
// when it applies (the device's own point and line slots, no pattern, a pen
// one pixel wide, memory for two rows of 16-bit bounds), else 0: the caller
// then draws the lines itself.
struct BmpColumnFill {
    GC *gc;
    int32_t baseRow;                    // the base row clamped into the clip rectangle
    int32_t left, right, top0, bottom0; // the target
    int32_t up, down;                   // the pen's rows above and below a point
    int16_t *top, *bottom;              // per column of the target; empty: top > bottom
    int32_t first, last;                // columns touched
    int32_t rowTop, rowBottom;          // rows touched
    int32_t rows;                       // 1 once a column has a pixel
    int32_t drawn;                      // 1 once a column was added
    uint8_t *frame;                     // the picture's frame buffer and its stride
    int64_t stride;
};
int32_t BmpColumnFillBegin(GC *gc, int32_t base, BmpColumnFill *fill);
void BmpColumnFillAdd(BmpColumnFill *fill, int32_t x, int32_t y);
void BmpColumnFillEnd(BmpColumnFill *fill);
// The glyph row writer of text drawn with BmpDrawPointCoord (GCDeclareTextRows).
struct GCTextRow;
int32_t BmpDrawTextRow(GC *gc, const GCTextRow &row);
// Install the four fast slots, unless switched off (the fastPaths switch).
void BmpInstallFastPaths(GC *gc);
// Test switch: 0 makes later registrations keep the generic slots 15-18; 1 (the default) installs
// the fast paths.
void BmpUseFastPaths(int on);

// ---- Outcome and faults ----

// 0 when the last close wrote its file and moved it into place; -1 otherwise,
// also while a picture is open and before any close.
int32_t BmpLastCloseStatus(void);
// Test hook: after this many more bytes every device write fails as on a full
// disk; a negative count turns it off.
void BmpSetWriteFaultAfter(int64_t bytes);
// Test hook: 1 makes every later close of an output file report failure (EIO)
// after really closing it, as a close on a failing disk does; 0 turns it off.
void BmpSetCloseFault(int on);
// Test hook: the calls of the output file; null puts the C library's back.
void BmpSetFileCalls(const BmpFileCalls *calls);
// Test switch: 0 makes later opens use named temporaries as on a file system
// without unnamed files; 1 (the default) uses unnamed files where supported.
void BmpUseUnnamedTemporaries(int on);
// Benchmark switch: 0 leaves out the fsync of the file and its directory, to
// measure what they cost; 1 (the default) syncs both.
void BmpUseFsync(int on);
// Write size bytes through the device's checked path; 0, or -1 on a short write.
int32_t BmpWriteBytes(FILE *stream, const void *data, size_t size);

// ---- The output file ----

// Resolve path (following symbolic links under the kernel's rules) and open
// the file the picture is written to: an unnamed or locked named temporary
// beside the resolved target, or the target itself where nothing can be
// created beside it. Null with errno set when the picture cannot be written.
FILE *BmpOutputOpen(BmpOutput *out, const char *path);
// Flush, fsync and close the file; when written is true and all of that
// succeeded, move the picture over the target and fsync the directory.
// 0, or -1 with errno set and the target as it was (except in place).
int32_t BmpOutputFinish(BmpOutput *out, FILE *file, bool written);
// Close the file of an open that failed later on; the target is untouched.
void BmpOutputDiscard(BmpOutput *out, FILE *file);

// ---- File writers ----

// Write a frame buffer and palette as an 8-bit indexed PNG to a stream through the checked
// writer; 0, or -1 with the reason set.
int32_t BmpWritePng(FILE *stream, const uint8_t *buffer, int32_t width, int32_t height,
                    int32_t stride, const uint8_t (*palette)[4], uint32_t paletteCount);

#endif
