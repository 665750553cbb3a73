// Fuzz target for the drawing API: an interpreter that reads a sequence of
// calls with their arguments (colours, pens, dash patterns, clip rectangles,
// raster-op words, fonts, alignments, directions, texts, paths, the rectangle
// and colour helpers) and runs them on a small "BMP" picture or on a checking
// device. The checking device asserts that with clipping on no pixel leaves
// the clip rectangle; the line walk is checked against its documented count
// and endpoints. On the "BMP" picture an option bit runs the program twice,
// with the device's fast slots and with the generic ones, and both runs must
// leave the same pixels, palette and GC state. Work per input is bounded by a
// pixel budget.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "fuzz_common.h"
#include "gc/process_state.h"
#include "include/vekg.h"

namespace
{

// Pixel calls one input may cost, estimated before each call.
constexpr int64_t kBudget = 1500000;

// ---- The checking device "CHK" -----------------------------------------

struct CheckDevice {
    int32_t width = 1, height = 1;
    bool clipChecked = false; // set around calls that go through the pixel slot
    int64_t pixels = 0;
};
CheckDevice g_chk;

// Stands in for a real pixel write: it counts the call and, if ROP_CLIP is set and clipChecked is
// on, tests the point against gc->clip. All four clip edges are inclusive. The colour word is
// ignored, and opText uses the count to detect drawing that should not have happened.
void chkPixel(GC *gc, int32_t x, int32_t y, uint32_t)
{
    ++g_chk.pixels;
    if (g_chk.clipChecked && (gc->rasterOp & ROP_CLIP)) {
        const GRect &c = gc->clip;
        FUZZ_CHECK(x >= c.left && x <= c.right && y >= c.top && y <= c.bottom,
                   "pixel outside the clip rectangle with ROP_CLIP: " + std::to_string(x) + "," +
                       std::to_string(y));
    }
}
int32_t chkWidth(GC *)
{
    return g_chk.width;
}
int32_t chkHeight(GC *)
{
    return g_chk.height;
}
int32_t chkEntry(GC *gc)
{
    // The cast drops the signature, so each handler must keep exactly the parameters and return
    // type with which the library calls its slot; the compiler cannot report a mismatch here.
    RegisterGCMethod(gc, GSLOT_DRAW_PIXEL_DIRECT, reinterpret_cast<GMethod>(chkPixel));
    RegisterGCMethod(gc, GSLOT_GET_WIDTH, reinterpret_cast<GMethod>(chkWidth));
    RegisterGCMethod(gc, GSLOT_GET_HEIGHT, reinterpret_cast<GMethod>(chkHeight));
    return 0;
}
const GDevice kCheckDevice = {"CHK", chkEntry};

// ---- Interpreter state ---------------------------------------------------

// Dash patterns live here for the whole run; the last entry is always 0.
uint32_t g_patterns[4][17];

// State of one run, filled by openSession and passed to the operations that draw or read the GC.
// work only grows, through charge, and strayIndex stays set once raised, because the word written
// may still be in the picture at close.
struct Session {
    GC *gc = nullptr;
    bool bmp = false;
    int32_t width = 0, height = 0;
    int64_t work = 0;
    bool strayIndex = false; // a raw pixel word outside the palette was written
    bool compare = false;    // run again with the generic slots and compare
    std::string base;
};

// Counts the whole positions from a to b with both ends included, in either order: span(3, 7) and
// span(7, 3) are both 5. The 64-bit parameters let INT32_MIN to INT32_MAX give 2^32 without
// overflow.
int64_t span(int64_t a, int64_t b)
{
    return (a > b ? a - b : b - a) + 1;
}

int64_t penArea(const GC *gc)
{
    // A pen side below 1 is stored as given by opPen but costed as 1, so the estimate never falls
    // to zero or below. Two sides of INT32_MAX multiply to about 4.6e18, which still fits in
    // int64_t.
    int64_t w = gc->lineWidth < 1 ? 1 : gc->lineWidth;
    int64_t h = gc->lineHeight < 1 ? 1 : gc->lineHeight;
    return w * h;
}

// Pen blocks above this many pixels are large: the rasterisers write what a
// chain of them (a line, an octant, a quarter of a disc's rows) adds, so such
// a chain costs a step per point and the surface's pixels once.
constexpr int64_t kLargeBlock = 256;

bool largePen(const GC *gc)
{
    // The limit itself still counts as small: a 16 by 16 pen covers 256 pixels and is not large,
    // while 17 by 17 covers 289 and is.
    return penArea(gc) > kLargeBlock;
}

int64_t surfaceCells(const Session &s)
{
    return int64_t(s.width) * s.height;
}

// One point drawn alone: its block, cut to the surface when it is large.
int64_t pointCost(const Session &s)
{
    // A 100 by 100 pen on a 64 by 64 surface costs 4096 here, not 10000. Cutting the huge areas
    // also keeps them out of the products that callers form with this value.
    return largePen(s.gc) ? std::min(penArea(s.gc), surfaceCells(s)) : penArea(s.gc);
}

// A point of a chain, and the chain's pixels beyond its points.
int64_t chainPointCost(const Session &s)
{
    return largePen(s.gc) ? 1 : penArea(s.gc);
}

// Added once per chain, next to a charge of 1 per point. It is 0 for a small pen because
// chainPointCost has then already charged the full pen area at each point.
int64_t chainCost(const Session &s)
{
    return largePen(s.gc) ? surfaceCells(s) : 0;
}

// The longer side of the clip bounds how many points a line can have inside it, since a line has
// as many points as its longer extent. A reversed clip still gives a positive length because span
// ignores order.
int64_t clipSpan(const GC *gc)
{
    const GRect &c = gc->clip;
    int64_t w = span(c.left, c.right), h = span(c.top, c.bottom);
    return w > h ? w : h;
}

// Charge the estimated pixel calls of the next operation; false: skip it.
bool charge(Session &s, int64_t pixels)
{
    // A refused operation leaves work unchanged, so a cheaper one later can still run. The
    // decision must depend only on values that the fast and generic runs share; otherwise one run
    // would skip a call that the other makes, and their pictures would differ for no fault of the
    // slots.
    if (pixels < 0 || s.work + pixels > kBudget)
        return false;
    s.work += pixels;
    return true;
}

int64_t lineCost(const Session &s, int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    int64_t len = std::max(span(x1, x2), span(y1, y2));
    // With a clip 64 wide and 48 high and a 2 by 3 pen, a line from (0,0) to (1000,10) has 1001
    // points, is cut to 64 and costs 64 * 6 = 384.
    return std::min(len, clipSpan(s.gc)) * chainPointCost(s) + chainCost(s);
}

int32_t coord(FuzzReader &in, const Session &s)
{
    uint8_t c = in.u8();
    // Seven byte values in eight give a general coordinate. The other 32 choose evenly among the
    // surface's borders: the last valid column and row, the first ones beyond them, and values
    // around zero.
    if (c < 224)
        return in.range(-1000, 1000);
    const int32_t edges[] = {-1, 0, s.width - 1, s.width, s.height - 1, s.height, 1, -2};
    return edges[c % 8];
}

int32_t lineCoord(FuzzReader &in, const Session &s)
{
    static const int32_t extremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
    uint8_t c = in.u8();
    // The int32_t extremes come up for 8 of 256 byte values and exercise overflow in line and
    // point arithmetic. Values 200 to 247 go on to coord, which reads a selector byte of its own.
    if (c >= 248)
        return extremes[c % 4];
    return c < 200 ? in.range(-1000, 1000) : coord(in, s);
}

// The four edges are read independently, so left may exceed right and top may exceed bottom; code
// that takes the result has to cope with reversed rectangles.
GRect rect(FuzzReader &in, const Session &s)
{
    GRect r;
    r.left = coord(in, s);
    r.top = coord(in, s);
    r.right = coord(in, s);
    r.bottom = coord(in, s);
    return r;
}

// Rectangle-helper values: wide, but with room for the sums they form.
int32_t helperValue(FuzzReader &in)
{
    // A quarter of the int32_t range is at most 2^29 in magnitude, so left + right stays within
    // 2^30 and the checks in opRectHelpers can add two edges without overflow.
    return in.u8() < 128 ? in.range(-1000, 1000) : in.i32() / 4;
}

// Mostly small indices from 0 to 31, and for one byte value in eight any 32-bit word, so the
// palette calls also meet indices far out of range.
uint32_t paletteIndex(FuzzReader &in)
{
    uint8_t c = in.u8();
    return c < 224 ? uint32_t(c % 32) : in.u32();
}

// ---- Checks of documented results ----------------------------------------

struct LineWalk {
    // The walk's state is global because the callback receives only the GC and the point, with no
    // argument for context. active is true just for the duration of GDrawLineCB, which exposes a
    // callback made at any other time.
    bool active = false;
    int64_t calls = 0;
    int32_t lastX = 0, lastY = 0;
    int32_t firstX = 0, firstY = 0;
    bool draw = false;
};
LineWalk g_walk;

void walkPixel(GC *gc, int32_t x, int32_t y)
{
    FUZZ_CHECK(g_walk.active, "line callback outside a walk");
    if (g_walk.calls == 0) {
        FUZZ_CHECK(x == g_walk.firstX && y == g_walk.firstY, "walk does not start at the start");
    } else {
        // The coordinates are widened before the subtraction so it cannot overflow. A step may
        // change x, y or both by one; a repeated point fails, as it would raise the count without
        // advancing.
        int64_t dx = int64_t(x) - g_walk.lastX, dy = int64_t(y) - g_walk.lastY;
        FUZZ_CHECK(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && (dx || dy),
                   "walk steps are not to a neighbouring pixel");
    }
    ++g_walk.calls;
    g_walk.lastX = x;
    g_walk.lastY = y;
    if (g_walk.draw)
        GDrawPointCoord(gc, x, y);
}

// The documented clamp: into left..right, then top..bottom, low edge first.
void clampPoint(int32_t &x, int32_t &y, const GRect &r)
{
    if (x < r.left)
        x = r.left;
    // In a reversed range the high edge decides: with left 10 and right 5, x = 0 is first raised
    // to 10 and then lowered to 5. Swapping the two tests would give 10 instead.
    if (x > r.right)
        x = r.right;
    if (y < r.top)
        y = r.top;
    if (y > r.bottom)
        y = r.bottom;
}

// Predicts the walk independently and compares. Both endpoints are clamped to the clip whatever
// the raster op is, and the count is the longer inclusive extent. With a clip of 0..9 both ways,
// (-5,2) to (20,4) becomes (0,2) to (9,4), so 10 calls are expected, starting and ending at those
// points.
void checkedLineWalk(FuzzReader &in, Session &s)
{
    int32_t x1 = lineCoord(in, s), y1 = lineCoord(in, s);
    int32_t x2 = lineCoord(in, s), y2 = lineCoord(in, s);
    int32_t cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    clampPoint(cx1, cy1, s.gc->clip);
    clampPoint(cx2, cy2, s.gc->clip);
    int64_t expected = std::max(span(cx1, cx2), span(cy1, cy2));
    g_walk = LineWalk();
    g_walk.draw = in.u8() & 1;
    // Drawn points are charged at pointCost, not at the chain rate, because walkPixel draws each
    // one by a separate call and every call writes its whole block.
    if (!charge(s, expected * (g_walk.draw ? pointCost(s) : 1)))
        return;
    g_walk.active = true;
    g_walk.firstX = cx1;
    g_walk.firstY = cy1;
    GDrawLineCB(s.gc, x1, y1, x2, y2, walkPixel);
    g_walk.active = false;
    FUZZ_CHECK(g_walk.calls == expected, "line walk calls " + std::to_string(g_walk.calls) +
                                             " expected " + std::to_string(expected));
    FUZZ_CHECK(g_walk.lastX == cx2 && g_walk.lastY == cy2, "walk does not end at the end");
}

void checkClipRect(Session &s, const GRect &req)
{
    GSetClipRect(s.gc, &req);
    GRect screen = {0, 0, s.width - 1, s.height - 1};
    const GRect &c = s.gc->clip;
    // The edges are inclusive, so sharing a single row or column counts as overlap. On a 64 by 64
    // surface a request for columns 63 to 80 overlaps, while one for 64 to 80 does not and must be
    // kept uncut.
    bool overlap = !(req.right < screen.left || screen.right < req.left ||
                     req.bottom < screen.top || screen.bottom < req.top);
    if (!overlap) {
        FUZZ_CHECK(c.left == req.left && c.top == req.top && c.right == req.right &&
                       c.bottom == req.bottom,
                   "clip outside the screen not kept as requested");
        return;
    }
    // Overlap already means that left and top are not past the far edges and that right and bottom
    // are not before 0. One cut per edge is therefore enough to bring all four onto the screen,
    // even when the request is reversed.
    GRect e = req;
    if (screen.right < e.right)
        e.right = screen.right;
    if (e.left < screen.left)
        e.left = screen.left;
    if (screen.bottom < e.bottom)
        e.bottom = screen.bottom;
    if (e.top < screen.top)
        e.top = screen.top;
    FUZZ_CHECK(c.left == e.left && c.top == e.top && c.right == e.right && c.bottom == e.bottom,
               "clip not cut to the screen");
}

void checkTextRect(Session &s, int32_t left, int32_t top, const char *text)
{
    GRect r = {left, top, 0, 0};
    GTextRect(s.gc, &r, text);
    int64_t n = text ? int64_t(std::strlen(text)) : 0;
    const GFont &f = g_font[s.gc->font];
    // The rectangle is inclusive, hence the - 1: five characters of a font 6 wide and 8 high give
    // 29 along and 7 across. An empty or null text gives -1 along, so the far edge lies one before
    // the near one.
    int64_t along = int64_t(f.width) * n - 1;
    int64_t across = int64_t(f.height) - 1;
    // Only direction 0 keeps the text's length on the x axis; for 1, 2 and 3 the expected width
    // and height change places.
    bool horizontal = s.gc->textDirection == 0;
    FUZZ_CHECK(r.left == left && r.top == top, "text rect moved its corner");
    FUZZ_CHECK(r.right == int32_t(left + (horizontal ? along : across)) &&
                   r.bottom == int32_t(top + (horizontal ? across : along)),
               "text rect size");
}

// ---- Operations ----------------------------------------------------------

void opColour(FuzzReader &in, Session &s)
{
    GC *gc = s.gc;
    switch (in.u8() % 6) {
    case 0:
        GSetFGColor(gc, in.u32());
        break;
    case 1:
        GSetBGColor(gc, in.u32());
        break;
    case 2:
        grSetColor(gc, paletteIndex(in));
        break;
    case 3:
        grSetFillColor(gc, paletteIndex(in));
        break;
    case 4:
        grSetColorEntry(gc, paletteIndex(in), in.i32(), in.i32(), in.i32());
        break;
    default:
        grSetAlphaEntry(gc, paletteIndex(in), in.range(-300, 300), in.range(-300, 300),
                        in.range(-300, 300), in.range(-300, 300));
    }
    // The picture stores one byte per pixel, so the device words kept in the GC must fit in a byte
    // even after a palette index or colour taken from any 32 bits.
    if (s.bmp)
        FUZZ_CHECK(gc->fgBytes < 256 && gc->bgBytes < 256, "device word beyond the palette");
}

void opPen(FuzzReader &in, Session &s)
{
    // Mostly -3..12; now and then a pen far larger than the surface.
    static const int32_t large[] = {17, 100, 1024, 8192, 1 << 30, INT32_MAX};
    const uint16_t raw = in.u16();
    // One raw value in 16 picks a huge pen. The others give -3 to 12, so sizes of zero and below
    // occur as well; the setters must store them unchanged, as the checks below compare with v
    // itself.
    const int32_t v = raw >= 0xF000 ? large[raw % 6] : -3 + raw % 16;
    switch (in.u8() % 4) {
    case 0: {
        int32_t old = s.gc->lineWidth;
        FUZZ_CHECK(GSetLineWidth(s.gc, v) == old && s.gc->lineWidth == v, "line width");
        break;
    }
    case 1: {
        int32_t old = s.gc->lineHeight;
        FUZZ_CHECK(GSetLineHeight(s.gc, v) == old && s.gc->lineHeight == v, "line height");
        break;
    }
    case 2:
        grSetLineWidth(s.gc, v);
        FUZZ_CHECK(s.gc->lineWidth == v && s.gc->lineHeight == v, "square pen");
        break;
    default:
        grSetLineHeight(s.gc, v);
    }
}

void opPattern(FuzzReader &in, Session &s)
{
    uint8_t c = in.u8();
    if (c % 5 == 4) {
        (c & 8 ? grSetPattern : GSetPattern)(s.gc, nullptr);
        return;
    }
    // The GC keeps this pointer rather than a copy, as the check below shows, so the buffer must
    // outlive the call. Static storage also gives both runs of a comparison the same address. All
    // 17 entries are rewritten before use, so nothing from an earlier run leaks in.
    uint32_t *p = g_patterns[c % 4];
    size_t n = in.u8() % 16;
    uint8_t kind = in.u8() % 4;
    for (size_t i = 0; i < 16; ++i) {
        // A value is read for all 16 entries, even those past n that become 0, so a change of n
        // does not shift the rest of the input. Kind 0 yields 0 to 5 and can end the pattern
        // early; kinds 2 and 3 yield lengths 1 to 8.
        uint32_t v = kind == 0 ? in.u8() % 6 : kind == 1 ? in.u32() : 1 + in.u8() % 8;
        p[i] = i < n ? v : 0;
    }
    if (kind == 3)
        p[0] = 0; // a first entry 0 draws every point
    p[16] = 0;
    (c & 8 ? grSetPattern : GSetPattern)(s.gc, p);
    FUZZ_CHECK(s.gc->pattern == p && s.gc->patternIndex == 0 && s.gc->patternOn == 1 &&
                   s.gc->patternCount == p[0],
               "pattern restart");
}

void opState(FuzzReader &in, Session &s)
{
    GC *gc = s.gc;
    switch (in.u8() % 6) {
    case 0: {
        static const uint32_t rops[] = {0, ROP_CLIP, ROP_FILL, ROP_CLIP | ROP_FILL, 0x201};
        uint8_t c = in.u8();
        uint32_t rop = c < 200 ? rops[c % 5] : in.u32();
        uint32_t old = GGetRasterOp(gc);
        FUZZ_CHECK(GSetRasterOp(gc, rop) == old && GGetRasterOp(gc) == rop, "raster op");
        break;
    }
    case 1: {
        int32_t f = in.u8() < 200 ? in.range(-2, 4) : in.i32();
        GSetFont(gc, f);
        // A font number outside 0 to g_fonts - 1 must select font 0. The text operations rely on
        // this when they index g_font with gc->font.
        FUZZ_CHECK(gc->font == (f >= 0 && f < g_fonts ? f : 0), "font");
        break;
    }
    case 2: {
        int32_t h = in.u8() < 200 ? in.range(-1, 3) : in.i32();
        int32_t v = in.u8() < 200 ? in.range(-1, 3) : in.i32();
        (in.u8() & 1 ? grSetTextAlign : GSetTextAlign)(gc, h, v);
        // Only 0 and 2 are kept as given; every other value is stored as 1, so both -1 and 3
        // become 1.
        FUZZ_CHECK(gc->textAlignH == (h == 0 || h == 2 ? h : 1) &&
                       gc->textAlignV == (v == 0 || v == 2 ? v : 1),
                   "text alignment");
        break;
    }
    case 3: {
        int32_t d = in.i32();
        (in.u8() & 1 ? grSetTextDirection : GSetTextDirection)(gc, d);
        // The two low bits are kept, so 5 becomes 1 and -1 becomes 3.
        FUZZ_CHECK(gc->textDirection == (d & 3), "text direction");
        break;
    }
    case 4:
        checkClipRect(s, rect(in, s));
        break;
    default: {
        GRect screen;
        GGetScreenRect(gc, &screen);
        FUZZ_CHECK(screen.left == 0 && screen.top == 0 && screen.right == s.width - 1 &&
                       screen.bottom == s.height - 1,
                   "screen rect");
        FUZZ_CHECK(GGetWidth(gc) == s.width && GGetHeight(gc) == s.height, "size");
        // The results of these calls are dropped: they run here so that the getters, the
        // conversion and the begin and end calls are exercised in whatever state the program has
        // reached.
        GGetFGColor(gc);
        GGetBGColor(gc);
        GConvBytesToColor(gc, in.u32());
        GDrawBegin(gc);
        GDrawEnd(gc);
    }
    }
}

void opPixel(FuzzReader &in, Session &s)
{
    int32_t x = lineCoord(in, s), y = lineCoord(in, s);
    if (in.u8() & 1) {
        uint32_t word = in.u32();
        bool inside = x >= 0 && x < s.width && y >= 0 && y < s.height;
        // Only the low byte is compared, as that is what a one-byte pixel can hold. With such a
        // byte in the picture closeSession no longer insists that the file was written; a word
        // aimed outside the surface does not count.
        if (s.bmp && inside && (word & 0xFF) >= BmpPictureOf(s.gc)->state.paletteCount)
            s.strayIndex = true;
        // This call hands the point straight to the device without clipping, so a pixel outside
        // the clip is legitimate here and the check is suspended. It must be switched on again at
        // once, or later operations would go unchecked.
        g_chk.clipChecked = false;
        GDrawPixelDirect(s.gc, x, y, word);
        g_chk.clipChecked = true;
        return;
    }
    if (!charge(s, pointCost(s)))
        return;
    if (in.u8() & 1) {
        GDrawPointCoord(s.gc, x, y);
    } else {
        GPoint p = {x, y};
        GDrawPoint(s.gc, &p);
    }
}

void opLine(FuzzReader &in, Session &s)
{
    int32_t x1 = lineCoord(in, s), y1 = lineCoord(in, s);
    int32_t x2 = lineCoord(in, s), y2 = lineCoord(in, s);
    if (!charge(s, lineCost(s, x1, y1, x2, y2)))
        return;
    GPoint a = {x1, y1}, b = {x2, y2};
    switch (in.u8() % 4) {
    case 0:
        GDrawLineCoord(s.gc, x1, y1, x2, y2);
        break;
    case 1:
        GDrawLinePoint(s.gc, &a, &b);
        break;
    case 2:
        grLine(s.gc, x1, y1, x2, y2);
        break;
    default:
        GCDrawLineCoord(s.gc, x1, y1, x2, y2);
    }
}

void opRect(FuzzReader &in, Session &s)
{
    GRect r = rect(in, s);
    // Both sides are bounded by the longer side of the clip, which may overestimate the shorter
    // one but never charges less than the clipped extent.
    int64_t w = std::min(span(r.left, r.right), clipSpan(s.gc));
    int64_t h = std::min(span(r.top, r.bottom), clipSpan(s.gc));
    uint8_t c = in.u8() % 9;
    bool fill = c >= 4;
    int64_t rows = c >= 7 ? span(r.top, r.bottom) : h; // plain fills walk every row
    if (c == 6) {
        rows = s.height;
        w = s.width;
    }
    // A solid fill in a large pen is one block; a dashed one writes each pixel
    // once and scans the surface's columns per row; other fills are rows of points.
    const int64_t outline = 2 * (w + h) * chainPointCost(s) + 4 * chainCost(s);
    // With a 2 by 2 pen and no cut by the clip, a filled rectangle of 10 by 5 costs 5 * 10 * 4 =
    // 200, and the outline adds 2 * 15 * 4 = 120. The charge for a fill is the sum, 320.
    const int64_t filling = !largePen(s.gc)  ? rows * w * penArea(s.gc)
                            : !s.gc->pattern ? surfaceCells(s)
                                             : rows * (w + s.width) + surfaceCells(s);
    if (!charge(s, fill ? filling + outline : outline))
        return;
    GPoint a = {r.left, r.top}, b = {r.right, r.bottom};
    uint32_t rop = GGetRasterOp(s.gc);
    switch (c) {
    case 0:
        GDrawRectCoord(s.gc, r.left, r.top, r.right, r.bottom);
        break;
    case 1:
        GDrawRectPoint(s.gc, &a, &b);
        break;
    case 2:
        GDrawRect(s.gc, &r);
        break;
    case 3:
        grRect(s.gc, r.left, r.top, r.right, r.bottom);
        break;
    case 4:
        grFillRect(s.gc, r.left, r.top, r.right, r.bottom);
        FUZZ_CHECK(GGetRasterOp(s.gc) == rop, "grFillRect changed the raster op");
        break;
    case 5:
        GCDrawRectCoord(s.gc, r.left, r.top, r.right, r.bottom);
        break;
    case 6:
        GClear(s.gc);
        break;
    case 7:
        GFillRectCoord(s.gc, r.left, r.top, r.right, r.bottom);
        break;
    default:
        if (in.u8() & 1)
            GFillRectPoint(s.gc, &a, &b);
        else
            GFillRect(s.gc, &r);
    }
}

void opCircle(FuzzReader &in, Session &s)
{
    int32_t cx = coord(in, s), cy = coord(in, s);
    int32_t r = in.range(-1000, 1000);
    const uint8_t raw = in.u8();
    uint8_t c = raw % 5;
    GRect box = rect(in, s);
    if (c == 2) {
        // Half of the shorter side is the radius assumed for the estimate: columns 10 to 31 give
        // 21 >> 1 = 10, rows 0 to 8 give 4, so r is 4. The drawing call itself receives the box,
        // not this value.
        int64_t rw = (int64_t(box.right) - box.left) >> 1,
                rh = (int64_t(box.bottom) - box.top) >> 1;
        r = int32_t(std::min(rw, rh));
    }
    int64_t ar = r < 0 ? -int64_t(r) : r;
    bool filled = c == 3 || (GGetRasterOp(s.gc) & ROP_FILL);
    // Eight octants of at most ar + 1 points each. For radius 10 and a pen of one pixel that is
    // 88; if filled, four quarters of 11 rows with up to 21 points add 924.
    int64_t cost = (8 * ar + 8) * chainPointCost(s) + 8 * chainCost(s);
    // A disc in a large pen writes each pixel once per quarter of its rows; a
    // dashed one walks each row's points and scans the surface's columns.
    const int64_t rowPoints = std::min(2 * ar + 1, clipSpan(s.gc));
    if (filled && largePen(s.gc))
        cost += (4 * ar + 4) * (s.gc->pattern ? rowPoints + s.width : 1) + 4 * surfaceCells(s);
    else if (filled)
        cost += (4 * ar + 4) * rowPoints * penArea(s.gc);
    // Outlines of huge radii skip what cannot reach the surface: they cost
    // about the pixels on it.
    static const int32_t hugeRadii[] = {INT32_MAX, 1 << 30, 1000000007, 65536};
    // The cheap estimate holds for outlines only. Case 2 is left out because its radius comes from
    // the box, case 3 because it fills whatever the raster op says, and ROP_FILL because a filled
    // disc of that size has far more pixels to write.
    if (raw >= 250 && c != 2 && c != 3 && !(GGetRasterOp(s.gc) & ROP_FILL)) {
        r = hugeRadii[raw % 4];
        int64_t side = std::max<int64_t>(s.gc->lineWidth, s.gc->lineHeight);
        cost = 16 * (s.width + s.height + 2 * std::max<int64_t>(side, 1) + 4) * chainPointCost(s) +
               8 * chainCost(s);
    }
    if (!charge(s, cost))
        return;
    GPoint p = {cx, cy};
    uint32_t rop = GGetRasterOp(s.gc);
    switch (c) {
    case 0:
        GDrawCircleCoord(s.gc, cx, cy, r);
        break;
    case 1:
        GDrawCirclePoint(s.gc, &p, r);
        break;
    case 2:
        GDrawCircleRect(s.gc, &box);
        break;
    case 3:
        grCircle(s.gc, cx, cy, r);
        FUZZ_CHECK(GGetRasterOp(s.gc) == rop, "grCircle changed the raster op");
        break;
    default:
        grCircumference(s.gc, cx, cy, r);
    }
}

void opText(FuzzReader &in, Session &s)
{
    std::unique_ptr<char[]> text = in.textOrNull(40);
    int32_t x = coord(in, s), y = coord(in, s);
    size_t n = text ? std::strlen(text.get()) : 0;
    const GFont &f = g_font[s.gc->font];
    uint8_t c = in.u8() % 5;
    if (c == 0) {
        checkTextRect(s, x, y, text.get());
        return;
    }
    // Counts every dot of each character cell as a drawn point, an upper bound that needs no look
    // at the glyphs: three characters of 6 by 8 are charged as 144 points.
    int64_t cells = int64_t(n) * f.width * f.height;
    if (!charge(s, cells * pointCost(s)))
        return;
    int64_t before = g_chk.pixels;
    switch (c) {
    case 1: {
        GRect box = {x, y, x + 10, y + 10};
        GDrawText(s.gc, &box, text.get());
        break;
    }
    case 2: {
        GPoint p = {x, y};
        GDrawTextPoint(s.gc, &p, text.get());
        break;
    }
    case 3:
        GDrawTextCoord(s.gc, x, y, text.get());
        break;
    default:
        grText(s.gc, x, y, text.get());
    }
    // Only the checking device updates g_chk.pixels, so the test would prove nothing on the
    // picture and is limited to the other case.
    if (!s.bmp && n == 0)
        FUZZ_CHECK(g_chk.pixels == before, "an empty or null text drew pixels");
}

void opPath(FuzzReader &in, Session &s)
{
    GC *gc = s.gc;
    uint8_t c = in.u8() % 7;
    if (c < 2) {
        int32_t x = coord(in, s), y = coord(in, s);
        GPoint p = {x, y};
        (c == 0 ? GMoveToPointCoord(gc, x, y) : GMoveToPoint(gc, &p));
        FUZZ_CHECK(gc->curX == x && gc->curY == y, "move");
        return;
    }
    if (c < 4) {
        int32_t x = coord(in, s), y = coord(in, s);
        if (!charge(s, lineCost(s, gc->curX, gc->curY, x, y)))
            return;
        GPoint p = {x, y};
        (c == 2 ? GLineToPointCoord(gc, x, y) : GLineToPoint(gc, &p));
        FUZZ_CHECK(gc->curX == x && gc->curY == y, "line to");
        return;
    }
    int32_t n = in.range(-2, 16);
    // The calls below receive n itself, so they also meet zero and negative counts, while k sizes
    // the arrays. The extra element in each array keeps the allocation non-empty when k is 0.
    size_t k = size_t(n > 0 ? n : 0);
    std::unique_ptr<GPoint[]> pts(new GPoint[k + 1]);
    std::unique_ptr<int32_t[]> xs(new int32_t[k + 1]), ys(new int32_t[k + 1]);
    int64_t cost = 0;
    for (size_t i = 0; i < k; ++i) {
        pts[i] = {coord(in, s), coord(in, s)};
        xs[i] = pts[i].x;
        ys[i] = pts[i].y;
        size_t j = i ? i - 1 : 0;
        cost += lineCost(s, pts[j].x, pts[j].y, pts[i].x, pts[i].y);
    }
    // The closing edge is charged even if the path turns out to be open, since the byte that
    // decides this is read only after the charge.
    if (k)
        cost += lineCost(s, pts[k - 1].x, pts[k - 1].y, pts[0].x, pts[0].y);
    if (!charge(s, cost))
        return;
    int32_t curX = gc->curX, curY = gc->curY;
    bool closed = in.u8() & 1;
    if (c == 4)
        (closed ? GPolygonPoint : GPolyLinePoint)(gc, n, pts.get());
    else
        (closed ? GPolygonCoord : GPolyLineCoord)(gc, n, xs.get(), ys.get());
    FUZZ_CHECK(gc->curX == curX && gc->curY == curY, "a path moved the current point");
}

void opRectHelpers(FuzzReader &in)
{
    GRect r = {helperValue(in), helperValue(in), helperValue(in), helperValue(in)};
    GRect ref = {helperValue(in), helperValue(in), helperValue(in), helperValue(in)};
    GRect orig = r;
    switch (in.u8() % 7) {
    case 0:
        NormRect(&r);
        FUZZ_CHECK(r.left == orig.left && r.top == orig.top && r.right >= r.left &&
                       r.bottom >= r.top,
                   "NormRect");
        break;
    case 1:
    case 2:
    case 3: {
        uint8_t which = in.u8() % 3;
        (which == 0 ? CenterRectH : which == 1 ? CenterRectV : CenterRect)(&r, &ref);
        bool h = which != 1, v = which != 0;
        FUZZ_CHECK(r.right - r.left == orig.right - orig.left &&
                       r.bottom - r.top == orig.bottom - orig.top,
                   "centring changed the size");
        // Midpoints are compared after halving because an exact centre may not exist. For a
        // reference of 0 to 9 the midpoint is 4, and both 3 to 6 (sum 9) and 2 to 6 (sum 8) meet
        // it.
        if (h)
            FUZZ_CHECK((r.left + r.right) >> 1 == (ref.left + ref.right) >> 1, "centre column");
        if (v)
            FUZZ_CHECK((r.top + r.bottom) >> 1 == (ref.top + ref.bottom) >> 1, "centre row");
        break;
    }
    case 4: {
        GPoint p = {ref.left, ref.top};
        CenterRectToPoint(&r, &p);
        FUZZ_CHECK((r.left + r.right) >> 1 == p.x && (r.top + r.bottom) >> 1 == p.y,
                   "CenterRectToPoint");
        break;
    }
    case 5: {
        int32_t amount = helperValue(in) / 2;
        GRect dst;
        ExtendRect(&dst, &r, amount);
        FUZZ_CHECK(dst.left == r.left - amount && dst.right == r.right + amount &&
                       dst.top == r.top - amount && dst.bottom == r.bottom + amount,
                   "ExtendRect");
        // Source and destination are the same object here, so ExtendRect must not read an edge
        // that it has already overwritten.
        ExtendRect(&r, &r, amount);
        FUZZ_CHECK(r.left == dst.left && r.bottom == dst.bottom, "ExtendRect in place");
        break;
    }
    default: {
        GPoint p = {r.left, r.top};
        GPoint q = p;
        int32_t inside = ClipPointAgainstRect(&q, &ref);
        bool refWellFormed = ref.left <= ref.right && ref.top <= ref.bottom;
        // A reversed rectangle may move a coordinate and back: then 0 for a point unchanged.
        if (refWellFormed)
            FUZZ_CHECK(inside == (q.x == p.x && q.y == p.y) && q.x >= ref.left &&
                           q.x <= ref.right && q.y >= ref.top && q.y <= ref.bottom,
                       "ClipPointAgainstRect");
        else if (inside)
            FUZZ_CHECK(q.x == p.x && q.y == p.y, "ClipPointAgainstRect moved an inside point");
        int32_t mask = ClipRectAgainstRect(&r, &ref);
        FUZZ_CHECK(mask >= 0 && mask <= 15, "ClipRectAgainstRect mask");
        bool wellFormed = refWellFormed && orig.left <= orig.right && orig.top <= orig.bottom;
        // Uses the copy taken at the start, because ClipRectAgainstRect has already modified r by
        // this point.
        bool overlap = !(orig.right < ref.left || ref.right < orig.left || orig.bottom < ref.top ||
                         ref.bottom < orig.top);
        if (wellFormed && overlap)
            FUZZ_CHECK(r.left >= ref.left && r.right <= ref.right && r.top >= ref.top &&
                           r.bottom <= ref.bottom,
                       "clipped rectangle outside the clip");
        if (!overlap)
            FUZZ_CHECK(mask == 0 && std::memcmp(&r, &orig, sizeof r) == 0,
                       "no overlap changed the rectangle");
    }
    }
}

void opColourHelpers(FuzzReader &in)
{
    int32_t r = in.i32(), g = in.i32(), b = in.i32(), a = in.i32();
    uint32_t c = SetColorRGBA(r, g, b, a);
    // Each channel keeps its low eight bits instead of saturating: 256 packs as 0 and -1 as 255.
    FUZZ_CHECK(GetColorRed(c) == (r & 255) && GetColorGreen(c) == (g & 255) &&
                   GetColorBlue(c) == (b & 255) && GetColorAlpha(c) == (a & 255),
               "colour packing");
    FUZZ_CHECK(GetColorAlpha(SetColorRGB(r, g, b)) == 255, "SetColorRGB alpha");
    uint32_t raw = in.u32();
    uint32_t yuv = RGBToYUV(raw), rgb = YUVToRGB(raw), bw = RGBToBW(raw);
    FUZZ_CHECK(GetColorAlpha(yuv) == 255 && GetColorAlpha(rgb) == 255 && GetColorAlpha(bw) == 255,
               "conversions are opaque");
    FUZZ_CHECK(GetColorRed(bw) == GetColorGreen(bw) && GetColorGreen(bw) == GetColorBlue(bw),
               "RGBToBW is grey");
    // The red byte of an RGBToYUV result holds the luminance, and RGBToBW must arrive at the same
    // number, rounding included.
    FUZZ_CHECK(GetColorRed(bw) == GetColorRed(yuv), "grey equals luminance");
}

// A second picture while one is open is its own: drawn and written, it
// leaves the first as it was.
void opSecondOpen(Session &s)
{
    if (!s.bmp)
        return;
    const BmpPicture *first = BmpPictureOf(s.gc);
    const std::vector<uint8_t> frame(first->state.buffer,
                                     first->state.buffer + size_t(s.width) * size_t(s.height));
    // The list head is remembered because opening and closing the second picture must leave the
    // global list exactly where it was, with the second GC unlinked.
    GC *head = g_pGCList;
    std::string other = fuzzDir() + "/other";
    GC *second = grInit(other.c_str(), 8, 8, 1);
    FUZZ_CHECK(second != nullptr, "second grInit while open");
    grLine(second, 0, 0, 7, 7);
    FUZZ_CHECK(grClose(second) == 0, "second picture written");
    std::remove((other + ".png").c_str());
    FUZZ_CHECK(g_pGCList == head, "second picture left a GC registered");
    FUZZ_CHECK(std::vector<uint8_t>(first->state.buffer, first->state.buffer + frame.size()) ==
                   frame,
               "second picture harmed the first");
    FUZZ_CHECK(GGetWidth(s.gc) == s.width, "second grInit changed the size");
}

void opFreshGC()
{
    GC *gc = AllocGC();
    FUZZ_CHECK(gc != nullptr, "AllocGC");
    FUZZ_CHECK(gc->lineWidth == 1 && gc->lineHeight == 1 && !gc->next && !gc->device &&
                   gc->rasterOp == 0 && gc->font == 0 && !gc->pattern,
               "AllocGC defaults");
    // Before any device installs its own methods the fill slot must already point to the generic
    // routine, so that a device which registers only a few slots can still fill.
    FUZZ_CHECK(gc->methods[GSLOT_FILL_RECT_COORD] == reinterpret_cast<GMethod>(GCFillRectCoord),
               "AllocGC default slot");
    FreeGC(gc);
}

void openSession(FuzzReader &in, Session &s)
{
    // Bit 0 picks the checking device, bit 1 goes to grInit, bit 2 selects the strip, bit 3 its
    // second row and bit 4 the comparison. For example, 20 means a picture of 300 by 1 that is run
    // twice. The comparison is ignored on the checking device.
    uint8_t options = in.u8();
    s.bmp = !(options & 1);
    s.compare = s.bmp && (options & 16);
    s.width = in.range(1, 64);
    s.height = in.range(1, 64);
    if (options & 4) {
        s.width = 300; // a wide strip, one or two rows
        s.height = 1 + (options >> 3 & 1);
    }
    s.base = fuzzDir() + "/draw";
    if (s.bmp) {
        s.gc = grInit(s.base.c_str(), s.width, s.height, options & 2 ? 1 : 0);
        FUZZ_CHECK(s.gc != nullptr, "grInit of a valid size");
        return;
    }
    g_chk = CheckDevice();
    g_chk.width = s.width;
    g_chk.height = s.height;
    g_chk.clipChecked = true;
    // Registration has to come before OpenGC, which finds the device by its name and must return
    // this same GC. It is released in closeSession by CloseGC and then FreeGC, whereas a picture
    // is released by grClose alone.
    GC *gc = RegisterDeviceGC(&kCheckDevice);
    FUZZ_CHECK(gc != nullptr, "register CHK");
    FUZZ_CHECK(OpenGC("CHK", nullptr) == gc, "open CHK");
    s.gc = gc;
}

void closeSession(Session &s)
{
    if (s.bmp) {
        grClose(s.gc);
        int32_t status = BmpLastCloseStatus();
        // After a stray index either outcome is accepted. In all other cases the picture must have
        // been written, whatever was drawn.
        if (!s.strayIndex)
            FUZZ_CHECK(status == 0, "a drawn picture was not written");
    } else {
        CloseGC(s.gc);
        FreeGC(s.gc);
    }
}

// The interpreter: up to 256 operations from the rest of the input.
void runProgram(FuzzReader &in, Session &s)
{
    for (int step = 0; step < 256 && !in.empty(); ++step) {
        // Colours, state changes and lines own two of the 16 codes each, so they turn up twice as
        // often as the others. An operation that is skipped for its cost still uses up a step.
        switch (in.u8() % 16) {
        case 0:
        case 1:
            opColour(in, s);
            break;
        case 2:
            opPen(in, s);
            break;
        case 3:
            opPattern(in, s);
            break;
        case 4:
        case 5:
            opState(in, s);
            break;
        case 6:
            opPixel(in, s);
            break;
        case 7:
        case 8:
            opLine(in, s);
            break;
        case 9:
            checkedLineWalk(in, s);
            break;
        case 10:
            opRect(in, s);
            break;
        case 11:
            opCircle(in, s);
            break;
        case 12:
            opText(in, s);
            break;
        case 13:
            opPath(in, s);
            break;
        case 14:
            (in.u8() & 1 ? opRectHelpers(in) : opColourHelpers(in));
            break;
        default:
            (in.u8() & 1 ? opSecondOpen(s) : opFreshGC());
        }
    }
}

// What a run leaves on the open "BMP" picture: its pixels, the palette in use
// and the GC's drawing state (every field between the links and the methods).
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> state;
};

Picture snapshot(const Session &s)
{
    Picture p;
    for (int32_t y = 0; y < s.height; ++y) {
        const BmpPicture *picture = BmpPictureOf(s.gc);
        // Rows are located by the stride but only width bytes are copied, so any padding between
        // rows stays out of the comparison.
        const uint8_t *row = picture->state.buffer + size_t(y) * size_t(picture->state.stride);
        p.pixels.insert(p.pixels.end(), row, row + s.width);
    }
    const BmpPicture *picture = BmpPictureOf(s.gc);
    const uint8_t *palette = &picture->info.palette[0][0];
    p.palette.assign(palette, palette + 4 * picture->state.paletteCount);
    const uint8_t *gc = reinterpret_cast<const uint8_t *>(s.gc);
    // Stops before the method table because the slots are meant to differ between the two runs. A
    // field added to GC between fgColor and methods joins the comparison without a change here, so
    // it must not hold anything that varies from run to run.
    p.state.assign(gc + offsetof(GC, fgColor), gc + offsetof(GC, methods));
    return p;
}

std::string firstDifference(const Picture &fast, const Picture &generic, int32_t width)
{
    if (fast.state != generic.state)
        return "GC state";
    if (fast.palette != generic.palette)
        return "palette";
    // Both pictures have the same size because both runs read their dimensions from the same
    // bytes. With a width of 64, index 130 is reported as pixel (2,2).
    for (size_t i = 0; i < fast.pixels.size(); ++i)
        if (fast.pixels[i] != generic.pixels[i])
            return "pixel (" + std::to_string(i % size_t(width)) + "," +
                   std::to_string(i / size_t(width)) + "): fast " + std::to_string(fast.pixels[i]) +
                   ", generic " + std::to_string(generic.pixels[i]);
    return std::string();
}

// One session over the whole input from a fresh process state; with compare
// set, its picture before close.
Session runSession(const uint8_t *bytes, size_t size, Picture *picture, bool genericSlots)
{
    VekgResetProcessState();
    // The choice of slots is made after the reset and before openSession, since grInit sets up the
    // GC that the whole run will use.
    BmpUseFastPaths(genericSlots ? 0 : 1);
    FuzzReader in(bytes, size);
    // Counted before anything is opened, so that checkCleanState can tell blocks left over by this
    // session from those that existed earlier.
    uint32_t blocks = liveBlocks();
    Session s;
    openSession(in, s);
    runProgram(in, s);
    if (picture && s.compare)
        *picture = snapshot(s);
    closeSession(s);
    checkCleanState(blocks, "draw session");
    // The GC has been closed by now, so callers may use only the plain values of the returned
    // Session, such as compare and width, and not gc.
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    Picture fast;
    // The first run uses the fast slots and also reveals, through compare, whether the input asks
    // for a second one. The generic run replays the same bytes, so it performs the same
    // operations.
    Session first = runSession(bytes, size, &fast, false);
    if (first.compare) {
        Picture generic;
        runSession(bytes, size, &generic, true);
        std::string diff = firstDifference(fast, generic, first.width);
        FUZZ_CHECK(diff.empty(), "fast and generic slots differ: " + diff);
    }
    clearDir();
    // libFuzzer expects 0 from a normal run; a failed expectation is reported by FUZZ_CHECK and
    // not by this value.
    return 0;
}
