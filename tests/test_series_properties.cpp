// Generated series over the whole range a caller may pass (gaps at the ends
// and inside, negative samples, a spike, 1 to 100 000 samples, every mode,
// pictures down to a plot a few pixels wide), drawn and read back as a reader
// would: the value labels out of the picture, then every checked sample must
// have a pixel of its series in its columns that reads as its value within
// half a grid step, no series pixel may stand in the columns of a gap, and
// the gap's band must be there. The week's error strips: the label names the
// strip's top, fits in the picture, and unknown hours draw no ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graph_checks.h"
#include "support/rng.h"
#include "support/text_reader.h"
#include "value_axis_reading.h"

using graphcheck::colour;

namespace
{

constexpr int32_t kUnknown = VEK_UNKNOWN_SAMPLE;
const int64_t kNoon = graphcheck::utc(2024, 7, 2, 12);
const int32_t kDivisor[7] = {100, 100, 1, 1000, 1000, 1000, 1};

struct Series {
    std::vector<int32_t> values;
    int32_t spike = -1; // index of the spike, or -1
};

// Runs of unknown samples at the ends and inside.
void addGaps(Rng &rng, std::vector<int32_t> *values)
{
    const int32_t n = int32_t(values->size());
    auto blank = [&](int32_t from, int32_t length) {
        for (int32_t i = from; i < from + length && i < n; ++i)
            (*values)[size_t(i)] = kUnknown;
    };
    if (rng.chance(30))
        blank(0, rng.range(1, n / 10 + 1));
    if (rng.chance(30))
        blank(n - rng.range(1, n / 10 + 1), n);
    for (int32_t k = rng.range(0, 4); k > 0; --k)
        blank(rng.range(0, n - 1), rng.range(1, n / 20 + 1));
}

// A level wandering over an amplitude (a sample unit times the divisor), maybe reaching
// below zero, with gaps and, where a sample is left, one spike three amplitudes high.
Series generate(Rng &rng, int32_t count, int32_t amplitude, bool negatives)
{
    Series s;
    s.values.resize(size_t(count));
    const int32_t base = negatives ? -amplitude / 2 : 0;
    int32_t level = rng.range(0, amplitude);
    for (int32_t &v : s.values) {
        level = std::clamp(level + rng.range(-amplitude / 8 - 1, amplitude / 8 + 1), 0, amplitude);
        v = base + level;
    }
    addGaps(rng, &s.values);
    std::vector<int32_t> known;
    for (int32_t i = 0; i < count; ++i)
        if (s.values[size_t(i)] != kUnknown)
            known.push_back(i);
    if (!known.empty() && rng.chance(80)) {
        s.spike = known[size_t(rng.range(0, int32_t(known.size()) - 1))];
        s.values[size_t(s.spike)] = base + 3 * amplitude;
    }
    return s;
}

struct Picture {
    bool temperature;
    uint32_t mode;
    int32_t width, height;
};

// Where a picture's samples stand: the plot, the slots and the series colours.
struct Layout {
    int32_t left, top, right, bottom, slots, count;
    std::vector<int> inks;
    bool bars;
    // Column of sample k (k = -1: one slot right of the newest).
    int32_t column(int32_t k) const
    {
        return left + int32_t(int64_t(right - left) * (count - 1 - k) / slots);
    }
};

Layout layoutOf(const Picture &p, int32_t count)
{
    Layout l;
    l.left = 48;
    l.top = 16;
    l.right = p.width - 17;
    l.bottom = p.height - 33;
    const bool curve = p.temperature || p.mode <= 1;
    l.slots = p.mode <= 1 ? count - 1 : count;
    l.count = count;
    l.bars = !curve;
    l.inks = p.temperature ? std::vector<int>{7}
             : curve       ? std::vector<int>{6, 12}
                           : std::vector<int>{7, 20};
    return l;
}

bool isInk(const DecodedPng &png, const Layout &l, int32_t x, int32_t y)
{
    const RGBA c = png.at(uint32_t(x), uint32_t(y));
    for (int ink : l.inks)
        if (c == colour(ink))
            return true;
    return false;
}

// The value a sample stands for on the axis, in labelled units.
double shownValue(const Picture &p, int32_t sample)
{
    const double v = double(sample) / kDivisor[p.mode];
    return p.temperature ? v / 10 : v;
}

::testing::AssertionResult checkPicture(const Picture &p, const Series &s, const DecodedPng &png,
                                        Rng &rng)
{
    const int32_t count = int32_t(s.values.size());
    const Layout l = layoutOf(p, count);
    std::vector<axisread::AxisLabel> labels;
    int32_t topRow = 0;
    auto axis = axisread::readValueAxis(png, l.left, p.temperature ? '.' : ',', &labels, &topRow);
    if (!axis)
        return axis;
    auto linear = axisread::labelsAreLinear(labels);
    if (!linear)
        return linear;
    const double halfStep = (labels[4].value.value - labels[0].value.value) / 16;

    // The spike and up to 40 other known samples.
    std::vector<int32_t> checked;
    if (s.spike >= 0)
        checked.push_back(s.spike);
    for (int32_t k = 0; k < 40; ++k) {
        const int32_t i = rng.range(0, count - 1);
        if (s.values[size_t(i)] != kUnknown)
            checked.push_back(i);
    }
    for (int32_t i : checked) {
        const double want = shownValue(p, s.values[size_t(i)]);
        int32_t x0 = std::max(l.column(i), l.left), x1 = std::min(l.column(i - 1), l.right);
        if (l.bars) { // a bar on the outline moves inside it
            x0 = std::clamp(x0, l.left + 1, l.right - 1);
            x1 = std::clamp(x1, l.left + 1, l.right - 1);
        }
        double best = -1;
        int32_t bestRow = -1;
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = l.top; y <= l.bottom; ++y)
                if (isInk(png, l, x, y)) {
                    const double d = std::fabs(axisread::valueAtRow(labels, topRow, y) - want);
                    if (best < 0 || d < best) {
                        best = d;
                        bestRow = y;
                    }
                }
        // A bar of the axis' lowest value lies on the bottom line, under the plot's outline.
        const bool onBottomLine =
            l.bars && std::fabs(axisread::valueAtRow(labels, topRow, l.bottom) - want) <= halfStep;
        if ((best < 0 || best > halfStep) && !onBottomLine)
            return ::testing::AssertionFailure()
                   << "sample " << i << (i == s.spike ? " (the spike)" : "") << " of " << want
                   << " in columns " << x0 << ".." << x1 << ": "
                   << (best < 0 ? std::string("nothing drawn")
                                : "nearest at row " + std::to_string(bestRow) + ", reading " +
                                      std::to_string(axisread::valueAtRow(labels, topRow, bestRow)))
                   << " on the axis " << axisread::show(labels);
    }

    // Gaps: between the known samples on either side, or up to the plot's edge.
    for (int32_t a = 0; a < count; ++a) {
        if (s.values[size_t(a)] != kUnknown)
            continue;
        int32_t b = a;
        while (b + 1 < count && s.values[size_t(b + 1)] == kUnknown)
            ++b;
        const int32_t x0 = std::max(b + 1 < count ? l.column(b) + 1 : l.left, l.left + 1);
        const int32_t x1 = std::min(a > 0 ? l.column(a - 1) - 1 : l.right, l.right - 1);
        // The band takes the plot background's place (grid and highlight lines cross it).
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = l.top + 1; y < l.bottom; ++y) {
                if (isInk(png, l, x, y))
                    return ::testing::AssertionFailure()
                           << "gap of samples " << a << ".." << b << ": a series pixel at (" << x
                           << "," << y << ")";
                if (png.at(uint32_t(x), uint32_t(y)) == colour(3))
                    return ::testing::AssertionFailure()
                           << "gap of samples " << a << ".." << b << ": no band at (" << x << ","
                           << y << ")";
            }
        a = b;
    }
    return ::testing::AssertionSuccess();
}

DecodedPng draw(const Picture &p, const Series &s)
{
    TempDir dir;
    const std::string base = dir.file("p");
    std::vector<int32_t> values = s.values;
    const int32_t count = int32_t(values.size());
    const int32_t status = p.temperature
                               ? GrZovTempImageAt(base.c_str(), p.width, p.height, 1, "C", p.mode,
                                                  900, count, values.data(), kNoon, nullptr)
                               : GrZovCreateImageAt(base.c_str(), p.width, p.height, 1, "W", p.mode,
                                                    900, count, values.data(), kNoon);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(values, s.values) << "the samples are the caller's";
    return decodePng(base + ".png");
}

TEST(SeriesProperties, EveryKnownSampleReadsBackAndEveryGapStaysEmpty)
{
    const int32_t widths[] = {70, 90, 160, 300, 600, 961};
    // From 160 rows the plot keeps all five value labels half a cell apart.
    const int32_t heights[] = {160, 200, 300};
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        Rng rng(seed);
        Picture p;
        p.temperature = rng.chance(40);
        p.mode = uint32_t(p.temperature ? rng.range(0, 3) : rng.range(0, 6));
        p.width = widths[rng.range(0, 5)];
        p.height = heights[rng.range(0, 2)];
        // 1 to 100 000 samples, evenly over the orders of magnitude.
        int32_t count = int32_t(std::pow(10.0, rng.range(0, 500) / 100.0));
        if (p.mode <= 1)
            count = std::max(count, 2); // the curve needs two samples to have a slot
        const int32_t d = kDivisor[p.mode];
        const int32_t units[] = {3, 40, 250, 900};
        const int32_t amplitude = units[rng.range(0, 3)] * d;
        const Series s = generate(rng, count, amplitude, rng.chance(40));
        const DecodedPng png = draw(p, s);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_TRUE(checkPicture(p, s, png, rng))
            << "seed " << seed << ": " << (p.temperature ? "temperature" : "history") << " mode "
            << p.mode << ", " << count << " samples on " << p.width << " x " << p.height;
    }
}

// ---- The week's error strips ----

constexpr int32_t kWeekLeft = 96, kWeekRight = 927, kDownBerTop = 322, kDownBottom = 380;

int32_t hourX(int32_t h)
{
    return kWeekLeft + (960 - 129) * h / 168;
}

// The label at the downstream strip's top: read from where its ink starts.
ReadText readStripLabel(DecodedPng &png)
{
    const int32_t labelTop = kDownBerTop - 13;
    const uint8_t blank = png.index(kWeekRight + 7, kDownBerTop - 20);
    for (int32_t x = kWeekRight - 45; x <= kWeekRight + 5; ++x) // the end tick crosses the label
        png.indices[size_t(kDownBerTop) * png.width + size_t(x)] = blank;
    for (int32_t x = kWeekRight - 45; x < int32_t(png.width); ++x)
        for (int32_t y = labelTop; y < labelTop + 13; ++y)
            if (x != kWeekRight && png.at(uint32_t(x), uint32_t(y)) == colour(7))
                for (int32_t left = x - 3; left <= x; ++left) {
                    const ReadText t = readTextStartingAt(png, colour(7), 2, left, labelTop, 6);
                    if (t.ok && !t.text.empty() && t.text.back() == '%' &&
                        t.cells.front().left == left)
                        return t;
                }
    ReadText none;
    none.error = "no label";
    return none;
}

TEST(SeriesProperties, ErrorStripsNameTheirTopAndLeaveUnknownHoursEmpty)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Rng rng(seed);
        auto data = std::make_unique<VekData>();
        std::memset(data.get(), 0, sizeof(VekData));
        data->time = int32_t(kNoon);
        const int32_t refs[] = {1, 100, 6000, 100000, 2000000};
        for (int32_t i = 0; i < 168; ++i) {
            data->downRefRate[i] = refs[rng.range(0, 4)];
            const uint32_t big = rng.next(), small = uint32_t(rng.range(0, 5000));
            data->downBer[i] = rng.chance(10) ? big : small;
        }
        std::vector<int32_t> ber(168);
        for (int32_t i = 0; i < 168; ++i)
            ber[size_t(i)] = int32_t(data->downBer[i]);
        addGaps(rng, &ber);
        for (int32_t i = 0; i < 168; ++i)
            if (ber[size_t(i)] == kUnknown)
                data->downBer[i] = VEK_UNKNOWN_RATE;
        // The ratios as they should come out: in 64 bits, held at 20 000 000 %.
        std::vector<double> ratio(168, -1);
        double largest = 100;
        for (int32_t i = 0; i < 168; ++i) {
            if (data->downBer[i] == VEK_UNKNOWN_RATE)
                continue;
            ratio[size_t(i)] =
                std::min(std::floor(double(data->downBer[i]) * 10000 / data->downRefRate[i]), 2e9);
            largest = std::max(largest, ratio[size_t(i)]);
        }
        TempDir dir;
        ASSERT_EQ(GrTest(dir.file("w").c_str(), 960, 600, 1, data.get()), 0);
        DecodedPng png = decodePng(dir.file("w.png"));
        ASSERT_TRUE(png.ok) << png.error;

        const ReadText t = readStripLabel(png);
        ASSERT_TRUE(t.ok) << "seed " << seed << ": " << t.error;
        EXPECT_LE(t.cells.back().right, 960) << "seed " << seed << ": \"" << t.text << "\"";
        const LabelValue top = parseLabel(t.text.substr(0, t.text.size() - 1), '.');
        ASSERT_TRUE(top.ok) << "seed " << seed << ": \"" << t.text << "\"";
        EXPECT_GE(top.value * 100, largest) << "seed " << seed << ": \"" << t.text << "\"";
        // The top is the next whole percent, or beyond 1000 % the next of 1, 2, 5 x 10^k %.
        EXPECT_LE(top.value * 100, std::max(2.5 * largest, 100.0) + 100)
            << "seed " << seed << ": \"" << t.text << "\"";

        // Every known hour that is a peak has its area reach its ratio on the strip named by
        // the label; an unknown hour has none, only the band.
        const double height = kDownBottom - kDownBerTop;
        for (int32_t i = 1; i < 167; ++i) {
            const int32_t x = (hourX(167 - i) + hourX(168 - i)) / 2;
            if (ratio[size_t(i)] < 0) {
                if (ratio[size_t(i - 1)] >= 0 || ratio[size_t(i + 1)] >= 0)
                    continue; // the areas of the known neighbours slope into the hour
                EXPECT_EQ(
                    graphcheck::countColour(png, colour(7), x, kDownBerTop + 1, x, kDownBottom), 0)
                    << "seed " << seed << ", unknown hour " << 167 - i;
                EXPECT_GT(
                    graphcheck::countColour(png, colour(9), x, kDownBerTop + 1, x, kDownBottom), 0)
                    << "seed " << seed << ", unknown hour " << 167 - i;
                continue;
            }
            if (ratio[size_t(i)] < ratio[size_t(i - 1)] ||
                ratio[size_t(i)] < ratio[size_t(i + 1)] || ratio[size_t(i - 1)] < 0 ||
                ratio[size_t(i + 1)] < 0)
                continue; // only a peak's own column shows its height
            const int32_t at = hourX(167 - i);
            const double want = std::min(ratio[size_t(i)] / (top.value * 100), 1.0) * height;
            if (want < 2)
                continue; // the origin line covers the strip's bottom row
            // Just under the peak the area (or a series drawn over it: the reference rate's
            // dash, the fill rate on the baseline, a day's line), two rows above it none.
            const RGBA under = png.at(uint32_t(at), uint32_t(kDownBottom - int32_t(want) + 1));
            const RGBA over = png.at(uint32_t(at), uint32_t(kDownBottom - int32_t(want) - 2));
            EXPECT_TRUE(under == colour(7) || under == colour(5) || under == colour(6) ||
                        under == colour(0) || under == colour(2))
                << "seed " << seed << ", hour " << 167 - i << ": ratio " << ratio[size_t(i)]
                << " under \"" << t.text << "\" is " << graphcheck::show(under);
            EXPECT_FALSE(over == colour(7)) << "seed " << seed << ", hour " << 167 - i << ": ratio "
                                            << ratio[size_t(i)] << " under \"" << t.text << "\"";
        }
    }
}

} // namespace
