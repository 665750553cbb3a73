// Pictures read back as a reader would: render series over the whole range a
// caller may pass, find where the series is drawn, read the axis labels out of
// the picture with the font tables, and check that the labels and the series
// agree: each label is the value of its grid line, the series reads back as
// its sample within half a grid step, and nothing is drawn outside its plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "examples/demo_data.h"
#include "graph_checks.h"
#include "support/text_reader.h"
#include "value_axis_reading.h"

using axisread::AxisLabel;
using axisread::labelsAreLinear;
using axisread::readValueAxis;
using axisread::valueAtRow;
using graphcheck::colour;
using graphcheck::countColour;

namespace
{

const int64_t kNoon = graphcheck::utc(2024, 7, 2, 12);

// ---- Value history and temperature: a linear value axis on the left ----

// 200 x 300: plot (48, 16, 183, 267).
constexpr int32_t kWidth = 200, kHeight = 300;
constexpr int32_t kLeft = 48, kTop = 16, kRight = kWidth - 17, kBottom = kHeight - 33;
constexpr int32_t kCount = 24;

bool isAny(const RGBA &c, const std::vector<int> &indices)
{
    for (int i : indices)
        if (c == colour(i))
            return true;
    return false;
}

// Highest row of a series colour in the columns x0..x1, over the whole picture height;
// -1 when the series is not there.
int32_t seriesRow(const DecodedPng &png, const std::vector<int> &inks, int32_t x0, int32_t x1)
{
    int32_t best = -1;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = 0; y < int32_t(png.height); ++y)
            if (isAny(png.at(uint32_t(x), uint32_t(y)), inks)) {
                if (best < 0 || y < best)
                    best = y;
                break;
            }
    return best;
}

int32_t pixelsOutsidePlot(const DecodedPng &png, const std::vector<int> &inks)
{
    int32_t n = 0;
    for (int32_t y = 0; y < int32_t(png.height); ++y)
        for (int32_t x = 0; x < int32_t(png.width); ++x) {
            const bool inside = x >= kLeft && x <= kRight && y >= kTop && y <= kBottom;
            n += !inside && isAny(png.at(uint32_t(x), uint32_t(y)), inks);
        }
    return n;
}

// Two levels in displayed units: the older half of the samples at `older`, the newer at
// `newer`; both must read back from the axis within half a grid step.
struct Levels {
    double newer, older;
};

::testing::AssertionResult seriesReadsBack(const DecodedPng &png, char decimalMark,
                                           const std::vector<int> &inks, const Levels &levels)
{
    std::vector<AxisLabel> labels;
    int32_t topRow = 0;
    auto axis = readValueAxis(png, kLeft, decimalMark, &labels, &topRow);
    if (!axis)
        return axis;
    auto linear = labelsAreLinear(labels);
    if (!linear)
        return linear;
    if (const int32_t outside = pixelsOutsidePlot(png, inks))
        return ::testing::AssertionFailure() << outside << " series pixels outside the plot";
    const double halfStep = (labels[4].value.value - labels[0].value.value) / 16;
    const int32_t w = kRight - kLeft;
    const struct {
        double value;
        int32_t x0, x1;
    } parts[] = {{levels.older, kLeft + w / 10, kLeft + 4 * w / 10},
                 {levels.newer, kLeft + 6 * w / 10, kLeft + 9 * w / 10}};
    for (const auto &p : parts) {
        const int32_t y = seriesRow(png, inks, p.x0, p.x1);
        if (y < 0)
            return ::testing::AssertionFailure() << "level " << p.value << " is not drawn";
        const double read = valueAtRow(labels, topRow, y);
        if (std::fabs(read - p.value) > halfStep)
            return ::testing::AssertionFailure()
                   << "level " << p.value << " is drawn at row " << y << ", which reads " << read
                   << " on the axis " << axisread::show(labels);
    }
    return ::testing::AssertionSuccess();
}

std::vector<int32_t> twoLevels(int32_t newer, int32_t older)
{
    std::vector<int32_t> values(kCount, older);
    std::fill(values.begin(), values.begin() + kCount / 2, newer);
    return values;
}

DecodedPng renderTemperature(uint32_t mode, std::vector<int32_t> values)
{
    TempDir dir;
    EXPECT_EQ(GrZovCreateTempImageAt(dir.file("t").c_str(), kWidth, kHeight, 1, "C", mode, 3600,
                                     int32_t(values.size()), values.data(), kNoon),
              0);
    return decodePng(dir.file("t.png"));
}

DecodedPng renderHistory(uint32_t mode, const std::vector<int32_t> &values)
{
    TempDir dir;
    EXPECT_EQ(GrZovCreateImageAt(dir.file("h").c_str(), kWidth, kHeight, 1, "W", mode, 3600,
                                 int32_t(values.size()), values.data(), kNoon),
              0);
    return decodePng(dir.file("h.png"));
}

const int16_t kDivisor[7] = {100, 100, 1, 1000, 1000, 1000, 1};

// Temperatures in tenths of a degree, from -25.0 to 900.0 degrees: single levels and pairs
// with a negative older half. A sample is tenths times the mode's divisor.
TEST(LabelTruth, TemperatureLabelsTellTheDrawnValue)
{
    // The last four lie on the axis' bottom line: 0.0 without a lift, -20.0 lifted by 20.
    const struct {
        int32_t newer, older;
    } cases[] = {
        {1, 1},       {3, 3},       {10, 10},   {45, 45},    {120, 120},   {215, 215},
        {370, 370},   {499, 499},   {650, 650}, {800, 800},  {1200, 1200}, {2500, 2500},
        {4800, 4800}, {9000, 9000}, {-5, -5},   {-30, -30},  {-125, -125}, {-180, -180},
        {-250, -250}, {215, -35},   {215, -30}, {800, -100}, {650, -150},  {9000, -250},
        {650, 50},    {3000, -10},  {4, 1},     {0, 0},      {50, 0},      {-200, -200},
        {-180, -200},
    };
    for (uint32_t mode = 0; mode <= 3; ++mode) {
        const int32_t d = kDivisor[mode];
        for (const auto &c : cases) {
            const DecodedPng png = renderTemperature(mode, twoLevels(c.newer * d, c.older * d));
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_TRUE(seriesReadsBack(png, '.', {7}, {c.newer / 10.0, c.older / 10.0}))
                << "mode " << mode << ", " << c.newer / 10.0 << " and " << c.older / 10.0
                << " degrees";
        }
    }
}

// Nearly flat curves in thousandths of a degree (modes 0 and 1 keep them), where the
// finest scale would need labels wider than the margin ("-19.996"): the labels must fit
// beside the axis whole, and still tell the drawn values.
TEST(LabelTruth, TemperatureLabelsFitBesideTheAxis)
{
    const struct {
        int32_t newer, older; // thousandths of a degree
    } cases[] = {
        {-19990, -19997}, {-19990, -19995}, {-4990, -4998}, {-1, -3},
        {-49980, -49990}, {123456, 123457}, {-9990, -9000}, {1, 2},
    };
    for (uint32_t mode = 0; mode <= 1; ++mode) {
        for (const auto &c : cases) {
            const DecodedPng png = renderTemperature(mode, twoLevels(c.newer, c.older));
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_TRUE(seriesReadsBack(png, '.', {7}, {c.newer / 1000.0, c.older / 1000.0}))
                << "mode " << mode << ", " << c.newer / 1000.0 << " and " << c.older / 1000.0
                << " degrees";
        }
    }
}

// Curves that cross 0 degrees, in tenths of a degree (or raw samples where marked): a
// label on the axis reads "0", and every label tells the drawn value. Before, lifts of 50,
// 500, ... put labels at -5, 5, 15, ... (4.5 and -2.0: the start lowered for the finer
// scale needs a coarser one, whose labels meet 0 from the lift itself). The history's axis
// through zero (-500..500) too.
TEST(LabelTruth, CurvesCrossingZeroHaveALabelledZeroLine)
{
    const struct {
        int32_t newer, older;
        bool raw; // samples as they are, not tenths times the divisor
    } cases[] = {
        {215, -35, false},   {30, -1, false},     {30, -49, false},   {450, -5, false},
        {-5, 5, false},      {9000, -250, false}, {800, -100, false}, {650, -150, false},
        {3000, -10, false},  {100, -300, false},  {100, -500, false}, {2, -1, false},
        {99, -50, false},    {45, -20, false},    {5, -3, true},      {400, -7, true},
        {1234567, -9, true},
    };
    auto hasZero = [](const std::vector<AxisLabel> &labels) {
        for (const AxisLabel &l : labels)
            if (l.value.value == 0)
                return true;
        return false;
    };
    for (uint32_t mode = 0; mode <= 3; ++mode) {
        const int32_t d = kDivisor[mode];
        for (const auto &c : cases) {
            const int32_t newer = c.raw ? c.newer : c.newer * d,
                          older = c.raw ? c.older : c.older * d;
            const DecodedPng png = renderTemperature(mode, twoLevels(newer, older));
            ASSERT_TRUE(png.ok) << png.error;
            const std::string what = "mode " + std::to_string(mode) + ", samples " +
                                     std::to_string(newer) + " and " + std::to_string(older);
            std::vector<AxisLabel> labels;
            int32_t topRow = 0;
            ASSERT_TRUE(readValueAxis(png, kLeft, '.', &labels, &topRow)) << what;
            EXPECT_TRUE(hasZero(labels)) << what << ": " << axisread::show(labels);
            const double unit = 10.0 * d;
            EXPECT_TRUE(seriesReadsBack(png, '.', {7}, {newer / unit, older / unit})) << what;
        }
    }
    for (uint32_t mode : {0u, 2u, 5u}) {
        const DecodedPng png = renderHistory(mode, twoLevels(500, -500));
        ASSERT_TRUE(png.ok) << png.error;
        std::vector<AxisLabel> labels;
        int32_t topRow = 0;
        ASSERT_TRUE(readValueAxis(png, kLeft, ',', &labels, &topRow)) << "history mode " << mode;
        EXPECT_TRUE(hasZero(labels)) << "history mode " << mode << ": " << axisread::show(labels);
    }
}

// Displayed values (sample / divisor) below which the scale of the history steps up.
const double kSteps[] = {0.005, 0.01,  0.05, 0.1, 0.5,   1,    2.5,  5,     12.5,  25,
                         50,    100,   250,  500, 1000,  2500, 5000, 10000, 25000, 50000,
                         1e5,   2.5e5, 5e5,  1e6, 2.5e6, 5e6,  1e7,  2.5e7, 5e7,   1e8};

// Every step of the scale in every mode: a sample 70 % of the way through the step as the
// newer level, a third of it as the older one.
TEST(LabelTruth, HistoryLabelsTellTheDrawnValueOnEveryScale)
{
    for (uint32_t mode = 0; mode <= 6; ++mode) {
        const int32_t d = kDivisor[mode];
        double low = 0;
        for (double high : kSteps) {
            const double top = std::floor(d * (low + 0.7 * (high - low)));
            low = high;
            if (top < 3 || top > double(INT32_MAX))
                continue; // no whole sample inside this step
            const int32_t newer = int32_t(top), older = newer / 3;
            const DecodedPng png = renderHistory(mode, twoLevels(newer, older));
            ASSERT_TRUE(png.ok) << png.error;
            const std::vector<int> inks =
                mode <= 1 ? std::vector<int>{6, 12} : std::vector<int>{7, 20};
            EXPECT_TRUE(seriesReadsBack(png, ',', inks, {double(newer) / d, double(older) / d}))
                << "mode " << mode << ", samples " << newer << " and " << older;
        }
    }
}

// Lowest row of a series colour in the columns x0..x1 inside the plot; -1 when not there.
int32_t lowestSeriesRow(const DecodedPng &png, const std::vector<int> &inks, int32_t x0, int32_t x1)
{
    int32_t best = -1;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = kBottom - 1; y > kTop; --y)
            if (isAny(png.at(uint32_t(x), uint32_t(y)), inks)) {
                best = std::max(best, y);
                break;
            }
    return best;
}

// Negative samples on an axis through zero: the labels fit beside the axis whole ("-20000"
// gives way to a coarser scale), step evenly, and a level below zero reads back from the lowest
// pixel of its bars or curve, one above zero from the highest.
TEST(LabelTruth, HistoryBelowZeroTellsTheDrawnValue)
{
    const struct {
        uint32_t mode;
        int32_t newer, older; // samples
    } cases[] = {
        {2, 3, -15000},  {2, 20000, -20000}, {2, 0, -1},        {2, 99, -1},
        {4, 1, -3},      {4, 2500, -97},     {0, -2, -7},       {1, 4000, -30},
        {6, -5, -40000}, {3, 0, -999999},    {5, 1000000, -77}, {2, -70000000, 5},
    };
    for (const auto &c : cases) {
        const int32_t d = kDivisor[c.mode];
        const DecodedPng png = renderHistory(c.mode, twoLevels(c.newer, c.older));
        ASSERT_TRUE(png.ok) << png.error;
        std::vector<AxisLabel> labels;
        int32_t topRow = 0;
        ASSERT_TRUE(readValueAxis(png, kLeft, ',', &labels, &topRow))
            << "mode " << c.mode << ", " << c.newer << " and " << c.older;
        ASSERT_TRUE(labelsAreLinear(labels)) << "mode " << c.mode;
        const std::vector<int> inks =
            c.mode <= 1 ? std::vector<int>{6, 12} : std::vector<int>{7, 20};
        EXPECT_EQ(pixelsOutsidePlot(png, inks), 0) << "mode " << c.mode;
        const double halfStep = (labels[4].value.value - labels[0].value.value) / 16;
        const int32_t w = kRight - kLeft;
        const struct {
            int32_t sample, x0, x1;
        } parts[] = {{c.older, kLeft + w / 10, kLeft + 4 * w / 10},
                     {c.newer, kLeft + 6 * w / 10, kLeft + 9 * w / 10}};
        for (const auto &p : parts) {
            const int32_t y = p.sample < 0 ? lowestSeriesRow(png, inks, p.x0, p.x1)
                                           : seriesRow(png, inks, p.x0, p.x1);
            ASSERT_GE(y, 0) << "mode " << c.mode << ", sample " << p.sample << " not drawn";
            const double want = double(p.sample) / d, read = valueAtRow(labels, topRow, y);
            EXPECT_LE(std::fabs(read - want), halfStep)
                << "mode " << c.mode << ": sample " << p.sample << " drawn at row " << y
                << ", which reads " << read << " on the axis " << axisread::show(labels);
        }
    }
}

// In the curve modes a level of 0 lies on the axis' bottom line: the curve must show there,
// not vanish under the plot's outline.
TEST(LabelTruth, HistoryCurveShowsLevelsOfZero)
{
    for (uint32_t mode : {0u, 1u}) {
        const int32_t d = kDivisor[mode];
        for (const Levels &l : {Levels{0, 40}, Levels{40, 0}, Levels{0, 0}}) {
            const DecodedPng png =
                renderHistory(mode, twoLevels(int32_t(l.newer) * d, int32_t(l.older) * d));
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_TRUE(seriesReadsBack(png, ',', {6, 12}, l))
                << "mode " << mode << ", levels " << l.newer << " and " << l.older;
        }
    }
}

// Time labels that would overprint the one drawn before them, or stand so close that the two
// read as one number ("-71" beside "0" reads "-710"), are left out: below the axis every label
// reads back whole, at least half a character cell from its neighbour, however many samples
// share the width.
TEST(LabelTruth, TimeLabelsNeverOverprint)
{
    const struct {
        uint32_t mode;
        int32_t width, count, interval;
    } cases[] = {
        {2, 600, 96, 900},    {2, 300, 96, 900}, {2, 600, 9600, 900}, {3, 600, 120, 21600},
        {3, 200, 120, 21600}, {0, 300, 600, 60}, {0, 300, 6000, 60},  {1, 600, 3000, 60},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::vector<int32_t> values(size_t(c.count), 40);
        ASSERT_EQ(GrZovCreateImageAt(dir.file("h").c_str(), c.width, 300, 1, "W", c.mode,
                                     c.interval, c.count, values.data(), kNoon),
                  0);
        const DecodedPng png = decodePng(dir.file("h.png"));
        ASSERT_TRUE(png.ok) << png.error;
        const int32_t top = kBottom + 7;
        auto inkIn = [&](int32_t x) {
            for (int32_t y = top; y < top + 14; ++y)
                if (png.at(uint32_t(x), uint32_t(y)) == colour(1))
                    return true;
            return false;
        };
        auto highlightNear = [&](int32_t x) {
            for (int32_t u = std::max(0, x - 16); u <= std::min(c.width - 1, x + 1); ++u)
                for (int32_t y = top; y < top + 14; ++y)
                    if (png.at(uint32_t(u), uint32_t(y)) == colour(19))
                        return true;
            return false;
        };
        int32_t labels = 0;
        int32_t rightNeighbour = INT32_MAX; // first column of the label read before
        for (int32_t x = c.width - 1; x >= 0; --x) {
            if (!inkIn(x))
                continue;
            // Every digit's ink ends one column before its cell does. Labels may stand closer
            // than a cell: the longest reading that matches glyphs is the label.
            ReadText t;
            for (int32_t cells = 1; cells <= 4; ++cells) {
                const ReadText longer = readTextEndingAt(png, colour(1), 2, x + 1, top, cells);
                if (longer.ok && !longer.text.empty())
                    t = longer;
            }
            if (!t.ok && highlightNear(x))
                continue; // the midnight line crosses this label: its pixels are not all ink
            ASSERT_TRUE(t.ok && parseLabel(t.text, ',').ok)
                << "mode " << c.mode << ", " << c.count << " samples on " << c.width
                << " pixels: the label ending at column " << x << " is overprinted ("
                << (t.ok ? t.text : t.error) << ")";
            EXPECT_GE(rightNeighbour - t.cells.back().right - 1, 4)
                << "mode " << c.mode << ", " << c.count << " samples on " << c.width
                << " pixels: \"" << t.text << "\" ending at column " << x
                << " runs into the label on its right";
            ++labels;
            rightNeighbour = t.cells.front().left;
            x = t.cells.front().left;
        }
        EXPECT_GE(labels, 3) << "mode " << c.mode << ", " << c.count << " samples";
    }
}

// Samples beyond the largest axis top are cut at the plot: bars and the step curve end on
// its top edge, and the margin and unit stay clear.
TEST(LabelTruth, HistoryBeyondTheLargestScaleIsCutAtThePlot)
{
    for (uint32_t mode : {2u, 6u}) {
        const DecodedPng png = renderHistory(mode, twoLevels(INT32_MAX, INT32_MAX / 2));
        ASSERT_TRUE(png.ok) << png.error;
        const std::vector<int> inks = mode <= 1 ? std::vector<int>{6, 12} : std::vector<int>{7, 20};
        EXPECT_EQ(pixelsOutsidePlot(png, inks), 0) << "mode " << mode;
        EXPECT_EQ(seriesRow(png, inks, kLeft + 1, kRight - 1), kTop + 1) << "mode " << mode;
        EXPECT_TRUE(graphcheck::hasText(png, colour(1), 2, 2, 2, 0, kLeft - 3, kTop, "W"));
    }
}

// ---- Week graph: square-root rate axes and the error-ratio strips ----

// 960 x 600: H2 = 367.
constexpr int32_t kWeekLeft = 96, kWeekRight = 927;
constexpr int32_t kDownTop = 32, kDownBottom = 380, kUpTop = 418, kUpBottom = 583;
constexpr int32_t kDownBerTop = 322, kUpBerBottom = 445;

int32_t hourX(int32_t h)
{
    return kWeekLeft + (960 - 129) * h / 168;
}

std::unique_ptr<VekData> zeroWeek()
{
    auto data = std::make_unique<VekData>();
    std::memset(data.get(), 0, sizeof(VekData));
    data->time = int32_t(kNoon);
    return data;
}

// One plot's rates at three levels, the others 0: the reference rate in the newest third
// of the week, the first rate in the middle third, the second in the oldest (element i
// stands at hour 167 - i).
std::unique_ptr<VekData> threeLevelWeek(bool down, int32_t ref, int32_t rate1, int32_t rate2)
{
    auto data = zeroWeek();
    for (int32_t i = 0; i < 56; ++i) {
        (down ? data->downRefRate : data->upRefRate)[i] = ref;
        (down ? data->downRate1 : data->upRate1)[56 + i] = rate1;
        (down ? data->downRate2 : data->upRate2)[112 + i] = rate2;
    }
    return data;
}

DecodedPng renderWeek(VekData *data)
{
    TempDir dir;
    EXPECT_EQ(GrTest(dir.file("w").c_str(), 960, 600, 1, data), 0);
    return decodePng(dir.file("w.png"));
}

// Rows of a rate plot crossed by a grid line (colour 2 over most of the width).
std::vector<int32_t> gridRows(const DecodedPng &png, int32_t top, int32_t bottom)
{
    std::vector<int32_t> rows;
    for (int32_t y = top; y <= bottom; ++y) {
        int32_t n = countColour(png, colour(2), kWeekLeft, y, kWeekRight, y);
        if (n > (kWeekRight - kWeekLeft) / 2)
            rows.push_back(y);
    }
    return rows;
}

// The label a tick should carry: whole Mbit/s as "%3d", else one decimal.
std::string rateLabel(int32_t kbits)
{
    char s[24];
    if (kbits % 1000 == 0)
        std::snprintf(s, sizeof s, "%3d", kbits / 1000);
    else
        std::snprintf(s, sizeof s, "%d.%d", kbits / 1000, (kbits % 1000 + 50) / 100);
    return s;
}

// Centre row of the dashes of one colour in the hours h0..h1.
int32_t dashRow(const DecodedPng &png, int ink, int32_t h0, int32_t h1, int32_t top, int32_t bottom)
{
    int32_t lo = -1, hi = -1;
    for (int32_t x = hourX(h0); x <= hourX(h1); ++x)
        for (int32_t y = top; y <= bottom; ++y)
            if (png.at(uint32_t(x), uint32_t(y)) == colour(ink)) {
                lo = lo < 0 ? y : std::min(lo, y);
                hi = std::max(hi, y);
            }
    return lo < 0 ? -1 : (lo + hi) / 2;
}

struct RateCase {
    int32_t peak, top, step;
};

// Peaks from 3000 to 2 000 000 kbit/s with the range top (110 % of at least 5000) and the
// tick step (a fifth of the range rounded up to 1000 or 5000, halved) worked out by hand.
// 22 728 gives the top 25 000, whose fifth is exactly 5000: ticks every 2500.
const RateCase kRateCases[] = {
    {3000, 5500, 2500},      {8000, 8800, 2500},         {12000, 13200, 2500},
    {18000, 19800, 2500},    {22728, 25000, 2500},       {30000, 33000, 5000},
    {45000, 49500, 5000},    {70000, 77000, 10000},      {100000, 110000, 12500},
    {160000, 176000, 20000}, {250000, 275000, 27500},    {400000, 440000, 45000},
    {700000, 770000, 77500}, {1000000, 1100000, 110000}, {2000000, 2200000, 220000},
};

::testing::AssertionResult rateAxisTellsTheTruth(const DecodedPng &png, const RateCase &c,
                                                 bool down)
{
    const int32_t top = down ? kDownTop : kUpTop, bottom = down ? kDownBottom : kUpBottom;
    // Value v stands at this row: 0 on the baseline, the range top at the far edge.
    const int32_t base = down ? bottom : top, far = down ? top : bottom;
    auto rowOf = [&](double v) { return int32_t(base + (far - base) * std::sqrt(v / c.top)); };

    std::vector<int32_t> rows = gridRows(png, top, bottom);
    std::vector<int32_t> ticks;
    for (int32_t t = c.step; t < c.top; t += c.step)
        ticks.push_back(t);
    if (rows.size() < ticks.size())
        return ::testing::AssertionFailure()
               << rows.size() << " grid lines, expected " << ticks.size() << " every " << c.step;
    if (down)
        std::reverse(rows.begin(), rows.end()); // smallest value first
    // The lines below the first step are the labelled lines of the lowest decades.
    const size_t lows = rows.size() - ticks.size();

    const int32_t unitTop = down ? top : bottom - 13;
    const ReadText unit = readTextEndingAt(png, colour(1), 2, kWeekLeft - 24, unitTop);
    if (unit.text != "Mbit/s")
        return ::testing::AssertionFailure() << "unit reads \"" << unit.text << "\" " << unit.error;
    std::vector<CellBox> taken = unit.cells;
    // Cells of the baseline's and the low lines' labels, widened by half a cell: the
    // stepped labels keep that far from them.
    std::vector<CellBox> wide;
    auto widen = [&](const std::vector<CellBox> &cells) {
        for (const CellBox &b : cells)
            wide.push_back({b.left - 4, b.top - 7, b.right + 4, b.bottom + 7});
    };
    const ReadText zero = readTextEndingAt(png, colour(1), 2, kWeekLeft - 2, base - 7, 3);
    if (zero.text != "0")
        return ::testing::AssertionFailure() << "baseline reads \"" << zero.text << "\"";
    widen(zero.cells);
    std::vector<std::pair<int32_t, double>> marks = {{base, 0.0}};
    for (size_t k = 0; k < lows; ++k) {
        const ReadText t = readTextEndingAt(png, colour(1), 2, kWeekLeft - 2, rows[k] - 7, 6);
        const LabelValue v = parseLabel(t.text, '.');
        if (!t.ok || !v.ok)
            return ::testing::AssertionFailure()
                   << "low line at row " << rows[k] << " reads \"" << t.text << "\"";
        if (std::abs(rows[k] - rowOf(v.value * 1000)) > 1)
            return ::testing::AssertionFailure() << "\"" << t.text << "\" at row " << rows[k]
                                                 << ", its value at " << rowOf(v.value * 1000);
        widen(t.cells);
        marks.push_back({rows[k], v.value * 1000});
    }
    for (size_t k = 0; k < ticks.size(); ++k) {
        const int32_t row = rows[lows + k];
        if (std::abs(row - rowOf(ticks[k])) > 1)
            return ::testing::AssertionFailure()
                   << "grid line " << k << " at row " << row << ", expected the row of " << ticks[k]
                   << " (" << rowOf(ticks[k]) << ")";
        // A label whose cells would meet those of a label drawn before or of the unit is
        // left out: its place shows the others, which are read from the finished picture,
        // so a label drawn there anyway shows as their overprint.
        const std::string want = rateLabel(ticks[k]);
        const std::vector<CellBox> wantCells =
            textCells(2, kWeekLeft - 2 - 8 * int32_t(want.size()) + 1, row - 7, want);
        bool crowded = false;
        for (const CellBox &a : wantCells) {
            for (const CellBox &b : taken)
                crowded = crowded || a.overlaps(b);
            for (const CellBox &b : wide)
                crowded = crowded || a.overlaps(b);
        }
        if (crowded)
            continue;
        // The label's own cells; the leading blanks of "%3d" may hold the unit's ink, so
        // the cell before them only must not continue the number.
        const int32_t n = int32_t(wantCells.size());
        const ReadText t = readTextEndingAt(png, colour(1), 2, kWeekLeft - 2, row - 7, n);
        // A crowded axis labels every so many grid lines only (the overprint checker,
        // tests/test_readability.cpp, holds the spacing): a label may be left out, and its
        // place may then hold part of a neighbour's cells, which reads whole at its own row.
        if (!t.ok || t.text.empty()) {
            bool neighbourReads = false;
            for (size_t j = 0; j < ticks.size() && !t.ok && !neighbourReads; ++j) {
                if (j == k || std::abs(rows[lows + j] - row) >= 14)
                    continue;
                const int32_t m = int32_t(rateLabel(ticks[j]).find_first_not_of(' '));
                const ReadText other =
                    readTextEndingAt(png, colour(1), 2, kWeekLeft - 2, rows[lows + j] - 7,
                                     int32_t(rateLabel(ticks[j]).size()) - m);
                neighbourReads = other.ok && !other.text.empty();
            }
            if (!t.ok && !neighbourReads)
                return ::testing::AssertionFailure() << "label of " << ticks[k] << ": " << t.error;
            continue;
        }
        const ReadText before =
            readTextEndingAt(png, colour(1), 2, kWeekLeft - 2 - 8 * n, row - 7, 1);
        if (before.ok && !before.text.empty() &&
            std::string("-0123456789.").find(before.text) != std::string::npos)
            return ::testing::AssertionFailure()
                   << "label of " << ticks[k] << " reads \"" << before.text << t.text << "\"";
        const LabelValue v = parseLabel(t.text, '.');
        if (!v.ok || !(std::fabs(v.value - ticks[k] / 1000.0) < v.precision / 2))
            return ::testing::AssertionFailure()
                   << "grid line of " << ticks[k] / 1000.0 << " Mbit/s reads \"" << t.text << "\"";
        taken.insert(taken.end(), t.cells.begin(), t.cells.end());
        marks.push_back({row, v.value * 1000});
    }

    // Three levels (peak, half, a seventh) read back between the labels around them, on
    // the square-root scale, within half a grid step.
    const struct {
        int ink;
        int32_t value, h0, h1;
    } levels[] = {{5, c.peak, 120, 160}, {14, c.peak / 2, 64, 104}, {13, c.peak / 7, 8, 48}};
    int checked = 0;
    for (const auto &l : levels) {
        const int32_t y = dashRow(png, l.ink, l.h0, l.h1, top, bottom);
        if (y < 0)
            return ::testing::AssertionFailure() << "level " << l.value << " is not drawn";
        for (size_t k = 0; k + 1 < marks.size(); ++k) {
            const auto &a = marks[k], &b = marks[k + 1];
            if ((y - a.first) * (y - b.first) > 0)
                continue;
            const double f = double(y - a.first) / double(b.first - a.first);
            const double root =
                std::sqrt(a.second) + f * (std::sqrt(b.second) - std::sqrt(a.second));
            if (std::fabs(root * root - l.value) > c.step / 2.0)
                return ::testing::AssertionFailure()
                       << "level " << l.value << " reads " << root * root << " at row " << y;
            ++checked;
            break;
        }
    }
    if (checked == 0)
        return ::testing::AssertionFailure() << "no level between two labels";
    return ::testing::AssertionSuccess();
}

TEST(LabelTruth, RateLabelsNameTheirGridLinesAndLeaveNoneOverprinted)
{
    for (const RateCase &c : kRateCases) {
        for (bool down : {true, false}) {
            auto data = threeLevelWeek(down, c.peak, c.peak / 2, c.peak / 7);
            const DecodedPng png = renderWeek(data.get());
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_TRUE(rateAxisTellsTheTruth(png, c, down))
                << (down ? "downstream" : "upstream") << " peak " << c.peak;
        }
    }
}

// The plots of a week picture of any size, as the layout places them.
struct WeekPlot {
    int32_t top, bottom;
    bool down;
    int32_t base() const
    {
        return down ? bottom : top;
    }
    int32_t far() const
    {
        return down ? top : bottom;
    }
};

WeekPlot weekPlot(int32_t height, bool down)
{
    const int32_t h2 = 2 * (height - 49) / 3;
    return down ? WeekPlot{32, h2 + 13, true} : WeekPlot{h2 + 51, height - 17, false};
}

// Rows crossed by a rate grid line (colour 2 over most of the plot's width).
std::vector<int32_t> rateGridRows(const DecodedPng &png, const WeekPlot &plot)
{
    const int32_t right = int32_t(png.width) - 33;
    std::vector<int32_t> rows;
    for (int32_t y = plot.top + 1; y < plot.bottom; ++y)
        if (countColour(png, colour(2), kWeekLeft, y, right, y) > (right - kWeekLeft) / 2)
            rows.push_back(y);
    return rows;
}

struct RateAxisLabel {
    int32_t row;
    double kbits;
    ReadText text;
};

// Every label of a rate axis, read at the baseline and at each grid line, smallest value
// first; each must stand on the row of its value. Ink in the label column that no label
// read accounts for fails too: a label off its line.
::testing::AssertionResult readRateAxis(const DecodedPng &png, const WeekPlot &plot, int32_t top,
                                        std::vector<RateAxisLabel> *labels)
{
    std::vector<int32_t> rows = rateGridRows(png, plot);
    rows.push_back(plot.base());
    std::sort(rows.begin(), rows.end());
    if (plot.down)
        std::reverse(rows.begin(), rows.end());
    std::vector<CellBox> cells;
    const int32_t unitTop = plot.down ? plot.top : plot.bottom - 13;
    const ReadText unit = readTextEndingAt(png, colour(1), 2, kWeekLeft - 24, unitTop);
    cells.insert(cells.end(), unit.cells.begin(), unit.cells.end());
    for (int32_t row : rows) {
        // The longest reading that matches glyphs: the unit's ink may lie beyond a label.
        ReadText t;
        for (int32_t n = 1; n <= 6; ++n) {
            const ReadText longer = readTextEndingAt(png, colour(1), 2, kWeekLeft - 2, row - 7, n);
            if (longer.ok)
                t = longer;
        }
        if (t.text.empty())
            continue;
        const LabelValue v = parseLabel(t.text, '.');
        if (!v.ok)
            return ::testing::AssertionFailure() << "row " << row << " reads \"" << t.text << "\"";
        const int32_t kbits = int32_t(std::lround(v.value * 1000));
        const int32_t want = GrSqrtScale(kbits, 0, top, plot.base(), plot.far());
        if (row != want)
            return ::testing::AssertionFailure()
                   << "\"" << t.text << "\" stands at row " << row << ", its value at " << want;
        labels->push_back({row, v.value * 1000, t});
        cells.insert(cells.end(), t.cells.begin(), t.cells.end());
    }
    // The last three columns of the labels, over the plot and half a cell around it.
    for (int32_t y = std::max(0, plot.top - 7); y <= plot.bottom + 7; ++y)
        for (int32_t x = kWeekLeft - 24; x <= kWeekLeft - 2; ++x) {
            if (!(png.at(uint32_t(x), uint32_t(y)) == colour(1)))
                continue;
            bool read = false;
            for (const CellBox &c : cells)
                read = read || (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom);
            if (!read)
                return ::testing::AssertionFailure()
                       << "label ink at (" << x << ", " << y << ") off every grid line";
        }
    return ::testing::AssertionSuccess();
}

// The gap in rows between the cells of two labels of one column.
int32_t rowGap(const ReadText &a, const ReadText &b)
{
    const CellBox &x = a.cells.front(), &y = b.cells.front();
    return std::max(x.top, y.top) - std::min(x.bottom, y.bottom) - 1;
}

// A rate axis whose range top is top and whose lowest rate drawn is lowest, both kbit/s:
// the baseline reads "0", the decade of the lowest rate has a labelled line where the plot
// has room for one (need), every label stands on the row of its value, and the labels
// below the first step of the axis keep half a cell (7 rows) from their neighbours.
::testing::AssertionResult rateAxisShowsItsLines(const DecodedPng &png, bool down, int32_t top,
                                                 int32_t lowest, bool need)
{
    const WeekPlot plot = weekPlot(int32_t(png.height), down);
    std::vector<RateAxisLabel> labels;
    auto read = readRateAxis(png, plot, top, &labels);
    if (!read)
        return read;
    if (labels.empty() || labels[0].row != plot.base() || labels[0].text.text != "0")
        return ::testing::AssertionFailure() << "the baseline has no \"0\"";
    int32_t decade = 1;
    while (decade * 10 <= lowest)
        decade *= 10;
    bool labelled = false;
    for (const RateAxisLabel &l : labels)
        labelled = labelled || (l.kbits >= decade && l.kbits < 10.0 * decade);
    if (need && !labelled)
        return ::testing::AssertionFailure() << "no labelled line from " << decade << " kbit/s";
    // The step of the axis, as the stepped ticks have it.
    const int64_t r = top / 5, u = r < 1000 ? 1000 : 5000;
    const int64_t step = (r + u - 1) / u * u / 2;
    for (size_t k = 1; k < labels.size(); ++k) {
        if (rowGap(labels[k - 1].text, labels[k].text) < (labels[k - 1].kbits < step ? 7 : 0))
            return ::testing::AssertionFailure() << "\"" << labels[k - 1].text.text << "\" and \""
                                                 << labels[k].text.text << "\" crowd";
    }
    return ::testing::AssertionSuccess();
}

TEST(LabelTruth, RateAxesLabelTheBaselineAndTheLowestDecade)
{
    const struct {
        int32_t lowest, peak, width, height;
        bool needDown, needUp;
    } cases[] = {
        {500, 3000, 960, 600, true, true},   {1200, 3000, 960, 600, true, true},
        {100, 5000, 960, 600, true, true},   {99, 5000, 960, 600, true, false},
        {999, 2000, 960, 600, true, true},   {1000, 2000, 960, 600, true, true},
        {7, 60000, 960, 600, false, false},  {30000, 100000, 960, 600, true, true},
        {2000, 22728, 960, 600, true, true}, {40, 1800000, 960, 600, false, false},
        {500, 3000, 480, 300, true, false},  {500, 3000, 240, 160, false, false},
        {500, 3000, 240, 180, false, false}, {150, 250000, 1280, 1024, true, false},
        {20, 4000, 1280, 1024, true, true},
    };
    for (const auto &c : cases) {
        for (bool down : {true, false}) {
            auto data = threeLevelWeek(down, c.peak, c.lowest, (c.lowest + c.peak) / 2);
            TempDir dir;
            ASSERT_EQ(GrTest(dir.file("w").c_str(), c.width, c.height, 1, data.get()), 0);
            const DecodedPng png = decodePng(dir.file("w.png"));
            ASSERT_TRUE(png.ok) << png.error;
            const int32_t top = int32_t(std::max<int64_t>(5000, c.peak) * 110 / 100);
            EXPECT_TRUE(
                rateAxisShowsItsLines(png, down, top, c.lowest, down ? c.needDown : c.needUp))
                << (down ? "downstream " : "upstream ") << c.lowest << ".." << c.peak << " at "
                << c.width << " x " << c.height;
        }
    }
}

// The demo's week: its fill rates go down to 669 kbit/s downstream (a labelled line below
// 1 Mbit/s) and to 60 kbit/s upstream, too close to the baseline for a label of its own.
TEST(LabelTruth, DemoWeekShowsItsLines)
{
    auto data = zeroWeek();
    data->time = kDemoWeekTime;
    std::memcpy(data->downRate1, kDemoDownRate1, sizeof data->downRate1);
    std::memcpy(data->downRate2, kDemoDownRate2, sizeof data->downRate2);
    std::memcpy(data->downRefRate, kDemoDownRefRate, sizeof data->downRefRate);
    std::memcpy(data->downFillRate, kDemoDownFillRate, sizeof data->downFillRate);
    std::memcpy(data->upRate1, kDemoUpRate1, sizeof data->upRate1);
    std::memcpy(data->upRate2, kDemoUpRate2, sizeof data->upRate2);
    std::memcpy(data->upRefRate, kDemoUpRefRate, sizeof data->upRefRate);
    std::memcpy(data->upFillRate, kDemoUpFillRate, sizeof data->upFillRate);
    const DecodedPng png = renderWeek(data.get());
    ASSERT_TRUE(png.ok) << png.error;
    const int32_t downTop = *std::max_element(kDemoDownRefRate, kDemoDownRefRate + 168) * 110 / 100;
    const int32_t upTop = *std::max_element(kDemoUpRefRate, kDemoUpRefRate + 168) * 110 / 100;
    EXPECT_TRUE(rateAxisShowsItsLines(png, true, downTop, 669, true));
    EXPECT_TRUE(rateAxisShowsItsLines(png, false, upTop, 60, false));
}

// The label of a strip's top: its text read from where its ink starts, right of the strip
// or, where it would leave the picture, moved left.
ReadText readStripLabel(const DecodedPng &png, int32_t labelTop)
{
    int32_t firstInk = -1;
    for (int32_t x = kWeekRight - 40; x < int32_t(png.width) && firstInk < 0; ++x)
        for (int32_t y = labelTop; y < labelTop + 14; ++y)
            if (x != kWeekRight && png.at(uint32_t(x), uint32_t(y)) == colour(7)) {
                firstInk = x;
                break;
            }
    ReadText best;
    best.error = "no label";
    for (int32_t left = firstInk - 3; firstInk >= 0 && left <= firstInk; ++left) {
        const ReadText t = readTextStartingAt(png, colour(7), 2, left, labelTop, 6);
        if (t.ok && !t.text.empty() && t.text.back() == '%' && t.cells.front().left == left)
            best = t;
    }
    return best;
}

// The label at a strip's far end names the top the strip is drawn to: a plateau of one
// ratio reads back from its height and the label, and the label lies inside the picture.
// Ratios of 10 000 x count beyond 2^32 (a count of 900 000 at 100 000 kbit/s is 900 %)
// must not wrap.
TEST(LabelTruth, ErrorStripLabelNamesItsTop)
{
    const struct {
        uint32_t count;
        int32_t reference;
    } cases[] = {
        {37, 10000},         {100, 10000},      {101, 10000},     {250, 10000},
        {269, 10000},        {1290, 10000},     {4999, 10000},    {9900, 10000},
        {900000, 100000},    {4000000, 100000}, {123456, 1000},   {99000, 1000},
        {4000000000u, 1000}, {4000000000u, 10}, {4294967294u, 1}, {250000, 100},
    };
    for (const auto &c : cases) {
        const double ratio = std::min(double(c.count) * 10000 / c.reference, 2e9); // 1/10000
        for (bool down : {true, false}) {
            auto data = zeroWeek();
            uint32_t *ber = down ? data->downBer : data->upBer;
            int32_t *ref = down ? data->downRefRate : data->upRefRate;
            for (int32_t i = 0; i < 168; ++i)
                ref[i] = c.reference;
            for (int32_t i = 70; i < 100; ++i)
                ber[i] = c.count; // at hours 68 to 97
            DecodedPng png = renderWeek(data.get());
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(data->downBer[80] + data->upBer[80], uint32_t(ratio));
            const int32_t top = down ? kDownBerTop : kUpTop;
            const int32_t bottom = down ? kDownBottom : kUpBerBottom;
            const int32_t labelTop = down ? top - 13 : bottom;
            // The strip's end tick runs through the blank edge row of the label's cells.
            const int32_t tickRow = down ? top : bottom;
            const uint8_t blank = png.index(kWeekRight + 7, down ? top - 20 : bottom + 20);
            for (int32_t x = kWeekRight - 5; x <= kWeekRight + 5; ++x)
                png.indices[size_t(tickRow) * png.width + size_t(x)] = blank;
            const ReadText t = readStripLabel(png, labelTop);
            // Tops of 100k% to 500k% take five cells, one more than the room right of the
            // strip: such a label is left out, not drawn over the plot.
            const double percent = ratio / 100;
            if (percent > 50000 && percent <= 500000) {
                EXPECT_FALSE(t.ok) << c.count << " at " << c.reference << ": \"" << t.text << "\"";
                continue;
            }
            ASSERT_TRUE(t.ok) << c.count << " at " << c.reference << ": " << t.error;
            // A cell's last column is blank: it may lie just past the edge.
            EXPECT_LE(t.cells.back().right, 960) << "\"" << t.text << "\" leaves the picture";
            const LabelValue v = parseLabel(t.text.substr(0, t.text.size() - 1), '.');
            ASSERT_TRUE(v.ok) << "\"" << t.text << "\"";
            // The plateau's far edge, in the columns of hours 72 to 94.
            int32_t edge = -1;
            for (int32_t x = hourX(72); x <= hourX(94); ++x)
                for (int32_t y = top; y <= bottom; ++y) {
                    const int32_t yy = down ? y : bottom - (y - top);
                    if (png.at(uint32_t(x), uint32_t(yy)) == colour(7)) {
                        edge = edge < 0 ? yy : down ? std::min(edge, yy) : std::max(edge, yy);
                        break;
                    }
                }
            ASSERT_GE(edge, 0) << ratio;
            const double height = bottom - top;
            const double shown = v.value * (down ? bottom - edge : edge - top) / height;
            EXPECT_NEAR(shown, ratio / 100.0, 1.5 * v.value / height)
                << (down ? "downstream" : "upstream") << " ratio " << ratio / 100.0
                << " % under the label \"" << t.text << "\"";
        }
    }
}

} // namespace
