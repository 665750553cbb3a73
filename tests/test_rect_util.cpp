// Rectangle helpers: normalising without swapping, centring with halves that
// round toward minus infinity, growing and shrinking in place.
#include <gtest/gtest.h>

#include <string>

#include "include/vekg.h"

namespace
{

// Table-driven checks of helpers that change a rectangle through a pointer. A test copies a row's
// input into a local rectangle, lets the helper work on it and compares the result with the row's
// expected one. Both sides are compared as the text built here, so a failure prints the
// coordinates.
std::string show(const GRect &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

} // namespace

TEST(RectUtil, NormRectCollapsesReversedSides)
{
    const struct {
        GRect in, out;
    } cases[] = {
        {{10, 10, 5, 20}, {10, 10, 10, 20}},  {{0, 8, 4, 2}, {0, 8, 4, 8}},
        {{9, 9, 1, 1}, {9, 9, 9, 9}},         {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{-3, -3, -3, -3}, {-3, -3, -3, -3}},
    };
    for (const auto &c : cases) {
        GRect r = c.in;
        NormRect(&r);
        EXPECT_EQ(show(r), show(c.out)) << show(c.in);
    }
}

TEST(RectUtil, CentringMovesWithoutResizing)
{
    // In the first row the middle of 0..99 is 49 and half of the width 9 is 4, so left is 45 and
    // right 45 + 9 = 54. In the negative row -4 + -1 = -5 halves to -3, less 1 gives left -4;
    // rounding toward zero would give -3.
    const struct {
        const char *name;
        void (*centre)(GRect *, const GRect *);
        GRect in, ref, out;
    } cases[] = {
        {"H on a wide row", CenterRectH, {0, 0, 9, 9}, {0, 0, 99, 0}, {45, 0, 54, 9}},
        {"V leaves columns", CenterRectV, {0, 0, 9, 9}, {0, 0, 99, 0}, {0, -4, 9, 5}},
        {"V on a tall column", CenterRectV, {3, 0, 5, 3}, {0, 10, 0, 30}, {3, 19, 5, 22}},
        {"both, negative halves", CenterRect, {0, 0, 2, 2}, {-4, -4, -1, -1}, {-4, -4, -2, -2}},
        {"both, already centred", CenterRect, {2, 3, 6, 7}, {0, 1, 8, 9}, {2, 3, 6, 7}},
        {"H of a reversed rectangle", CenterRectH, {10, 0, 4, 0}, {0, 0, 0, 0}, {3, 0, -3, 0}},
    };
    for (const auto &c : cases) {
        GRect r = c.in;
        c.centre(&r, &c.ref);
        EXPECT_EQ(show(r), show(c.out)) << c.name;
    }
}

TEST(RectUtil, CentringOnAPointPicksTheUpperLeftMiddle)
{
    const struct {
        GRect in;
        GPoint p;
        GRect out;
    } cases[] = {
        {{0, 0, 9, 9}, {50, 50}, {46, 46, 55, 55}},
        {{0, 0, 8, 8}, {50, 50}, {46, 46, 54, 54}},
        {{-7, 0, -4, 1}, {-1, -1}, {-2, -1, 1, 0}}, // centre -6 (halving -11), row 0
    };
    for (const auto &c : cases) {
        GRect r = c.in;
        CenterRectToPoint(&r, &c.p);
        EXPECT_EQ(show(r), show(c.out)) << show(c.in);
    }
}

TEST(RectUtil, ExtendRectGrowsOrShrinksEverySide)
{
    // Shrinking by 6 moves 10 to 16 and 20 to 14: the sides cross and are expected to stay
    // crossed.
    const GRect src = {10, 10, 20, 20};
    const struct {
        int32_t amount;
        GRect out;
    } cases[] = {{2, {8, 8, 22, 22}}, {-6, {16, 16, 14, 14}}, {0, {10, 10, 20, 20}}};
    for (const auto &c : cases) {
        // A side that ExtendRect failed to write would still show 99.
        GRect dst = {99, 99, 99, 99};
        ExtendRect(&dst, &src, c.amount);
        EXPECT_EQ(show(dst), show(c.out)) << "by " << c.amount;
        GRect same = src; // destination and source may be one rectangle
        ExtendRect(&same, &same, c.amount);
        EXPECT_EQ(show(same), show(c.out)) << "in place by " << c.amount;
    }
}

TEST(RectUtil, CentresOfExtremeRectanglesDoNotOverflow)
{
    GRect r = {0, 0, 1, 1};
    // left + right does not fit in int32_t here. The middle is INT32_MAX - 2 and half of the width
    // 1 is 0, so left lands on that middle.
    const GRect ref = {INT32_MAX - 3, INT32_MIN, INT32_MAX, INT32_MIN + 3};
    CenterRect(&r, &ref);
    EXPECT_EQ(show(r), show({INT32_MAX - 2, INT32_MIN + 1, INT32_MAX - 1, INT32_MIN + 2}));
}
