// The value history graph checked against its formulas: label rows chosen by
// the largest sample, bar columns and heights, the step curve over its filled
// area, time labels, ticks and highlights per mode, and the limits (single
// sample, negative count and samples, zero interval, failing localtime).
#include <gtest/gtest.h>

#include "support/clock.h"

#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "graph_checks.h"
#include "platform/slab_debug.h"

using graphcheck::colour;
using graphcheck::hasText;
using graphcheck::pixelIs;

namespace
{

// 600 x 300: plot (48, 16, 583, 267).
constexpr int32_t kLeft = 48, kTop = 16, kRight = 583, kBottom = 267;
// Distances between the inclusive plot edges: 251 rows and 535 columns. A sample at the axis top
// stands 251 rows above kBottom, on kTop itself, and the expected positions below scale by these
// two numbers.
constexpr int32_t kH = kBottom - kTop, kW = kRight - kLeft;

// The return status is kept beside the decoded picture so that a test can tell a refused call from
// a picture that fails to decode.
struct Render {
    int32_t status;
    DecodedPng png;
};

// A count of -2 stands for "as many as there are values". That leaves 0 and -1 free as counts a
// test can really pass on. The drawing time comes from graphcheck::now(), so a test sets its
// FixedClock before calling this.
Render render(uint32_t mode, int32_t interval, const std::vector<int32_t> &values,
              const char *unit = "W", int32_t count = -2)
{
    TempDir dir;
    const int32_t n = count == -2 ? int32_t(values.size()) : count;
    Render r;
    r.status = GrZovCreateImageAt(dir.file("h").c_str(), 600, 300, 1, unit, mode, interval, n,
                                  values.data(), graphcheck::now());
    // The renderer was given the name "h" and adds the extension itself. The file has to be
    // decoded here, while dir still exists, because the result outlives the directory object.
    r.png = decodePng(dir.file("h.png"));
    return r;
}

int32_t gridRow(int32_t i)
{
    return kBottom - int32_t(uint32_t(i * kH) / 10);
}

// Column of sample j (from 1) on the time axis with n slots.
int32_t axisX(int32_t j, int32_t n)
{
    // Adding n / 2 before dividing rounds to the nearest column. Sample 1 always lands on kRight;
    // with n = 24, sample 3 gives (12 + 2 * 535) / 24 = 45, so column 538.
    return kRight - int32_t((uint32_t(n) / 2 + uint32_t(j - 1) * uint32_t(kW)) / uint32_t(n));
}

// Left edge of slot x out of n, counted from the oldest side, the opposite direction to axisX. It
// truncates instead of rounding, so the two can differ by a column: bars and curve are checked
// with this one, ticks and time labels with axisX.
int32_t pixelOfX(int32_t x, int32_t n)
{
    return kLeft + kW * x / n;
}

::testing::AssertionResult hasValueLabels(const DecodedPng &png, const char *const labels[5])
{
    // The five labels sit on the even grid lines, so labels[4] stands at eight tenths of the axis
    // and the top line has no number. The first mismatch is returned unchanged to keep its
    // message.
    for (int32_t k = 0; k < 5; ++k) {
        auto r = hasText(png, colour(1), 2, 2, 2, 0, kLeft - 3, gridRow(2 * k), labels[k]);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

const std::time_t kMorning = graphcheck::utc(2024, 6, 15, 10, 15); // a Saturday, in UTC

TEST(History, LabelRowFollowsTheLargestDisplayedValue)
{
    graphcheck::FixedClock clock(kMorning);
    // The trailing comments give the expected scale code. In mode 4 the samples are divided by
    // 1000, and the two rows lie on either side of a step: 12345 shows as 12.345 and still fits
    // the top 12.5, while 13000 shows as 13 and needs the top 25, whose fifths are 5, 10, 15 and
    // 20.
    const struct {
        uint32_t mode;
        int32_t largest;
        const char *labels[5];
    } cases[] = {
        {2, 37, {"0", "10", "20", "30", "40"}},            // 500
        {2, 0, {"0", "0,001", "0,002", "0,003", "0,004"}}, // -200
        {2, 7, {"0", "2,5", "5", "7,5", "10"}},            // 125
        {2, 99999999, {"0", "20M", "40M", "60M", "80M"}},  // 1e9: top 1e8
        {3, 37000, {"0", "10", "20", "30", "40"}},
        {4, 13000, {"0", "5", "10", "15", "20"}},   // 13 displayed: 250
        {4, 12345, {"0", "2,5", "5", "7,5", "10"}}, // 12.345: 125
        {0, 250, {"0", "1", "2", "3", "4"}},        // 2.5: 50
        {1, 40, {"0", "0,1", "0,2", "0,3", "0,4"}}, // 0.4: -2
        {5, 400, {"0", "0,1", "0,2", "0,3", "0,4"}},
        {6, 2400, {"0", "500", "1000", "1500", "2000"}}, // divisor 1 beyond the table
    };
    for (const auto &c : cases) {
        // The largest sample is put in the middle, so a scale taken from the first or the last
        // sample would give the wrong labels.
        const Render r = render(c.mode, 3600, {c.largest / 2, c.largest, 0});
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        EXPECT_TRUE(hasValueLabels(r.png, c.labels)) << "mode " << c.mode << " max " << c.largest;
        // The unit stands on the top grid line, in line with the numbers, where no value label is
        // drawn.
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 2, 2, 0, kLeft - 3, kTop, "W"));
    }
}

// Every scale code the ladder gives labels its grid lines 0, 2, 4, 6, 8 with
// 0, 0.2, ... 0.8 times the axis top (c / 10, or 1 / -c), with a decimal comma.
TEST(History, EveryScaleCodeHasTheFifthsOfItsTop)
{
    const int32_t thousandths[] = {1,      7,       20,      70,      200,     700,    2000,
                                   4000,   10000,   20000,   40000,   70000,   200000, 400000,
                                   700000, 2000000, 4000000, 7000000, 20000000};
    std::set<int32_t> codes;
    for (int32_t x : thousandths) {
        const int32_t c = GrChooseScale(x, 1000);
        codes.insert(c);
        const double top = c > 0 ? c / 10.0 : 1.0 / -c;
        const char *const *row = g_historyLabels[GrHistoryLabelRow(c)];
        for (int32_t k = 0; k < 5; ++k) {
            char want[32];
            std::snprintf(want, sizeof want, "%g", top * k / 5);
            for (char &ch : want)
                ch = ch == '.' ? ',' : ch;
            EXPECT_STREQ(row[k], want) << "code " << c << " label " << k;
        }
    }
    EXPECT_EQ(codes.size(), 19u) << "every code of the ladder probed";
    EXPECT_EQ(GrHistoryLabelRow(7), GrHistoryLabelRow(500)) << "a code not listed";
}

// Past the table the labels are worked out: a fifth of the top c / 10 each, from 100 000
// on in thousands while whole thousands under a million, else in millions.
TEST(History, ScalesPastTheTableHaveComputedLabels)
{
    // The form is chosen per label, not per axis. Code 2500000 has the top 250 000 and the fifth
    // 50 000: the first step stays in plain digits, and the next, 100 000, turns to thousands.
    // Code 25000000 goes from 500k to 1M and 1,5M within one axis.
    const struct {
        int32_t code;
        const char *labels[5];
    } cases[] = {
        {500000, {"0", "10000", "20000", "30000", "40000"}},
        {1000000, {"0", "20000", "40000", "60000", "80000"}},
        {2500000, {"0", "50000", "100k", "150k", "200k"}},
        {5000000, {"0", "100k", "200k", "300k", "400k"}},
        {25000000, {"0", "500k", "1M", "1,5M", "2M"}},
        {250000000, {"0", "5M", "10M", "15M", "20M"}},
        {1000000000, {"0", "20M", "40M", "60M", "80M"}},
    };
    for (const auto &c : cases) {
        GrAxisLabels labels;
        GrHistoryAxisLabels(c.code, &labels);
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_STREQ(labels.row[k], c.labels[k]) << "code " << c.code << " label " << k;
    }
    GrAxisLabels listed;
    GrHistoryAxisLabels(250000, &listed);
    // This compares pointers, not text: a listed code must hand out the table's own string, not an
    // equal one worked out anew.
    EXPECT_EQ(listed.row[1], g_historyLabels[0][1]) << "a listed code keeps its row";
}

TEST(History, BarsAreThreeQuartersOfTheirSlotAndTheNewestStandsOut)
{
    graphcheck::FixedClock clock(kMorning);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 30; ++i)
        values.push_back(1000 + 397 * i); // largest 12.513 displayed: scale 250, top 25
    const Render r = render(4, 86400, values, "kWh");
    ASSERT_TRUE(r.png.ok) << r.png.error;
    for (int32_t i = 1; i <= 30; ++i) {
        // Sample 1 is the newest and takes the rightmost slot, columns 565 to 583.
        const int32_t x = pixelOfX(30 - i, 30), prevX = pixelOfX(31 - i, 30);
        // For the newest bar the centre is (565 + 583 + 1) >> 1 = 574 and the half width 3 * 18 >>
        // 3 = 6, so the bar covers columns 568 to 580. Slots are 17 or 18 columns wide, which
        // leaves a gap between neighbours.
        const int32_t centre = (x + prevX + 1) >> 1, half = (3 * (prevX - x)) >> 3;
        // The axis top is 25 displayed, or 25000 in samples, and the factor 10 matches the tenfold
        // scale. The newest sample, 1000, gives 251 * 10000 / 250000 = 10 rows, so its top is row
        // 257.
        const int32_t top = kBottom - kH * values[size_t(i - 1)] * 10 / 250000;
        const int32_t mid = (top + kBottom) / 2;
        const RGBA bar = colour(i == 1 ? 20 : 7);
        for (int32_t cx = centre - half; cx <= centre + half; ++cx)
            ASSERT_TRUE(pixelIs(r.png, cx, mid, bar)) << "bar " << i;
        // The columns just beside a bar fall in the gap, so a bar one column too wide fails here
        // even though its neighbour has the same colour.
        EXPECT_FALSE(pixelIs(r.png, centre - half - 1, mid, bar)) << "bar " << i;
        EXPECT_FALSE(pixelIs(r.png, centre + half + 1, mid, bar)) << "bar " << i;
        EXPECT_TRUE(pixelIs(r.png, centre, top, bar)) << "bar " << i;
        EXPECT_FALSE(pixelIs(r.png, centre, top - 1, bar)) << "bar " << i;
    }
    // The plot border is drawn over everything.
    EXPECT_TRUE(pixelIs(r.png, 300, kBottom, colour(2)));
    EXPECT_TRUE(pixelIs(r.png, kRight, 100, colour(2)));
}

// With nothing above zero the scale falls to its smallest step, top 0.005, so the axis still has
// rising labels and a range to divide by.
TEST(History, AllZeroSamplesGiveOnePixelBarsUnderTheBorder)
{
    graphcheck::FixedClock clock(kMorning);
    for (uint32_t mode : {2u, 3u}) {
        const Render r = render(mode, 3600, std::vector<int32_t>(12, 0));
        ASSERT_TRUE(r.png.ok) << r.png.error;
        const char *labels[5] = {"0", "0,001", "0,002", "0,003", "0,004"};
        EXPECT_TRUE(hasValueLabels(r.png, labels));
        // A bar of height zero can lie on no row but kBottom, which the border covers. The count
        // therefore stops one row higher, and any bar colour found there means a zero was drawn
        // with height.
        EXPECT_EQ(graphcheck::countColour(r.png, colour(7), kLeft, kTop, kRight, kBottom - 1), 0);
        EXPECT_EQ(graphcheck::countColour(r.png, colour(20), kLeft, kTop, kRight, kBottom - 1), 0);
    }
}

TEST(History, StepCurveOverItsFilledArea)
{
    graphcheck::FixedClock clock(kMorning);
    // Mode 0 (divisor 100): largest 4 displayed, scale 50, top 5000 with multiplier 10.
    const std::vector<int32_t> values = {100, 300, 200, 0, 50, 400, 250};
    const Render r = render(0, 600, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    // Seven samples span six intervals, so the curve divides the width by one less than the count,
    // unlike the bars, which get a slot each.
    const int32_t n = 6;
    // The horizontal grid crosses the filled area, so these rows cannot be relied on to show the
    // fill colour.
    auto isGridRow = [](int32_t y) {
        for (int32_t i = 0; i <= 10; ++i)
            if (gridRow(i) == y)
                return true;
        return false;
    };
    // Sample 0 is left out because it marks the right end of the curve and has no stretch of its
    // own. Sample 1, value 300, is read at column 538 and row 267 - 251 * 3000 / 5000 = 117.
    for (int32_t i = 1; i < 7; ++i) {
        // Between samples i (older) and i - 1 the curve stands at the level of sample i.
        const int32_t xm = (pixelOfX(n - i, n) + pixelOfX(n - i + 1, n)) / 2;
        const int32_t level = kBottom - kH * values[size_t(i)] * 10 / 5000;
        // The zero sample puts the curve on the bottom border, which hides it, so there is no
        // curve or fill to look for.
        if (level >= kBottom)
            continue;
        EXPECT_TRUE(pixelIs(r.png, xm, level, colour(6))) << "sample " << i;
        // Two rows down is clear of the curve's own line; from there the search moves past grid
        // rows to a row where the fill must show.
        int32_t below = level + 2;
        while (isGridRow(below))
            ++below;
        if (below < kBottom) {
            EXPECT_TRUE(pixelIs(r.png, xm, below, colour(12))) << "sample " << i;
        }
        EXPECT_FALSE(pixelIs(r.png, xm, level - 2, colour(12))) << "sample " << i;
    }
    EXPECT_EQ(graphcheck::countColour(r.png, colour(7)), 0) << "no bars in the curve modes";
}

TEST(History, Mode2LabelsTheHoursFromTheNextInterval)
{
    // 10:15: the clock starts at 10:30 and k0 = 1800 / 900 = 2.
    graphcheck::FixedClock clock(kMorning);
    const Render r = render(2, 900, std::vector<int32_t>(24, 10));
    ASSERT_TRUE(r.png.ok) << r.png.error;
    // The first label comes at sample k0 + 1 = 3: two intervals back from 10:30 is 10:00. An hour
    // holds four samples of 900 seconds, so the labels follow at steps of four.
    const struct {
        int32_t j;
        const char *label;
    } labels[] = {{3, "10"}, {7, "9"}, {11, "8"}, {15, "7"}, {19, "6"}, {23, "5"}};
    for (const auto &l : labels) {
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(l.j, 24), kBottom + 7, l.label));
        EXPECT_TRUE(pixelIs(r.png, axisX(l.j, 24), kBottom + 5, colour(2))) << "5-pixel tick";
        // Row 20 is free of everything but vertical lines: the bars of value 10 end at row 67 on
        // an axis with the top 12.5, and the nearest horizontal grid lines are at rows 16 and 42.
        EXPECT_TRUE(pixelIs(r.png, axisX(l.j, 24), 20, colour(21))) << "grid line";
    }
    for (int32_t j : {1, 2, 4}) {
        const int32_t x = axisX(j, 24);
        // The window runs from the label row to the last row of the picture and is narrow enough
        // to miss the label of sample 3, 22 columns away from sample 4.
        EXPECT_EQ(graphcheck::countColour(r.png, colour(1), x - 3, kBottom + 7, x + 3, 299), 0)
            << "no label at " << j;
        EXPECT_TRUE(pixelIs(r.png, x, kBottom + 3, colour(2))) << "3-pixel tick at " << j;
        EXPECT_FALSE(pixelIs(r.png, x, kBottom + 4, colour(2))) << "3-pixel tick at " << j;
    }
    EXPECT_EQ(graphcheck::countColour(r.png, colour(19)), 0) << "no midnight in the range";
}

TEST(History, MidnightIsHighlightedUnlessItIsTheOldestSample)
{
    // 02:15: labels at j = 3 (2), 7 (1), 11 (0).
    graphcheck::FixedClock clock(graphcheck::utc(2024, 6, 15, 2, 15));
    const Render r = render(2, 900, std::vector<int32_t>(24, 10));
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const int32_t x = axisX(11, 24);
    EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, x, kBottom + 7, "0"));
    EXPECT_TRUE(pixelIs(r.png, x, kBottom + 5, colour(19)));
    EXPECT_TRUE(pixelIs(r.png, x, 20, colour(19)));
    EXPECT_TRUE(pixelIs(r.png, x + 1, 20, colour(19))) << "two pixels wide";
    EXPECT_FALSE(pixelIs(r.png, x - 1, 20, colour(19)));

    // With 11 samples, midnight still falls on sample 11, but that is now the oldest one, so
    // neither its tick nor its line may take the highlight colour.
    const Render oldest = render(2, 900, std::vector<int32_t>(11, 10));
    EXPECT_EQ(graphcheck::countColour(oldest.png, colour(19)), 0);
}

TEST(History, Mode1LabelsEveryThirtiethSampleWithTicksEverySixth)
{
    graphcheck::FixedClock clock(kMorning);
    const Render r = render(1, 60, std::vector<int32_t>(361, 100));
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const int32_t n = 360;
    // The number shown is -(j - 1) / 6, so sample 181 reads -30. The 361 samples give 360
    // intervals of about one and a half columns each, which is why most samples carry no mark.
    const struct {
        int32_t j;
        const char *label;
    } labels[] = {{1, "0"}, {31, "-5"}, {61, "-10"}, {181, "-30"}, {331, "-55"}};
    for (const auto &l : labels) {
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(l.j, n), kBottom + 7, l.label));
        EXPECT_TRUE(pixelIs(r.png, axisX(l.j, n), kBottom + 5, colour(2))) << l.j;
    }
    for (int32_t j : {7, 13, 25, 37}) {
        EXPECT_TRUE(pixelIs(r.png, axisX(j, n), kBottom + 3, colour(2))) << j;
        EXPECT_FALSE(pixelIs(r.png, axisX(j, n), kBottom + 4, colour(2))) << j;
    }
    for (int32_t j : {3, 4, 5}) // no tick between
        EXPECT_FALSE(pixelIs(r.png, axisX(j, n), kBottom + 1, colour(2))) << j;
}

TEST(History, Mode5CountsTheMonthsBackAndHighlightsJanuary)
{
    graphcheck::FixedClock clock(graphcheck::utc(2024, 3, 10, 12));
    // Fourteen months go past a year's end, so the labels must wrap from 1 to 12 and then repeat 3
    // and 2, while January still occurs once.
    std::vector<int32_t> values(14, 500);
    const Render r = render(5, 2592000, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const int32_t n = 14;
    // With 14 slots the pitch is 542 / 14 = 38 and the half 549 / 28 = 19, both in columns. Labels
    // move left by the half to stand in the middle of their slot, and the vertical lines by the
    // whole pitch, to the slot's older edge.
    const uint32_t pitch = (uint32_t(kW) + n / 2) / n, half = (uint32_t(kW) + n) / (2 * n);
    const char *months[] = {"3", "2", "1", "12", "11", "10", "9",
                            "8", "7", "6", "5",  "4",  "3",  "2"};
    for (int32_t j = 1; j <= n; ++j)
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(j, n) - int32_t(half), kBottom + 7,
                            months[j - 1]));
    // January is sample 3, at column 507, so its line is expected at 507 - 38 = 469. The highlight
    // also reaches below the axis, at least to row kBottom + 21, beside the month number.
    const int32_t gx = axisX(3, n) - int32_t(pitch);
    EXPECT_TRUE(pixelIs(r.png, gx, kBottom + 21, colour(19)));
    EXPECT_TRUE(pixelIs(r.png, gx, 20, colour(19)));
    EXPECT_TRUE(pixelIs(r.png, axisX(1, n) - int32_t(pitch), 20, colour(21)));
}

TEST(History, UnitTextIsOptional)
{
    graphcheck::FixedClock clock(kMorning);
    const Render none = render(2, 3600, {5, 6}, nullptr);
    ASSERT_TRUE(none.png.ok) << none.png.error;
    // The highest value label belongs to row 67, far below this corner, so any text colour found
    // here would come from a unit.
    EXPECT_EQ(graphcheck::countColour(none.png, colour(1), 0, 0, kLeft - 1, kTop), 0);
    EXPECT_TRUE(pixelIs(none.png, kLeft - 3, kTop, colour(2))) << "the tick stays";
    const Render kwh = render(2, 3600, {5, 6}, "kWh");
    EXPECT_TRUE(hasText(kwh.png, colour(1), 2, 2, 2, 0, kLeft - 3, kTop, "kWh"));
}

// Negative samples stand on the bottom line; the scale comes from the largest sample.
// Negative samples get an axis through zero: its labels step by the scale's fifth, the
// zero line (colour 1) on the grid line of 0, bars hanging from it, the curve below it.
TEST(History, NegativeSamplesHangFromTheZeroLine)
{
    graphcheck::FixedClock clock(kMorning);
    const struct {
        std::vector<int32_t> values;
        const char *labels[5];
        int32_t zeroLine;  // grid line of 0
        int32_t low, span; // bottom line and span, thousandths of a sample
    } cases[] = {
        {{-12, 3}, {"-15", "-10", "-5", "0", "5"}, 6, -15000, 25000},
        {{-50, 20, 37}, {"-60", "-40", "-20", "0", "20"}, 6, -60000, 100000},
        {{3, -1}, {"-1", "0", "1", "2", "3"}, 2, -1000, 5000},
        {{-7, -3, -1}, {"-7,5", "-5", "-2,5", "0", "2,5"}, 6, -7500, 12500},
    };
    for (const auto &c : cases) {
        const int32_t n = int32_t(c.values.size());
        const Render r = render(2, 3600, c.values);
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        EXPECT_TRUE(hasValueLabels(r.png, c.labels)) << c.labels[0];
        const int32_t zero = gridRow(c.zeroLine);
        EXPECT_TRUE(pixelIs(r.png, kLeft + 1, zero, colour(1))) << c.labels[0];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = c.values[size_t(i)];
            const int32_t centre = (pixelOfX(n - 1 - i, n) + pixelOfX(n - i, n) + 1) >> 1;
            const int32_t end = kBottom - int32_t((int64_t(v) * 1000 - c.low) * kH / c.span);
            const RGBA bar = colour(i == 0 ? 20 : 7);
            // The bar runs from the zero line to its value, and no further.
            const int32_t from = std::min(end, zero), to = std::max(end, zero);
            EXPECT_TRUE(pixelIs(r.png, centre, from, bar)) << "sample " << v;
            EXPECT_TRUE(pixelIs(r.png, centre, (from + to) / 2, bar)) << "sample " << v;
            EXPECT_FALSE(pixelIs(r.png, centre, from - 1, bar)) << "sample " << v;
            EXPECT_FALSE(pixelIs(r.png, centre, to + 1, bar)) << "sample " << v;
        }
    }
    // The step curve of mode 0 (divisor 100): 0.03 and -0.12 on the axis -0.2 .. 0.3, the
    // area between the curve and the zero line (row 167).
    const Render r = render(0, 600, {-12, -12, 3, 3});
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const char *labels[5] = {"-0,2", "-0,1", "0", "0,1", "0,2"};
    EXPECT_TRUE(hasValueLabels(r.png, labels));
    const int32_t up = (pixelOfX(1, 3) + pixelOfX(2, 3)) / 2;   // sample 2: 3
    const int32_t down = (pixelOfX(2, 3) + pixelOfX(3, 3)) / 2; // sample 1: -12
    EXPECT_TRUE(pixelIs(r.png, up, kBottom - 23 * kH / 50, colour(6)));
    EXPECT_TRUE(pixelIs(r.png, down, kBottom - 8 * kH / 50, colour(6)));
    EXPECT_TRUE(pixelIs(r.png, up, 160, colour(12)));
    EXPECT_TRUE(pixelIs(r.png, up, 175, colour(3)));
    EXPECT_TRUE(pixelIs(r.png, down, 200, colour(12)));
    EXPECT_TRUE(pixelIs(r.png, down, 160, colour(3)));
}

// An unknown sample draws no bar and no curve, takes no part in the scale, and its columns
// carry a pale band (colour 9) that a zero never has.
TEST(History, UnknownSamplesLeaveABandedGap)
{
    graphcheck::FixedClock clock(kMorning);
    const int32_t u = VEK_UNKNOWN_SAMPLE;
    for (uint32_t mode : {0u, 2u}) {
        const std::vector<int32_t> values = {37, u, u, 0, 20, u, 37, 0};
        const Render r = render(mode, 3600, values);
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        const int32_t n = mode == 0 ? 7 : 8; // slots
        // Sample k stands in column(k); an unknown one reaches the columns up to column(k - 1).
        auto column = [&](int32_t k) { return pixelOfX(7 - k, n); };
        const std::vector<int> series =
            mode == 0 ? std::vector<int>{6, 12} : std::vector<int>{7, 20};
        for (const auto &gap : {std::pair<int32_t, int32_t>{1, 2}, {5, 5}}) {
            const int32_t left = column(gap.second) + 1, right = column(gap.first - 1) - 1;
            ASSERT_LT(left, right);
            for (int32_t cx = left; cx <= right; ++cx) {
                EXPECT_TRUE(pixelIs(r.png, cx, kTop + 3, colour(9))) << "mode " << mode;
                for (int ink : series)
                    EXPECT_EQ(
                        graphcheck::countColour(r.png, colour(ink), cx, kTop + 1, cx, kBottom - 1),
                        0)
                        << "mode " << mode << ", column " << cx;
            }
        }
        // The zeros are drawn as zeros: no band over them.
        EXPECT_FALSE(pixelIs(r.png, (column(3) + column(2)) / 2 + 1, kTop + 3, colour(9)));
        if (mode == 2) {
            const char *labels[5] = {"0", "10", "20", "30", "40"};
            EXPECT_TRUE(hasValueLabels(r.png, labels));
        }
    }
    // Unknown samples alone: an empty plot under one band, the scale as for zeros.
    const Render r = render(2, 3600, std::vector<int32_t>(5, u));
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const char *labels[5] = {"0", "0,001", "0,002", "0,003", "0,004"};
    EXPECT_TRUE(hasValueLabels(r.png, labels));
    EXPECT_EQ(
        graphcheck::countColour(r.png, colour(7)) + graphcheck::countColour(r.png, colour(20)), 0);
    EXPECT_TRUE(pixelIs(r.png, (kLeft + kRight) / 2, kTop + 3, colour(9)));
}

// More samples than columns: every column shows the tallest bar of its samples (up and
// down), however they lie in it, and a single spike stays at its height.
TEST(History, CrowdedColumnsShowTheirTallestBar)
{
    graphcheck::FixedClock clock(kMorning);
    const int32_t n = 20000;
    for (int32_t spikeAt : {0, 1, 7, 9999, 19998, 19999}) {
        std::vector<int32_t> values(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            values[size_t(i)] = 10 + (i * 7) % 5; // 10..14, largest first in no column
        values[size_t(spikeAt)] = 370;            // mode 2: scale 500, top 500
        values[size_t(n - 1 - spikeAt)] = -370;   // and a dip: the axis -500 .. 500
        const Render r = render(2, 900, values);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        const char *labels[5] = {"-400", "-200", "0", "200", "400"};
        ASSERT_TRUE(hasValueLabels(r.png, labels));
        const int32_t zero = gridRow(4);
        auto rowOf = [&](int32_t v) { return kBottom - (v + 400) * kH / 1000; };
        const RGBA bar = colour(7), newest = colour(20);
        auto barAt = [&](int32_t cx, int32_t y) {
            const RGBA c = r.png.at(uint32_t(cx), uint32_t(y));
            return c == bar || c == newest;
        };
        int32_t spikes = 0, dips = 0;
        for (int32_t cx = kLeft + 1; cx < kRight; ++cx) {
            spikes += barAt(cx, rowOf(370));
            dips += barAt(cx, rowOf(-370));
            EXPECT_FALSE(barAt(cx, rowOf(370) - 1)) << "column " << cx;
        }
        EXPECT_EQ(spikes, 1) << "spike at " << spikeAt;
        EXPECT_EQ(dips, 1) << "spike at " << spikeAt;
        // Every column holds samples of 14 somewhere: all bars reach its row.
        for (int32_t cx = kLeft + 2; cx < kRight - 1; ++cx)
            EXPECT_TRUE(barAt(cx, rowOf(14))) << "column " << cx;
        EXPECT_TRUE(barAt(kLeft + 100, zero));
    }
}

// Two samples a column, samples 3, 7, 11 ... labelled (10:15, mode 2): ticks keep two
// columns apart and grid lines twelve, so that the short tick of sample 26 is drawn in the
// column of sample 27, the first labelled one twelve columns left of the first grid line.
// Its grid line and long tick must still be drawn there.
TEST(History, CrowdedAxisDrawsALabelledTickAfterAnUnlabelledOne)
{
    graphcheck::FixedClock clock(kMorning);
    const int32_t n = 2 * kW;
    const Render r = render(2, 900, std::vector<int32_t>(size_t(n), 0));
    ASSERT_TRUE(r.png.ok) << r.png.error;
    ASSERT_EQ(axisX(26, n), axisX(27, n));
    ASSERT_EQ(axisX(3, n) - axisX(27, n), 12);
    const int32_t between = (gridRow(5) + gridRow(6)) / 2;
    for (int32_t j : {3, 27}) {
        EXPECT_TRUE(pixelIs(r.png, axisX(j, n), between, colour(21))) << "sample " << j;
        EXPECT_TRUE(pixelIs(r.png, axisX(j, n), kBottom + 5, colour(2))) << "sample " << j;
    }
    // The lines keep apart: the plot is not painted with them.
    EXPECT_LT(graphcheck::countColour(r.png, colour(21), kLeft + 1, between, kRight - 1, between),
              kW / 8);
}

TEST(History, LimitsOfTheArguments)
{
    graphcheck::FixedClock clock(kMorning);
    // A single sample in the curve modes: frame, axes and labels, no curve.
    for (uint32_t mode : {0u, 1u}) {
        // One sample spans no interval, so the curve's divisor, count - 1, would be zero. The call
        // must still succeed and draw the frame and the axis.
        const Render r = render(mode, 60, {300});
        EXPECT_EQ(r.status, 0) << mode;
        ASSERT_TRUE(r.png.ok) << r.png.error;
        EXPECT_EQ(graphcheck::countColour(r.png, colour(6)), 0) << mode;
        EXPECT_EQ(graphcheck::countColour(r.png, colour(12)), 0) << mode;
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 2, 2, 0, kLeft - 3, kBottom, "0"));
        EXPECT_TRUE(pixelIs(r.png, 300, kBottom, colour(2)));
    }
    // No samples: an empty frame.
    for (uint32_t mode : {0u, 2u, 5u}) {
        // data() of an empty vector may be null, so this also covers a null sample pointer
        // together with a count of 0.
        const Render r = render(mode, 60, {}, "W", 0);
        EXPECT_EQ(r.status, 0) << mode;
        EXPECT_TRUE(r.png.ok) << mode;
    }
    // A negative count is refused: no file.
    {
        TempDir dir;
        const int32_t v[] = {1, 2};
        // The refusal has to come before any file is created, so the directory is checked as well
        // as the return value.
        EXPECT_EQ(GrZovCreateImage(dir.file("n").c_str(), 600, 300, 1, "W", 2, 60, -1, v), -1);
        EXPECT_EQ(dir.list(), std::vector<std::string>{});
    }
    // An interval of 0 or less starts the label countdown at 0: sample 1 is labelled.
    const struct {
        uint32_t mode;
        int32_t interval;
        const char *label;
        int32_t count;
    } zero[] = {{2, 0, "10", 4}, {2, -900, "10", 4}, {3, 0, "15", 4}, {3, -60, "15", 4}};
    for (const auto &z : zero) {
        const Render r = render(z.mode, z.interval, std::vector<int32_t>(size_t(z.count), 3));
        EXPECT_EQ(r.status, 0);
        const int32_t n = z.count;
        // From mode 3 on, labels stand in the middle of their slot, half a pitch left of the
        // sample; with four samples that is 539 / 8 = 67 columns. Mode 2 puts them right at the
        // sample.
        const uint32_t half = z.mode >= 3 ? (uint32_t(kW) + n) / (2 * n) : 0;
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(1, n) - int32_t(half), kBottom + 7,
                            z.label))
            << "mode " << z.mode << " interval " << z.interval;
    }
}

TEST(History, FailingLocaltimeCountsAsAllZeros)
{
    // The skip has to come before the clock is set, since the next line already asks for a time
    // that localtime cannot convert.
    SKIP_WITHOUT_UNREPRESENTABLE_TIME();
    graphcheck::FixedClock clock(unrepresentableTime()); // beyond the years of tm
    for (uint32_t mode : {3u, 4u}) {
        const Render r = render(mode, 86400, std::vector<int32_t>(5, 3));
        EXPECT_EQ(r.status, 0);
        const int32_t n = 5;
        const uint32_t half = (uint32_t(kW) + n) / (2 * n);
        // Day 0 does not occur in a real date, so a "0" here can come only from the zeroed
        // broken-down time.
        EXPECT_TRUE(
            hasText(r.png, colour(1), 2, 1, 0, 0, axisX(1, n) - int32_t(half), kBottom + 7, "0"))
            << mode;
    }
}

// The time is a 64-bit argument: a date past 2038 labels its day, on 32-bit
// builds too (they count time in a 64-bit time_t).
TEST(History, DatesPast2038)
{
    const struct {
        int64_t now;
        const char *day;
    } cases[] = {{INT64_C(2214129600), "29"},
                 {INT64_C(4107499200), "28"}}; // 2040-02-29, 2100-02-28
    for (const auto &c : cases) {
        graphcheck::FixedClock clock(c.now); // at 12:00 UTC
        const Render r = render(3, 86400, std::vector<int32_t>(4, 3));
        ASSERT_EQ(r.status, 0);
        const int32_t n = 4;
        const uint32_t half = (uint32_t(kW) + n) / (2 * n);
        EXPECT_TRUE(
            hasText(r.png, colour(1), 2, 1, 0, 0, axisX(1, n) - int32_t(half), kBottom + 7, c.day))
            << c.now;
    }
}

// A clock at either end of time_t: the label clock stops at the end instead of
// overflowing, every broken-down time counts as zeros (hour 0, day 0).
TEST(History, ClockAtTheEndsOfTimeT)
{
    SKIP_WITHOUT_UNREPRESENTABLE_TIME();
    const std::time_t latest = std::numeric_limits<std::time_t>::max();
    const std::time_t earliest = std::numeric_limits<std::time_t>::min();
    // 1807 / 900 = 2 puts the first label at sample 3; the negative intervals start at sample 1.
    // Zeroed times give hour 0 in mode 2, which is highlighted as midnight, and day 0 in mode 3,
    // which is not.
    const struct {
        std::time_t now;
        uint32_t mode;
        int32_t interval;
        int32_t firstLabel; // k0 + 1; labels every fourth sample
        bool midnight;
    } cases[] = {
        {latest, 2, 900, 3, true}, // k0 = (max mod 3600) / 900 = 1807 / 900
        {latest, 2, -900, 1, true},   {earliest, 2, -900, 1, true},
        {earliest, 3, 900, 1, false}, {earliest, 3, 3600, 1, false},
    };
    const int32_t n = 8;
    for (const auto &c : cases) {
        graphcheck::FixedClock clock(c.now);
        const Render r = render(c.mode, c.interval, std::vector<int32_t>(size_t(n), 3));
        ASSERT_EQ(r.status, 0) << c.mode << " " << c.interval;
        ASSERT_TRUE(r.png.ok) << r.png.error;
        // In mode 3 the text moves left by 543 / 16 = 33 columns and the vertical line by 539 / 8
        // = 67. Both shifts are zero in mode 2, so one loop can check the two layouts.
        const uint32_t half = c.mode >= 3 ? (uint32_t(kW) + n) / (2 * n) : 0;
        const uint32_t pitch = c.mode >= 3 ? (uint32_t(kW) + n / 2) / n : 0;
        for (int32_t j = c.firstLabel; j <= n; j += 4) {
            const int32_t x = axisX(j, n);
            EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, x - int32_t(half), kBottom + 7, "0"))
                << "mode " << c.mode << " interval " << c.interval << " j " << j;
            // The right column of the two-pixel line: the left one may be under the border.
            EXPECT_EQ(pixelIs(r.png, x - int32_t(pitch) + 1, 20, colour(19)), c.midnight)
                << "mode " << c.mode << " interval " << c.interval << " j " << j;
        }
    }
}

// A mode without a time unit of its own labels each sample with its distance from the newest:
// sample 1 reads 0 and sample 8 reads 7. The labels are centred in their slots as in modes 3 and
// up.
TEST(History, ModesBeyondTheTableLabelThePosition)
{
    graphcheck::FixedClock clock(kMorning);
    const Render r = render(9, 60, std::vector<int32_t>(8, 3));
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const int32_t n = 8;
    const uint32_t half = (uint32_t(kW) + n) / (2 * n);
    for (int32_t j = 1; j <= n; ++j)
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(j, n) - int32_t(half), kBottom + 7,
                            std::to_string(j - 1).c_str()));
}

// Apart from the picture itself the renderer allocates nothing, whatever the count.
TEST(History, AllocationsDoNotGrowWithTheCount)
{
    graphcheck::FixedClock clock(kMorning);
    auto allocationsFor = [](int32_t count, uint32_t mode) {
        std::vector<int32_t> values(static_cast<size_t>(count));
        // The samples run from -20 to 479, so the handling of negative values is measured too. At
        // 5000 samples there are far more of them than the 300 columns of the picture.
        for (int32_t i = 0; i < count; ++i)
            values[size_t(i)] = (i * 37) % 500 - 20;
        TempDir dir;
        SlabStats before, after;
        // The vector and the directory are set up before the first snapshot and stay alive past
        // the second, so neither counts. The picture and the file name cost the same for both
        // counts and cancel out in the comparison.
        SlabGetStats(&before);
        GrZovCreateImageAt(dir.file("a").c_str(), 300, 200, 0, "W", mode, 60, count, values.data(),
                           graphcheck::now());
        SlabGetStats(&after);
        return after.allocations - before.allocations;
    };
    for (uint32_t mode : {0u, 2u, 4u})
        EXPECT_EQ(allocationsFor(10, mode), allocationsFor(5000, mode)) << mode;
}

// Crowded histories and temperatures keep the very pixels they had when every sample
// was mapped and every axis slot was visited one by one (the hashes come from that
// drawing): many samples a column in every mode, the plot narrower than its outline,
// unknown and negative samples, intervals of every sign, clocks at the ends of time.
TEST(History, CrowdedPicturesKeepTheirPixels)
{
    struct Case {
        bool temperature;
        uint32_t mode;
        int32_t interval, count, width;
        int pattern; // 0 rising and falling, 1 with unknown samples, 2 with negative ones
        int64_t now;
        uint64_t hash;
    };
    const int64_t far = std::numeric_limits<int64_t>::max() - 3600;
    const int64_t early = std::numeric_limits<int64_t>::min() + 7200;
    graphcheck::TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3"); // hours shift in the summer
    const Case cases[] = {
        {false, 2, 900, 96000, 600, 0, kMorning, 4494032299480056821ull},
        {false, 2, 900, 9600, 600, 1, kMorning, 13869320519326400927ull},
        {false, 2, 900, 20000, 600, 2, kMorning, 5329320709879522356ull},
        {false, 2, 60, 1071, 600, 0, kMorning, 17357321270205791264ull},
        {false, 2, 900, 536, 600, 1, kMorning, 14693143509649855085ull},
        {false, 3, 3600, 5000, 600, 0, kMorning, 466820740877881816ull},
        {false, 3, 3600, 5000, 300, 2, kMorning + 1800, 9665860307359063529ull},
        {false, 4, 86400, 4000, 600, 1, kMorning, 17769304140357759791ull},
        {false, 5, 86400, 3000, 600, 0, kMorning, 9399842032744777582ull},
        {false, 5, 10, 2500, 600, 2, kMorning, 13526784625564371469ull},
        {false, 0, 60, 3000, 600, 0, kMorning, 12788863214568643210ull},
        {false, 1, 60, 3000, 600, 1, kMorning, 18404854630986513872ull},
        {false, 2, 0, 3000, 600, 0, kMorning, 4412890351756095165ull},
        {false, 2, -900, 3000, 600, 0, kMorning, 9678514149835574613ull},
        {false, 2, 900, 3000, 60, 0, kMorning, 12219871491243895411ull},
        {false, 2, 900, 3000, 65, 1, kMorning, 15573365163788665543ull},
        {false, 3, 3600, 3000, 70, 2, kMorning, 7995542275925728521ull},
        {false, 2, 900, 3000, 600, 0, far, 13799673684404296710ull},
        {false, 3, 3600, 3000, 600, 1, early, 3246189611732687663ull},
        {false, 2, 900, 182 * 535, 600, 1, kMorning,
         275867124846220897ull}, // columns start on whole slots
        {false, 2, 900, 6 * 535, 600, 0, kMorning, 3182181997710786373ull},
        {false, 3, 3600, 10 * 235, 300, 0, kMorning, 17020525090437429224ull},
        {true, 2, 900, 5000, 600, 0, kMorning, 10740853676953329470ull},
        {true, 2, 900, 5000, 600, 1, far, 10010388180462237223ull},
        {true, 3, 3600, 3000, 200, 2, kMorning, 10681529951552155513ull},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> values(size_t(c.count));
        for (int32_t i = 0; i < c.count; ++i) {
            int32_t v = (i * 7919) % 613 + (i / 97) % 5 * 40;
            if (c.pattern == 1 && (i / 211) % 4 == 1)
                v = VEK_UNKNOWN_SAMPLE;
            if (c.pattern == 2 && i % 3 == 0)
                v = -v / 2;
            values[size_t(i)] = v;
        }
        TempDir dir;
        const std::string base = dir.file("c");
        const int32_t status = c.temperature
                                   ? ZovCreateTempImageAt(base.c_str(), c.width, 300, "C", c.mode,
                                                          c.interval, c.count, values.data(), c.now)
                                   : ZovCreateImageAt(base.c_str(), c.width, 300, "W", c.mode,
                                                      c.interval, c.count, values.data(), c.now);
        ASSERT_EQ(status, 0);
        const DecodedPng png = decodePng(base + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        uint64_t hash = 1469598103934665603ull; // FNV-1a over the colours of the pixels
        for (uint32_t y = 0; y < png.height; ++y)
            for (uint32_t x = 0; x < png.width; ++x) {
                const RGBA p = png.at(x, y);
                for (uint8_t b : {p.r, p.g, p.b, p.a})
                    hash = (hash ^ b) * 1099511628211ull;
            }
        EXPECT_EQ(hash, c.hash) << "temperature " << c.temperature << " mode " << c.mode
                                << " interval " << c.interval << " count " << c.count << " width "
                                << c.width << " pattern " << c.pattern << " now " << c.now;
    }
}

} // namespace
