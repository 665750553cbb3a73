// The bitmap device's fast point, line, rectangle and fill slots, its span
// discs and its row-wise column fills against the generic slots: seeded
// random programs of every drawing call, a table of the
// subtle cases and the four graphs must give the same frame buffer and the
// same GC state; slots replaced below a fast slot are never bypassed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "graphs/graphs_private.h"
#include "support/files.h"
#include "support/rng.h"

namespace
{

// The GC fields that drawing may change, from fgColor up to the method table.
std::vector<uint8_t> stateOf(const GC *gc)
{
    // Copies raw bytes from fgColor up to, but not including, the method table. The table has to
    // stay out because the two kinds of canvas differ there by design. A new drawing field is
    // compared only if it is declared between these two members.
    const auto *p = reinterpret_cast<const uint8_t *>(gc);
    return std::vector<uint8_t>(p + offsetof(GC, fgColor), p + offsetof(GC, methods));
}

// What one step left behind: a palette index per pixel, row by row, and the bytes from stateOf.
// Two runs agree only if both parts are equal.
struct Snapshot {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> state;
};

// Fast keeps the slots the device installed. Generic overrides four of them, so both kinds draw
// through the same device and the same pixel slot.
enum class Slots { Fast, Generic };

// An open bitmap picture of w x h, cleared to palette index 0 with the clip on
// the whole surface. Generic: slots 15-18 re-registered with the GC* defaults.
class Canvas
{
  public:
    Canvas(const TempDir &dir, Slots slots, int32_t w, int32_t h) : w_(w), h_(h)
    {
        gc_ = RegisterDeviceGC(&gbmpdev);
        // A constructor cannot return a failure here, so gc() stays null and the users of a canvas
        // check it first.
        if (!gc_)
            return;
        // Done after the device has filled in its table and before the first drawing call, so that
        // even the initial clear runs through the chosen slots.
        if (slots == Slots::Generic) {
            RegisterGCMethod(gc_, GSLOT_DRAW_POINT_COORD, asMethod(GCDrawPointCoord));
            RegisterGCMethod(gc_, GSLOT_DRAW_LINE_COORD, asMethod(GCDrawLineCoord));
            RegisterGCMethod(gc_, GSLOT_DRAW_RECT_COORD, asMethod(GCDrawRectCoord));
            RegisterGCMethod(gc_, GSLOT_FILL_RECT_COORD, asMethod(GCFillRectCoord));
        }
        const std::string base = dir.file("canvas");
        GBmpOpenParams p = {base.c_str(), w, h, 1};
        // The GC is freed and the pointer reset, so the destructor neither closes a picture that
        // was not opened nor frees the GC twice.
        if (!OpenGC("BMP", &p)) {
            FreeGC(gc_);
            gc_ = nullptr;
            return;
        }
        // Both corners of a GRect belong to it, hence the - 1.
        GRect screen = {0, 0, w - 1, h - 1};
        GSetClipRect(gc_, &screen);
        // Black is the first colour set and takes palette index 0. After the clear, any other byte
        // in the buffer means that something has been drawn, which compareSlots relies on.
        GSetBGColor(gc_, SetColorRGB(0, 0, 0));
        GClear(gc_);
    }
    // The close writes the picture into the temporary directory, so the TempDir has to be declared
    // before the canvas and outlive it. The class owns its GC and must not be copied, or the GC
    // would be freed twice.
    ~Canvas()
    {
        if (gc_) {
            CloseGC(gc_);
            FreeGC(gc_);
        }
    }
    GC *gc() const
    {
        return gc_;
    }
    Snapshot snapshot() const
    {
        // The frame buffer is a global of the device, so a snapshot is valid only while this
        // canvas is open, and two canvases must not be open together. Rows follow each other
        // without padding. The casts do the multiplication in size_t.
        return {std::vector<uint8_t>(g_pMainBuffer, g_pMainBuffer + size_t(w_) * size_t(h_)),
                stateOf(gc_)};
    }

  private:
    GC *gc_ = nullptr;
    int32_t w_, h_;
};

// Where two traces first differ, in words; empty when they are equal.
std::string firstDifference(const std::vector<Snapshot> &fast, const std::vector<Snapshot> &slow,
                            int32_t w, const std::vector<std::string> &names)
{
    // Guards the loop below, which uses the length of the first trace to index both.
    if (fast.size() != slow.size())
        return "traces of different length";
    for (size_t i = 0; i < fast.size(); ++i) {
        std::ostringstream out;
        const std::string op = i < names.size() ? names[i] : "?";
        // The state is compared before the pixels of the same step, because a state that went
        // wrong often explains pixels that differ only later.
        if (fast[i].state != slow[i].state) {
            out << "after step " << i << " (" << op << "): GC state differs";
            const GC *f =
                reinterpret_cast<const GC *>(fast[i].state.data() - offsetof(GC, fgColor));
            const GC *s =
                reinterpret_cast<const GC *>(slow[i].state.data() - offsetof(GC, fgColor));
            // Prints four fields that matter most to patterns and colours. If all four pairs are
            // equal, the difference lies in another field of the compared range.
            out << " fgBytes " << f->fgBytes << "/" << s->fgBytes << " patternOn " << f->patternOn
                << "/" << s->patternOn << " patternIndex " << f->patternIndex << "/"
                << s->patternIndex << " patternCount " << f->patternCount << "/" << s->patternCount;
            return out.str();
        }
        for (size_t k = 0; k < fast[i].pixels.size(); ++k) {
            if (fast[i].pixels[k] != slow[i].pixels[k]) {
                // Turns the buffer offset back into coordinates: with a width of 40, offset 87 is
                // column 7 of row 2.
                out << "after step " << i << " (" << op << "): pixel (" << k % size_t(w) << ", "
                    << k / size_t(w) << ") is " << int(fast[i].pixels[k]) << ", generic "
                    << int(slow[i].pixels[k]);
                return out.str();
            }
        }
    }
    return "";
}

using Program = std::vector<std::pair<std::string, std::function<void(GC *)>>>;

// Run the program once with each kind of slots, a snapshot after every step.
std::string compareSlots(const Program &program, int32_t w, int32_t h,
                         bool *drewSomething = nullptr)
{
    // Runs the whole program on one canvas, closes it, and then repeats it on the other, since
    // both would share the device's one frame buffer. The steps must therefore be repeatable: they
    // may not use up data or random numbers when called.
    TempDir dir;
    std::vector<Snapshot> traces[2];
    for (Slots slots : {Slots::Fast, Slots::Generic}) {
        Canvas canvas(dir, slots, w, h);
        if (!canvas.gc())
            return "the canvas did not open";
        // Without this check, a device that stopped installing its fast slots would make the test
        // compare the generic code with itself and pass.
        if (slots == Slots::Fast &&
            canvas.gc()->methods[GSLOT_DRAW_LINE_COORD] != asMethod(BmpDrawLineCoord))
            return "the device did not install its fast slots";
        std::vector<Snapshot> &trace = traces[slots == Slots::Fast ? 0 : 1];
        for (const auto &step : program) {
            step.second(canvas.gc());
            // A snapshot per step, not just one at the end, so that the report names the first
            // step that diverges and a later clear cannot hide a difference.
            trace.push_back(canvas.snapshot());
        }
    }
    if (drewSomething) {
        *drewSomething = false;
        // Looks at all steps, because the last one may have been a clear. The fast trace is
        // enough: when the comparison succeeds, the generic one is identical.
        for (const Snapshot &step : traces[0])
            for (uint8_t v : step.pixels)
                *drewSomething |= v != 0;
    }
    std::vector<std::string> names;
    // Only the names go to firstDifference, which has no use for the closures.
    for (const auto &step : program)
        names.push_back(step.first);
    return firstDifference(traces[0], traces[1], w, names);
}

// ---- Random programs ----

const uint32_t kDash[] = {3, 2, 0};
// The arrays end with a 0. kEmpty consists of that terminator only, the edge case of a pattern
// without any run.
const uint32_t kJoin[] = {2, 1, 1, 0};
const uint32_t kEmpty[] = {0};
const uint32_t kDots[] = {1, 1, 0};
const uint32_t kLong[] = {7, 0};
// Null appears twice, so two of the seven choices draw without a pattern.
const uint32_t *const kPatterns[] = {nullptr, nullptr, kDash, kJoin, kEmpty, kDots, kLong};

// Small enough that a snapshot has only 1200 pixel bytes, which keeps hundreds of programs with a
// snapshot per step affordable.
constexpr int32_t kW = 40, kH = 30;

std::string describe(const char *what, std::initializer_list<int32_t> args)
{
    std::string s = what;
    for (int32_t a : args)
        s += " " + std::to_string(a);
    return s;
}

// One random step: a change of drawing state or a drawing call.
std::pair<std::string, std::function<void(GC *)>> randomStep(Rng &rng)
{
    // Most coordinates fall on the surface or up to 12 pixels beside it, for x from -12 to 52. A
    // few lie as far out as 400, to reach the clipping of distant shapes.
    auto coord = [&](int32_t size) {
        return rng.chance(8) ? rng.range(-400, 400) : rng.range(-12, size + 12);
    };
    // Random numbers are drawn here, while the program is built, and not inside the returned
    // closures. The closures hold copies, so both canvases receive the same arguments. Changing
    // the order or number of draws gives each seed a different program.
    const int32_t x1 = coord(kW), y1 = coord(kH), x2 = coord(kW), y2 = coord(kH);
    // Fills walk every row between their corners: keep their far corners nearer.
    auto nearer = [](int32_t v) { return v < -100 ? -100 : v > 100 ? 100 : v; };
    const int32_t fx1 = nearer(x1), fy1 = nearer(y1), fx2 = nearer(x2), fy2 = nearer(y2);
    switch (rng.range(0, 20)) {
    case 0: {
        // Includes the degenerate sizes 0 and -1. Width and height are made equal more often than
        // not, with the rest giving oblong pens.
        const int32_t w = rng.range(-1, 9), h = rng.chance(70) ? w : rng.range(-1, 9);
        return {describe("pen", {w, h}), [=](GC *gc) {
                    GSetLineWidth(gc, w);
                    GSetLineHeight(gc, h);
                }};
    }
    case 1: {
        // The index has to stay within the seven entries of kPatterns.
        const int32_t k = rng.range(0, 6);
        return {describe("pattern", {k}), [=](GC *gc) { GSetPattern(gc, kPatterns[k]); }};
    }
    case 2: {
        // Gives eight possible values from 0x000 to 0x301, so the clip and fill behaviour switches
        // between steps in various combinations.
        const uint32_t rop = uint32_t(rng.range(0, 3)) << 8 | uint32_t(rng.range(0, 1));
        return {describe("rop", {int32_t(rop)}), [=](GC *gc) { GSetRasterOp(gc, rop); }};
    }
    case 3: {
        // Inside, across or wholly outside the surface (kept as requested then).
        const GRect r = {x1, y1, x1 + rng.range(0, 30), y1 + rng.range(0, 25)};
        return {describe("clip", {r.left, r.top, r.right, r.bottom}),
                [=](GC *gc) { GSetClipRect(gc, &r); }};
    }
    case 4: {
        // Left is at least 5 and right at most 10, so most of these rectangles have their corners
        // swapped. They are stored in the field directly, so that GSetClipRect has no chance to
        // adjust them.
        const GRect r = {rng.range(5, 30), rng.range(5, 20), rng.range(-5, 10), rng.range(-5, 10)};
        return {describe("inverted clip", {r.left, r.top, r.right, r.bottom}),
                [=](GC *gc) { gc->clip = r; }};
    }
    case 5: {
        // Each colour has four variants. With the three colours set at the start of a program, the
        // palette stays at no more than eleven entries, however many colour steps follow.
        const uint32_t fg = SetColorRGB(rng.range(0, 3) * 80, 40, 200);
        const uint32_t bg = SetColorRGB(10, rng.range(0, 3) * 70, 90);
        return {"colours", [=](GC *gc) {
                    GSetFGColor(gc, fg);
                    GSetBGColor(gc, bg);
                }};
    }
    case 6:
    case 7:
        return {describe("point", {x1, y1}), [=](GC *gc) { GDrawPointCoord(gc, x1, y1); }};
    case 8:
    case 9:
    case 10:
        return {describe("line", {x1, y1, x2, y2}),
                [=](GC *gc) { GDrawLineCoord(gc, x1, y1, x2, y2); }};
    case 11:
        // Rectangles and the two kinds of fill use the limited corners, while points and lines
        // above keep the distant ones.
        return {describe("rect", {fx1, fy1, fx2, fy2}),
                [=](GC *gc) { GDrawRectCoord(gc, fx1, fy1, fx2, fy2); }};
    case 12:
        return {describe("grFillRect", {fx1, fy1, fx2, fy2}),
                [=](GC *gc) { grFillRect(gc, fx1, fy1, fx2, fy2); }};
    case 13:
        return {describe("fill", {fx1, fy1, fx2, fy2}),
                [=](GC *gc) { GFillRectCoord(gc, fx1, fy1, fx2, fy2); }};
    case 14:
        return {"clear", [](GC *gc) { GClear(gc); }};
    case 15: {
        // Negative radii and 0 are included, so the degenerate circles are compared too.
        const int32_t r = rng.range(-2, 18);
        const bool filled = rng.chance(50);
        // A disc: the device's span disc where it applies (fast slots only).
        return {describe(filled ? "disc" : "circle", {x1, y1, r}), [=](GC *gc) {
                    if (filled && !BmpDrawDisc(gc, x1, y1, r))
                        grCircle(gc, x1, y1, r);
                    else
                        grCircumference(gc, x1, y1, r);
                }};
    }
    case 16: {
        // One or two points are allowed, which gives degenerate polygons and polylines.
        const int32_t n = rng.range(1, 6);
        std::vector<int32_t> xs, ys;
        for (int32_t i = 0; i < n; ++i) {
            xs.push_back(coord(kW));
            ys.push_back(coord(kH));
        }
        const bool closed = rng.chance(50);
        // The vectors are captured by copy, since the originals end with this function while the
        // step runs later, once for each canvas.
        return {describe(closed ? "polygon" : "polyline", {n}), [=](GC *gc) {
                    if (closed)
                        GPolygonCoord(gc, n, xs.data(), ys.data());
                    else
                        GPolyLineCoord(gc, n, xs.data(), ys.data());
                }};
    }
    case 17:
        // Both calls belong to one step, so the line starts at the point just set and no random
        // step can come between them.
        return {describe("move and line to", {x1, y1, x2, y2}), [=](GC *gc) {
                    GMoveToPointCoord(gc, x1, y1);
                    GLineToPointCoord(gc, x2, y2);
                }};
    case 18:
    case 19: {
        // The area under a curve: the device's row-wise column fill with the
        // fast slots, GrFillToBaseline's lines with the generic ones.
        const GRect plot = {x1, y1, x2, y2};
        // A count of 0 is possible: an empty series must leave both canvases alike too.
        const int32_t n = rng.range(0, 12), growUp = rng.range(0, 1);
        const int32_t style = rng.chance(30) ? GR_STYLE_STEPS : GR_STYLE_SEGMENTS;
        std::vector<int32_t> values;
        // Many values lie outside the scale of 0 to 100 set below, and a few lie far outside, so
        // that columns overshoot the plot on either side.
        for (int32_t i = 0; i < n; ++i)
            values.push_back(rng.chance(10) ? rng.range(-5000, 5000) : rng.range(-20, 120));
        return {describe("fill series", {x1, y1, x2, y2, n, growUp, style}), [=](GC *gc) {
                    GrFrame f;
                    GrFrameInit(&f, gc, &plot, growUp);
                    // Set after GrFrameInit, which is given no scale, and before the view and the
                    // fill that work with the frame.
                    f.yMax = 100;
                    GrFrameSetView(&f, n);
                    GrFrameFillSeries(&f, values.data(), n, 0, style);
                }};
    }
    default: {
        const int32_t font = rng.range(0, 2), dir = rng.range(0, 3);
        const int32_t ah = rng.range(0, 2), av = rng.range(0, 2);
        std::string text;
        // Up to five characters of any code except 0, which would end the C string early. Codes
        // above 127 are included, where char may be negative.
        for (int32_t i = rng.range(0, 5); i > 0; --i)
            text.push_back(char(rng.range(1, 255)));
        return {describe("text font dir", {font, dir, x1, y1}), [=](GC *gc) {
                    GSetFont(gc, font);
                    GSetTextDirection(gc, dir);
                    GSetTextAlign(gc, ah, av);
                    GDrawTextCoord(gc, x1, y1, text.c_str());
                }};
    }
    }
}

TEST(FastPaths, RandomProgramsMatchTheGenericSlots)
{
    int drawn = 0;
    // The seed fully determines a program, so the number in a failure message is enough to run the
    // same 51 steps again.
    const uint32_t seeds = 400;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        Rng rng(seed);
        Program program;
        // The canvas has only black set so far. These colours make the first drawing steps visible
        // against index 0.
        program.push_back({"colours", [](GC *gc) {
                               GSetFGColor(gc, SetColorRGB(255, 255, 0));
                               GSetBGColor(gc, SetColorRGB(0, 0, 255));
                           }});
        for (int i = 0; i < 50; ++i)
            program.push_back(randomStep(rng));
        bool drew = false;
        const std::string diff = compareSlots(program, kW, kH, &drew);
        // Stops at the first seed that differs, because a single defect would usually show up in
        // many of them.
        ASSERT_EQ(diff, "") << "seed " << seed;
        // Counts programs that left a mark. More than 360 of the 400 have to, or the equality of
        // the pictures would say little.
        drawn += drew;
    }
    // The comparison means something only if nearly every program drew.
    EXPECT_GT(drawn, int(seeds) * 9 / 10);
}

// ---- The subtle cases, one program each ----

TEST(FastPaths, SubtleCasesMatchTheGenericSlots)
{
    // Static, because the captureless lambdas below use it. A local array would have to be
    // captured.
    static const uint32_t dash[] = {3, 2, 0};
    // Returns a step that sets both pen dimensions. The values are captured by copy, as the
    // factory's parameters are gone when the step runs.
    auto pen = [](int32_t w, int32_t h) {
        return [=](GC *gc) {
            GSetLineWidth(gc, w);
            GSetLineHeight(gc, h);
        };
    };
    auto colours = [](GC *gc) {
        // Neither colour is black, so both foreground and background drawing stand out from the
        // cleared surface.
        GSetFGColor(gc, SetColorRGB(200, 10, 10));
        GSetBGColor(gc, SetColorRGB(10, 200, 10));
    };
    auto clip = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        // The rectangle is built inside the step, so that the pointer passed on is valid during
        // the call.
        return [=](GC *gc) {
            const GRect c = {l, t, r, b};
            GSetClipRect(gc, &c);
        };
    };
    auto rop = [](uint32_t r) { return [=](GC *gc) { GSetRasterOp(gc, r); }; };
    // The names describe what the generic slots do. There are no expected pixels here: the generic
    // result is the reference, so a deliberate change of the generic code needs no edit to this
    // table.
    const struct {
        const char *name;
        Program program;
    } cases[] = {
        // The canvas's clear has set patternOn: take it back to 0 as after AllocGC.
        {"first point without a pattern sets patternOn",
         {{"colours", colours},
          {"patternOn 0", [](GC *gc) { gc->patternOn = 0; }},
          {"point", [](GC *gc) { GDrawPointCoord(gc, 3, 3); }}}},
        {"the first line and fill without a pattern set patternOn",
         {{"colours", colours},
          {"patternOn 0", [](GC *gc) { gc->patternOn = 0; }},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 1, 1, 9, 1); }},
          {"patternOn 0", [](GC *gc) { gc->patternOn = 0; }},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 1, 3, 9, 4); }}}},
        {"an empty fill leaves patternOn alone",
         {{"colours", colours},
          {"patternOn 0", [](GC *gc) { gc->patternOn = 0; }},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 1, 5, 9, 4); }}}},
        {"line endpoints clamped into the clip without ROP_CLIP",
         {{"colours", colours},
          {"clip", clip(5, 5, 20, 15)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 0, 0, 39, 29); }},
          {"line", [](GC *gc) { GDrawLineCoord(gc, -50, 10, 80, 12); }}}},
        {"thick pen at the surface edge without ROP_CLIP",
         {{"colours", colours},
          {"pen", pen(7, 5)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 0, 0, 39, 0); }},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 39, 0, 39, 29); }},
          {"point", [](GC *gc) { GDrawPointCoord(gc, 0, 29); }}}},
        {"even pens extend right and down",
         {{"colours", colours},
          {"pen", pen(4, 2)},
          {"rop", rop(ROP_CLIP)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 5, 5, 12, 9); }},
          {"point", [](GC *gc) { GDrawPointCoord(gc, 20, 20); }}}},
        {"zero and negative pens",
         {{"colours", colours},
          {"pen", pen(0, 0)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 1, 1, 30, 1); }},
          {"pen", pen(-1, 3)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 1, 5, 30, 5); }},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 1, 8, 30, 12); }},
          {"pen", pen(3, -2)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 1, 15, 30, 25); }}}},
        {"dashed lines, fills and clear keep the pattern running",
         {{"colours", colours},
          {"pattern", [](GC *gc) { GSetPattern(gc, dash); }},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 0, 2, 39, 2); }},
          {"pen", pen(3, 1)},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 30, 5, 2, 9); }},
          {"clear", [](GC *gc) { GClear(gc); }}}},
        {"clipped filled rectangle: fill first, surviving edges only",
         {{"colours", colours},
          {"rop", rop(ROP_CLIP | ROP_FILL)},
          {"clip", clip(0, 0, 20, 25)},
          {"rect", [](GC *gc) { GDrawRectCoord(gc, 5, 5, 30, 20); }},
          {"rect", [](GC *gc) { GDrawRectCoord(gc, -10, -10, 100, 100); }},
          {"rect", [](GC *gc) { GDrawRectCoord(gc, 25, 5, 30, 9); }}}},
        {"fill rows beside the clip collapse onto its border",
         {{"colours", colours},
          {"clip", clip(10, 10, 20, 20)},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 0, 0, 5, 5); }},
          {"rop", rop(ROP_CLIP)},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 25, 0, 35, 29); }}}},
        {"clip wholly outside the surface",
         {{"colours", colours},
          {"clip", clip(50, 40, 70, 60)},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 0, 0, 10, 10); }},
          {"pattern", [](GC *gc) { GSetPattern(gc, dash); }},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 0, 0, 39, 29); }}}},
        {"inverted clip clamps everything onto one corner",
         {{"colours", colours},
          {"clip",
           [](GC *gc) {
               // Written to the field directly, to make sure the swapped corners reach the drawing
               // code as they are.
               gc->clip = {20, 20, 5, 5};
           }},
          {"line", [](GC *gc) { GDrawLineCoord(gc, 0, 0, 39, 29); }},
          {"fill", [](GC *gc) { GFillRectCoord(gc, 0, 0, 39, 29); }},
          {"rop", rop(ROP_CLIP)},
          {"point", [](GC *gc) { GDrawPointCoord(gc, 5, 5); }}}},
        {"opaque text in every direction",
         {{"colours", colours},
          {"rop", rop(ROP_CLIP | ROP_FILL)},
          {"text",
           [](GC *gc) {
               // One text per direction, at x = 4, 12, 20 and 28, with the fonts 0, 1, 2 and 0, so
               // each font is drawn at least once.
               for (int32_t d = 0; d < 4; ++d) {
                   GSetFont(gc, d % 3);
                   GSetTextDirection(gc, d);
                   GDrawTextCoord(gc, 4 + 8 * d, 4, "Ag1");
               }
           }}}},
    };
    // EXPECT instead of ASSERT: the cases are independent, so one run reports all that differ.
    for (const auto &c : cases)
        EXPECT_EQ(compareSlots(c.program, kW, kH), "") << c.name;
}

// ---- Far coordinates, huge pens and clips off the surface ----

// Far coordinates, huge pens and clip rectangles reaching beyond the surface,
// at sizes the generic slots still walk in a moment (some million pixel
// calls): a fast slot must drop exactly the pixels the device drops and never
// write outside the frame buffer.
// Span discs, row-wise fills and rectangles outlined in their fill colour in
// the states they serve and those they leave
// to the generic slots: pens of one pixel and taller, a dash pattern, clip
// rectangles that cut them.
TEST(FastPaths, SpanDiscsAndRowFillsMatchTheGenericSlots)
{
    // Static because the state step below uses it without capturing it.
    static const uint32_t dash[] = {2, 1, 0};
    // Each row fixes the pen, the pattern and the clip for a whole program. Among them are pens of
    // height 0, 2 and 3 and one of width 2, next to the plain one-pixel pen.
    const struct {
        int32_t width, height;
        bool dashed;
        GRect clip;
    } states[] = {
        {1, 1, false, {0, 0, kW - 1, kH - 1}}, {1, 3, false, {0, 0, kW - 1, kH - 1}},
        {1, 2, false, {3, 4, 30, 22}},         {1, 0, false, {0, 0, kW - 1, kH - 1}},
        {1, 1, true, {0, 0, kW - 1, kH - 1}},  {2, 1, false, {0, 0, kW - 1, kH - 1}},
        {1, 1, false, {5, 3, 28, 20}},
    };
    // One generator runs through all states, so adding or moving a row changes the programs of the
    // rows after it.
    Rng rng(2024);
    int programs = 0;
    for (const auto &st : states) {
        for (int round = 0; round < 6; ++round) {
            Program program;
            // The first step of each program. Together with eight rounds of three shapes this
            // makes 25 steps.
            program.push_back({"state", [st](GC *gc) {
                                   GSetFGColor(gc, SetColorRGB(250, 250, 0));
                                   GSetBGColor(gc, SetColorRGB(0, 0, 250));
                                   GSetLineWidth(gc, st.width);
                                   GSetLineHeight(gc, st.height);
                                   GSetPattern(gc, st.dashed ? dash : nullptr);
                                   GSetClipRect(gc, &st.clip);
                                   // Only the last row has a clip starting at 5, so it alone runs
                                   // with ROP_CLIP. Changing that number in the table would
                                   // silently drop the case.
                                   GSetRasterOp(gc, st.clip.left == 5 ? ROP_CLIP : 0);
                               }});
            for (int k = 0; k < 8; ++k) {
                const int32_t x = rng.range(-4, kW + 4), y = rng.range(-4, kH + 4);
                const int32_t r = rng.range(0, 9);
                // patternOn back to 0 as after AllocGC: each call must set it.
                program.push_back({describe("disc", {x, y, r}), [=](GC *gc) {
                                       gc->patternOn = 0;
                                       // A result of 0 means that the span disc does not apply in
                                       // the current state, and the general circle takes over. On
                                       // the generic canvas this is the usual route.
                                       if (!BmpDrawDisc(gc, x, y, r))
                                           grCircle(gc, x, y, r);
                                       // Changes the foreground after the disc, so the rectangle
                                       // that follows has a new colour. The cast keeps the red
                                       // component in range: 40 * 7 = 280 becomes 24, which
                                       // differs from the seven values before.
                                       GSetFGColor(gc, SetColorRGB(uint8_t(40 * k), 90, 9));
                                   }});
                // A filled rectangle outlined in its fill colour (its edges
                // lie in the fill), corners in any order.
                const GRect box = {rng.range(-6, kW + 6), rng.range(-6, kH + 6),
                                   rng.range(-6, kW + 6), rng.range(-6, kH + 6)};
                program.push_back(
                    {describe("one-colour rect", {box.left, box.top, box.right, box.bottom}),
                     [=](GC *gc) {
                         // Saved and restored below, so that ROP_FILL applies to this rectangle
                         // only and the row's ROP_CLIP setting stays in force.
                         const uint32_t rop = GGetRasterOp(gc);
                         GSetRasterOp(gc, rop | ROP_FILL);
                         // The same colour the disc step of this round has just made the
                         // foreground. That is what makes outline and fill one colour, so the two
                         // steps have to stay in this order.
                         GSetBGColor(gc, SetColorRGB(uint8_t(40 * k), 90, 9));
                         gc->patternOn = 0;
                         GDrawRectCoord(gc, box.left, box.top, box.right, box.bottom);
                         GSetRasterOp(gc, rop);
                     }});
                // Unlike in the random programs, the left edge is at most 10 and the right edge at
                // least 20, with the same kind of gap vertically. The plot is not inverted, and
                // the row-wise fill has an area to work on.
                const GRect plot = {rng.range(-3, 10), rng.range(-3, 10), rng.range(20, kW + 3),
                                    rng.range(15, kH + 3)};
                // At least two points, and alternating fill directions from one round to the next.
                const int32_t n = rng.range(2, 30), growUp = k % 2;
                std::vector<int32_t> v;
                for (int32_t i = 0; i < n; ++i)
                    v.push_back(rng.range(-30, 130));
                program.push_back(
                    {describe("fill series", {plot.left, plot.top, n, growUp}), [=](GC *gc) {
                         GrFrame f;
                         GrFrameInit(&f, gc, &plot, growUp);
                         f.yMax = 100;
                         GrFrameSetView(&f, n);
                         gc->patternOn = 0;
                         // The last argument is 1 for k = 2 and 5 and 0 otherwise, so both styles
                         // occur in each program.
                         GrFrameFillSeries(&f, v.data(), n, 0, k % 3 == 2);
                         GSetLineWidth(gc, st.width); // the fill set a pen of 1 x 1
                         GSetLineHeight(gc, st.height);
                     }});
            }
            // The message names the pen and the pattern. The step itself comes from the text
            // compareSlots returns.
            ASSERT_EQ(compareSlots(program, kW, kH), "")
                << "pen " << st.width << " x " << st.height << (st.dashed ? " dashed" : "");
            ++programs;
        }
    }
    // Seven states with six programs each. The count fails if a row is added or lost without this
    // number being adjusted.
    EXPECT_EQ(programs, 42);
}

TEST(FastPaths, ExtremeCasesMatchTheGenericSlots)
{
    static const uint32_t dash[] = {3, 2, 0};
    // Takes any int32_t, because some cases pass INT32_MAX and INT32_MIN as pen sizes, where
    // computing half a pen or an end point could overflow.
    auto pen = [](int32_t w, int32_t h) {
        return [=](GC *gc) {
            GSetLineWidth(gc, w);
            GSetLineHeight(gc, h);
        };
    };
    auto colours = [](GC *gc) {
        GSetFGColor(gc, SetColorRGB(200, 10, 10));
        GSetBGColor(gc, SetColorRGB(10, 200, 10));
    };
    // Set directly: GSetClipRect would cut a rectangle that covers the surface.
    auto clipAs = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        return [=](GC *gc) { gc->clip = {l, t, r, b}; };
    };
    auto rop = [](uint32_t r) { return [=](GC *gc) { GSetRasterOp(gc, r); }; };
    // The factories from here on allow the table to be written as plain coordinates. Each returned
    // step owns copies of its numbers and can run on both canvases.
    auto line = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        return [=](GC *gc) { GDrawLineCoord(gc, x1, y1, x2, y2); };
    };
    auto fill = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        return [=](GC *gc) { GFillRectCoord(gc, x1, y1, x2, y2); };
    };
    auto rect = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        return [=](GC *gc) { GDrawRectCoord(gc, x1, y1, x2, y2); };
    };
    auto point = [](int32_t x, int32_t y) { return [=](GC *gc) { GDrawPointCoord(gc, x, y); }; };
    // Captures only the pointer, so the array has to outlive the program. The static dash above
    // does, and null switches the pattern off.
    auto pattern = [](const uint32_t *p) { return [=](GC *gc) { GSetPattern(gc, p); }; };
    // Far beyond the surface, yet far * 2 and the distance from -far to far still fit easily into
    // 32 bits. The extreme int32_t values are left to cases of their own.
    const int32_t far = 1000000;
    // Steps build on each other: pen, pattern, clip and raster operation stay set until a later
    // step of the same case changes them.
    const struct {
        const char *name;
        Program program;
    } cases[] = {
        {"lines millions of pixels long through a clip far beyond the surface",
         {{"colours", colours},
          {"clip", clipAs(-far, -far, far, far)},
          {"diagonal", line(-far, -far * 2 / 3, far, far * 2 / 3)},
          {"row", line(-far, 12, far, 12)},
          {"column", line(20, far, 20, -far)},
          {"pen", pen(3, 2)},
          {"steep", line(-far / 3, -far, far / 3, far)},
          {"pattern", pattern(dash)},
          {"dashed row", line(far, 25, -far, 25)},
          {"pattern off", pattern(nullptr)},
          {"fill", fill(-far, 5, far, 7)},
          {"rect", rect(-far, -far, far, 20)},
          {"rop", rop(ROP_CLIP)},
          {"clipped row", line(-far, 3, far, 3)},
          {"clipped rect", rect(-far, -far, far, 18)}}},
        {"points at the ends of the coordinate range",
         {{"colours", colours},
          {"clip", clipAs(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)},
          {"pen", pen(6, 5)},
          {"max corner", point(INT32_MAX, INT32_MAX)},
          {"min corner", point(INT32_MIN, INT32_MIN)},
          {"left end", point(INT32_MIN, 5)},
          {"right end", point(INT32_MAX - 1, 10)},
          {"line at the end", line(INT32_MAX, 3, INT32_MAX - 2, 3)},
          {"pattern", pattern(dash)},
          {"dashed at the end", line(INT32_MIN, 0, INT32_MIN + 9, 4)},
          {"rop", rop(ROP_CLIP | ROP_FILL)},
          {"rect at the end", rect(INT32_MAX - 3, INT32_MIN, INT32_MAX, INT32_MIN + 3)},
          {"point", point(4, 4)}}},
        {"huge pens",
         {{"colours", colours},
          {"pen", pen(200001, 1)},
          {"wide point", point(20, 10)},
          {"pen", pen(1, 100001)},
          {"tall line", line(0, 0, 39, 29)},
          {"pen", pen(2001, 2001)},
          {"square point", point(-900, 1020)},
          {"pen", pen(INT32_MAX, -1)},
          {"empty wide line", line(0, 0, 39, 29)},
          {"pen", pen(-1, INT32_MAX)},
          {"empty tall fill", fill(0, 0, 39, 29)},
          {"pen", pen(INT32_MIN, 5)},
          {"pattern", pattern(dash)},
          {"empty dashed point", point(5, 5)},
          {"pen", pen(60001, 3)},
          {"dashed thick line", line(3, 3, 30, 20)},
          {"rop", rop(ROP_CLIP)},
          {"clipped thick fill", fill(10, 10, 12, 12)}}},
        {"negative sizes",
         {{"colours", colours},
          {"rop", rop(ROP_CLIP | ROP_FILL)},
          {"reversed rect", rect(30, 20, 5, 3)},
          {"reversed fill", fill(35, 22, 2, 25)},
          {"rop", rop(ROP_FILL)},
          {"pattern", pattern(dash)},
          {"reversed dashed rect", rect(38, 28, 1, 1)},
          {"reversed dashed fill", fill(30, 10, 8, 12)}}},
        {"clip off the surface, ROP_CLIP off: thick pens reach back in",
         {{"colours", colours},
          {"clip", clipAs(45, 35, 60, 50)},
          {"pen", pen(15, 15)},
          {"line", line(0, 0, 39, 29)},
          {"fill", fill(0, 0, 39, 29)},
          {"clip", clipAs(-30, -20, -5, -3)},
          {"pen", pen(13, 9)},
          {"rect", rect(0, 0, 39, 29)},
          {"pattern", pattern(dash)},
          {"dashed fill", fill(-40, -40, 50, 50)},
          {"clip", clipAs(100000, -far, far, far)},
          {"pen", pen(200003, 1)},
          {"far clip line", line(0, 0, 39, 29)}}},
        {"inverted clip, ROP_CLIP off, thick pen on the corner it clamps to",
         {{"colours", colours},
          {"clip", clipAs(25, 20, 5, 5)},
          {"pen", pen(5, 4)},
          {"line", line(0, 0, 39, 29)},
          {"fill", fill(-10000, -10000, 39, 29)},
          {"rect", rect(0, 0, 39, 29)},
          {"pattern", pattern(dash)},
          {"dashed line", line(39, 29, 0, 0)},
          {"rop", rop(ROP_FILL)},
          {"dashed filled rect", rect(10, 10, 2, 2)}}},
        {"clip beyond the surface with ROP_CLIP",
         {{"colours", colours},
          {"clip", clipAs(-100, -100, 1000, 1000)},
          {"rop", rop(ROP_CLIP)},
          {"pen", pen(7, 7)},
          {"line", line(-80, -60, 90, 70)},
          {"filled rect", [](GC *gc) { grFillRect(gc, -50, -50, 100, 80); }},
          {"circle", [](GC *gc) { grCircle(gc, 20, 15, 40); }}}},
    };
    for (const auto &c : cases) {
        bool drew = false;
        EXPECT_EQ(compareSlots(c.program, kW, kH, &drew), "") << c.name;
        // Each case must leave at least one pixel. With coordinates this extreme, both variants
        // could easily drop everything and be equal without testing anything.
        EXPECT_TRUE(drew) << c.name << ": nothing reached the surface";
    }
}

// ---- Replaced slots below a fast slot are honoured ----

int g_calls = 0;

// Counts the call and forwards it to the generic function, so the picture stays the same. The test
// can then check both the number of calls and the pixels.
void countingPixel(GC *gc, int32_t x, int32_t y)
{
    ++g_calls;
    GCDrawPixelCoord(gc, x, y);
}

// Slot 0 belongs to the device, so this wrapper forwards to the device's own 8-bit writer where
// the others use a generic function.
void countingDirect(GC *gc, int32_t x, int32_t y, uint32_t bytes)
{
    ++g_calls;
    BmpDrawPixelDirect8(gc, x, y, bytes);
}

// Forwards to the generic point even on the fast canvas. Having been replaced, the slot no longer
// holds the device's function, and the fast line above it must notice that.
void countingPoint(GC *gc, int32_t x, int32_t y)
{
    ++g_calls;
    GCDrawPointCoord(gc, x, y);
}

// As with the point, the line arrives here only if the slot above really goes through the method
// table instead of writing spans itself.
void countingLine(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ++g_calls;
    GCDrawLineCoord(gc, x1, y1, x2, y2);
}

// Counts a whole filled area as a single call, whatever number of rows it has.
void countingFill(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ++g_calls;
    GCFillRectCoord(gc, x1, y1, x2, y2);
}

TEST(FastPaths, ReplacedLowerSlotsAreNotBypassed)
{
    // The counts follow from the geometry: the fill from (1, 1) to (4, 3) covers 4 x 3 = 12
    // pixels, the line from x = 0 to 9 has 10 points, a fill of rows 0 to 3 takes 4 lines, and a
    // rectangle has 4 edges.
    const struct {
        const char *name;
        int32_t slot;
        GMethod method;
        std::function<void(GC *)> draw;
        int expectedCalls;
    } cases[] = {
        // A 5-pixel row: five pixel calls whichever way it is reached.
        {"slot 14 under a line", GSLOT_DRAW_PIXEL_COORD, asMethod(countingPixel),
         [](GC *gc) { GDrawLineCoord(gc, 1, 1, 5, 1); }, 5},
        {"slot 14 under a point", GSLOT_DRAW_PIXEL_COORD, asMethod(countingPixel),
         [](GC *gc) {
             // Three pixels wide and one high, so a single point needs three pixel calls.
             GSetLineWidth(gc, 3);
             GDrawPointCoord(gc, 5, 5);
         },
         3},
        {"slot 0 under a fill", GSLOT_DRAW_PIXEL_DIRECT, asMethod(countingDirect),
         [](GC *gc) { GFillRectCoord(gc, 1, 1, 4, 3); }, 12},
        {"slot 0 under text", GSLOT_DRAW_PIXEL_DIRECT, asMethod(countingDirect),
         [](GC *gc) {
             GSetFont(gc, 1);
             // Opaque text also draws the background pixels of the cell, so the count is that of
             // the whole cell and does not depend on the shape of the letter.
             GSetRasterOp(gc, ROP_FILL);
             GDrawTextCoord(gc, 0, 0, "A");
         },
         64},
        {"slot 15 under a line", GSLOT_DRAW_POINT_COORD, asMethod(countingPoint),
         [](GC *gc) { GDrawLineCoord(gc, 0, 0, 9, 3); }, 10},
        {"slot 16 under a fill", GSLOT_DRAW_LINE_COORD, asMethod(countingLine),
         [](GC *gc) { GFillRectCoord(gc, 0, 0, 9, 3); }, 4},
        {"slot 16 under a rectangle", GSLOT_DRAW_LINE_COORD, asMethod(countingLine),
         [](GC *gc) { GDrawRectCoord(gc, 0, 0, 9, 3); }, 4},
        {"slot 18 under a filled rectangle", GSLOT_FILL_RECT_COORD, asMethod(countingFill),
         [](GC *gc) { grFillRect(gc, 0, 0, 9, 3); }, 1},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::vector<uint8_t> pictures[2];
        // The expected count is the same for both kinds. A fast slot that wrote its pixels
        // directly would show fewer calls, even if the picture were right.
        for (Slots slots : {Slots::Fast, Slots::Generic}) {
            Canvas canvas(dir, slots, 16, 12);
            ASSERT_NE(canvas.gc(), nullptr);
            GSetFGColor(canvas.gc(), SetColorRGB(1, 2, 3));
            GSetBGColor(canvas.gc(), SetColorRGB(4, 5, 6));
            // Replaced only now, on an open and cleared canvas, as a user of the device would do
            // it. The fast slots above were installed earlier and must still see the change.
            RegisterGCMethod(canvas.gc(), c.slot, c.method);
            // Reset last, so that only the calls of the one drawing below are counted.
            g_calls = 0;
            c.draw(canvas.gc());
            EXPECT_EQ(g_calls, c.expectedCalls) << c.name;
            // Taken while the canvas is open. It closes at the end of this round, before the other
            // kind opens.
            pictures[slots == Slots::Fast ? 0 : 1] = canvas.snapshot().pixels;
        }
        EXPECT_EQ(pictures[0], pictures[1]) << c.name;
    }
}

TEST(FastPaths, SwitchedOffTheDeviceKeepsTheGenericSlots)
{
    // The switch takes effect when a GC is registered. The first one keeps its generic slots
    // although the switch is turned on again right after.
    BmpUseFastPaths(0);
    GC *generic = RegisterDeviceGC(&gbmpdev);
    // Restored before the first assertion, so a failure here cannot leave the fast paths off for
    // the tests that follow.
    BmpUseFastPaths(1);
    GC *fast = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(generic, nullptr);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(generic->methods[GSLOT_DRAW_POINT_COORD], asMethod(GCDrawPointCoord));
    EXPECT_EQ(generic->methods[GSLOT_FILL_RECT_COORD], asMethod(GCFillRectCoord));
    EXPECT_EQ(fast->methods[GSLOT_DRAW_POINT_COORD], asMethod(BmpDrawPointCoord));
    EXPECT_EQ(fast->methods[GSLOT_DRAW_LINE_COORD], asMethod(BmpDrawLineCoord));
    EXPECT_EQ(fast->methods[GSLOT_DRAW_RECT_COORD], asMethod(BmpDrawRectCoord));
    EXPECT_EQ(fast->methods[GSLOT_FILL_RECT_COORD], asMethod(BmpFillRectCoord));
    FreeGC(fast);
    FreeGC(generic);
}

// ---- The four graphs, fast and generic ----

const int64_t kNow = 1718445600; // a Saturday, 10:00 UTC

// A named graph that can be drawn again at will. Each draw has to produce the same input every
// time it runs, since it is called once per kind of slots.
struct GraphRun {
    std::string name;
    std::function<int32_t(const char *base)> draw;
};

std::vector<GraphRun> graphRuns()
{
    std::vector<GraphRun> runs;
    runs.push_back({"linestats", [](const char *base) {
                        VekData d;
                        // The block is on the stack, and its flags stay 0, without
                        // VEK_FLAG_RELEASE.
                        std::memset(&d, 0, sizeof d);
                        // Created inside the closure with a fixed seed, so that both runs see the
                        // same series. A generator shared between the runs would continue and give
                        // the second one other data.
                        Rng rng(7);
                        d.time = 1718445600;
                        for (int i = 0; i < VEK_HOURS; ++i) {
                            d.downRefRate[i] = 50000 + rng.range(-800, 800);
                            // Drops to 0 at hours 5, 45, 85 and so on, which puts gaps into an
                            // otherwise steady curve.
                            d.downRate1[i] = i % 40 == 5 ? 0 : 44000 + rng.range(-300, 300);
                            d.downRate2[i] = 27000 + rng.range(-2500, 2500);
                            d.downFillRate[i] = rng.range(0, 60000);
                            d.downBer[i] = uint32_t(rng.range(0, 900));
                            d.upRefRate[i] = 10000 + rng.range(-200, 200);
                            d.upRate1[i] = 9000 + rng.range(-200, 200);
                            d.upRate2[i] = 4000 + rng.range(-900, 900);
                            d.upFillRate[i] = rng.range(0, 12000);
                            d.upBer[i] = uint32_t(rng.range(0, 300));
                        }
                        static VekEvent events[3];
                        for (int i = 0; i < 3; ++i) {
                            // Three events, 5, 35 and 65 hours before the end of the graph, linked
                            // from the latest to the earliest. The last one ends the list with
                            // null.
                            events[i].time = 1718445600 - 3600 * (5 + 30 * i);
                            events[i].next = i < 2 ? &events[i + 1] : nullptr;
                        }
                        d.events = events;
                        d.eventCount = 3;
                        return GrTest(base, 960, 600, 1, &d);
                    }});
    // The modes 0 to 5 are those the history entry accepts. Each has its own seed, so the modes do
    // not all draw the same curve.
    for (uint32_t mode = 0; mode < 6; ++mode) {
        runs.push_back({"history mode " + std::to_string(mode), [mode](const char *base) {
                            std::vector<int32_t> v(96);
                            Rng rng(mode + 11);
                            for (int32_t &s : v)
                                s = rng.range(-50, 4000);
                            return ZovCreateImageAt(base, 480, 240, "W", mode, 900, 96, v.data(),
                                                    kNow);
                        }});
    }
    // The temperature entry accepts only the modes 0 to 3. The samples reach below zero, and they
    // are generated anew in each call because the entry modifies them.
    for (uint32_t mode = 0; mode < 4; ++mode) {
        runs.push_back({"temperature mode " + std::to_string(mode), [mode](const char *base) {
                            std::vector<int32_t> v(96);
                            Rng rng(mode + 23);
                            for (int32_t &s : v)
                                s = rng.range(-80, 250);
                            return ZovCreateTempImageAt(base, 480, 240, "C", mode, 900, 96,
                                                        v.data(), kNow);
                        }});
    }
    runs.push_back({"powerline", [](const char *base) {
                        std::vector<uint16_t> tx(400), rx(400);
                        Rng rng(31);
                        for (size_t i = 0; i < tx.size(); ++i) {
                            // Values mostly stay within 700, with occasional outliers of up to
                            // 3000.
                            tx[i] =
                                uint16_t(rng.chance(3) ? rng.range(0, 3000) : rng.range(0, 700));
                            // Each fiftieth value is 0, eight out of the 400, beginning with the
                            // first.
                            rx[i] = uint16_t(i % 50 == 0 ? 0 : rng.range(0, 700));
                        }
                        return PlcCreateImage(base, 600, 500, 400, tx.data(), rx.data(), "800",
                                              "TX", "RX", "Links");
                    }});
    return runs;
}

TEST(FastPaths, GraphsAreTheSamePictures)
{
    TempDir dir;
    for (const GraphRun &run : graphRuns()) {
        DecodedPng png[2];
        for (int generic = 0; generic < 2; ++generic) {
            // Set before the drawing, because the graph registers its own GC and the choice of
            // slots is made at that moment.
            BmpUseFastPaths(generic ? 0 : 1);
            const std::string base = dir.file(generic ? "generic" : "fast");
            const int32_t status = run.draw(base.c_str());
            // Switched back before the status is checked, so a failing ASSERT does not leave the
            // generic slots on for later tests.
            BmpUseFastPaths(1);
            ASSERT_EQ(status, 0) << run.name;
            png[generic] = decodePng(base + ".png");
            ASSERT_TRUE(png[generic].ok) << run.name << ": " << png[generic].error;
        }
        // Compared separately from the indices: equal indices with different palettes would still
        // be different pictures.
        EXPECT_EQ(png[0].palette, png[1].palette) << run.name;
        // Must hold before the loop, which uses the first picture's size to read both.
        ASSERT_EQ(png[0].indices.size(), png[1].indices.size()) << run.name;
        for (size_t i = 0; i < png[0].indices.size(); ++i) {
            if (png[0].indices[i] != png[1].indices[i]) {
                ADD_FAILURE() << run.name << ": first difference at (" << i % png[0].width << ", "
                              << i / png[0].width << "): " << int(png[0].indices[i]) << ", generic "
                              << int(png[1].indices[i]);
                // The test's own directory disappears at the end, so the fast picture is copied
                // outside it for inspection. The position of the first difference is part of the
                // file name.
                writeFile(::testing::TempDir() + "fastpaths_" + std::to_string(i) + "_err.png",
                          readFile(dir.file("fast.png")));
                // One difference per graph is enough. The outer loop goes on with the next graph.
                break;
            }
        }
    }
}

} // namespace
