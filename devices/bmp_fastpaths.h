// The bitmap device's fast paths (devices/fastpaths.cpp): the rasteriser
// slots 15-18 written straight into the frame buffer, the discs and column
// fills of its acceleration table, the glyph rows of text, and their test
// switches.
#ifndef VEKG_BMP_FASTPATHS_H
#define VEKG_BMP_FASTPATHS_H

#include <cstdint>

#include "devices/bmp_picture.h"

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
// 1 when a disc is the walk's rows in the background colour with its points in
// the foreground colour, as BmpDrawDisc draws it: the device's point and line
// slots, no pattern, a one-pixel pen.
int32_t BmpStampsDiscs(const GC *gc);
// The rows of the open picture's stamp of radius 0 to kBmpStampRadius
// (GCFrameRows::discRows); 0 for another radius or no open picture.
int32_t BmpDiscRows(GC *gc, int32_t radius, GCDiscRows *rows);
// A fill of columns from the points of a curve to one base row, exactly as
// GDrawLineCoord(x, y, x, base) for every point, in the foreground colour at
// Begin, gathered per column and written row by row at End. Begin returns 1
// when it applies (the device's own point and line slots, no pattern, a pen
// one pixel wide, memory for two rows of 16-bit bounds), else 0: the caller
// then draws the lines itself.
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
// Test switch: 0 makes later registrations give their GC no acceleration table, so that the
// graphs draw through the slots alone; 1 (the default) gives it the device's table.
void BmpUseAccelerationTable(int on);

#endif
