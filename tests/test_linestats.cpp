// The line-statistics graph checked against its layout formulas: plot areas,
// square-root grid rows and their labels, BER ratios and strips, fill clamps,
// day shades, date and hour labels (also across daylight-saving changes),
// event marks, refusals, write failures and odd picture sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "devices/gbmpdev_private.h"
#include "graph_checks.h"

using graphcheck::colour;
using graphcheck::countColour;
using graphcheck::hasText;
using graphcheck::pixelIs;

namespace
{

// 960 x 600: H2 = 367.
constexpr int32_t kLeft = 96, kRight = 927;
constexpr int32_t kDownTop = 32, kDownBottom = 380, kUpTop = 418, kUpBottom = 583;
constexpr int32_t kDownBerTop = 322, kUpBerBottom = 445;
constexpr int32_t kMiddle = 399;

int32_t px(int32_t h)
{
    return kLeft + (960 - 129) * h / 168;
}

// The row of value v on a square-root scale 0..top from p0 to p1.
int32_t sqrtRow(double v, double top, int32_t p0, int32_t p1)
{
    return int32_t(p0 + (p1 - p0) * std::sqrt(v / top));
}

std::unique_ptr<VekData> zeroBlock(std::time_t time)
{
    auto data = std::make_unique<VekData>();
    std::memset(data.get(), 0, sizeof(VekData));
    data->time = int32_t(time);
    return data;
}

DecodedPng render(VekData *data, int32_t width = 960, int32_t height = 600)
{
    TempDir dir;
    EXPECT_EQ(GrTest(dir.file("week").c_str(), width, height, 1, data), 0);
    return decodePng(dir.file("week.png"));
}

const std::time_t kSaturday = graphcheck::utc(2024, 6, 15, 10); // hour(h) = (11 + h) % 24 in UTC

TEST(LineStats, AllZeroWeekHasA5500Scale)
{
    auto data = zeroBlock(kSaturday);
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 960u);
    ASSERT_EQ(png.height, 600u);

    // Transparent background, plots in colour 3.
    EXPECT_TRUE(pixelIs(png, 10, 300, colour(16, true)));
    EXPECT_TRUE(pixelIs(png, px(40) + 2, 250, colour(3)));
    EXPECT_TRUE(pixelIs(png, px(40) + 2, 500, colour(3)));

    // Grid rows at 2500 and 5000 in both plots: a whole Mbit/s as "%3d", else one decimal.
    const struct {
        int32_t value;
        const char *label;
    } ticks[] = {{2500, "2.5"}, {5000, "  5"}};
    for (const auto &t : ticks) {
        const int32_t down = sqrtRow(t.value, 5500, kDownBottom, kDownTop);
        const int32_t up = sqrtRow(t.value, 5500, kUpTop, kUpBottom);
        for (int32_t h = 0; h < 168; h += 7) {
            EXPECT_TRUE(pixelIs(png, px(h) + 2, down, colour(2))) << t.value << " h " << h;
            EXPECT_TRUE(pixelIs(png, px(h) + 2, up, colour(2))) << t.value << " h " << h;
        }
        EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, down, t.label));
        EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, up, t.label));
    }
    EXPECT_TRUE(hasText(png, colour(1), 2, 2, 0, 0, kLeft - 24, kDownTop, "Mbit/s"));
    EXPECT_TRUE(hasText(png, colour(1), 2, 2, 2, 0, kLeft - 24, kUpBottom, "Mbit/s"));
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 3, kLeft - 48, 206, " Downstream "));
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 3, kLeft - 48, 500, " Upstream "));

    // No dashes; the fill-rate polylines lie on the baselines.
    EXPECT_EQ(graphcheck::countColour(png, colour(5)), 0);
    EXPECT_EQ(graphcheck::countColour(png, colour(13)), 0);
    EXPECT_EQ(graphcheck::countColour(png, colour(14)), 0);
    for (int32_t h = 0; h < 168; h += 11) {
        EXPECT_TRUE(pixelIs(png, px(h) + 2, kDownBottom, colour(6))) << h;
        EXPECT_TRUE(pixelIs(png, px(h) + 2, kUpTop, colour(6))) << h;
    }

    // BER strips labelled 1 %.
    EXPECT_TRUE(hasText(png, colour(7), 2, 0, 2, 0, kRight + 2, kDownBottom, "BER"));
    EXPECT_TRUE(hasText(png, colour(7), 2, 0, 2, 0, kRight + 2, kDownBerTop, "1%"));
    EXPECT_TRUE(hasText(png, colour(7), 2, 0, 0, 0, kRight + 2, kUpBerBottom, "1%"));
    EXPECT_TRUE(pixelIs(png, kRight + 5, kDownBerTop, colour(7)));
    EXPECT_TRUE(pixelIs(png, kRight + 5, kUpBerBottom, colour(7)));
    EXPECT_TRUE(pixelIs(png, kRight, 350, colour(7)));
}

TEST(LineStats, ReferenceRateOf100000GivesGridLinesEvery12500)
{
    auto data = zeroBlock(kSaturday);
    data->downRefRate[100] = 100000;
    data->downRefRate[101] = 100000;
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    const char *labels[] = {"12.5", " 25", "37.5", " 50", "62.5", " 75", "87.5"};
    for (int32_t k = 1; k <= 8; ++k) {
        const int32_t row = sqrtRow(12500.0 * k, 110000, kDownBottom, kDownTop);
        EXPECT_TRUE(pixelIs(png, px(20) + 2, row, colour(2))) << 12500 * k;
        if (k < 8) {
            EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, row, labels[k - 1]));
        }
    }
    // "100" would reach into "Mbit/s": it is left out, its grid line stays.
    const int32_t row100 = sqrtRow(100000, 110000, kDownBottom, kDownTop);
    EXPECT_EQ(
        graphcheck::countColour(png, colour(1), kLeft - 17, row100 - 7, kLeft - 2, row100 + 6), 0);
    EXPECT_TRUE(hasText(png, colour(1), 2, 2, 0, 0, kLeft - 24, kDownTop, "Mbit/s"));
    // Element 101 (h = 66) has its dash at the level of element 100: 100000,
    // from h = 66 to just short of h = 67, seven pixels high.
    const int32_t top = sqrtRow(100000, 110000, kDownBottom, kDownTop);
    EXPECT_TRUE(pixelIs(png, px(66) + 2, top, colour(5)));
    EXPECT_TRUE(pixelIs(png, px(66) + 2, top - 3, colour(5)));
    EXPECT_TRUE(pixelIs(png, px(66) + 2, top + 3, colour(5)));
    EXPECT_FALSE(pixelIs(png, px(66) + 2, top + 4, colour(5)));
    EXPECT_FALSE(pixelIs(png, px(66) + 2, top - 4, colour(5)));
    // The upstream plot keeps its 5500 scale.
    EXPECT_TRUE(pixelIs(png, px(20) + 2, sqrtRow(5000, 5500, kUpTop, kUpBottom), colour(2)));
}

TEST(LineStats, BerRatiosAndFillClampsAreWrittenBack)
{
    auto data = zeroBlock(kSaturday);
    const struct {
        uint32_t ber;
        int32_t ref;
        uint32_t ratio;
    } cases[] = {
        {3, 6000, 5},               // 0.05 %
        {3, 0, 0},                  // no reference rate
        {1u << 20, 1000, 10485760}, // the product does not wrap at 2^32
        {~0u - 1, 1, 2000000000},   // held at 20 000 000 %
        {~0u, 7, ~0u},              // unknown stays unknown
        {1, -1, 0},                 // divisor taken as unsigned
        {25, 1000, 250},
    };
    for (int i = 0; i < 7; ++i) {
        data->downBer[i] = cases[i].ber;
        data->downRefRate[i] = cases[i].ref;
        data->upBer[i + 10] = cases[i].ber;
        data->upRefRate[i + 10] = cases[i].ref;
    }
    data->downFillRate[0] = -7;
    data->downFillRate[1] = 10000000;
    data->downFillRate[2] = 4000;
    data->upFillRate[3] = 6000;
    render(data.get());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(data->downBer[i], cases[i].ratio) << i;
        EXPECT_EQ(data->upBer[i + 10], cases[i].ratio) << i;
    }
    // The downstream scale is 5500 (reference rates of 6000 count: 6600), the upstream too.
    EXPECT_EQ(data->downFillRate[0], 0);
    EXPECT_EQ(data->downFillRate[1], 6600);
    EXPECT_EQ(data->downFillRate[2], 4000);
    EXPECT_EQ(data->upFillRate[3], 6000);
}

TEST(LineStats, FillClampIs110PercentOfTheScale)
{
    auto data = zeroBlock(kSaturday);
    data->downFillRate[0] = -7;
    data->downFillRate[1] = 10000000;
    render(data.get());
    EXPECT_EQ(data->downFillRate[0], 0);
    EXPECT_EQ(data->downFillRate[1], 5500);
}

// The strip's top goes up to a whole percent, so that its label names it.
TEST(LineStats, RatioOf250RaisesTheStripTopTo3Percent)
{
    auto data = zeroBlock(kSaturday);
    data->downBer[5] = 25;
    data->downRefRate[5] = 1000; // 250 in 1/10000
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(hasText(png, colour(7), 2, 0, 2, 0, kRight + 2, kDownBerTop, "3%"));
    EXPECT_TRUE(hasText(png, colour(7), 2, 0, 0, 0, kRight + 2, kUpBerBottom, "1%"));
    // Element 5 (h = 162) reaches 250 of 300 (58 rows): 48 rows up; the area fills down
    // to the baseline.
    const int32_t peak = kDownBottom - 58 * 250 / 300;
    EXPECT_TRUE(pixelIs(png, px(162), peak, colour(7)));
    EXPECT_TRUE(pixelIs(png, px(162), 370, colour(7)));
    EXPECT_TRUE(pixelIs(png, px(162), peak - 1, colour(3)));
}

// Every rate series at one level: the reference dash (7 high) lies under the rate dashes
// (3 high), rate 2 over rate 1, and the fill-rate polyline over all of them.
TEST(LineStats, SeriesAreDrawnReferenceFirstFillRateLast)
{
    const struct {
        int32_t fill;
        int centre;
    } cases[] = {{3000, 6}, {0, 13}};
    for (const auto &c : cases) {
        auto data = zeroBlock(kSaturday);
        for (int i = 0; i < 168; ++i) {
            data->downRefRate[i] = data->downRate1[i] = data->downRate2[i] = 3000;
            data->upRefRate[i] = data->upRate1[i] = data->upRate2[i] = 3000;
            data->downFillRate[i] = data->upFillRate[i] = c.fill;
        }
        const DecodedPng png = render(data.get());
        ASSERT_TRUE(png.ok) << png.error;
        const int32_t x = px(40) + 2;
        for (int32_t level :
             {sqrtRow(3000, 5500, kDownBottom, kDownTop), sqrtRow(3000, 5500, kUpTop, kUpBottom)}) {
            EXPECT_TRUE(pixelIs(png, x, level, colour(c.centre))) << "fill " << c.fill;
            EXPECT_TRUE(pixelIs(png, x, level + 1, colour(c.centre))) << "fill " << c.fill;
            EXPECT_TRUE(pixelIs(png, x, level + 2, colour(5))) << "fill " << c.fill;
            EXPECT_TRUE(pixelIs(png, x, level - 3, colour(5))) << "fill " << c.fill;
        }
    }
}

// A negative rate lowers the range: the ticks start one step above it and the origin line
// runs through the value 0, under the series.
TEST(LineStats, NegativeRateMovesTheTicksAndTheOriginLine)
{
    auto data = zeroBlock(kSaturday);
    data->downRate1[50] = -20000; // h = 117; range -20000..5500, step 5000
    for (int i = 0; i < 168; ++i)
        data->downFillRate[i] = 5500; // the polyline on the top edge, off the origin line
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    const auto row = [](int32_t v) {
        return int32_t(kDownBottom + (kDownTop - kDownBottom) * std::sqrt((v + 20000) / 25500.0));
    };
    const struct {
        int32_t tick;
        const char *label;
    } ticks[] = {{-15000, "-15"}, {-10000, "-10"}, {-5000, " -5"}, {5000, "  5"}};
    for (const auto &t : ticks) {
        EXPECT_TRUE(pixelIs(png, px(20) + 2, row(t.tick), colour(2))) << t.tick;
        EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, row(t.tick), t.label));
    }
    EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, row(0), "  0"));
    EXPECT_TRUE(pixelIs(png, px(20) + 2, row(0), colour(0))) << "origin line over the grid";
    // The zero BER area lies on the bottom edge; a grid line at the minimum would cover it.
    EXPECT_TRUE(pixelIs(png, px(20) + 2, kDownBottom, colour(7))) << "no tick at the minimum";
    EXPECT_TRUE(pixelIs(png, kLeft, 200, colour(0))) << "origin line along the left edge";
    // Element 50 has its dash at the level of element 49, which is 0.
    EXPECT_TRUE(pixelIs(png, px(117) + 2, row(0), colour(14)));
}

// Only a minimum that is no multiple of 500 puts the ticks off the round values: their
// labels are rounded to a tenth of a Mbit/s, not cut.
TEST(LineStats, TicksFromANonRoundMinimumAreRounded)
{
    auto data = zeroBlock(kSaturday);
    data->downRate1[50] = -1234; // range -1234..5500: step 2500, ticks 1266 and 3766
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    const auto row = [](int32_t v) {
        return int32_t(kDownBottom + (kDownTop - kDownBottom) * std::sqrt((v + 1234) / 6734.0));
    };
    const struct {
        int32_t tick;
        const char *label;
    } ticks[] = {{1266, "1.3"}, {3766, "3.8"}};
    for (const auto &t : ticks) {
        EXPECT_TRUE(pixelIs(png, px(20) + 2, row(t.tick), colour(2))) << t.tick;
        EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, row(t.tick), t.label)) << t.tick;
    }
}

// Unknown hours take no part in the scale, draw no dash, line or area, and carry a pale band
// (colour 9) over their hours in the plot (one of its series unknown) or in the strip (an
// unknown ratio); a known zero has no band.
TEST(LineStats, UnknownHoursLeaveBands)
{
    auto data = zeroBlock(kSaturday);
    for (int32_t i = 0; i < 168; ++i) {
        data->downRate1[i] = 8000;
        data->downFillRate[i] = 4000;
        data->downRefRate[i] = 10000;
        data->downBer[i] = 50; // 0.5 %
    }
    for (int32_t i = 40; i < 50; ++i) // hours 118..127
        data->downRate1[i] = VEK_UNKNOWN_SAMPLE;
    data->downFillRate[45] = VEK_UNKNOWN_SAMPLE;
    data->upRate2[10] = VEK_UNKNOWN_SAMPLE; // hour 157
    for (int32_t i = 100; i < 104; ++i)     // hours 64..67
        data->downBer[i] = VEK_UNKNOWN_RATE;
    for (int32_t i = 120; i < 125; ++i) // hours 43..47: known zeros
        data->downRate1[i] = 0;
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    // The range is that of the known samples: 0..11000, ticks every 2500.
    const int32_t row2500 = sqrtRow(2500, 11000, kDownBottom, kDownTop);
    EXPECT_TRUE(pixelIs(png, px(20) + 2, row2500, colour(2)));
    EXPECT_TRUE(hasText(png, colour(1), 2, 2, 1, 0, kLeft - 2, row2500, "2.5"));
    EXPECT_EQ(data->downRate1[45], VEK_UNKNOWN_SAMPLE);
    EXPECT_EQ(data->downBer[101], VEK_UNKNOWN_RATE);
    // Element i stands at hour 167 - i; its hour reaches to the next one's column.
    const struct {
        int32_t newest, oldest; // elements
        int32_t top, bottom;
        std::vector<int> inks;
    } gaps[] = {{40, 49, kDownTop, kDownBottom, {14}},
                {45, 45, kDownTop, kDownBottom, {14, 6, 12}},
                {10, 10, kUpTop, kUpBottom, {13}},
                {100, 103, kDownBerTop, kDownBottom, {7}}};
    for (const auto &g : gaps) {
        const int32_t left = px(167 - g.oldest) + 1, right = px(168 - g.newest) - 1;
        ASSERT_LT(left, right);
        for (int32_t x = left; x <= right; ++x) {
            // Known series of the hour (the fill rate's area) may cover part of it.
            EXPECT_GT(graphcheck::countColour(png, colour(9), x, g.top, x, g.bottom), 10)
                << "element " << g.newest << ", column " << x;
            for (int ink : g.inks)
                EXPECT_EQ(graphcheck::countColour(png, colour(ink), x + 1, g.top, x - 1, g.bottom),
                          0)
                    << "element " << g.newest << ", column " << x;
        }
    }
    for (int32_t x = px(167 - 124) + 1; x < px(168 - 120); ++x)
        EXPECT_FALSE(pixelIs(png, x, kDownTop + 2, colour(9))) << "a zero is no gap";
}

TEST(LineStats, DayShadesDateLabelsAndHourLabels)
{
    auto data = zeroBlock(kSaturday);
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    // 8 June 2024 (day 159 of the year, odd) until the first midnight at h = 13.
    EXPECT_TRUE(pixelIs(png, kLeft + 2, 390, colour(17, true)));
    EXPECT_TRUE(pixelIs(png, kLeft + 2, 5, colour(17, true)));
    EXPECT_TRUE(pixelIs(png, px(13) + 3, 390, colour(18, true)));
    EXPECT_TRUE(pixelIs(png, px(13) + 3, 5, colour(18, true)));
    EXPECT_TRUE(pixelIs(png, px(37) + 3, 5, colour(17, true)));
    // Day separators through both plots at midnight.
    EXPECT_TRUE(pixelIs(png, px(13), 200, colour(0)));
    EXPECT_TRUE(pixelIs(png, px(13), 500, colour(0)));
    // Date labels at noon, dashed noon lines {4, 2}.
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(1), 16, " 8.06.24"));
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(145), 16, "14.06.24"));
    EXPECT_EQ(countColour(png, colour(2), px(25), 100, px(25), 105), 4)
        << "4 of every 6 points of a noon line are drawn";
    // Hour labels in font 0 every four hours, ticks of 5, 3 and 1 pixels.
    EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(5), kMiddle, "16"));
    EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(13), kMiddle, "0"));
    EXPECT_TRUE(pixelIs(png, px(5), kMiddle - 6, colour(0)));
    EXPECT_TRUE(pixelIs(png, px(5), kMiddle - 2, colour(0)));
    EXPECT_TRUE(pixelIs(png, px(3), kMiddle - 5, colour(0)));
    EXPECT_FALSE(pixelIs(png, px(3), kMiddle - 6, colour(0)));
    EXPECT_TRUE(pixelIs(png, px(4), kMiddle - 4, colour(0)));
    EXPECT_FALSE(pixelIs(png, px(4), kMiddle - 5, colour(0)));
}

TEST(LineStats, HalfPastTheHourKeepsTheLabelsOnTheLocalHours)
{
    auto data = zeroBlock(kSaturday + 1800); // 10:30: every hour starts at :30
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(13), kMiddle, "0"));
    EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(17), kMiddle, "4"));
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(1), 16, " 8.06.24"));
}

std::vector<VekEvent> eventsAt(const std::vector<std::time_t> &times)
{
    std::vector<VekEvent> list(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        list[i].time = int32_t(times[i]);
        list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    }
    return list;
}

// Width of the run of colour c around column x in row y.
int32_t runWidth(const DecodedPng &png, int32_t x, int32_t y, const RGBA &c)
{
    if (!(png.at(uint32_t(x), uint32_t(y)) == c))
        return 0;
    int32_t l = x, r = x;
    while (png.at(uint32_t(l - 1), uint32_t(y)) == c)
        --l;
    while (png.at(uint32_t(r + 1), uint32_t(y)) == c)
        ++r;
    return r - l + 1;
}

// The block's times are unsigned 32-bit seconds: weeks after 2038 up to 2106 have
// their days, dates, hours and events, on 32-bit builds too. Each week ends at 10:00
// or 06:00 UTC, so noon comes at h = 1 (or 5) and midnight at h = 13 (or 17).
TEST(LineStats, WeeksAfter2038UpTo2106)
{
    const struct {
        std::time_t end;
        int32_t noon, midnight;
        const char *firstDate, *lastDate;
        int firstShade, secondShade;
    } cases[] = {
        // Shades alternate by the calendar's day number: 29 February 2040 and
        // 28 February 2100 take one shade, the day after each the other.
        {graphcheck::utc(2040, 3, 7, 10), 1, 13, "29.02.40", " 6.03.40", 17, 18},
        // 2100 has no 29 February.
        {graphcheck::utc(2100, 3, 7, 10), 1, 13, "28.02.00", " 6.03.00", 17, 18},
        // The last whole hour before 2^32 seconds (2106-02-07 06:28:15).
        {graphcheck::utc(2106, 2, 7, 6), 5, 17, "31.01.06", " 6.02.06", 18, 17},
    };
    for (const auto &c : cases) {
        const std::time_t t0 = c.end - 601200;
        auto list = eventsAt({t0 + 3600 * 2 + 60});
        auto data = zeroBlock(c.end);
        data->events = list.data();
        data->eventCount = 1;
        const DecodedPng png = render(data.get());
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(c.noon), 16, c.firstDate)) << c.end;
        EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(c.noon + 144), 16, c.lastDate)) << c.end;
        EXPECT_TRUE(pixelIs(png, kLeft + 2, 390, colour(c.firstShade, true))) << c.end;
        EXPECT_TRUE(pixelIs(png, px(c.midnight) + 3, 390, colour(c.secondShade, true))) << c.end;
        EXPECT_TRUE(pixelIs(png, px(c.midnight), 200, colour(0))) << "midnight, " << c.end;
        EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(c.midnight), kMiddle, "0")) << c.end;
        EXPECT_EQ(runWidth(png, px(2), 416, colour(4)), 3) << "the event, " << c.end;
    }
}

TEST(LineStats, EventMarksByCount)
{
    const std::time_t t0 = kSaturday - 601200;
    // Hours h = 2 to 18 (odd local hours, away from the hour labels). The
    // events of h = 16 are the 59th to 69th in the list, h = 18 the 70th.
    const struct {
        int32_t h, events;
        int colour, width;
    } cases[] = {{2, 2, 4, 3},    {4, 10, 4, 5},   {6, 11, 15, 5},
                 {14, 35, 15, 5}, {16, 11, 15, 5}, {18, 1, 4, 3}};
    std::vector<std::time_t> times;
    for (const auto &c : cases)
        for (int32_t k = 0; k < c.events; ++k)
            times.push_back(t0 + 3600 * c.h + 60 * k);
    auto list = eventsAt(times);
    auto data = zeroBlock(kSaturday);
    for (int i = 0; i < 168; ++i) {
        data->downFillRate[i] = 5000; // keep the polylines off the mark rows
        data->upFillRate[i] = 5000;
    }
    data->events = list.data();
    data->eventCount = uint32_t(list.size());
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    for (const auto &c : cases) {
        const int32_t x = px(c.h);
        for (int32_t row : {382, 416}) {
            EXPECT_EQ(runWidth(png, x, row, colour(c.colour)), c.width)
                << c.events << " events, row " << row;
            EXPECT_FALSE(pixelIs(png, x + 1, row + 1, colour(c.colour))) << "one pixel high";
            EXPECT_FALSE(pixelIs(png, x + 1, row - 1, colour(c.colour))) << "one pixel high";
        }
        // A dotted line across the time band: every other row (above the hour ticks and
        // labels, which it leaves out where it would cross a label).
        for (int32_t y = 388; y <= 392; y += 2) {
            EXPECT_TRUE(pixelIs(png, x, y, colour(c.colour))) << c.events << " events, y " << y;
            EXPECT_FALSE(pixelIs(png, x, y + 1, colour(c.colour))) << c.events << " y " << y;
        }
    }
    EXPECT_EQ(graphcheck::countColour(png, colour(4), px(3) - 1, 381, px(3) + 1, 417), 0)
        << "no mark where there is no event";
}

TEST(LineStats, OnlyTheFirstEventCountNodesAreExamined)
{
    const std::time_t t0 = kSaturday - 601200;
    std::vector<std::time_t> times;
    for (int k = 0; k < 11; ++k)
        times.push_back(t0 + 3600 * 2 + 60 * k);
    times.push_back(t0 + 3600 * 4); // beyond the count
    auto list = eventsAt(times);
    auto data = zeroBlock(kSaturday);
    data->events = list.data();
    data->eventCount = 10;
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(runWidth(png, px(2), 416, colour(4)), 5) << "10 of the 11 events are counted";
    EXPECT_EQ(runWidth(png, px(4), 416, colour(4)), 0);

    // A list shorter than the count ends at its null link.
    list.resize(3);
    list[2].next = nullptr;
    data = zeroBlock(kSaturday);
    data->events = list.data();
    data->eventCount = 1000;
    const DecodedPng three = render(data.get());
    EXPECT_EQ(runWidth(three, px(2), 416, colour(4)), 5);
}

// A list that runs into a cycle holds each of its nodes once, however large the count: the
// walk ends where a node would come again (before, a count of 2^32 - 1 walked for minutes and
// counted each node millions of times).
TEST(LineStats, ACyclicEventListCountsEachNodeOnce)
{
    const std::time_t t0 = kSaturday - 601200;
    const struct {
        const char *name;
        int32_t nodes, backTo; // the last node links back to node backTo
        int32_t atHourTwo;     // of them at h = 2, the others at h = 4
        int32_t width2, width4;
    } cases[] = {
        {"two nodes, a cycle of both", 2, 0, 2, 3, 0},
        {"one node linked to itself", 1, 0, 1, 3, 0},
        {"a lead of two into a cycle of three", 5, 2, 2, 3, 5},
    };
    for (const auto &c : cases) {
        std::vector<std::time_t> times;
        for (int32_t k = 0; k < c.nodes; ++k)
            times.push_back(t0 + 3600 * (k < c.atHourTwo ? 2 : 4) + 60 * k);
        auto list = eventsAt(times);
        list.back().next = &list[size_t(c.backTo)];
        auto data = zeroBlock(kSaturday);
        data->events = list.data();
        data->eventCount = UINT32_MAX;
        const DecodedPng png = render(data.get());
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(runWidth(png, px(2), 416, colour(4)), c.width2) << c.name;
        EXPECT_EQ(runWidth(png, px(4), 416, colour(4)), c.width4) << c.name;
    }
}

// A week whose hours start at half past: an event belongs to the hour of the week that
// shows its local hour, which starts after the event's own half hour.
TEST(LineStats, AnEventCountsInTheHourShowingItsLocalHour)
{
    const std::time_t end = kSaturday + 1800, t0 = end - 601200;
    auto list = eventsAt({t0 + 3600 * 2 + 1800 + 60, t0 + 3600 * 2 + 1800 + 120});
    auto data = zeroBlock(end);
    data->events = list.data();
    data->eventCount = 2;
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(runWidth(png, px(3), 416, colour(4)), 3) << "both events in h = 3";
    EXPECT_EQ(runWidth(png, px(2), 416, colour(4)), 0);
}

// The week ending 2024-03-31 12:00 CEST: the clocks went forward at 01:00 UTC (h = 158).
TEST(LineStats, SpringForwardShiftsTheHourLabels)
{
    graphcheck::TimeZone tz("Europe/Berlin");
    const std::time_t end = graphcheck::utc(2024, 3, 31, 10);
    auto list = eventsAt({graphcheck::utc(2024, 3, 31, 1, 30)}); // 03:30 CEST
    auto data = zeroBlock(end);
    data->events = list.data();
    data->eventCount = 1;
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(pixelIs(png, px(156), 200, colour(0))) << "midnight of 31 March";
    EXPECT_TRUE(pixelIs(png, px(156) + 3, 5, colour(18, true))) << "day 90 is even";
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(144), 16, "30.03.24"));
    EXPECT_TRUE(hasText(png, colour(1), 2, 1, 1, 0, px(167), 16, "31.03.24"));
    EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(159), kMiddle, "4"));
    EXPECT_TRUE(hasText(png, colour(0), 0, 1, 0, 0, px(163), kMiddle, "8"));
    EXPECT_TRUE(pixelIs(png, px(160), kMiddle - 4, colour(0))) << "05:00, a one-pixel tick";
    EXPECT_EQ(runWidth(png, px(158), 416, colour(4)), 3);
}

// The week ending 2024-10-27 11:00 CET: 02:00-03:00 local comes twice (h = 157 CEST, 158 CET).
TEST(LineStats, FallBackTellsTheRepeatedHourApartByDaylightSaving)
{
    graphcheck::TimeZone tz("Europe/Berlin");
    const std::time_t end = graphcheck::utc(2024, 10, 27, 10);
    auto list = eventsAt({graphcheck::utc(2024, 10, 27, 0, 30)}); // 02:30 CEST
    auto data = zeroBlock(end);
    data->events = list.data();
    data->eventCount = 1;
    const DecodedPng png = render(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(runWidth(png, px(157), 416, colour(4)), 3);
    EXPECT_EQ(runWidth(png, px(158), 416, colour(4)), 0);
}

TEST(LineStats, RefusalsAndFailuresWriteNothing)
{
    TempDir dir;
    EXPECT_EQ(GrTest(dir.file("a").c_str(), 960, 600, 1, nullptr), -1);
    EXPECT_FALSE(fileExists(dir.file("a.png")));

    auto data = zeroBlock(kSaturday);
    data->downBer[0] = 7;
    data->downRefRate[0] = 3;
    data->downFillRate[0] = -5;
    const VekData before = *data;
    EXPECT_EQ(GrTest(dir.file("missing/a").c_str(), 960, 600, 1, data.get()), -1);
    EXPECT_EQ(std::memcmp(&before, data.get(), sizeof(VekData)), 0) << "block unchanged";
    EXPECT_EQ(GrTest(nullptr, 960, 600, 1, data.get()), -1);

    BmpSetWriteFaultAfter(100);
    EXPECT_EQ(GrTest(dir.file("full").c_str(), 960, 600, 1, data.get()), -1);
    BmpSetWriteFaultAfter(-1);
    EXPECT_FALSE(fileExists(dir.file("full.png")));
    EXPECT_EQ(dir.list(), std::vector<std::string>{}) << "nothing left behind";
}

// Rates at both ends of 32 bits (INT32_MIN itself marks an unknown hour): the scale, the
// ticks and their labels are formed without overflow (the sanitizer build checks the
// arithmetic).
TEST(LineStats, ExtremeRatesRender)
{
    for (int32_t time : {INT32_MIN, 0, INT32_MAX}) {
        auto data = zeroBlock(time);
        for (int i = 0; i < 168; ++i) {
            data->downRate1[i] = i % 2 ? INT32_MAX : INT32_MIN + 1;
            data->upRefRate[i] = INT32_MAX;
            data->downFillRate[i] = INT32_MAX;
            data->upFillRate[i] = INT32_MIN + 1;
            data->downBer[i] = UINT32_MAX - 1;
            data->downRefRate[i] = 1;
        }
        const DecodedPng png = render(data.get());
        EXPECT_TRUE(png.ok) << time << ": " << png.error;
        EXPECT_EQ(data->downFillRate[0], INT32_MAX) << "the clamp limit saturates";
        EXPECT_EQ(data->upFillRate[0], 0);
    }
}

TEST(LineStats, AnySizeTheDeviceAcceptsRenders)
{
    const struct {
        int32_t width, height;
    } sizes[] = {{1, 1},    {2, 3},   {40, 40}, {96, 49},   {129, 60},  {130, 50},
                 {200, 80}, {960, 1}, {1, 600}, {961, 601}, {4000, 70}, {70, 3000}};
    for (const auto &s : sizes) {
        auto data = zeroBlock(kSaturday);
        for (int i = 0; i < 168; ++i) {
            data->downRate1[i] = 20000 + 100 * i;
            data->upFillRate[i] = 900 * (i % 7);
            data->downBer[i] = uint32_t(i);
            data->downRefRate[i] = 30000;
        }
        TempDir dir;
        EXPECT_EQ(GrTest(dir.file("s").c_str(), s.width, s.height, 1, data.get()), 0)
            << s.width << " x " << s.height;
        const DecodedPng png = decodePng(dir.file("s.png"));
        EXPECT_TRUE(png.ok) << s.width << " x " << s.height << ": " << png.error;
        EXPECT_EQ(png.width, uint32_t(s.width));
        EXPECT_EQ(png.height, uint32_t(s.height));
    }
}

} // namespace
