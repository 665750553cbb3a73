// The temperature graph: the lift for negative samples (kept in the caller's
// array), the label rows of each lift, the polyline's position, the lifts
// past -20, the six-hour mode and the limits.
#include <gtest/gtest.h>

#include "support/clock.h"

#include <cstdio>
#include <vector>

#include "graph_checks.h"
#include "platform/slab_debug.h"

using graphcheck::colour;
using graphcheck::hasText;
using graphcheck::pixelIs;

namespace
{

constexpr int32_t kLeft = 48, kTop = 16, kRight = 583, kBottom = 267;
constexpr int32_t kH = kBottom - kTop, kW = kRight - kLeft;

struct Render {
    int32_t status;
    DecodedPng png;
};

Render render(uint32_t mode, int32_t interval, std::vector<int32_t> &values, int32_t count = -2)
{
    TempDir dir;
    Render r;
    r.status = GrZovCreateTempImageAt(dir.file("t").c_str(), 600, 300, 1,
                                      "\xF8"
                                      "C",
                                      mode, interval, count == -2 ? int32_t(values.size()) : count,
                                      values.data(), graphcheck::now());
    r.png = decodePng(dir.file("t.png"));
    return r;
}

int32_t gridRow(int32_t i)
{
    return kBottom - int32_t(uint32_t(i * kH) / 10);
}

int32_t axisX(int32_t j, int32_t n)
{
    return kRight - int32_t((uint32_t(n) / 2 + uint32_t(j - 1) * uint32_t(kW)) / uint32_t(n));
}

::testing::AssertionResult hasValueLabels(const DecodedPng &png, const char *const labels[5])
{
    for (int32_t k = 0; k < 5; ++k) {
        auto r = hasText(png, colour(1), 2, 2, 2, 0, kLeft - 3, gridRow(2 * k), labels[k]);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

const std::time_t kNoon = graphcheck::utc(2024, 7, 2, 12);

TEST(Temperature, NegativeSamplesAreLiftedInPlaceAndChooseTheLabelGroup)
{
    graphcheck::FixedClock clock(kNoon);
    const struct {
        int32_t lowest, offset;
        const char *labels[5];
    } cases[] = {
        {0, 0, {"0", "1", "2", "3", "4"}}, // 30: scale 500
        // 80: scale 1000, whose labels from -5 by 2 would pass 0 by: the axis starts at -6
        {-1, 50, {"-6", "-4", "-2", "0", "2"}},
        {-49, 50, {"-6", "-4", "-2", "0", "2"}},
        {-50, 100, {"-10", "-5", "0", "5", "10"}}, // 130: scale 2500
        {-99, 100, {"-10", "-5", "0", "5", "10"}},
        {-100, 200, {"-20", "-15", "-10", "-5", "0"}}, // 230: scale 2500
        {-180, 200, {"-20", "-15", "-10", "-5", "0"}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> values = {30, c.lowest, 12};
        const Render r = render(2, 900, values);
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        EXPECT_EQ(values, (std::vector<int32_t>{30 + c.offset, c.lowest + c.offset, 12 + c.offset}))
            << "lowest " << c.lowest;
        EXPECT_TRUE(hasValueLabels(r.png, c.labels)) << "lowest " << c.lowest;
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 2, 2, 0, kLeft - 3, kTop,
                            "\xF8"
                            "C"));
    }
}

TEST(Temperature, LabelRowsWithinTheGroupFollowTheScale)
{
    graphcheck::FixedClock clock(kNoon);
    const struct {
        int32_t largest;
        const char *labels[5];
    } cases[] = {
        {24, {"0", "0.5", "1", "1.5", "2"}},    // 250
        {49, {"0", "1", "2", "3", "4"}},        // 500
        {99, {"0", "2", "4", "6", "8"}},        // 1000
        {249, {"0", "5", "10", "15", "20"}},    // 2500
        {250, {"0", "10", "20", "30", "40"}},   // 5000: the group's first row
        {3, {"0", "0.1", "0.2", "0.3", "0.4"}}, // 50: worked out, the span is 0.5
    };
    for (const auto &c : cases) {
        std::vector<int32_t> values = {c.largest, 1};
        const Render r = render(2, 900, values);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        EXPECT_TRUE(hasValueLabels(r.png, c.labels)) << c.largest;
    }
}

// Samples 215, 180 and -35: lifted by 50 to 265, 230 and 15 in place; 265 gives the
// scale 5000, whose labels step by 10 and would pass 0 by from -5: the axis starts at
// -10, and 215 stands at 3150 of 5000, level with 21.5 on it.
// Labels start at minus a tenth of the lift and step by a fifth of the span the
// axis has, c / 100 units (1 / -10c for c < 0), for every lift and code.
TEST(Temperature, LabelsStartAtTheLiftAndStepByFifthsOfTheSpan)
{
    for (int32_t offset : {0, 50, 100, 200, 500, 1000, 2000}) {
        for (int32_t c :
             {250000, 100000, 5000, 2500, 1000, 500, 250, 125, 50, 25, 10, -2, -10, -200}) {
            const double span = c >= 1 ? c / 100.0 : 1.0 / (-10.0 * c);
            GrAxisLabels labels;
            GrTempAxisLabels(offset, c, &labels);
            for (int32_t k = 0; k < 5; ++k) {
                char want[32];
                std::snprintf(want, sizeof want, "%.10g", -offset / 10.0 + span * k / 5);
                EXPECT_STREQ(labels.row[k], want)
                    << "offset " << offset << " code " << c << " label " << k;
            }
        }
    }
}

TEST(Temperature, ThePolylineJoinsTheLiftedSamples)
{
    graphcheck::FixedClock clock(kNoon);
    std::vector<int32_t> values = {215, 180, -35};
    const Render r = render(2, 900, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    EXPECT_EQ(values, (std::vector<int32_t>{265, 230, 15}));
    const char *labels[5] = {"-10", "0", "10", "20", "30"};
    EXPECT_TRUE(hasValueLabels(r.png, labels));
    // Mode 2: the view spans count slots, the newest sample one slot left of the edge.
    const int32_t newestX = kLeft + kW * 2 / 3, newestY = kBottom - kH * 3150 / 5000;
    EXPECT_TRUE(pixelIs(r.png, newestX, newestY, colour(7)));
    const int32_t oldestY = kBottom - kH * 650 / 5000;
    EXPECT_TRUE(pixelIs(r.png, kLeft + 1, oldestY, colour(7)) ||
                pixelIs(r.png, kLeft + 1, oldestY - 1, colour(7)));
    EXPECT_EQ(graphcheck::countColour(r.png, colour(7), newestX + 1, 0, 599, 299), 0);
    EXPECT_EQ(graphcheck::countColour(r.png, colour(20)), 0) << "no bars";
}

// The legacy entry lifts the caller's samples, so that the same array drawn twice shows
// -18.5 as +1.5; the renderer drawing from a const array leaves it alone and draws the
// first picture every time.
TEST(Temperature, TheConstRendererLeavesTheSamplesAlone)
{
    graphcheck::FixedClock clock(kNoon);
    const std::vector<int32_t> original = {-185, 20, -40, 75, VEK_UNKNOWN_SAMPLE, 10};
    std::vector<int32_t> legacy = original;
    const Render first = render(2, 900, legacy);
    ASSERT_TRUE(first.png.ok) << first.png.error;
    EXPECT_EQ(legacy, (std::vector<int32_t>{15, 220, 160, 275, VEK_UNKNOWN_SAMPLE, 210}));
    const Render second = render(2, 900, legacy);
    ASSERT_TRUE(second.png.ok);
    EXPECT_NE(first.png.indices, second.png.indices) << "the lifted samples draw otherwise";

    const std::vector<int32_t> samples = original;
    for (int round = 0; round < 2; ++round) {
        TempDir dir;
        ASSERT_EQ(GrZovTempImageAt(dir.file("c").c_str(), 600, 300, 1,
                                   "\xF8"
                                   "C",
                                   2, 900, int32_t(samples.size()), samples.data(), kNoon, nullptr),
                  0);
        EXPECT_EQ(samples, original);
        const DecodedPng png = decodePng(dir.file("c.png"));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_TRUE(png.indices == first.png.indices && png.palette == first.png.palette)
            << "round " << round;
    }
}

// An unknown sample breaks the curve: no segment reaches into its columns, which carry a
// pale band (colour 9); it takes no part in the lift or the scale. A known sample between
// two gaps stays visible as a dot.
TEST(Temperature, UnknownSamplesBreakTheCurve)
{
    graphcheck::FixedClock clock(kNoon);
    const int32_t u = VEK_UNKNOWN_SAMPLE;
    std::vector<int32_t> values = {300, 250, u, u, 200, u, 150, 100};
    const Render r = render(2, 900, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    EXPECT_EQ(values[2], u) << "an unknown sample is not lifted";
    const char *labels[5] = {"0", "10", "20", "30", "40"};
    EXPECT_TRUE(hasValueLabels(r.png, labels)) << "no lift, scale 5000";
    auto column = [](int32_t k) { return kLeft + kW * (7 - k) / 8; };
    for (const auto &gap : {std::pair<int32_t, int32_t>{2, 3}, {5, 5}}) {
        for (int32_t x = column(gap.second + 1) + 1; x <= column(gap.first - 1) - 1; ++x) {
            if (x > column(gap.second) && x < column(gap.first - 1)) {
                EXPECT_TRUE(pixelIs(r.png, x, kTop + 3, colour(9))) << x;
            }
            if (x > column(gap.second) || gap.second + 1 > 7) {
                EXPECT_EQ(graphcheck::countColour(r.png, colour(7), x, kTop, x, kBottom), 0)
                    << "column " << x;
            }
        }
    }
    // Sample 4 (20.0) has unknown neighbours on both sides: a dot at its place.
    EXPECT_TRUE(pixelIs(r.png, column(4), kBottom - kH * 2000 / 5000, colour(7)));
}

TEST(Temperature, InTheCurveModesTheNewestSampleIsOnTheRightEdge)
{
    graphcheck::FixedClock clock(kNoon);
    std::vector<int32_t> values = {40, 10, 10, 10};
    const Render r = render(0, 60, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    // Divisor 100: 0.4 gives the code -2, a top of 50; 40 stands at 4/5 of the plot.
    const int32_t y = kBottom - kH * 40 / 50;
    EXPECT_TRUE(pixelIs(r.png, kRight - 1, y, colour(7)) ||
                pixelIs(r.png, kRight - 1, y + 1, colour(7)));
}

// A minimum below -200 takes the next lift of 500, 1000, 2000, ... that reaches 0; the
// labels then start at minus a tenth of it, or lower where their steps would pass 0 by.
TEST(Temperature, MinimumsBelowMinus200TakeTheNextLift)
{
    graphcheck::FixedClock clock(kNoon);
    const struct {
        uint32_t mode;
        int32_t lowest, lift;
        const char *labels[5];
    } cases[] = {
        {2, -300, 500, {"-60", "-40", "-20", "0", "20"}},   // 600: code 10000, steps of 20
        {2, -500, 500, {"-60", "-40", "-20", "0", "20"}},   // 0 is reached: 500
        {2, -501, 1000, {"-100", "-50", "0", "50", "100"}}, // 1100: code 25000
        {0, -30000, 500, {"-60", "-40", "-20", "0", "20"}}, // divisor 100: -300
    };
    for (const auto &c : cases) {
        const int32_t d = c.mode == 0 ? 100 : 1;
        std::vector<int32_t> values = {100 * d, c.lowest, 100 * d};
        const Render r = render(c.mode, 900, values);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        EXPECT_EQ(values, (std::vector<int32_t>{(100 + c.lift) * d, c.lowest + c.lift * d,
                                                (100 + c.lift) * d}))
            << c.lowest;
        EXPECT_TRUE(hasValueLabels(r.png, c.labels)) << c.lowest;
    }
}

TEST(Temperature, SixHourModeLabelsTheDaysAtMidnight)
{
    graphcheck::FixedClock clock(kNoon); // k0 = 43200 / 21600 = 2
    std::vector<int32_t> values(12, 50);
    const Render r = render(3, 21600, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const int32_t n = 12;
    const uint32_t pitch = (uint32_t(kW) + n / 2) / n, half = (uint32_t(kW) + n) / (2 * n);
    const struct {
        int32_t j;
        const char *label;
    } labels[] = {{3, "2"}, {7, "1"}, {11, "30"}};
    for (const auto &l : labels)
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(l.j, n) - int32_t(half),
                            kBottom + 7, l.label));
    const int32_t gx = axisX(7, n) - int32_t(pitch);
    EXPECT_TRUE(pixelIs(r.png, gx, kBottom + 21, colour(19))) << "1 July";
    EXPECT_TRUE(pixelIs(r.png, gx, 30, colour(19)));
    EXPECT_EQ(graphcheck::countColour(r.png, colour(19), 0, 0, gx - 1, 299), 0);
}

TEST(Temperature, LimitsOfTheArguments)
{
    graphcheck::FixedClock clock(kNoon);
    {
        TempDir dir;
        int32_t v[] = {-5, 3};
        EXPECT_EQ(GrZovCreateTempImage(dir.file("n").c_str(), 600, 300, 1, "C", 2, 60, -3, v), -1);
        EXPECT_EQ(dir.list(), std::vector<std::string>{});
        EXPECT_EQ(v[0], -5) << "refused: the samples are untouched";
    }
    for (uint32_t mode : {0u, 1u}) {
        std::vector<int32_t> one = {-20}; // -0.2 at the divisor 100: lifted by 50 x 100
        const Render r = render(mode, 60, one);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(one[0], 4980);
        EXPECT_EQ(graphcheck::countColour(r.png, colour(7)), 0) << "no curve for one sample";
    }
    // An interval of 0 or less: the first sample is labelled (the clock starts at now + interval).
    const struct {
        int32_t interval;
        const char *label;
    } zero[] = {{0, "12"}, {-900, "11"}};
    for (const auto &z : zero) {
        std::vector<int32_t> values(4, 3);
        const Render r = render(2, z.interval, values);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(1, 4), kBottom + 7, z.label));
    }
    {
        std::vector<int32_t> none;
        EXPECT_EQ(render(2, 60, none, 0).status, 0);
    }
}

TEST(Temperature, FailingLocaltimeKeepsAZeroRecord)
{
    SKIP_WITHOUT_UNREPRESENTABLE_TIME();
    graphcheck::FixedClock clock(unrepresentableTime());
    std::vector<int32_t> values(4, 3);
    const Render r = render(3, 21600, values);
    EXPECT_EQ(r.status, 0);
    const uint32_t half = (uint32_t(kW) + 4) / 8;
    EXPECT_TRUE(
        hasText(r.png, colour(1), 2, 1, 0, 0, axisX(1, 4) - int32_t(half), kBottom + 7, "0"));
}

// The clock runs forward (negative interval) past the last second that has a
// broken-down time: the labels after it keep the last hour that had one.
TEST(Temperature, FailingLocaltimeKeepsTheLastRecord)
{
    SKIP_WITHOUT_UNREPRESENTABLE_TIME();
    const std::time_t last = std::time_t(67768036191676799LL); // 31 Dec 23:59:59, largest year
    std::time_t past = last + 1;
    ASSERT_NE(std::localtime(&last), nullptr);
    ASSERT_EQ(std::localtime(&past), nullptr);
    graphcheck::FixedClock clock(last - 1800); // labels at j = 1 (23:14:59) and 5 (00:14:59)
    std::vector<int32_t> values(8, 3);
    const Render r = render(2, -900, values);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    for (int32_t j : {1, 5})
        EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 0, 0, axisX(j, 8), kBottom + 7, "23")) << j;
    EXPECT_EQ(graphcheck::countColour(r.png, colour(19)), 0) << "no midnight from a kept record";
}

TEST(Temperature, AllocationsDoNotGrowWithTheCount)
{
    graphcheck::FixedClock clock(kNoon);
    auto allocationsFor = [](int32_t count) {
        std::vector<int32_t> values(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            values[size_t(i)] = (i * 37) % 900 - 450;
        TempDir dir;
        SlabStats before, after;
        SlabGetStats(&before);
        GrZovCreateTempImageAt(dir.file("a").c_str(), 300, 200, 0, "C", 2, 60, count, values.data(),
                               graphcheck::now());
        SlabGetStats(&after);
        return after.allocations - before.allocations;
    };
    EXPECT_EQ(allocationsFor(10), allocationsFor(5000));
}

} // namespace
