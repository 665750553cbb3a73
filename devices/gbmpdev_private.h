// The bitmap device as the layers above it, the tests and the benchmarks see
// it: its methods and its two devices, with the headers of its concerns:
// devices/bmp_picture.h (one picture's record), devices/bmp_fastpaths.h (the
// fast slots and the acceleration table's work), devices/bmp_output.h (the
// outcome of a close, the test switches of its files, the stream writer).
#ifndef VEKG_GBMPDEV_PRIVATE_H
#define VEKG_GBMPDEV_PRIVATE_H

#include <cstdint>

#include "devices/bmp_fastpaths.h"
#include "devices/bmp_output.h"
#include "devices/bmp_picture.h"
#include "gc/gc_private.h"
#include "include/vekg.h"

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

#endif
