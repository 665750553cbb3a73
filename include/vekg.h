/* libvekg - statistics graphs written as 8-bit palette PNG or BMP files,
 * and the small 2-D graphics package they are drawn with.
 *
 * Plain C (C99 or later, or C++). Coordinates are signed 32-bit pixels, x to
 * the right and y downwards, (0, 0) the top-left pixel; rectangles include
 * all four edges. Colour values pack red, green, blue and alpha into bits
 * 31-24, 23-16, 15-8 and 7-0 (alpha 255 is opaque).
 *
 * Every GC of the bitmap device has a picture of its own (frame, palette,
 * output), and every graph picture its own gr palette, so any number of
 * pictures may be open at once, from any threads. The registry and the
 * built-in allocator may be used from any thread; a GC is drawn on only by
 * the thread that opened it, and only into its own picture: another GC's
 * close or drawing never reaches it. The process-wide gr palette
 * (grSetColorEntry and grInit pictures) is shared: give each thread's
 * pictures their colours before drawing, or draw graphs. A device's open
 * method must not register, open or free GCs.
 *
 * A null pointer for a GC, point, rectangle, array or callback makes a call
 * do nothing and give its failure result (null, -1, or 0 for a getter).
 * Programming errors stop the process by assertion: a slot id out of range,
 * and a device without its pixel, width or height method.
 *
 * The prefix of a name says its layer:
 *   G*    a dispatcher: calls the method in the GC's slot (GDrawLineCoord: slot 16).
 *   GC*   a default slot body; call it only from a device's own slot.
 *   gr*   the convenience layer: the bitmap device, the gr palette, pens by size.
 *   Gr*   a graph renderer, drawn with gr* (GrTest is the line-statistics renderer).
 *   Vek*, Zov*, Plc*: the graph entry points; g_* and gbmpdev: process-wide data.
 */
#ifndef VEKG_H
#define VEKG_H

#include <stddef.h>
#include <stdint.h>

#include "vekg_platform.h"

/* The version of this header. VekVersion() gives the version of the library
 * a program runs with, so the two can be told apart. */
#define VEKG_VERSION_MAJOR 1
#define VEKG_VERSION_MINOR 0
#define VEKG_VERSION_PATCH 0
#define VEKG_VERSION_STRING "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version and failure reasons --------------------------------------- */

/* The library's own version, "MAJOR.MINOR.PATCH". */
VEKG_API const char *VekVersion(void);
/* Why the last call that reports a reason failed, on the calling thread: an
 * errno code (ENOMEM, ENOSPC, EACCES, ENOENT, ENOTDIR, EROFS, EINVAL, EBUSY,
 * EIO, ...), or 0 when that call succeeded. The calls that report one say
 * "reason" below: AllocGC, RegisterDeviceGC, OpenGC, CloseGC, grInit,
 * grClose, the graph renderers and entry points, VekAllocData and
 * VekDrawGraph. Every other call leaves it as it was. */
VEKG_API int32_t VekLastError(void);

/* ---- Shared types ------------------------------------------------------ */

typedef struct GPoint {
    int32_t x;
    int32_t y;
} GPoint;

typedef struct GRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} GRect;

typedef struct GC GC;
typedef struct GDevice GDevice;

/* A method pointer of any slot; cast to and from the slot's own type. */
typedef void (*GMethod)(void);

/* The per-pixel callback of GDrawLineCB. */
typedef void (*GDrawPixelFn)(GC *gc, int32_t x, int32_t y);

/* The slot types, for devices that replace a slot. */
typedef void (*GDrawPixelDirectFn)(GC *gc, int32_t x, int32_t y, uint32_t bytes);
typedef int32_t (*GGetSizeFn)(GC *gc);
typedef uint32_t (*GConvColorToBytesFn)(GC *gc, uint32_t color);
typedef uint32_t (*GConvBytesToColorFn)(GC *gc, uint32_t bytes);
typedef int32_t (*GSetClipRectFn)(GC *gc, const GRect *rect);
typedef int32_t (*GOnOpenFn)(GC *gc, void *params);
typedef void (*GHookFn)(GC *gc);
typedef uint32_t (*GSetColorFn)(GC *gc, uint32_t color);
typedef uint32_t (*GGetColorFn)(GC *gc);
typedef void (*GDrawCoordFn)(GC *gc, int32_t x, int32_t y);
typedef void (*GDrawCoord2Fn)(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* Method slot ids. */
enum {
    GSLOT_DRAW_PIXEL_DIRECT = 0,
    GSLOT_GET_WIDTH = 1,
    GSLOT_GET_HEIGHT = 2,
    GSLOT_CONV_COLOR_TO_BYTES = 3,
    GSLOT_CONV_BYTES_TO_COLOR = 4,
    GSLOT_SET_CLIP_RECT = 5,
    GSLOT_ON_OPEN = 6,
    GSLOT_ON_CLOSE = 7,
    GSLOT_DRAW_BEGIN = 8,
    GSLOT_DRAW_END = 9,
    GSLOT_SET_FG_COLOR = 10,
    GSLOT_GET_FG_COLOR = 11,
    GSLOT_SET_BG_COLOR = 12,
    GSLOT_GET_BG_COLOR = 13,
    GSLOT_DRAW_PIXEL_COORD = 14,
    GSLOT_DRAW_POINT_COORD = 15,
    GSLOT_DRAW_LINE_COORD = 16,
    GSLOT_DRAW_RECT_COORD = 17,
    GSLOT_FILL_RECT_COORD = 18,
    GSLOT_COUNT = 19
};

/* Raster-op flags. */
#define ROP_FILL 0x100u /* fill rectangles and circles, paint the text background */
#define ROP_CLIP 0x200u /* drop pixels and rectangles outside the clip rectangle */

/* The graphics context: drawing state and a per-GC table of 19 methods. */
struct GC {
    GC *next;
    const GDevice *device;
    void *userData;
    uint32_t fgColor;
    uint32_t bgColor;
    uint32_t fgBytes;
    uint32_t bgBytes;
    uint32_t rasterOp;
    int32_t font;
    int32_t lineWidth;
    int32_t lineHeight;
    int32_t textAlignH;
    int32_t textAlignV;
    int32_t textDirection;
    const uint32_t *pattern;
    int32_t patternIndex;
    uint32_t patternCount;
    int32_t patternOn;
    GRect clip;
    int32_t curX;
    int32_t curY;
    GMethod methods[GSLOT_COUNT];
};

/* A device: its name and the entry function that installs its methods. */
struct GDevice {
    const char *name;
    int32_t (*entry)(GC *gc);
};

/* A bitmap font; glyph g starts at bitmap[g * bytesPerGlyph], one byte a row,
 * bit 7 the leftmost column. */
typedef struct GFont {
    int32_t bitsPerRow;
    int32_t bytesPerGlyph;
    int32_t width;
    int32_t height;
    const uint8_t *charMap;
    const uint8_t *bitmap;
} GFont;

/* Open parameters of the "BMP" device. Without them (OpenGC("BMP", NULL)) the device
 * opens 800 x 600 pixels written as BMP to "srgp.bmp" in the current directory. */
typedef struct GBmpOpenParams {
    const char *baseName; /* output path without extension */
    int32_t width;
    int32_t height;
    int32_t png; /* 1: "<baseName>.png", anything else: "<baseName>.bmp" */
} GBmpOpenParams;

/* A node of the caller's event list; callers may append fields of their own. */
typedef struct VekEvent {
    struct VekEvent *next;
    int32_t time; /* seconds since the epoch, read as uint32_t: 1970 to 2106 */
} VekEvent;

#define VEK_HOURS 168
#define VEK_FLAG_RELEASE 1u /* VekDrawGraph releases the block after drawing */

/* The line-statistics data block: one value per hour, newest first.
 * 6736 bytes where pointers are 4 bytes wide. Its time and the events' times are
 * unsigned seconds since the epoch stored in int32_t fields: the library reads
 * them as uint32_t, so they run from 1970 to 2106 (store (int32_t)(uint32_t)t). */
typedef struct VekData {
    uint32_t flags;
    int32_t time; /* time of the newest sample, seconds since the epoch, read as uint32_t */
    int32_t downRate1[VEK_HOURS];
    int32_t downRate2[VEK_HOURS];
    int32_t downRefRate[VEK_HOURS];
    int32_t downFillRate[VEK_HOURS];
    uint32_t downBer[VEK_HOURS];
    int32_t upRate1[VEK_HOURS];
    int32_t upRate2[VEK_HOURS];
    int32_t upRefRate[VEK_HOURS];
    int32_t upFillRate[VEK_HOURS];
    uint32_t upBer[VEK_HOURS];
    uint32_t eventCount; /* at most this many nodes of events are examined */
    VekEvent *events;
} VekData;

/* ---- GC, methods and registry ------------------------------------------ */

VEKG_API extern GC *g_pGCList; /* registered GCs, newest first */

/* Allocate a GC holding the default methods; null when out of memory (reason ENOMEM). */
VEKG_API GC *AllocGC(void);
/* Put a method into slot id (0 to 18) of this GC; 0, or -1 for a null GC or method (an id
 * out of range stops the process). */
VEKG_API int32_t RegisterGCMethod(GC *gc, int32_t id, GMethod method);
/* Unlink the GC from the registry and release it. */
VEKG_API void FreeGC(GC *gc);
/* Create a GC for the device and register it; null on failure (reason ENOMEM, or ENODEV
 * when the device's entry refused). */
VEKG_API GC *RegisterDeviceGC(const GDevice *device);
/* Open the newest GC of the named device registered by the calling thread (never one another
 * thread registered); null on failure (reason ENODEV when the thread registered none of that
 * name, else the device's: for "BMP" EINVAL for a size or name refused, ENAMETOOLONG, EBUSY
 * when this GC's picture is open already, ENOMEM, or why the file cannot be created). */
VEKG_API GC *OpenGC(const char *name, void *params);
/* Let the device finish its output (the bitmap device writes its file); 0 when it did, -1
 * when it did not (reason: ENOSPC, EIO or another errno code of the write; EBADF when this GC
 * did not open the picture, which then stays as it was). */
VEKG_API int32_t CloseGC(GC *gc);

/* Default slot implementations, callable from a device's own methods. */
/* Slot 0 default: a device must supply it (assertion). */
VEKG_API void GCDrawPixelDirect(GC *gc, int32_t x, int32_t y, uint32_t bytes);
/* Slot 1 default: a device must supply it (assertion). */
VEKG_API int32_t GCGetWidth(GC *gc);
/* Slot 2 default: a device must supply it (assertion). */
VEKG_API int32_t GCGetHeight(GC *gc);
/* Slot 3 default: the colour value unchanged. */
VEKG_API uint32_t GCConvColorToBytes(GC *gc, uint32_t color);
/* Slot 4 default: the device word unchanged. */
VEKG_API uint32_t GCConvBytesToColor(GC *gc, uint32_t bytes);
/* Slot 5 default: clip rectangle = the request cut to the screen. */
VEKG_API int32_t GCSetClipRect(GC *gc, const GRect *rect);
/* Slot 6 default: returns 0. */
VEKG_API int32_t GCOnOpen(GC *gc, void *params);
/* Slot 7 default: does nothing. */
VEKG_API void GCOnClose(GC *gc);
/* Slot 8 default: does nothing. */
VEKG_API void GCDrawBegin(GC *gc);
/* Slot 9 default: does nothing. */
VEKG_API void GCDrawEnd(GC *gc);
/* Slot 10 default: set the foreground colour; returns the previous one. */
VEKG_API uint32_t GCSetFGColor(GC *gc, uint32_t color);
/* Slot 11 default: the foreground colour as the device renders it. */
VEKG_API uint32_t GCGetFGColor(GC *gc);
/* Slot 12 default: set the background colour; returns the previous one. */
VEKG_API uint32_t GCSetBGColor(GC *gc, uint32_t color);
/* Slot 13 default: the background colour as the device renders it. */
VEKG_API uint32_t GCGetBGColor(GC *gc);
/* Slot 14 default: clip test and pattern gate, then DrawPixelDirect. */
VEKG_API void GCDrawPixelCoord(GC *gc, int32_t x, int32_t y);
/* Slot 15 default: one pattern step, then a lineWidth x lineHeight block. */
VEKG_API void GCDrawPointCoord(GC *gc, int32_t x, int32_t y);
/* Slot 16 default: GDrawLineCB with GDrawPointCoord. */
VEKG_API void GCDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Slot 17 default: optional clip and fill, then the outline. */
VEKG_API void GCDrawRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Slot 18 default: horizontal lines in the background colour. */
VEKG_API void GCFillRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* ---- Drawing API: dispatchers ------------------------------------------ */

/* Write one pixel in device form (slot 0). */
VEKG_API void GDrawPixelDirect(GC *gc, int32_t x, int32_t y, uint32_t bytes);
/* Surface width in pixels (slot 1). */
VEKG_API int32_t GGetWidth(GC *gc);
/* Surface height in pixels (slot 2). */
VEKG_API int32_t GGetHeight(GC *gc);
/* Convert a colour value to the device form (slot 3). */
VEKG_API uint32_t GConvColorToBytes(GC *gc, uint32_t color);
/* Convert a device word back to a colour value (slot 4). */
VEKG_API uint32_t GConvBytesToColor(GC *gc, uint32_t bytes);
/* Set the clip rectangle (slot 5); -1 for a null rectangle. */
VEKG_API int32_t GSetClipRect(GC *gc, const GRect *rect);
/* Device hook before drawing (slot 8). */
VEKG_API void GDrawBegin(GC *gc);
/* Device hook after drawing (slot 9). */
VEKG_API void GDrawEnd(GC *gc);
/* Set the foreground colour; returns the previous one (slot 10). */
VEKG_API uint32_t GSetFGColor(GC *gc, uint32_t color);
/* The foreground colour (slot 11). */
VEKG_API uint32_t GGetFGColor(GC *gc);
/* Set the background colour; returns the previous one (slot 12). */
VEKG_API uint32_t GSetBGColor(GC *gc, uint32_t color);
/* The background colour (slot 13). */
VEKG_API uint32_t GGetBGColor(GC *gc);
/* Draw one point with the current pen and pattern (slot 15). */
VEKG_API void GDrawPointCoord(GC *gc, int32_t x, int32_t y);
/* Draw one point (slot 15). */
VEKG_API void GDrawPoint(GC *gc, const GPoint *p);
/* Draw a line, both ends included (slot 16). */
VEKG_API void GDrawLineCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Draw a line between two points (slot 16). */
VEKG_API void GDrawLinePoint(GC *gc, const GPoint *p1, const GPoint *p2);
/* Draw a rectangle from its corners (slot 17). */
VEKG_API void GDrawRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Draw a rectangle from two corner points (slot 17). */
VEKG_API void GDrawRectPoint(GC *gc, const GPoint *p1, const GPoint *p2);
/* Draw a rectangle (slot 17). */
VEKG_API void GDrawRect(GC *gc, const GRect *r);
/* Fill a rectangle in the background colour (slot 18). */
VEKG_API void GFillRectCoord(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Fill a rectangle given by two corner points (slot 18). */
VEKG_API void GFillRectPoint(GC *gc, const GPoint *p1, const GPoint *p2);
/* Fill a rectangle (slot 18). */
VEKG_API void GFillRect(GC *gc, const GRect *r);

/* ---- Drawing API: state ------------------------------------------------ */

/* Set the point width; returns the previous one. */
VEKG_API int32_t GSetLineWidth(GC *gc, int32_t width);
/* Set the point height; returns the previous one. */
VEKG_API int32_t GSetLineHeight(GC *gc, int32_t height);
/* Restart the dash pattern (zero-terminated run lengths, not copied; null: solid). */
VEKG_API void GSetPattern(GC *gc, const uint32_t *pattern);
/* Set the raster-op word; returns the previous one. */
VEKG_API uint32_t GSetRasterOp(GC *gc, uint32_t rop);
/* The raster-op word. */
VEKG_API uint32_t GGetRasterOp(GC *gc);
/* Select font 0 to g_fonts - 1; any other index selects font 0. (A number outside the
 * table written straight into gc->font draws no text and measures an empty box.) */
VEKG_API void GSetFont(GC *gc, int32_t font);
/* Set text alignment: 0 left/top, 1 centre, 2 right/bottom. */
VEKG_API void GSetTextAlign(GC *gc, int32_t horizontal, int32_t vertical);
/* Set text direction 0 to 3 (direction AND 3). */
VEKG_API void GSetTextDirection(GC *gc, int32_t direction);

/* ---- Current point and paths ------------------------------------------- */

/* Move the current point. */
VEKG_API void GMoveToPointCoord(GC *gc, int32_t x, int32_t y);
/* Move the current point. */
VEKG_API void GMoveToPoint(GC *gc, const GPoint *p);
/* Draw a line from the current point and move it there. */
VEKG_API void GLineToPointCoord(GC *gc, int32_t x, int32_t y);
/* Draw a line from the current point and move it there. */
VEKG_API void GLineToPoint(GC *gc, const GPoint *p);
/* Open path through n points; the current point is kept. */
VEKG_API void GPolyLinePoint(GC *gc, int32_t n, const GPoint *points);
/* Closed path through n points; the current point is kept. */
VEKG_API void GPolygonPoint(GC *gc, int32_t n, const GPoint *points);
/* Open path through (x[i], y[i]); the current point is kept. */
VEKG_API void GPolyLineCoord(GC *gc, int32_t n, const int32_t *x, const int32_t *y);
/* Closed path through (x[i], y[i]); the current point is kept. */
VEKG_API void GPolygonCoord(GC *gc, int32_t n, const int32_t *x, const int32_t *y);

/* ---- Rasterisers and clipping ------------------------------------------ */

/* The screen rectangle (0, 0, width - 1, height - 1). */
VEKG_API void GGetScreenRect(GC *gc, GRect *r);
/* Clamp a point into a rectangle; 1 when it was inside already. */
VEKG_API int32_t ClipPointAgainstRect(GPoint *p, const GRect *r);
/* Cut a rectangle to another; the mask of surviving edges (1 right, 2 bottom, 4 left, 8 top). */
VEKG_API int32_t ClipRectAgainstRect(GRect *r, const GRect *clip);
/* Walk the pixels of a line, calling fn for each, endpoints clamped into the clip rectangle. */
VEKG_API void GDrawLineCB(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GDrawPixelFn fn);
/* Paint the whole surface in the background colour. */
VEKG_API void GClear(GC *gc);
/* Draw a circle (filled in the background colour first with ROP_FILL). */
VEKG_API void GDrawCircleCoord(GC *gc, int32_t cx, int32_t cy, int32_t radius);
/* Draw a circle around a point. */
VEKG_API void GDrawCirclePoint(GC *gc, const GPoint *centre, int32_t radius);
/* Draw the largest circle centred in a rectangle. */
VEKG_API void GDrawCircleRect(GC *gc, const GRect *r);

/* ---- Fonts and text ---------------------------------------------------- */

VEKG_API extern const GFont g_font[];  /* 0: 5 x 7 digits, 1: 8 x 8, 2: 8 x 14 */
VEKG_API extern const int32_t g_fonts; /* 3 */

/* Set r->right and r->bottom to the box of the text from r->left, r->top. */
VEKG_API void GTextRect(GC *gc, GRect *r, const char *text);
/* Draw text into a box (a null text draws nothing). */
VEKG_API void GDrawText(GC *gc, const GRect *box, const char *text);
/* Draw text aligned on an anchor point. */
VEKG_API void GDrawTextPoint(GC *gc, const GPoint *anchor, const char *text);
/* Draw text aligned on an anchor point. */
VEKG_API void GDrawTextCoord(GC *gc, int32_t x, int32_t y, const char *text);

/* ---- Rectangle helpers ------------------------------------------------- */

/* Collapse a reversed rectangle onto its left column or top row. */
VEKG_API void NormRect(GRect *r);
/* Move r horizontally so its centre column equals ref's. */
VEKG_API void CenterRectH(GRect *r, const GRect *ref);
/* Move r vertically so its centre row equals ref's. */
VEKG_API void CenterRectV(GRect *r, const GRect *ref);
/* Centre r on ref in both directions. */
VEKG_API void CenterRect(GRect *r, const GRect *ref);
/* Centre r on a point. */
VEKG_API void CenterRectToPoint(GRect *r, const GPoint *p);
/* dst = src grown by amount on every side (negative shrinks). */
VEKG_API void ExtendRect(GRect *dst, const GRect *src, int32_t amount);

/* ---- Colours ----------------------------------------------------------- */

/* Pack red, green, blue, alpha (low 8 bits of each). */
VEKG_API uint32_t SetColorRGBA(int32_t red, int32_t green, int32_t blue, int32_t alpha);
/* Pack an opaque colour. */
VEKG_API uint32_t SetColorRGB(int32_t red, int32_t green, int32_t blue);
/* Red component, 0 to 255. */
VEKG_API int32_t GetColorRed(uint32_t color);
/* Green component, 0 to 255. */
VEKG_API int32_t GetColorGreen(uint32_t color);
/* Blue component, 0 to 255. */
VEKG_API int32_t GetColorBlue(uint32_t color);
/* Alpha component, 0 to 255. */
VEKG_API int32_t GetColorAlpha(uint32_t color);
/* Full-range YCbCr of a colour, Y/U/V in the red/green/blue bytes; alpha 255. */
VEKG_API uint32_t RGBToYUV(uint32_t color);
/* RGB of a Y/U/V colour, clamped to 0..255; alpha 255. */
VEKG_API uint32_t YUVToRGB(uint32_t color);
/* The grey of the colour's luminance; alpha 255. */
VEKG_API uint32_t RGBToBW(uint32_t color);

/* ---- The bitmap device ------------------------------------------------- */

VEKG_API extern const GDevice gbmpdev;  /* the frame-buffer device "BMP" */
/* The frame buffer of the picture opened last while it is open, else null (with several
 * open, the others' frames are their GCs' own). */
VEKG_API extern uint8_t *g_pMainBuffer;

/* ---- Targets: where a picture goes ------------------------------------ */

/* A byte sink: write size bytes; 0 when written, -1 to stop the picture (the library then
 * takes errno as the reason, EIO when it is 0, and calls the sink no more). */
typedef int32_t (*VekWriteFn)(void *context, const void *data, size_t size);

typedef struct VekTarget {
    const char *baseName; /* used when write is null: "<baseName>.png" or ".bmp", written safely */
    VekWriteFn write;     /* else every byte of the picture goes to write(context, ...) */
    void *context;
    int32_t png; /* 1 PNG, 0 BMP */
} VekTarget;

/* A growing block of memory: a VekWriteFn for callers that want a picture's bytes in one
 * piece. Start from a zeroed VekBuffer, pass VekBufferWrite with the buffer as context, and
 * release the block with VekBufferFree. */
typedef struct VekBuffer {
    uint8_t *data;   /* the bytes written, null before the first */
    size_t size;     /* how many */
    size_t capacity; /* room allocated */
} VekBuffer;

/* Append size bytes to the VekBuffer that context points to; 0, or -1 with errno ENOMEM. */
VEKG_API int32_t VekBufferWrite(void *context, const void *data, size_t size);
/* Release the buffer's block and zero it, ready for reuse. */
VEKG_API void VekBufferFree(VekBuffer *buffer);

/* ---- The gr convenience layer ------------------------------------------ */

/* Register and open the bitmap device, cleared to black, font 2, clipping on; null on
 * failure (reason as RegisterDeviceGC and OpenGC). */
VEKG_API GC *grInit(const char *baseName, int32_t width, int32_t height, int32_t png);
/* grInit on a target: a file by base name or the caller's sink, PNG or BMP; null on failure
 * (reason EINVAL for a null target, a format other than 0 or 1, or neither a name nor a
 * writer; else as grInit). The bytes reach the sink at grClose. */
VEKG_API GC *grInitTarget(const VekTarget *target, int32_t width, int32_t height);
/* Write the picture and release the GC; 0 when the file was written, -1 otherwise (reason
 * as CloseGC). */
VEKG_API int32_t grClose(GC *gc);
/* Set gr palette entry index (below 256) to an opaque colour. */
VEKG_API void grSetColorEntry(GC *gc, uint32_t index, int32_t red, int32_t green, int32_t blue);
/* Set gr palette entry index (below 256) to a colour with alpha. */
VEKG_API void grSetAlphaEntry(GC *gc, uint32_t index, int32_t red, int32_t green, int32_t blue,
                              int32_t alpha);
/* Draw in the colour of gr palette entry index. */
VEKG_API void grSetColor(GC *gc, uint32_t index);
/* Fill in the colour of gr palette entry index. */
VEKG_API void grSetFillColor(GC *gc, uint32_t index);
/* Set a square pen of size x size. */
VEKG_API void grSetLineWidth(GC *gc, int32_t size);
/* Set the pen height only. */
VEKG_API void grSetLineHeight(GC *gc, int32_t height);
/* Set or clear (null) the dash pattern. */
VEKG_API void grSetPattern(GC *gc, const uint32_t *pattern);
/* Draw a line. */
VEKG_API void grLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Draw a rectangle outline. */
VEKG_API void grRect(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Draw a filled rectangle with its outline. */
VEKG_API void grFillRect(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Draw text aligned on (x, y). */
VEKG_API void grText(GC *gc, int32_t x, int32_t y, const char *text);
/* Set text alignment. */
VEKG_API void grSetTextAlign(GC *gc, int32_t horizontal, int32_t vertical);
/* Set text direction. */
VEKG_API void grSetTextDirection(GC *gc, int32_t direction);
/* Draw a filled circle with its outline. */
VEKG_API void grCircle(GC *gc, int32_t cx, int32_t cy, int32_t radius);
/* Draw a circle outline. */
VEKG_API void grCircumference(GC *gc, int32_t cx, int32_t cy, int32_t radius);

/* ---- Graphs ------------------------------------------------------------ */

/* Each renderer and entry point returns 0 when it wrote the picture and -1 when it did not,
 * with a reason: EINVAL for arguments refused, else that of grInit or grClose. */

/* A sample that was not measured: VEK_UNKNOWN_SAMPLE in the int32_t series (the value
 * history, the temperature history and the week's rate series), VEK_UNKNOWN_RATE in the
 * week's uint32_t error series. An unknown sample draws nothing and takes no part in the
 * scale; the picture shows the gap. */
#define VEK_UNKNOWN_SAMPLE INT32_MIN
#define VEK_UNKNOWN_RATE UINT32_MAX

/* The line-statistics renderer: the week graph of a data block; converts the BER series and clamps the fill series in place.
 * 0 when written, -1 when refused or not written. */
VEKG_API int32_t GrTest(const char *baseName, int32_t width, int32_t height, int32_t png,
                        VekData *data);
/* Value history graph (modes 0 to 5); 0 when written, -1 otherwise. */
VEKG_API int32_t GrZovCreateImage(const char *baseName, int32_t width, int32_t height, int32_t png,
                                  const char *unitText, uint32_t mode, int32_t interval,
                                  int32_t count, const int32_t *values);
/* Temperature graph; 0 when written, -1 otherwise. When a sample is below zero, the lift
 * (5, 10, 20, 50 ... degrees) is added to every known sample of the caller's array in place and
 * stays there: drawing the same array twice lifts it twice (-18.5 then reads +1.5). */
VEKG_API int32_t GrZovCreateTempImage(const char *baseName, int32_t width, int32_t height,
                                      int32_t png, const char *unitText, uint32_t mode,
                                      int32_t interval, int32_t count, int32_t *values);
/* Powerline scatter graph of value pairs; 0 when written, -1 otherwise. */
VEKG_API int32_t GrPlcCreateImage(const char *baseName, int32_t width, int32_t height, int32_t png,
                                  int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                  const char *limitText, const char *xCaption,
                                  const char *yCaption, const char *title);

/* A zeroed data block for the week ending now, released by VekDrawGraph; null when out of
 * memory (reason ENOMEM). */
VEKG_API VekData *VekAllocData(void);
/* Draw "<baseName>.png" at 960 x 600; releases the block when flags bit 0 is set.
 * 0 when written, -1 for a null block (reason EINVAL) or a picture that could not be written. */
VEKG_API int32_t VekDrawGraph(const char *baseName, VekData *data);
/* Does nothing. */
VEKG_API void CreateImage(void);
/* Value history as "<baseName>.png"; 0 when written, -1 when refused or not written. */
VEKG_API int32_t ZovCreateImage(const char *baseName, int32_t width, int32_t height,
                                const char *unitText, uint32_t mode, int32_t interval,
                                int32_t count, const int32_t *values);
/* Temperature history (modes 0 to 3) as "<baseName>.png"; 0 when written, -1 otherwise.
 * Changes values in place as GrZovCreateTempImage does: give it a fresh copy each call. */
VEKG_API int32_t ZovCreateTempImage(const char *baseName, int32_t width, int32_t height,
                                    const char *unitText, uint32_t mode, int32_t interval,
                                    int32_t count, int32_t *values);
/* ZovCreateImage with the time axis labelled from now (seconds since the epoch) instead of
 * the current time; reproducible, and any date a 64-bit time_t holds. */
VEKG_API int32_t ZovCreateImageAt(const char *baseName, int32_t width, int32_t height,
                                  const char *unitText, uint32_t mode, int32_t interval,
                                  int32_t count, const int32_t *values, int64_t now);
/* ZovCreateTempImage with the time axis labelled from now (seconds since the epoch). */
VEKG_API int32_t ZovCreateTempImageAt(const char *baseName, int32_t width, int32_t height,
                                      const char *unitText, uint32_t mode, int32_t interval,
                                      int32_t count, int32_t *values, int64_t now);
/* Powerline scatter graph as "<baseName>.png"; 0 when written, -1 otherwise.
 * Both axes end at 600, 900, 1200, 1500 or 1800, the first that holds the largest value:
 * a pair with a value above 1800 lies outside the plot and is cut away without notice
 * (the result is still 0), so a caller with such values should tell its user. */
VEKG_API int32_t PlcCreateImage(const char *baseName, int32_t width, int32_t height,
                                int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                const char *limitText, const char *xCaption, const char *yCaption,
                                const char *title);

/* ---- Graphs on a target ------------------------------------------------ */

/* A horizontal line across the history or temperature plot at a level (a freezer's -15 C
 * alarm): on the row of its value, in its colour, its label over the line's left end. A
 * level beyond the value axis is not drawn. */
typedef struct VekThreshold {
    int32_t value;     /* in the units of the samples */
    uint32_t colour;   /* 0xRRGGBB */
    const char *label; /* in the fonts' code page; null: the value as the axis writes it */
} VekThreshold;

/* The options of the VekDraw entries. size is the caller's sizeof (VekOptions): the library
 * reads only the fields it covers and takes the default for the others, so fields are only
 * ever added at the end. A null options pointer means every default. */
typedef struct VekOptions {
    uint32_t size;
    int64_t now;      /* the time the time axis is labelled from; 0: the current time */
    char decimalMark; /* '.' or ',' for every decimal label; 0: the graph's own (the value
                       * history a comma, the others a point) */
    int32_t compression; /* how a PNG is deflated: VEK_COMPRESSION_DEFAULT (0, the bytes of the
                          * legacy entries), _FAST, _SMALL or VEK_COMPRESSION_LEVEL(0 to 9);
                          * every choice gives the same pixels, BMP files are never deflated */
    int32_t scale; /* 1 to 4 (0: 1): for screens of that many device pixels per CSS pixel, the
                    * picture drawn at the width and height given and each of its pixels written
                    * as a scale x scale block, so the file is width * scale by height * scale */
    int32_t theme; /* VEK_THEME_LIGHT (0, today's colours) or VEK_THEME_DARK: light text, grid
                    * and series on a dark page (16, 17, 20), what a BMP shows under the
                    * translucent colours of the week */
    int32_t legend;  /* non-zero: a line of colour swatches and series names under the plot */
    int32_t summary; /* non-zero: last, minimum, average and maximum of each series under the
                      * legend, in the axis' unit, unknown samples left out */
    int32_t grow;    /* with a legend or summary: non-zero makes the picture taller by their
                      * lines; 0 keeps its size and the plot gives up the rows */
    const char *title;   /* centred above the plot (the week: under it); null or "": none. The
                          * powerline's own title argument comes first */
    const char *caption; /* under the time axis (the powerline: its x caption where that
                          * argument is null); null or "": none. Texts are in the fonts' code
                          * page */
    int32_t hasLower, hasUpper; /* non-zero: lower / upper fixes that end of the value axis */
    int32_t lower, upper; /* history and temperature: the value axis' ends, in the units of the
                           * samples; samples beyond are cut at the plot's edge and marked by
                           * an arrow there. Refused (EINVAL) unless lower < upper */
    int32_t thresholdCount;     /* 0 to VEK_MAX_THRESHOLDS lines of thresholds */
    VekThreshold thresholds[4]; /* history and temperature */
} VekOptions;

#define VEK_MAX_THRESHOLDS 4

#define VEK_COMPRESSION_DEFAULT 0
#define VEK_COMPRESSION_FAST 1         /* fewer cycles, a larger file */
#define VEK_COMPRESSION_SMALL 2        /* zlib level 9 */
#define VEK_COMPRESSION_LEVEL(n) (10 + (n)) /* zlib level n, 0 (stored) to 9 */

#define VEK_THEME_LIGHT 0
#define VEK_THEME_DARK 1

/* The four graphs on a target (a file by base name or the caller's writer, PNG or BMP), at
 * any size the legacy entries accept, never changing the caller's arrays or data block.
 * 0 when written, -1 otherwise: reason EINVAL for a null target or options of a size
 * beyond the record's, a decimal mark other than 0, '.' and ',', a scale other than 0 to 4 or
 * a theme other than VEK_THEME_*; else as the legacy entry and grInitTarget. */
/* The week of VekDrawGraph, labelled from data->time (options' now does not apply); the
 * block is left as it is and never released. */
VEKG_API int32_t VekDrawWeek(const VekTarget *target, int32_t width, int32_t height,
                             const VekData *data, const VekOptions *options);
/* The value history of ZovCreateImage (modes 0 to 5). */
VEKG_API int32_t VekDrawHistory(const VekTarget *target, int32_t width, int32_t height,
                                const char *unitText, uint32_t mode, int32_t interval,
                                int32_t count, const int32_t *values, const VekOptions *options);
/* The temperature history of ZovCreateTempImage (modes 0 to 3), the samples left as they are. */
VEKG_API int32_t VekDrawTemperature(const VekTarget *target, int32_t width, int32_t height,
                                    const char *unitText, uint32_t mode, int32_t interval,
                                    int32_t count, const int32_t *values,
                                    const VekOptions *options);
/* The powerline graph of PlcCreateImage. */
VEKG_API int32_t VekDrawPowerline(const VekTarget *target, int32_t width, int32_t height,
                                  int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                  const char *limitText, const char *xCaption,
                                  const char *yCaption, const char *title,
                                  const VekOptions *options);

#ifdef __cplusplus
}
#endif

#endif /* VEKG_H */
