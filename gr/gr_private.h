// What the gr layer shares with the tests: its palette of colour values.
#ifndef VEKG_GR_PRIVATE_H
#define VEKG_GR_PRIVATE_H

#include <cstdint>

#include "include/vekg.h"

// Colour values by index; set by grSetColorEntry and grSetAlphaEntry only.
extern uint32_t g_grPalette[256];

// Give gc a gr palette of its own, a copy of the process-wide one: its entries
// are set and read without touching the process-wide table, so pictures drawn
// at once on other threads keep their colours. Graph pictures have one.
void grUseOwnPalette(GC *gc);

// How a picture's file is written, each checked by the caller.
struct GrEncoding {
    int32_t compression; // VEK_COMPRESSION_*: the PNG's deflate
    int32_t scale;       // 1 to 4: each pixel of the width x height drawing a scale x scale block
    uint32_t backdrop;   // 0xRRGGBB: what the BMP composes translucent colours over
};
// The encoding of grInitTarget: the legacy bytes.
constexpr GrEncoding kGrPlainEncoding = {VEK_COMPRESSION_DEFAULT, 1, 0xFFFFFF};

// grInitTarget with an encoding of its file.
GC *grInitEncoded(const VekTarget *target, int32_t width, int32_t height,
                  const GrEncoding &encoding);

#endif
