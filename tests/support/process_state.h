// The library's process-wide state, put back as a fresh process has it before
// every test and every fuzz input, so that no run sees what an earlier one set.
#ifndef VEKG_TEST_PROCESS_STATE_H
#define VEKG_TEST_PROCESS_STATE_H

// Where each piece lives and what it returns to:
//   bitmap device state, palette, bounds, close status, and its test switches
//     (write fault, close fault, unnamed temporaries, fsync, fast paths:
//     g_bmpSwitches)                devices/gbmpdev.cpp   BmpResetDevice()
//   gr colour table (g_grPalette)   gr/gr.cpp   all 0
//   allocator fault countdown       platform/slab_alloc.cpp   off
// The GC list (g_pGCList) and the frame buffer (g_pMainBuffer) are not reset:
// a run must leave none behind, and the leak checks say so.
void resetProcessState();

#endif
