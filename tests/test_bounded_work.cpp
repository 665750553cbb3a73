// Work that cannot reach the surface is skipped: the pattern advanced in one
// computation must equal the point-by-point walk, and every skipping
// primitive must leave the pixels and the pattern state of the slow path,
// which a caller-replaced point slot (calling the generic one) forces.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "include/vekg.h"
#include "support/files.h"

namespace
{

// The GC's place in its dash pattern. Skipped and walked work must agree on all three fields, or
// the next primitive would start its dashes elsewhere even if the pixels so far match.
struct PatternState {
    int32_t index;
    uint32_t count;
    int32_t on;
    bool operator==(const PatternState &o) const
    {
        return index == o.index && count == o.count && on == o.on;
    }
};

PatternState stateOf(const GC &gc)
{
    return {gc.patternIndex, gc.patternCount, gc.patternOn};
}

std::string show(const PatternState &s)
{
    return "index " + std::to_string(s.index) + " count " + std::to_string(s.count) + " on " +
           std::to_string(s.on);
}

// Run lengths alternate between drawn and not drawn, start with a drawn run and end at a zero. The
// cycle is the sum of the runs, 5 points here and 7 for kOdd, which repeats after 7 even though
// its number of runs is odd.
const uint32_t kDash[] = {3, 2, 0};
const uint32_t kOdd[] = {2, 1, 4, 0};
const uint32_t kEmpty[] = {0};
const uint32_t kLong[] = {7, 0};
const uint32_t kHuge[] = {4000000000u, 1, 3, 0};
const uint32_t kRows[] = {40, 25, 0}; // runs longer than the test picture's rows
const uint32_t kGaps[] = {5, 30, 0};

TEST(BoundedWork, AdvancingThePatternEqualsSteppingIt)
{
    const uint32_t *patterns[] = {nullptr, kDash, kOdd, kEmpty, kLong, kHuge};
    // Start states: as set, mid-run, at a run's end, off, and one the caller wrote.
    const PatternState starts[] = {{0, 0, 1}, {0, 3, 1}, {1, 0, 0}, {2, 1, 0}, {0, 0, 0}};
    const uint64_t steps[] = {0, 1, 2, 3, 5, 6, 7, 11, 12, 13, 100, 1001};
    for (const uint32_t *p : patterns) {
        size_t runs = 0;
        while (p && p[runs])
            ++runs;
        for (PatternState start : starts) {
            // An index past the terminator would read outside the array. One on the terminator
            // itself, such as 2 for kDash, is kept.
            if (size_t(start.index) > runs)
                continue;
            GC waiting = {};
            waiting.pattern = p;
            waiting.patternIndex = start.index;
            waiting.patternCount = start.count;
            waiting.patternOn = start.on;
            GC stepped = waiting;
            // Steps first and looks afterwards, so wait is the number of steps that leave the
            // pattern off before one turns it on: 0 if the next point is drawn. The cap of 1000
            // ends the loop for a pattern that stays off, and such a start is not compared.
            uint64_t wait = 0;
            for (GCStepPattern(&stepped); !stepped.patternOn && wait < 1000;
                 GCStepPattern(&stepped))
                ++wait;
            if (wait < 1000) {
                EXPECT_EQ(GCStepsToNextOn(&waiting), wait)
                    << "pattern " << (p ? p[0] : 0) << "/" << runs << " runs, start "
                    << show(start);
            }
            // 1001 steps are 143 whole cycles of kOdd, and 200 of kDash with 1 over, so both whole
            // cycles and remainders are tried. 0 steps must change nothing.
            for (uint64_t k : steps) {
                GC walked = {}, advanced = {};
                walked.pattern = advanced.pattern = p;
                walked.patternIndex = advanced.patternIndex = start.index;
                walked.patternCount = advanced.patternCount = start.count;
                walked.patternOn = advanced.patternOn = start.on;
                for (uint64_t i = 0; i < k; ++i)
                    GCStepPattern(&walked);
                GCAdvancePattern(&advanced, k);
                EXPECT_EQ(stateOf(advanced), stateOf(walked))
                    << "pattern " << (p ? p[0] : 0) << "/" << runs << " runs, start " << show(start)
                    << ", " << k << " steps: advanced " << show(stateOf(advanced)) << ", walked "
                    << show(stateOf(walked));
            }
        }
    }
    // Far beyond one cycle: billions of steps in one call.
    GC far = {};
    GSetPattern(&far, kOdd);
    // The product is taken in 64 bits, as seven billion steps do not fit in 32; it is a billion
    // cycles of kOdd, so three steps are left.
    GCAdvancePattern(&far, 7ull * 1000000000ull + 3);
    GC near = {};
    GSetPattern(&near, kOdd);
    for (int i = 0; i < 3; ++i)
        GCStepPattern(&near);
    EXPECT_EQ(stateOf(far), stateOf(near)) << "a whole number of cycles changes nothing";
}

TEST(BoundedWork, CircleRowsInClosedFormEqualTheWalk)
{
    std::vector<int32_t> radii;
    for (int32_t r = 1; r <= 300; ++r)
        radii.push_back(r);
    // Small radii are all tried; of the big ones INT32_MAX has a square of 62 bits, which puts the
    // closed form's arithmetic to the test.
    radii.insert(radii.end(), {4096, 65535, 10000019, 1000000007, INT32_MAX});
    for (int32_t r : radii) {
        // The walk of GDrawCircleCoord, the first 300 000 steps of the big ones.
        int32_t lastX = 0, lastY = r;
        int mismatches = 0;
        // r is added to the step limit just up to 10000019: for the larger radii a full walk would
        // take too many steps, and 300000 + INT32_MAX overflows an int.
        GCWalkCircle(
            r,
            [&](int32_t x, int32_t y) {
                // A column is compared when the walk leaves it, since lastY is then its final row.
                // The closed form has to name that row.
                if (x > lastX && GCCircleRowAt(r, lastX) != lastY && ++mismatches < 3)
                    ADD_FAILURE() << "radius " << r << " column " << lastX << ": " << lastY
                                  << " walked, " << GCCircleRowAt(r, lastX) << " in closed form";
                lastX = x;
                lastY = y;
            },
            300000 + (r <= 10000019 ? r : 0));
        const int32_t x = lastX, y = lastY;
        // The step limit can stop the walk inside its last column, before the row has come down,
        // so the walked row may be one above the closed form.
        EXPECT_LE(y - GCCircleRowAt(r, int32_t(x)), 1) << "radius " << r << " last column " << x;
    }
}

// ---- The line walk in closed form ----

struct Pixel {
    int32_t x, y;
    bool operator==(const Pixel &o) const
    {
        return x == o.x && y == o.y;
    }
};

std::vector<Pixel> walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint64_t first,
                        uint64_t last)
{
    // Both ends count: steps 0 to GCWalkLength give one pixel more than the length, and a line
    // from a point to itself gives a single pixel.
    std::vector<Pixel> pixels;
    GCWalkLineSteps(x1, y1, x2, y2, first, last, [&](int32_t x, int32_t y) {
        pixels.push_back({x, y});
    });
    return pixels;
}

TEST(BoundedWork, LineWalkFromAnyStepEqualsTheWholeWalk)
{
    // Every line between points of a small grid: all octants, diagonals,
    // ties (dx an odd multiple of dy and the like), points and axis lines.
    const GCArea areas[] = {{0, 0, 0, 0}, {-2, 1, 3, 4}, {-9, -9, 9, 9}, {4, -9, 9, -3}};
    // 13 * 7 * 15 * 15 = 20475 lines. The checks are ASSERTs, so the first wrong line ends the
    // test instead of bringing thousands of messages.
    for (int32_t x1 = -6; x1 <= 6; ++x1)
        for (int32_t y1 = -6; y1 <= 6; y1 += 2)
            for (int32_t x2 = -7; x2 <= 7; ++x2)
                for (int32_t y2 = -7; y2 <= 7; ++y2) {
                    const std::vector<Pixel> whole =
                        walk(x1, y1, x2, y2, 0, GCWalkLength(x1, y1, x2, y2));
                    const uint64_t n = whole.size() - 1;
                    ASSERT_EQ(whole.front(), (Pixel{x1, y1}));
                    ASSERT_EQ(whole.back(), (Pixel{x2, y2}));
                    for (uint64_t i = 1; i <= n; ++i) {
                        const GCWalkState s = GCWalkStateAt(x1, y1, x2, y2, i);
                        ASSERT_EQ((Pixel{s.x, s.y}), whole[i])
                            << x1 << "," << y1 << " to " << x2 << "," << y2 << " step " << i;
                        // The error term carries the rest of the walk.
                        ASSERT_EQ(walk(x1, y1, x2, y2, i, n),
                                  std::vector<Pixel>(whole.begin() + i, whole.end()))
                            << x1 << "," << y1 << " to " << x2 << "," << y2 << " from " << i;
                    }
                    for (const GCArea &a : areas) {
                        // Found by trying each pixel against the inclusive area. x and y never
                        // turn back along a line, so the pixels inside an area follow one another
                        // and two step numbers describe them: from (-6, 0) to (7, 0) the area {0,
                        // 0, 0, 0} holds step 6 alone.
                        int64_t first = -1, last = -1;
                        for (uint64_t i = 0; i <= n; ++i)
                            if (whole[i].x >= a.left && whole[i].x <= a.right &&
                                whole[i].y >= a.top && whole[i].y <= a.bottom) {
                                last = int64_t(i);
                                first = first < 0 ? int64_t(i) : first;
                            }
                        uint64_t from = 0, to = 0;
                        const bool found = GCWalkStepsIn(x1, y1, x2, y2, a, &from, &to);
                        ASSERT_EQ(found, first >= 0)
                            << x1 << "," << y1 << " to " << x2 << "," << y2 << " area " << a.left;
                        if (found) {
                            ASSERT_EQ(int64_t(from), first)
                                << x1 << "," << y1 << " to " << x2 << "," << y2;
                            ASSERT_EQ(int64_t(to), last)
                                << x1 << "," << y1 << " to " << x2 << "," << y2;
                        }
                    }
                }
}

// ---- Primitives against the slow path ----

void slowPoint(GC *gc, int32_t x, int32_t y)
{
    GCDrawPointCoord(gc, x, y);
}

struct Result {
    std::vector<uint8_t> pixels;
    PatternState pattern;
};

using Program = std::function<void(GC *)>;

// Runs program on a fresh w x h picture; slow replaces the point slot so that
// nothing is skipped.
Result run(const Program &program, int32_t w, int32_t h, bool slow, bool fast)
{
    TempDir dir;
    // The setting is meant for the picture that grInit opens. It goes back to 1 before the result
    // is looked at, so a failed open does not carry it into later runs.
    BmpUseFastPaths(fast ? 1 : 0);
    GC *gc = grInit(dir.file("b").c_str(), w, h, 0);
    BmpUseFastPaths(1);
    Result r;
    if (!gc)
        return r;
    if (slow)
        RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(slowPoint));
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GSetBGColor(gc, SetColorRGB(10, 200, 10));
    program(gc);
    // Copied before grClose, since the pixels and the pattern state are read from the open
    // picture.
    r.pixels.assign(g_pMainBuffer, g_pMainBuffer + w * h);
    r.pattern = stateOf(*gc);
    grClose(gc);
    return r;
}

// Lines of hundreds of points on the 12 x 9 test picture: from far points on
// every side and corner to its corners, edges and centre, and back, along its
// edges and past its corners.
const GPoint kFar[] = {{-1100, 3},   {1200, 5},    {4, -900},    {7, 1000},
                       {-950, -700}, {1050, 1060}, {-800, 1100}, {1190, -999},
                       {-1000, 0},   {1000, 0},    {0, -1000},   {11, 1000},
                       {-1000, 8},   {1000, 9},    {-600, -301}, {611, 309}};
// The last three lie one step outside the 12 x 9 surface, so a line can end beside the picture
// after crossing it or without touching it.
const GPoint kNear[] = {{0, 0},  {11, 0}, {0, 8}, {11, 8},  {5, 0},  {0, 4},
                        {11, 4}, {5, 8},  {6, 4}, {-1, -1}, {12, 9}, {-1, 4}};

// 16 * 12 = 192 lines share one pattern that is not set again in between, so a wrong step count
// for a skipped line can show in the lines after it.
void linesInward(GC *gc)
{
    for (const GPoint &f : kFar)
        for (const GPoint &n : kNear)
            GDrawLineCoord(gc, f.x, f.y, n.x, n.y);
}

void linesOutward(GC *gc)
{
    for (const GPoint &n : kNear)
        for (const GPoint &f : kFar)
            GDrawLineCoord(gc, n.x, n.y, f.x, f.y);
}

void linesAcross(GC *gc)
{
    for (const GPoint &a : kFar)
        for (const GPoint &b : kFar)
            GDrawLineCoord(gc, a.x, a.y, b.x, b.y);
}

TEST(BoundedWork, SkippingPrimitivesMatchTheSlowPath)
{
    auto setup = [](const uint32_t *pattern, int32_t pw, int32_t ph, uint32_t rop,
                    const GRect &clip) {
        // Captures by value, clip included though it is passed by reference, since the returned
        // program runs long after setup has returned.
        return [=](GC *gc) {
            GSetPattern(gc, pattern);
            GSetLineWidth(gc, pw);
            GSetLineHeight(gc, ph);
            GSetRasterOp(gc, rop);
            gc->clip = clip; // set directly: GSetClipRect cuts a clip that overlaps the surface
        };
    };
    // Rectangles are inclusive, so screen is the whole 12 x 9 surface. offScreen starts 19 columns
    // right of it, a gap that a pen 41 wide can bridge. inverted has its left edge to the right of
    // its right one and holds no point.
    const GRect screen = {0, 0, 11, 8}, offScreen = {30, -500, 90, 500}, inverted = {8, 6, 2, 1},
                wide = {-400, -300, 400, 300}, far = {-1500, -1200, 1500, 1300};
    // The cases place their primitives so that a large part misses the picture while some of it
    // may land. The circle about (6, 1004) with radius 1000 has its top at y 4, and the one about
    // (-99995, 4) with radius 100000 has its right end at x 5.
    const struct {
        const char *name;
        Program setup;
        Program draw;
    } cases[] = {
        {"dashed fill far above and below", setup(kDash, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GFillRectCoord(gc, -3, -700, 14, 650); }},
        {"odd dashes, fill rows clamped to the clip's edges", setup(kOdd, 1, 1, 0, screen),
         [](GC *gc) { GFillRectCoord(gc, 2, -333, 9, 20); }},
        {"a long run over repeated rows", setup(kLong, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GFillRectCoord(gc, 0, -40, 11, 50); }},
        {"dashed fill with an off-screen clip", setup(kDash, 1, 1, ROP_CLIP, offScreen),
         [](GC *gc) { GFillRectCoord(gc, -50, -900, 200, 900); }},
        {"off-screen clip, no ROP_CLIP, a pen reaching back", setup(kOdd, 41, 3, 0, offScreen),
         [](GC *gc) { GFillRectCoord(gc, -50, -600, 200, 600); }},
        {"wide clip, thick dashed pen, ROP_CLIP off", setup(kDash, 3, 5, 0, wide),
         [](GC *gc) { GFillRectCoord(gc, -30, -290, 20, 280); }},
        {"inverted clip", setup(kOdd, 1, 1, 0, inverted),
         [](GC *gc) { GFillRectCoord(gc, -10, -100, 30, 90); }},
        {"runs longer than a row", setup(kRows, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GFillRectCoord(gc, -3, -170, 14, 205); }},
        {"long gaps between short dashes", setup(kGaps, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GFillRectCoord(gc, 3, -170, 7, 205); }},
        {"a run of four billion points", setup(kHuge, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // Some 260 points in all, so both fills stay inside the first run of 4000000000 and
             // no row may come out dashed.
             GFillRectCoord(gc, 0, -10, 11, 10);
             GFillRectCoord(gc, 0, 4, 11, 4);
         }},
        {"solid fill far above and below", setup(nullptr, 2, 2, ROP_CLIP, screen),
         [](GC *gc) { GFillRectCoord(gc, -5, -800, 5, 800); }},
        {"filled dashed rectangle", setup(kOdd, 1, 1, ROP_CLIP | ROP_FILL, screen),
         [](GC *gc) { GDrawRectCoord(gc, 1, -300, 10, 300); }},
        {"dashed outline whose top crosses the picture", setup(kOdd, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GDrawCircleCoord(gc, 6, 1004, 1000); }},
        {"thick dashed outline crossing at its right", setup(kDash, 3, 2, 0, screen),
         [](GC *gc) { GDrawCircleCoord(gc, -99995, 4, 100000); }},
        {"outline entering the picture where y moves slowly", setup(kDash, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // One outline mirrored to all four corners: 811 is 11 + 800 and -582 is 8 - 590. The
             // first cuts off a corner of the picture and crosses its right edge at about (11, 5).
             GDrawCircleCoord(gc, -800, 590, 1000);
             GDrawCircleCoord(gc, 811, 590, 1000);
             GDrawCircleCoord(gc, -800, -582, 1000);
             GDrawCircleCoord(gc, 811, -582, 1000);
         }},
        {"outline through two corners", setup(kRows, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GDrawCircleCoord(gc, -60, -60, 90); }},
        {"outline around the picture", setup(kDash, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // Radius 5000 passes the picture by on all sides, drawing nothing but moving the
             // pattern on; the small outline after it shows whether that was counted right.
             GDrawCircleCoord(gc, 5, 5, 5000);
             GDrawCircleCoord(gc, 5, 5, 3);
         }},
        {"outlines wrapping past the coordinate range", setup(kOdd, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // The first outline's right end would be at INT32_MAX + 6 and the second one's top at
             // INT32_MIN - 5, so both wrap to the other end of the range.
             GDrawCircleCoord(gc, INT32_MAX - 300, 4, 306);
             GDrawCircleCoord(gc, 3, INT32_MIN + 200, 205);
         }},
        {"dashed filled disc whose top crosses the picture", setup(kOdd, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { grCircle(gc, 6, 1004, 1000); }},
        {"filled discs around the picture", setup(nullptr, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // All three discs cover the whole picture, so nine of their thousands of rows can be
             // seen, drawn solid, with short dashes and with long runs in turn.
             grCircle(gc, 5, 5, 5000);
             GSetPattern(gc, kDash);
             grCircle(gc, 7, 3, 4000);
             GSetPattern(gc, kRows);
             grCircle(gc, 2, 6, 3000);
         }},
        {"thick dashed filled disc crossing at its right", setup(kDash, 3, 2, 0, screen),
         [](GC *gc) { grCircle(gc, -99995, 4, 100000); }},
        {"filled disc entering where y moves slowly", setup(kGaps, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             grCircle(gc, -800, 590, 1000);
             grCircle(gc, 811, -582, 1000);
         }},
        {"filled disc, off-screen clip, a pen reaching back", setup(kOdd, 41, 3, 0, offScreen),
         [](GC *gc) { grCircle(gc, 60, 0, 300); }},
        {"filled discs wrapping past the coordinate range", setup(kOdd, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             grCircle(gc, INT32_MAX - 300, 4, 306);
             grCircle(gc, 3, INT32_MIN + 200, 205);
         }},
        {"dashed lines into the picture", setup(kOdd, 1, 1, ROP_CLIP, far), linesInward},
        {"dashed lines out of the picture", setup(kDash, 1, 1, ROP_CLIP, far), linesOutward},
        {"dashed lines across the picture", setup(kOdd, 1, 1, ROP_CLIP, far), linesAcross},
        {"thick dashed lines, ROP_CLIP off", setup(kGaps, 3, 4, 0, far), linesInward},
        {"solid lines", setup(nullptr, 1, 1, ROP_CLIP, far), linesAcross},
        {"solid thick lines", setup(nullptr, 2, 3, 0, far), linesOutward},
        {"lines with an off-screen clip, a pen reaching back", setup(kDash, 41, 3, 0, offScreen),
         linesAcross},
        {"huge pen point", setup(kDash, 3001, 2001, ROP_CLIP, screen),
         [](GC *gc) {
             // The pen is 3001 x 2001, so even a point at (-1400, 990) can paint on the picture.
             GDrawPointCoord(gc, -1400, 990);
             GDrawPointCoord(gc, 5, 4);
         }},
    };
    for (const auto &c : cases) {
        for (bool fast : {false, true}) {
            // Both runs get this same program, setup before draw, so the replaced point slot is
            // the one difference between them.
            Program program = [&](GC *gc) {
                c.setup(gc);
                c.draw(gc);
            };
            Result skipping = run(program, 12, 9, false, fast);
            Result slow = run(program, 12, 9, true, fast);
            ASSERT_FALSE(slow.pixels.empty()) << c.name;
            const std::string what = std::string(c.name) + (fast ? ", fast slots" : "");
            EXPECT_EQ(skipping.pixels, slow.pixels) << what;
            EXPECT_EQ(skipping.pattern, slow.pattern)
                << what << ": " << show(skipping.pattern) << " vs " << show(slow.pattern);
            // Two blank pictures would compare equal, so a case has to draw something. The
            // exceptions are picked by words in the case's name, so renaming a case can change
            // whether this is checked.
            bool drew = false;
            for (uint8_t v : slow.pixels)
                drew |= v != 0; // 0 is the colour the picture was cleared with
            // The pattern state is still compared where nothing can be drawn.
            EXPECT_TRUE(drew || std::strstr(c.name, "off-screen clip") ||
                        std::strstr(c.name, "point") || std::strstr(c.name, "wrapping"))
                << what << ": the case draws nothing";
        }
    }
}

// A 10 x 30 pen on a 40 x 30 picture: only row 14's block holds every row of
// the picture, and row 15 starts at another phase of the dashes, so repeating
// row 14 in its place paints row 0 where row 15 does not reach.
TEST(BoundedWork, DashedFillRepeatsOnlyTheRowsWhoseBlockHoldsThePicture)
{
    // One point in 21 is drawn, and a row of the fill is no multiple of 21 long, so each row's
    // dashes are shifted against those of the row above.
    static const uint32_t kSparse[] = {1, 20, 0};
    const Program program = [](GC *gc) {
        GSetPattern(gc, kSparse);
        GSetLineWidth(gc, 10);
        GSetLineHeight(gc, 30);
        GFillRectCoord(gc, 0, 14, 36, 20);
    };
    for (bool fast : {false, true}) {
        const Result skipping = run(program, 40, 30, false, fast);
        const Result slow = run(program, 40, 30, true, fast);
        ASSERT_FALSE(slow.pixels.empty());
        EXPECT_EQ(skipping.pixels, slow.pixels) << (fast ? "fast slots" : "generic slots");
        EXPECT_EQ(skipping.pattern, slow.pattern);
    }
}

// Whether each of the first steps of a fresh pattern draws, and its state
// after steps calls of GCStepPattern.
struct Dashes {
    std::vector<bool> on;
    PatternState after;
    bool operator[](uint64_t i) const
    {
        return on[i];
    }
};

Dashes dashesOf(const uint32_t *pattern, int steps)
{
    Dashes d;
    run(
        [&](GC *gc) {
            GSetPattern(gc, pattern);
            // The state is taken before the step is made, so steps = 4 gives the state after four
            // calls. Eight steps cover a full cycle of 5 or 7, and steps must be 0 to 7 or after
            // is never filled.
            for (int i = 0; i < 8; ++i) {
                if (i == steps)
                    d.after = stateOf(*gc);
                GCStepPattern(gc);
                d.on.push_back(gc->patternOn != 0);
            }
        },
        4, 4, false, false);
    return d;
}

// The minor coordinate at step i of a walk of 2^32 major steps and rows < 2^20
// minor ones: start moved by floor((2 rows i + rows - 1) / 2^33), in 64 bits.
int64_t hugeWalkMinor(int64_t start, int32_t sign, uint64_t rows, uint64_t i)
{
    // 2 * rows * i stays below 2^53 for i below 2^32. With rows 1000003 and i = 2^31 the shift
    // gives 500001, which is rows / 2, so a start of 20 + 500001 with sign -1 arrives at 20.
    return start + sign * int64_t((2 * rows * i + rows - 1) >> 33);
}

TEST(BoundedWork, LinesOfFourBillionPointsOnASmallPicture)
{
    const int32_t w = 64, h = 48;
    // half is the step at which a walk from INT32_MIN reaches coordinate 0. Each line starts rows
    // / 2 to the side so that its middle falls on the picture, at (0, 20) and (30, 0).
    const uint64_t rows = 1000003, half = uint64_t(1) << 31;
    // Shallow from left to right, rising; steep from bottom to top, leftwards.
    const int32_t shallowY1 = 20 + int32_t(rows / 2), steepX1 = 30 + int32_t(rows / 2);
    const Program lines = [&](GC *gc) {
        // The clip covers the whole coordinate range, so the surface alone limits what is drawn.
        gc->clip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        GSetPattern(gc, kDash);
        GDrawLineCoord(gc, INT32_MIN, shallowY1, INT32_MAX, shallowY1 - int32_t(rows - 1));
        GSetPattern(gc, kOdd);
        GDrawLineCoord(gc, steepX1, INT32_MAX, steepX1 - int32_t(rows - 1), INT32_MIN);
    };
    const Dashes dash = dashesOf(kDash, 5), odd = dashesOf(kOdd, 4);
    for (bool fast : {false, true}) {
        const Result r = run(lines, w, h, false, fast);
        ASSERT_EQ(r.pixels.size(), size_t(w * h));
        std::vector<uint8_t> expected(r.pixels.size(), 0);
        // The foreground's palette index is taken from the picture itself rather than assumed: a
        // value other than the cleared 0 must be it.
        uint8_t colour = 0;
        for (uint8_t v : r.pixels)
            colour = v ? v : colour;
        ASSERT_NE(colour, 0) << "nothing drawn";
        for (int32_t x = 0; x < w; ++x) {
            // Column x is step 2^31 + x; 2^31 leaves 3 when divided by 5, so column 0 takes
            // dash[3].
            const uint64_t i = half + uint64_t(x);
            const int64_t y = hugeWalkMinor(shallowY1, -1, rows, i);
            if (y >= 0 && y < h && dash[i % 5])
                expected[size_t(y) * w + x] = colour;
        }
        for (int32_t y = h - 1; y >= 0; --y) {
            const uint64_t i = half - 1 - uint64_t(y); // step i is at y = INT32_MAX - i
            const int64_t x = hugeWalkMinor(steepX1, -1, rows, i);
            if (x >= 0 && x < w && odd[i % 7])
                expected[size_t(y) * w + size_t(x)] = colour;
        }
        EXPECT_EQ(r.pixels, expected) << (fast ? "fast slots" : "generic slots");
        // 2^32 steps of kOdd's cycle of 7 leave it where 4 steps do.
        EXPECT_EQ(r.pattern, odd.after) << show(r.pattern) << " vs " << show(odd.after);
    }
}

} // namespace

namespace
{

// Pixel writes reaching the device, counted by a writer in its slot.
int64_t g_writes = 0;

void countingWriter(GC *gc, int32_t x, int32_t y, uint32_t word)
{
    // Counted before the bounds check, so writes that miss the surface add to the work as well.
    ++g_writes;
    if (x >= 0 && y >= 0 && x < GGetWidth(gc) && y < GGetHeight(gc))
        BmpDrawPixelDirect8(gc, x, y, word);
}

struct Counted {
    Result result;
    int64_t writes;
};

Counted countWrites(const Program &program, int32_t w, int32_t h, bool slow)
{
    Counted c;
    c.result = run(
        [&](GC *gc) {
            RegisterGCMethod(gc, GSLOT_DRAW_PIXEL_DIRECT, asMethod(countingWriter));
            // Reset once the picture is open, so that just the program's own writes count. run is
            // given fast = false, as the count needs drawing that goes through the pixel slot
            // replaced here.
            g_writes = 0;
            program(gc);
            c.writes = g_writes;
        },
        w, h, slow, false);
    return c;
}

} // namespace

// A large pen's blocks overlap from point to point: each line, each octant of
// an outline and each quarter of a solid disc's rows writes a pixel once, and
// a solid fill writes its block once, whatever the pen.
TEST(BoundedWork, LargePensWriteEachPixelABoundedNumberOfTimes)
{
    const int32_t w = 64, h = 48;
    const int64_t area = int64_t(w) * h;
    const GRect screen = {0, 0, w - 1, h - 1};
    auto pen = [=](int32_t size, const uint32_t *pattern, uint32_t rop) {
        return [=](GC *gc) {
            GSetLineWidth(gc, size);
            GSetLineHeight(gc, size);
            GSetPattern(gc, pattern);
            GSetRasterOp(gc, rop);
            gc->clip = screen;
        };
    };
    // Bounds are in whole pictures of 64 * 48 = 3072 pixels: an outline may use eight, one for
    // each octant.
    const struct {
        const char *name;
        Program setup, draw;
        int64_t bound;
    } cases[] = {
        {"solid line", pen(1024, nullptr, ROP_CLIP),
         [](GC *gc) { GDrawLineCoord(gc, -30, 5, 90, 40); }, area},
        {"dashed steep line", pen(301, kDash, ROP_CLIP),
         [](GC *gc) { GDrawLineCoord(gc, 50, -200, 10, 300); }, area},
        {"dashed outline", pen(300, kOdd, ROP_CLIP),
         [](GC *gc) { GDrawCircleCoord(gc, 30, 20, 25); }, 8 * area},
        {"outline of a radius past the skipping limit", pen(1000, nullptr, ROP_CLIP),
         [](GC *gc) { GDrawCircleCoord(gc, 30, 20, 500); }, 8 * area},
        {"solid disc", pen(200, nullptr, ROP_CLIP), [](GC *gc) { grCircle(gc, 32, 24, 90); },
         12 * area},
        {"dashed disc", pen(300, kDash, ROP_CLIP), [](GC *gc) { grCircle(gc, 32, 24, 90); },
         12 * area},
        {"solid fill", pen(1024, nullptr, ROP_CLIP),
         [](GC *gc) { GFillRectCoord(gc, -100, -100, 200, 200); }, area},
        {"dashed fill", pen(1024, kOdd, ROP_CLIP),
         [](GC *gc) { GFillRectCoord(gc, -100, -100, 200, 200); }, area},
        {"dashed fill in a pen narrower than the picture", pen(20, kGaps, 0),
         [](GC *gc) { GFillRectCoord(gc, 70, -10, -5, 60); }, area},
        {"filled rectangle", pen(500, nullptr, ROP_CLIP | ROP_FILL),
         [](GC *gc) { GDrawRectCoord(gc, 5, 5, 50, 40); }, 5 * area},
    };
    for (const auto &c : cases) {
        Program program = [&](GC *gc) {
            c.setup(gc);
            c.draw(gc);
        };
        // Equal pixels and pattern show that the writes saved were repeats. The solid line, for
        // example, may write at most 3072 times here and has to exceed 12288 point by point.
        const Counted bounded = countWrites(program, w, h, false);
        const Counted slow = countWrites(program, w, h, true);
        EXPECT_EQ(bounded.result.pixels, slow.result.pixels) << c.name;
        EXPECT_EQ(bounded.result.pattern, slow.result.pattern) << c.name;
        EXPECT_LE(bounded.writes, c.bound) << c.name;
        // The case is one where the pen matters: point by point it writes far more.
        EXPECT_GT(slow.writes, 4 * c.bound) << c.name;
    }
}
