// The bitmap device's output: the outcome of the last close, the test
// switches of its files and the stream writer of the tests and benchmarks.
#ifndef VEKG_BMP_OUTPUT_H
#define VEKG_BMP_OUTPUT_H

#include <cstdint>
#include <cstdio>

#include "gc/process_state.h"
#include "io/sinks.h"

// The device's test switches (gc/process_state.h, g_vekg.hooks.bmp): its file
// sinks' and the fast paths'. The released library keeps them at their
// defaults: the hooks that turn them (below) are in platform/test_hooks.cpp,
// built only into the internal library that tests, fuzzers and benchmarks link.
using BmpFileCalls = FileSinkCalls;
using GBmpSwitches = VekgBmpSwitches;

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
// Test hook: the switches of gc's picture from its next open on, in place of
// the process's; null gives it the process's again. The record stays the caller's.
void BmpSetPictureSwitches(GC *gc, FileSinkSwitches *switches);

// Write a frame buffer and palette as an 8-bit indexed PNG to a stream (no
// test switch applies); 0, or -1 with the reason set.
int32_t BmpWritePng(FILE *stream, const uint8_t *buffer, int32_t width, int32_t height,
                    int32_t stride, const uint8_t (*palette)[4], uint32_t paletteCount);

#endif
