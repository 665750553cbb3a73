// A seeded random differential run: programs of random shapes, pens, dash
// patterns, raster ops, clip rectangles and coordinates (near the picture, far
// off it, at the ends of the coordinate range) drawn through the skipping
// paths, with the generic and with the device's fast slots, must leave the
// pixels and the pattern state of the slow path, where a replaced point slot
// stops every skip. The seed is printed on failure; VEKG_DIFF_SEED and
// VEKG_DIFF_CASES choose another run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "include/vekg.h"
#include "support/files.h"
#include "support/rng.h"

namespace
{

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature, which sits in a nested
// #if because a preprocessor that lacks it could not parse the call. Instrumented builds run 3000
// cases instead of 10000.
constexpr uint32_t kDefaultCases = 3000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint32_t kDefaultCases = 3000;
#else
constexpr uint32_t kDefaultCases = 10000;
#endif
#else
constexpr uint32_t kDefaultCases = 10000;
#endif

// An unset or empty variable gives the fallback. Base 0 lets strtoul take decimal, 0x hexadecimal
// and leading-0 octal, so a seed can be given in the notation at hand.
uint32_t envOr(const char *name, uint32_t fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? uint32_t(std::strtoul(v, nullptr, 0)) : fallback;
}

enum class Shape { Point, Line, Rect, Fill, Outline, Disc, StampedDisc };

const char *nameOf(Shape s)
{
    switch (s) {
    case Shape::Point:
        return "point";
    case Shape::Line:
        return "line";
    case Shape::Rect:
        return "rect";
    case Shape::Fill:
        return "fill";
    case Shape::Outline:
        return "circle";
    case Shape::Disc:
        return "grCircle";
    default:
        return "BmpDrawDisc";
    }
}

// One drawing call and the state it is drawn with. pattern < 0 keeps the
// pattern (and its phase) of the step before.
struct Step {
    // May be zero or negative: penSize() starts at -1, and slowCost() counts such a side as 1.
    int32_t penWidth, penHeight;
    // An index equal to the size of Case::patterns is valid too: run() then passes a null pattern.
    int pattern;
    uint32_t rop;
    // The bounds are inclusive: a picture 12 wide and 9 high is covered by {0, 0, 11, 8}. Reversed
    // bounds are allowed.
    GRect clip;
    Shape shape;
    int32_t a, b, c, d; // x1 y1 x2 y2, or cx cy r
};

struct Case {
    int32_t width, height;
    // Each list ends with a 0. run() hands GSetPattern only the data pointer, so that 0 is the one
    // end mark the callee gets.
    std::vector<std::vector<uint32_t>> patterns;
    std::vector<Step> steps;
};

std::string describe(const Case &k)
{
    std::ostringstream o;
    o << k.width << "x" << k.height << " picture";
    for (size_t i = 0; i < k.patterns.size(); ++i) {
        o << "\n  pattern " << i << ":";
        for (uint32_t v : k.patterns[i])
            o << " " << v;
    }
    // std::dec after the raster op is needed because std::hex sticks to the stream; without it the
    // clip and the coordinates would print in hexadecimal.
    for (const Step &s : k.steps)
        o << "\n  pen " << s.penWidth << "x" << s.penHeight << " pattern " << s.pattern << " rop 0x"
          << std::hex << s.rop << std::dec << " clip (" << s.clip.left << "," << s.clip.top << ","
          << s.clip.right << "," << s.clip.bottom << ") " << nameOf(s.shape) << " " << s.a << " "
          << s.b << " " << s.c << " " << s.d;
    return o.str();
}

// ---- Generating a case ----

int32_t penSize(Rng &rng)
{
    const int p = rng.range(0, 99);
    if (p < 55)
        return rng.range(-1, 4);
    if (p < 80)
        return rng.range(5, 40);
    if (p < 95)
        return rng.range(41, 3000);
    return rng.chance(50) ? INT32_MAX : 1 << 30;
}

// Run lengths closed by a 0. The kinds go from an empty list, through short runs with long gaps,
// to a single run; values 5 to 7 of the draw share the default, so three in eight are lists of one
// to five short runs.
std::vector<uint32_t> patternOf(Rng &rng)
{
    switch (rng.range(0, 7)) {
    case 0:
        return {0};
    // Braced lists are evaluated left to right, so the two draws keep a fixed order for a given
    // seed.
    case 1:
        return {uint32_t(rng.range(1, 60)), uint32_t(rng.range(1, 60)), 0};
    case 2:
        return {uint32_t(rng.range(1, 5)), uint32_t(rng.range(20, 90)), 0};
    case 3:
        // 4000000000 fits in uint32_t but lies above INT32_MAX (2147483647), so a count kept in a
        // signed 32-bit value would go wrong here.
        return {4000000000u, uint32_t(rng.range(1, 3)), uint32_t(rng.range(1, 3)), 0};
    case 4:
        return {uint32_t(rng.range(1, 9)), 0};
    default: {
        std::vector<uint32_t> p;
        const int runs = rng.range(1, 5);
        for (int i = 0; i < runs; ++i)
            p.push_back(uint32_t(rng.range(1, 9)));
        p.push_back(0);
        return p;
    }
    }
}

// Reaches four pixels past each side: for size 12, whose pixels are 0 to 11, the result is -4 to
// 15.
int32_t nearCoord(Rng &rng, int32_t size)
{
    return rng.range(-4, size + 3);
}

// Widening bands: 45% near the picture, 30% within 1500, 15% within 200000, 5% beyond a thousand
// million on either side, and 5% at the ends of int32_t or one short of them.
int32_t anyCoord(Rng &rng, int32_t size)
{
    static const int32_t extremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
    const int p = rng.range(0, 99);
    if (p < 45)
        return nearCoord(rng, size);
    if (p < 75)
        return rng.range(-1500, 1500);
    if (p < 90)
        return rng.range(-200000, 200000);
    if (p < 95)
        return rng.chance(50) ? rng.range(INT32_MIN, -1000000000)
                              : rng.range(1000000000, INT32_MAX);
    return extremes[rng.range(0, 3)];
}

GRect clipOf(Rng &rng, int32_t w, int32_t h)
{
    switch (rng.range(0, 9)) {
    case 0:
    case 1:
    case 2:
        return {0, 0, w - 1, h - 1};
    case 3: {
        // The right and bottom bounds are drawn from this corner upwards, so this clip is never
        // reversed, though it may shrink to one pixel.
        const int32_t l = rng.range(0, w - 1), t = rng.range(0, h - 1);
        return {l, t, rng.range(l, w - 1), rng.range(t, h - 1)};
    }
    case 4: // off the surface
        // Off to the right only: left is at most w + 50 and right at least w + 60, so the columns
        // stay in order, while row 0 is always inside the vertical bounds.
        return {w + rng.range(1, 50), rng.range(-500, 0), w + rng.range(60, 120),
                rng.range(0, 500)};
    case 5: // reversed
        // Left starts at w / 2 and right ends there, so the two can still meet in one column: for
        // w = 10, left is 5 to 12 and right -2 to 5.
        return {rng.range(w / 2, w + 2), rng.range(h / 2, h + 2), rng.range(-2, w / 2),
                rng.range(-2, h / 2)};
    case 6:
        return {rng.range(-400, -1), rng.range(-300, -1), rng.range(w, 400), rng.range(h, 300)};
    case 7:
        return {rng.range(-3000, -1), rng.range(-3000, -1), rng.range(w, 3000), rng.range(h, 3000)};
    case 8: // a thin strip
        return {rng.range(-2, w), -2000, rng.range(-2, w) + rng.range(0, 2), 2000};
    default:
        // One column wider than the picture on both sides. Top and bottom are drawn independently,
        // so the rows may be reversed.
        return {-1, rng.range(-1, h), w, rng.range(-1, h)};
    }
}

// The walk's point count of a line clamped into the clip.
int64_t walkPoints(const GRect &clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    GPoint p = {x1, y1}, q = {x2, y2};
    ClipPointAgainstRect(&p, &clip);
    ClipPointAgainstRect(&q, &clip);
    // GCWalkLength counts steps, so the points are one more: a line whose ends clamp to the same
    // pixel still costs 1. Widening comes before the addition, so the sum cannot overflow 32 bits.
    return int64_t(GCWalkLength(p.x, p.y, q.x, q.y)) + 1;
}

// Rough pixel calls of a step on the slow path, to keep each case cheap.
int64_t slowCost(const Case &k, const Step &s)
{
    // Both sides are held in 64 bits because the largest pen is INT32_MAX squared, about 4.6e18,
    // which still fits in int64_t.
    const int64_t pw = s.penWidth < 1 ? 1 : s.penWidth, ph = s.penHeight < 1 ? 1 : s.penHeight;
    int64_t point = pw * ph;
    // Beyond 256 pixels the pen is charged as the whole picture instead of its own area, so huge
    // pens on these small pictures stay affordable.
    if (point > 256)
        point = int64_t(k.width) * k.height;
    point += 4;
    const GRect &c = s.clip;
    const int64_t clipWidth = c.left <= c.right ? int64_t(c.right) - c.left + 1 : 1;
    switch (s.shape) {
    case Shape::Point:
        return point;
    case Shape::Line:
        return walkPoints(c, s.a, s.b, s.c, s.d) * point;
    case Shape::Rect:
    case Shape::Fill: {
        // Rows are not clamped to the clip. A plain 1x1 pen filling (-5,-400) to (20,-1) under
        // clip {0, 0, 11, 8} has 400 rows of 12 points and 26 edge points; at 5 per point that is
        // 24130.
        const int64_t rows = s.d >= s.b ? int64_t(s.d) - s.b + 1 : 1;
        const int64_t row = walkPoints(c, s.a, c.top, s.c, c.top);
        const int64_t edges = 2 * row + 2 * walkPoints(c, s.a, s.b, s.a, s.d);
        const bool fill = s.shape == Shape::Fill || (s.rop & ROP_FILL);
        return (edges + (fill ? rows * row : 0)) * point;
    }
    default: {
        // Widened before negating, so the magnitude is defined even for INT32_MIN.
        const int64_t r = s.c < 0 ? -int64_t(s.c) : s.c;
        const int64_t outline = 8 * (r + 1) * point;
        const bool fill = s.shape != Shape::Outline || (s.rop & ROP_FILL);
        // Disc rows are charged at most the clip's width. Radius 3000 with a 1x1 pen and a clip 12
        // wide costs 120040 for the outline plus 720240 for the fill, more than the whole budget
        // in caseOf().
        const int64_t span = 2 * r + 1 < clipWidth ? 2 * r + 1 : clipWidth;
        return outline + (fill ? 4 * (r + 1) * span * point : 0);
    }
    }
}

// A circle whose outline passes near the picture: centre at radius r from a
// pixel near it, in one of the sixteen directions.
void circleNear(Rng &rng, const Case &k, Step &s)
{
    // Unit vectors times 1000, 22.5 degrees apart, so both the middles of the octants and the
    // boundaries between them get tested.
    static const int32_t dirs[16][2] = {{1000, 0},  {924, 383},   {707, 707},   {383, 924},
                                        {0, 1000},  {-383, 924},  {-707, 707},  {-924, 383},
                                        {-1000, 0}, {-924, -383}, {-707, -707}, {-383, -924},
                                        {0, -1000}, {383, -924},  {707, -707},  {924, -383}};
    const int32_t r = rng.chance(70) ? rng.range(65, 3000) : rng.range(3001, 40000);
    const int32_t *dir = dirs[rng.range(0, 15)];
    const int64_t jx = int64_t(dir[0]) * r / 1000 + rng.range(-3, 3);
    const int64_t jy = int64_t(dir[1]) * r / 1000 + rng.range(-3, 3);
    // The centre is the near pixel minus the offset along the direction, which puts that pixel on
    // or close to the outline. With direction (707, 707) and r = 68 the offset is 48 each way,
    // before the jitter of up to 3.
    s.a = int32_t(nearCoord(rng, k.width) - jx);
    s.b = int32_t(nearCoord(rng, k.height) - jy);
    s.c = r;
}

void shapeOf(Rng &rng, const Case &k, Step &s)
{
    const int p = rng.range(0, 99);
    s.shape = p < 10   ? Shape::Point
              : p < 40 ? Shape::Line
              : p < 50 ? Shape::Rect
              : p < 62 ? Shape::Fill
              : p < 80 ? Shape::Outline
              : p < 95 ? Shape::Disc
                       : Shape::StampedDisc;
    switch (s.shape) {
    case Shape::Point:
        s.a = anyCoord(rng, k.width);
        s.b = anyCoord(rng, k.height);
        return;
    case Shape::Line:
        s.a = anyCoord(rng, k.width);
        s.b = anyCoord(rng, k.height);
        s.c = anyCoord(rng, k.width);
        s.d = anyCoord(rng, k.height);
        return;
    case Shape::Rect:
    case Shape::Fill:
        s.a = anyCoord(rng, k.width);
        s.c = anyCoord(rng, k.width);
        // Heights stay moderate, unlike the x values, because slowCost() charges a filled
        // rectangle for each unclamped row and would refuse most of the extreme ones.
        s.b = rng.chance(50) ? nearCoord(rng, k.height) : rng.range(-3000, 3000);
        s.d = rng.chance(50) ? nearCoord(rng, k.height) : rng.range(-3000, 3000);
        return;
    default:
        if (rng.chance(60)) {
            circleNear(rng, k, s);
        } else if (rng.chance(20)) { // wrapping past the coordinate range
            // The centre lies within 400 of an end of the range and the radius is 60 to 500, so
            // centre plus or minus radius can pass INT32_MAX or INT32_MIN.
            s.a = rng.chance(50) ? INT32_MAX - rng.range(0, 400) : INT32_MIN + rng.range(0, 400);
            s.b = rng.chance(50) ? nearCoord(rng, k.height) : INT32_MIN + rng.range(0, 400);
            s.c = rng.range(60, 500);
        } else {
            s.a = anyCoord(rng, k.width);
            s.b = anyCoord(rng, k.height);
            s.c = rng.chance(20) ? -rng.range(0, 300) : rng.range(0, 300);
        }
    }
}

// Everything random comes from one Rng built on the seed, so a case can be rebuilt from its seed
// alone. Changing, adding or reordering a draw changes the cases that existing seeds stand for.
Case caseOf(uint32_t seed)
{
    Rng rng(seed);
    Case k;
    k.width = rng.range(1, 24);
    k.height = rng.range(1, 24);
    const int patterns = rng.range(1, 3);
    for (int i = 0; i < patterns; ++i)
        k.patterns.push_back(patternOf(rng));
    const int steps = rng.range(1, 4);
    // Shared by all steps of the case: an expensive first step leaves less for the later ones.
    int64_t budget = 600000;
    for (int i = 0; i < steps; ++i) {
        // A step over the remaining budget is drawn again in full. After 20 refusals it is left
        // out, so a case may hold fewer steps than were chosen.
        for (int attempt = 0; attempt < 20; ++attempt) {
            Step s = {};
            s.penWidth = penSize(rng);
            s.penHeight = rng.chance(60) ? s.penWidth : penSize(rng);
            const int p = rng.range(0, 9);
            // 30% keep the running pattern, 20% take the index one past the last, meaning a null
            // pattern, and the rest pick a list.
            s.pattern = p < 3 ? -1 : p < 5 ? int(k.patterns.size()) : rng.range(0, patterns - 1);
            static const uint32_t rops[] = {0, ROP_CLIP, ROP_FILL, ROP_CLIP | ROP_FILL};
            s.rop = rops[rng.range(0, 3)];
            s.clip = clipOf(rng, k.width, k.height);
            shapeOf(rng, k, s);
            const int64_t cost = slowCost(k, s);
            if (cost <= budget) {
                budget -= cost;
                k.steps.push_back(s);
                break;
            }
        }
    }
    return k;
}

// ---- Running a case ----

void slowPoint(GC *gc, int32_t x, int32_t y)
{
    // Forwards unchanged, so the drawing stays the same; what counts is that the slot no longer
    // holds the function the library put there.
    GCDrawPointCoord(gc, x, y);
}

// What a run leaves behind. Empty pixels mean that the picture could not be opened. The pattern
// fields count as well as the pixels, since a wrong phase at the end would only show in a later
// step.
struct Outcome {
    std::vector<uint8_t> pixels;
    int32_t patternIndex = -1;
    uint32_t patternCount = 0;
    int32_t patternOn = -1;
    bool operator==(const Outcome &o) const
    {
        return pixels == o.pixels && patternIndex == o.patternIndex &&
               patternCount == o.patternCount && patternOn == o.patternOn;
    }
};

std::string firstDifference(const Outcome &got, const Outcome &want, int32_t width)
{
    for (size_t i = 0; i < got.pixels.size() && i < want.pixels.size(); ++i)
        if (got.pixels[i] != want.pixels[i])
            return "pixel (" + std::to_string(i % size_t(width)) + "," +
                   std::to_string(i / size_t(width)) + "): " + std::to_string(got.pixels[i]) +
                   " instead of " + std::to_string(want.pixels[i]);
    // Reached when the shared pixels agree, so the difference lies in the pattern state.
    return "pattern state index " + std::to_string(got.patternIndex) + " count " +
           std::to_string(got.patternCount) + " on " + std::to_string(got.patternOn) +
           " instead of " + std::to_string(want.patternIndex) + " " +
           std::to_string(want.patternCount) + " " + std::to_string(want.patternOn);
}

void draw(GC *gc, const Step &s)
{
    switch (s.shape) {
    case Shape::Point:
        GDrawPointCoord(gc, s.a, s.b);
        break;
    case Shape::Line:
        GDrawLineCoord(gc, s.a, s.b, s.c, s.d);
        break;
    case Shape::Rect:
        GDrawRectCoord(gc, s.a, s.b, s.c, s.d);
        break;
    case Shape::Fill:
        GFillRectCoord(gc, s.a, s.b, s.c, s.d);
        break;
    case Shape::Outline:
        GDrawCircleCoord(gc, s.a, s.b, s.c);
        break;
    case Shape::Disc:
        grCircle(gc, s.a, s.b, s.c);
        break;
    default:
        // When BmpDrawDisc returns false the disc is drawn by grCircle, so the step still draws
        // its shape.
        if (!BmpDrawDisc(gc, s.a, s.b, s.c))
            grCircle(gc, s.a, s.b, s.c);
    }
}

Outcome run(const Case &k, const std::string &path, bool slow, bool fast)
{
    // The setting is global and matters only while grInit sets up the picture. It is put back to 1
    // straight away, before the null check, so that a failed open does not leave it off for later
    // runs.
    BmpUseFastPaths(fast ? 1 : 0);
    GC *gc = grInit(path.c_str(), k.width, k.height, 0);
    BmpUseFastPaths(1);
    Outcome o;
    if (!gc)
        return o;
    if (slow)
        RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(slowPoint));
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GSetBGColor(gc, SetColorRGB(10, 200, 10));
    for (const Step &s : k.steps) {
        GSetLineWidth(gc, s.penWidth);
        GSetLineHeight(gc, s.penHeight);
        // The size is cast to int because a negative pattern compared with an unsigned size would
        // turn huge and take this branch. Negative values match neither branch and leave the
        // pattern alone.
        if (s.pattern >= int(k.patterns.size()))
            GSetPattern(gc, nullptr);
        else if (s.pattern >= 0)
            GSetPattern(gc, k.patterns[size_t(s.pattern)].data());
        GSetRasterOp(gc, s.rop);
        gc->clip = s.clip; // set directly: GSetClipRect cuts a clip that overlaps the surface
        draw(gc, s);
    }
    // Pixels are one byte each with rows packed at the picture's width. They and the pattern
    // fields must be copied before grClose. The buffer is a global, so runs follow one another and
    // never overlap.
    o.pixels.assign(g_pMainBuffer, g_pMainBuffer + size_t(k.width) * size_t(k.height));
    o.patternIndex = gc->patternIndex;
    o.patternCount = gc->patternCount;
    o.patternOn = gc->patternOn;
    grClose(gc);
    return o;
}

// Thousands of small pictures are written: on tmpfs where there is one.
void preferTmpfs()
{
    // A TMPDIR set by the user wins. Both tests call this before creating their TempDir, since a
    // later change could not move a directory already made.
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 1);
    BmpUseFsync(0); // the files are not what is tested
}

TEST(SkippingDifferential, RandomProgramsMatchTheSlowPath)
{
    preferTmpfs();
    const uint32_t seed = envOr("VEKG_DIFF_SEED", 20260103);
    const uint32_t cases = envOr("VEKG_DIFF_CASES", kDefaultCases);
    TempDir dir;
    const std::string path = dir.file("d");
    int failures = 0;
    for (uint32_t i = 0; i < cases && failures < 3; ++i) {
        // Each case has a seed of its own, so a failing one can be repeated alone by passing its
        // seed with a case count of 1.
        const uint32_t caseSeed = seed + i;
        const Case k = caseOf(caseSeed);
        const Outcome slow = run(k, path, true, false);
        // Without this check, runs that all failed to open would compare equal and the test would
        // pass.
        ASSERT_FALSE(slow.pixels.empty()) << "seed " << caseSeed << ": the picture did not open";
        for (bool fast : {false, true}) {
            const Outcome got = run(k, path, false, fast);
            if (got == slow)
                continue;
            ++failures;
            ADD_FAILURE() << "VEKG_DIFF_SEED=" << caseSeed << " VEKG_DIFF_CASES=1"
                          << (fast ? " (fast slots)" : " (generic slots)") << ": "
                          << firstDifference(got, slow, k.width) << "\n"
                          << describe(k);
            // One report per case is enough: if the generic slots differ, the fast ones are not
            // tried. The outer loop gives up after three failing cases.
            break;
        }
    }
}

} // namespace

// Shapes the random run found or that stand for them, one behaviour each.
TEST(SkippingDifferential, CasesOfTheRandomRun)
{
    // The first clip is exactly the 12x9 picture, the second reaches far past it on all sides, so
    // that clipping does not cut the walk short before the picture's edges.
    const GRect screen = {0, 0, 11, 8}, far = {-1500, -1200, 1500, 1300};
    const std::vector<uint32_t> dash = {3, 2, 0}, gaps = {3, 30, 0}, rare = {2, 40, 0};
    // The braces follow the member order of Case and Step. Where a case has a single pattern,
    // index 1 is one past the end and selects a null pattern; for circles the last number is
    // unused.
    const struct {
        const char *name;
        Case draw;
    } cases[] = {
        {"even pens whose only pixels come from steps just left of or above the picture",
         {12,
          9,
          {dash},
          {{2, 2, 1, ROP_CLIP, far, Shape::Line, -1, -1000, -1, 1000},
           {4, 4, 0, ROP_CLIP, far, Shape::Line, -2, 1000, -2, -1000},
           {4, 4, 0, ROP_CLIP, far, Shape::Line, -1000, -2, 1000, -2},
           {2, 2, -1, ROP_CLIP, screen, Shape::Fill, -1, -500, -1, 500},
           {4, 2, -1, ROP_CLIP, screen, Shape::Outline, -1002, 4, 1000, 0},
           {2, 2, -1, 0, screen, Shape::Disc, -1001, 4, 1000, 0}}}},
        {"rows repeated more often than it takes to settle, to draw every dash phase",
         {12,
          9,
          {gaps},
          {{1, 1, 0, ROP_CLIP, screen, Shape::Fill, -5, -400, 20, -1},
           {1, 1, 0, ROP_CLIP, screen, Shape::Fill, -5, 20, 20, 400}}}},
        {"disc groups repeated more often than it takes to settle",
         {12, 9, {gaps}, {{1, 1, 0, ROP_CLIP, screen, Shape::Disc, 6, 4, 3000, 0}}}},
        {"an arc where only the first octant enters, from the left",
         {12, 9, {dash}, {{1, 1, 1, ROP_CLIP, screen, Shape::Outline, -100, -991, 1000, 0}}}},
        {"a disc row leaving its clamp at a column whose square meets the bound exactly",
         {12,
          9,
          {rare},
          {{1, 1, 0, ROP_CLIP, screen, Shape::Disc, 6, -61, 74, 0},
           {1, 1, 0, ROP_CLIP, screen, Shape::Disc, 6, -68, 82, 0}}}},
        {"an outline skip landing exactly on the walk's last, 45 degree column",
         {12, 9, {dash}, {{1, 1, 1, ROP_CLIP, screen, Shape::Outline, -48, -48, 68, 0}}}},
        {"a disc skip landing exactly on the walk's last column",
         {1,
          8,
          {{17, 21, 0}},
          {{3, 3, 0, ROP_CLIP | ROP_FILL, {-1, 2, 1, 4}, Shape::Disc, 529, 535, 748, 0}}}},
    };
    preferTmpfs();
    TempDir dir;
    const std::string path = dir.file("d");
    for (const auto &c : cases) {
        const Outcome slow = run(c.draw, path, true, false);
        ASSERT_FALSE(slow.pixels.empty()) << c.name;
        // Guards the cases themselves: if the slow path drew nothing, a comparison of blank
        // pictures would prove little.
        bool drew = false;
        for (uint8_t v : slow.pixels)
            drew |= v != 0; // 0 is the colour the picture was cleared with
        EXPECT_TRUE(drew) << c.name << ": the case draws nothing";
        for (bool fast : {false, true}) {
            const Outcome got = run(c.draw, path, false, fast);
            EXPECT_TRUE(got == slow) << c.name << (fast ? " (fast slots)" : " (generic slots)")
                                     << ": " << firstDifference(got, slow, c.draw.width);
        }
    }
}
