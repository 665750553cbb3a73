// The line walker: exact walks and their reverses, every short line against
// the cell rule with its tie toward the start, endpoint clamping, the line
// slot with pens and patterns, and walks between extreme coordinates.
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "gc/gc_private.h"
#include "support/recorder.h"

namespace
{

using Walk = std::vector<std::pair<int32_t, int32_t>>;

Walk walked;
GC *walkedGC = nullptr;

void record(GC *gc, int32_t x, int32_t y)
{
    walkedGC = gc;
    walked.push_back({x, y});
}

// A GC that is never opened: the walker needs only its clip rectangle.
class Walker : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gc = AllocGC();
        ASSERT_NE(gc, nullptr);
        gc->clip = {-1000, -1000, 1000, 1000};
    }
    void TearDown() override
    {
        FreeGC(gc);
    }
    Walk walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        walked.clear();
        GDrawLineCB(gc, x1, y1, x2, y2, record);
        return walked;
    }
    GC *gc = nullptr;
};

std::string show(const Walk &w)
{
    std::string s;
    for (const auto &p : w)
        s += "(" + std::to_string(p.first) + ", " + std::to_string(p.second) + ") ";
    return s;
}

// The cell rule: pixel k of a line with `major` cells along its major axis
// and `minor` across gets the minor cell holding (k + 1/2) * minor / major;
// a position exactly on a boundary stays in the cell nearer the start.
int64_t minorCell(int64_t k, int64_t minor, int64_t major)
{
    const int64_t num = (2 * k + 1) * minor, den = 2 * major;
    return (num + den - 1) / den - 1; // ceil(num / den) - 1
}

} // namespace

TEST_F(Walker, WalksAndTheirReverses)
{
    const struct {
        int32_t x1, y1, x2, y2;
        Walk expected;
    } cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}}, // not the same pixels
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {1, 3, 0, 0, {{1, 3}, {1, 2}, {0, 1}, {0, 0}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {0, 0, -4, 0, {{0, 0}, {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}}},
        {2, -3, 2, -6, {{2, -3}, {2, -4}, {2, -5}, {2, -6}}},
        {7, 7, 7, 7, {{7, 7}}},
    };
    for (const auto &c : cases) {
        const Walk w = walk(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(w, c.expected) << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2
                                 << "): " << show(w);
    }
    EXPECT_EQ(walkedGC, gc) << "the callback receives the GC";
}

TEST_F(Walker, EveryShortLineFollowsTheCellRule)
{
    for (int32_t x1 = -4; x1 <= 4; ++x1)
        for (int32_t y1 = -4; y1 <= 4; ++y1)
            for (int32_t x2 = -5; x2 <= 6; ++x2)
                for (int32_t y2 = -6; y2 <= 5; ++y2) {
                    const Walk w = walk(x1, y1, x2, y2);
                    const int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
                    const int32_t sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
                    const bool steep = dx + 1 < dy + 1;
                    const int64_t major = steep ? dy + 1 : dx + 1, minor = steep ? dx + 1 : dy + 1;
                    Walk expected;
                    for (int64_t k = 0; k < major; ++k) {
                        const int64_t m = minorCell(k, minor, major);
                        expected.push_back(
                            steep ? std::make_pair(int32_t(x1 + sx * m), int32_t(y1 + sy * k))
                                  : std::make_pair(int32_t(x1 + sx * k), int32_t(y1 + sy * m)));
                    }
                    ASSERT_EQ(w, expected) << "(" << x1 << ", " << y1 << ") to (" << x2 << ", "
                                           << y2 << "): " << show(w);
                    ASSERT_EQ(w.back(), std::make_pair(x2, y2));
                }
}

TEST_F(Walker, SixColumnsThreeRowsAreThreeRunsOfTwo)
{
    Recorder rec(6, 3);
    GSetFGColor(rec.gc(), 1);
    GDrawLineCoord(rec.gc(), 0, 0, 5, 2);
    EXPECT_EQ(rec.art(), artRows({
                             "11....",
                             "..11..",
                             "....11",
                         }));
}

TEST_F(Walker, EndpointsAreClampedIntoTheClipNotCut)
{
    gc->clip = {0, 0, 99, 99};
    gc->rasterOp = 0; // clamping happens without ROP_CLIP too
    const Walk clamped = walk(50, 50, 150, 60);
    ASSERT_EQ(clamped.size(), 50u);
    EXPECT_EQ(clamped.front(), std::make_pair(50, 50));
    EXPECT_EQ(clamped.back(), std::make_pair(99, 60)); // 10 rows down in 50 columns
    EXPECT_EQ(clamped, walk(50, 50, 99, 60));

    EXPECT_EQ(walk(INT32_MIN, INT32_MIN, INT32_MAX, 50), walk(0, 0, 99, 50));
    EXPECT_EQ(walk(-20, 40, -5, 200), walk(0, 40, 0, 99)); // both ends clamped: a column
    EXPECT_EQ(walk(-1, -1, -1, -1), (Walk{{0, 0}}));
    EXPECT_TRUE(gc->clip.left == 0 && gc->clip.right == 99) << "the clip rectangle is read only";
}

namespace
{

// Walks of 2^32 pixels cannot be waited for: the callback escapes after the
// first `budget` pixels (the walker holds nothing that needs unwinding).
std::jmp_buf escape;
int budget = 0;

void recordSome(GC *, int32_t x, int32_t y)
{
    walked.push_back({x, y});
    if (--budget == 0)
        std::longjmp(escape, 1);
}

Walk firstPixels(GC *gc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int n)
{
    walked.clear();
    budget = n;
    if (setjmp(escape) == 0)
        GDrawLineCB(gc, x1, y1, x2, y2, recordSome);
    return walked;
}

} // namespace

TEST_F(Walker, ExtremeEndpointsStartTheirWalkCorrectly)
{
    gc->clip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    const int n = 64;
    const struct {
        const char *name;
        int32_t x1, y1, x2, y2;
        int32_t stepX, stepY; // each of the first pixels moves by this much
    } cases[] = {
        {"full diagonal", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, 1},
        {"full diagonal reversed", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, -1, -1},
        {"full width, 3 rows", INT32_MIN, 0, INT32_MAX, 2, 1, 0},
        {"full width reversed", INT32_MAX, 2, INT32_MIN, 0, -1, 0},
        {"full height, 2 columns", 0, INT32_MIN, 1, INT32_MAX, 0, 1},
        {"full height reversed", 1, INT32_MAX, 0, INT32_MIN, 0, -1},
    };
    for (const auto &c : cases) {
        const Walk w = firstPixels(gc, c.x1, c.y1, c.x2, c.y2, n);
        ASSERT_EQ(w.size(), size_t(n)) << c.name;
        for (int k = 0; k < n; ++k) {
            const auto expected = std::make_pair(int32_t(int64_t(c.x1) + int64_t(k) * c.stepX),
                                                 int32_t(int64_t(c.y1) + int64_t(k) * c.stepY));
            ASSERT_EQ(w[size_t(k)], expected) << c.name << ", pixel " << k;
        }
    }
}

TEST_F(Walker, ClipRequestedOutsideTheScreenStillBoundsTheWalk)
{
    Recorder rec(16, 16);
    const GRect outside = {INT32_MIN, INT32_MIN, -1, -1};
    EXPECT_EQ(GSetClipRect(rec.gc(), &outside), 1);
    // From one corner of the huge clip to the other: 2^31 pixels along the diagonal.
    const Walk w = firstPixels(rec.gc(), INT32_MIN, INT32_MIN, 0, 0, 16);
    ASSERT_EQ(w.size(), 16u);
    EXPECT_EQ(w[15], std::make_pair(INT32_MIN + 15, INT32_MIN + 15));
    EXPECT_TRUE(rec.pixels().empty());
}

TEST(LineSlot, EveryWalkedPixelIsAPointOfThePen)
{
    Recorder rec(12, 4);
    GC *gc = rec.gc();
    GSetFGColor(gc, 1);
    GSetLineWidth(gc, 3);
    GDrawLineCoord(gc, 2, 1, 8, 3); // walk (2,1) (3,1) (4,2) (5,2) (6,2) (7,3) (8,3)
    EXPECT_EQ(rec.art(), artRows({
                             "............",
                             ".1111.......",
                             "...11111....",
                             "......1111..",
                         }));

    // Two on, one off, counted in walked pixels, not in pen pixels.
    static const uint32_t dashes[] = {2, 1, 0};
    rec.clear();
    GSetPattern(gc, dashes);
    GSetFGColor(gc, 2);
    GDrawLineCoord(gc, 2, 1, 8, 3);
    EXPECT_EQ(rec.art(), artRows({
                             "............",
                             ".2222.......",
                             "....2222....",
                             ".......222..",
                         }));
}

TEST(LineSlot, ClipBoundsThickPensOnlyWithRopClip)
{
    Recorder rec(10, 5);
    GC *gc = rec.gc();
    GSetFGColor(gc, 1);
    GSetLineWidth(gc, 3);
    GSetLineHeight(gc, 3);
    const GRect clip = {2, 1, 7, 3};
    GSetClipRect(gc, &clip);
    GDrawLineCoord(gc, 0, 2, 9, 2); // clamped to (2, 2)-(7, 2), the pen reaches past
    EXPECT_EQ(rec.art(), artRows({
                             "..........",
                             ".11111111.",
                             ".11111111.",
                             ".11111111.",
                             "..........",
                         }));
    rec.clear();
    GSetRasterOp(gc, ROP_CLIP);
    GDrawLineCoord(gc, 0, 2, 9, 2);
    EXPECT_EQ(rec.art(), artRows({
                             "..........",
                             "..111111..",
                             "..111111..",
                             "..111111..",
                             "..........",
                         }));
}
