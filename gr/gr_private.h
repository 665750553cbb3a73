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

// grInitTarget with a compression choice for its PNG (VEK_COMPRESSION_*, checked by the caller).
GC *grInitCompressed(const VekTarget *target, int32_t width, int32_t height, int32_t compression);

#endif
