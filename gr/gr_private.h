// What the gr layer shares with the tests: its palette of colour values.
#ifndef VEKG_GR_PRIVATE_H
#define VEKG_GR_PRIVATE_H

#include <cstdint>

// Colour values by index; set by grSetColorEntry and grSetAlphaEntry only.
extern uint32_t g_grPalette[256];

#endif
