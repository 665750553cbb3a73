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

// The three GC fields that move as a pattern is consumed. Two GCs with the same pattern pointer
// and the same three values are treated as being at the same place in it.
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

// Each pattern is a list of run lengths ended by 0. kDash repeats after 3 + 2 = 5 points and kOdd
// after 2 + 1 + 4 = 7. kEmpty holds the terminator alone, and the first run of kHuge comes close
// to the top of the 32-bit range.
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
    // The counts fall before, on and after the ends of runs and cycles: 5 is one cycle of kDash, 7
    // is one of kOdd and of kLong, 100 is 20 cycles of kDash and 1001 is 143 of kOdd.
    const uint64_t steps[] = {0, 1, 2, 3, 5, 6, 7, 11, 12, 13, 100, 1001};
    for (const uint32_t *p : patterns) {
        size_t runs = 0;
        while (p && p[runs])
            ++runs;
        for (PatternState start : starts) {
            // An index equal to the number of runs names the terminator and is kept. A larger one
            // would read past the array. For kDash with two runs, index 2 is tested, for kLong
            // with one run it is skipped, and the null and empty patterns keep just the starts at
            // index 0.
            if (size_t(start.index) > runs)
                continue;
            for (uint64_t k : steps) {
                // Zeroed GCs are enough because the two calls below are given nothing but the
                // pattern fields, so no device needs to be open.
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
    // The ull suffix makes the product 64 bits wide, since 7000000003 does not fit in 32. Whole
    // cycles of 7 drop out and 3 steps remain, which the second GC takes one by one.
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
    // Small radii are covered one by one. The large ones reach INT32_MAX, where 5 - 2 * r no
    // longer fits in 32 bits, so the reference walk uses 64-bit values.
    radii.insert(radii.end(), {4096, 65535, 10000019, 1000000007, INT32_MAX});
    for (int32_t r : radii) {
        // The walk of GDrawCircleCoord, the first 300 000 steps of the big ones.
        int64_t x = 0, y = r, d = 1 - int64_t(r), e = 5 - 2 * int64_t(r);
        int mismatches = 0;
        // Up to 10000019 the bound is above the radius, so the walk covers the whole octant until
        // x meets y. The two larger radii stop after 300000 columns to keep the running time down.
        while (x < y && x < 300000 + (r <= 10000019 ? int64_t(r) : 0)) {
            // At most two mismatches per radius are reported, so a wrong formula does not flood
            // the output.
            if (GCCircleRowAt(r, int32_t(x)) != y && ++mismatches < 3)
                ADD_FAILURE() << "radius " << r << " column " << x << ": " << y << " walked, "
                              << GCCircleRowAt(r, int32_t(x)) << " in closed form";
            // A negative d keeps the row and any other value moves one row down. With radius 5, d
            // runs -4, -1, 4, 3, 6 while (x, y) goes (0, 5), (1, 5), (2, 5), (3, 4), (4, 3), where
            // the loop ends because x is no longer below y.
            if (d < 0) {
                d += 2 * x + 3;
                e += 2;
            } else {
                --y;
                d += e;
                e += 4;
            }
            ++x;
        }
        // In the column where the walk stops, the closed form may lie one row below the walked one
        // but no further.
        EXPECT_LE(y - GCCircleRowAt(r, int32_t(x)), 1) << "radius " << r << " last column " << x;
    }
}

// ---- Primitives against the slow path ----

void slowPoint(GC *gc, int32_t x, int32_t y)
{
    GCDrawPointCoord(gc, x, y);
}

// The pixel vector stays empty when the picture could not be opened, which the caller has to check
// before comparing.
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
    // The switch is set for the open alone and is back at 1 before the program draws.
    BmpUseFastPaths(fast ? 1 : 0);
    GC *gc = grInit(dir.file("b").c_str(), w, h, 0);
    BmpUseFastPaths(1);
    Result r;
    if (!gc)
        return r;
    // The slot is replaced after the open, which supplies the GC, and before the first drawing
    // call, so that the whole program takes the slow path.
    if (slow)
        RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(slowPoint));
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GSetBGColor(gc, SetColorRGB(10, 200, 10));
    program(gc);
    // Pixels and pattern state are copied out while the picture is open, since closing it drops
    // the frame buffer.
    r.pixels.assign(g_pMainBuffer, g_pMainBuffer + w * h);
    r.pattern = stateOf(*gc);
    grClose(gc);
    return r;
}

TEST(BoundedWork, SkippingPrimitivesMatchTheSlowPath)
{
    auto setup = [](const uint32_t *pattern, int32_t pw, int32_t ph, uint32_t rop,
                    const GRect &clip) {
        // Everything is captured by value because the returned function runs long after this call
        // has ended. The pattern is captured as a pointer, which works since the arrays have
        // static storage.
        return [=](GC *gc) {
            GSetPattern(gc, pattern);
            GSetLineWidth(gc, pw);
            GSetLineHeight(gc, ph);
            GSetRasterOp(gc, rop);
            gc->clip = clip; // set directly: GSetClipRect cuts a clip that overlaps the surface
        };
    };
    // Clip edges are inclusive, so screen is exactly the 12 x 9 picture used below. offScreen
    // begins at column 30, right of the last column 11, and inverted has its right and bottom
    // edges before its left and top.
    const GRect screen = {0, 0, 11, 8}, offScreen = {30, -500, 90, 500}, inverted = {8, 6, 2, 1},
                wide = {-400, -300, 400, 300};
    // Most of the work in these cases lies outside the picture. The first fill spans more than
    // 1300 rows, of which 9 can show, yet the dashes in those 9 depend on every point counted
    // above them and the final state on those below too.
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
             // The first run outlasts both fills, so the pattern never leaves it. The second fill
             // starts from the state the first one left, which shows that skipped points were
             // counted.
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
             // The four centres mirror each other across the picture: 811 is 11 + 800 and -582 is
             // 8 - 590. With radius 1000 the first arc passes about column 7 at row 0, so each
             // corner region is entered from its own direction.
             GDrawCircleCoord(gc, -800, 590, 1000);
             GDrawCircleCoord(gc, 811, 590, 1000);
             GDrawCircleCoord(gc, -800, -582, 1000);
             GDrawCircleCoord(gc, 811, -582, 1000);
         }},
        {"outline through two corners", setup(kRows, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { GDrawCircleCoord(gc, -60, -60, 90); }},
        {"outline around the picture", setup(kDash, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // The large outline passes the picture by completely and still uses up pattern
             // points. The small one then begins in mid-pattern, so a wrong count moves its
             // visible dashes.
             GDrawCircleCoord(gc, 5, 5, 5000);
             GDrawCircleCoord(gc, 5, 5, 3);
         }},
        {"outlines wrapping past the coordinate range", setup(kOdd, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
             // The right edge is at INT32_MAX + 6, which wraps to INT32_MIN + 5, and the top of
             // the second circle at INT32_MIN - 5 wraps to INT32_MAX - 4. Skipping must count
             // these points just as the walk does.
             GDrawCircleCoord(gc, INT32_MAX - 300, 4, 306);
             GDrawCircleCoord(gc, 3, INT32_MIN + 200, 205);
         }},
        {"dashed filled disc whose top crosses the picture", setup(kOdd, 1, 1, ROP_CLIP, screen),
         [](GC *gc) { grCircle(gc, 6, 1004, 1000); }},
        {"filled discs around the picture", setup(nullptr, 1, 1, ROP_CLIP, screen),
         [](GC *gc) {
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
        {"huge pen point", setup(kDash, 3001, 2001, ROP_CLIP, screen),
         [](GC *gc) {
             // The point lies 1400 columns left of the picture and 982 rows below it, less than
             // half of the 3001 x 2001 pen in both directions, so it may not be skipped on the
             // strength of its centre alone.
             GDrawPointCoord(gc, -1400, 990);
             GDrawPointCoord(gc, 5, 4);
         }},
    };
    for (const auto &c : cases) {
        for (bool fast : {false, true}) {
            Program program = [&](GC *gc) {
                c.setup(gc);
                c.draw(gc);
            };
            Result skipping = run(program, 12, 9, false, fast);
            Result slow = run(program, 12, 9, true, fast);
            // Two failed opens would give two empty vectors that compare equal, so the case must
            // first be known to have produced a picture.
            ASSERT_FALSE(slow.pixels.empty()) << c.name;
            const std::string what = std::string(c.name) + (fast ? ", fast slots" : "");
            EXPECT_EQ(skipping.pixels, slow.pixels) << what;
            EXPECT_EQ(skipping.pattern, slow.pattern)
                << what << ": " << show(skipping.pattern) << " vs " << show(slow.pattern);
            // Guards against a case that passes because both pictures are blank. The exemptions go
            // by words in the case name, so renaming a case can switch this check on or off, and
            // "point" also matches the run of four billion points.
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

} // namespace
