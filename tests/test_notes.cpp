// What a caller may ask for around a graph, read back from the pictures:
// titles and captions, legend names, summary figures against the data,
// threshold lines against the value axis, a fixed axis range; and the
// pictures of the options left out stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "graph_checks.h"
#include "include/vekg.h"
#include "support/files.h"
#include "support/text_reader.h"
#include "value_axis_reading.h"

namespace
{

using graphcheck::colour;

constexpr int64_t kNow = 1718445600;
constexpr int32_t kLineRows = 12;    // a legend or summary line and half a cell under it
constexpr int32_t kHeadingRows = 21; // a title line and half its cell under it
const RGBA kInk = colour(GR_TEXT);

VekOptions noOptions()
{
    VekOptions o;
    std::memset(&o, 0, sizeof o);
    o.size = sizeof o;
    o.now = kNow;
    return o;
}

// Bars (mode 2, watts): a day of quarter hours, two of them unknown.
std::vector<int32_t> powerSamples()
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < 48; ++i)
        v.push_back(150 + (i * 37 % 23) * 70);
    v[1] = 905; // the newest known: the first is unknown
    v[0] = v[7] = VEK_UNKNOWN_SAMPLE;
    return v;
}

// Freezer temperatures in tenths of a degree (mode 2), one unknown.
std::vector<int32_t> freezerSamples()
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < 96; ++i)
        v.push_back(-185 + (i * 13 % 17) * 5);
    v[30] = VEK_UNKNOWN_SAMPLE;
    return v;
}

VekData weekData()
{
    VekData d;
    std::memset(&d, 0, sizeof d);
    d.time = int32_t(kNow);
    for (int32_t i = 0; i < VEK_HOURS; ++i) {
        d.downFillRate[i] = 4000 + (i * 53 % 29) * 997;
        d.upFillRate[i] = 300 + (i * 31 % 11) * 101;
        d.downRefRate[i] = 50000;
        d.upRefRate[i] = 10000;
    }
    d.downFillRate[0] = VEK_UNKNOWN_SAMPLE;
    return d;
}

const std::vector<std::string> kWeekNames = {"carried", "reference",   "rate 1",
                                             "rate 2",  "error ratio", "events"};

const uint16_t kTx[] = {100, 300, 420, 610, 880};
const uint16_t kRx[] = {500, 210, 650, 400, 120};

struct Drawn {
    int32_t status;
    DecodedPng png;
};

Drawn drawHistory(const TempDir &dir, const VekOptions &o, int32_t width = 600,
                  int32_t height = 300, uint32_t mode = 2, const char *unit = "W",
                  std::vector<int32_t> v = powerSamples())
{
    const std::string base = dir.file("history");
    const VekTarget t = {base.c_str(), nullptr, nullptr, 1};
    const int32_t s =
        VekDrawHistory(&t, width, height, unit, mode, 900, int32_t(v.size()), v.data(), &o);
    return {s, s == 0 ? decodePng(base + ".png") : DecodedPng()};
}

Drawn drawTemperature(const TempDir &dir, const VekOptions &o, int32_t width = 600,
                      int32_t height = 300)
{
    const std::string base = dir.file("temperature");
    const VekTarget t = {base.c_str(), nullptr, nullptr, 1};
    const std::vector<int32_t> v = freezerSamples();
    const int32_t s =
        VekDrawTemperature(&t, width, height, "C", 2, 900, int32_t(v.size()), v.data(), &o);
    return {s, s == 0 ? decodePng(base + ".png") : DecodedPng()};
}

Drawn drawWeek(const TempDir &dir, const VekOptions &o, int32_t width = 960, int32_t height = 600)
{
    const std::string base = dir.file("week");
    const VekTarget t = {base.c_str(), nullptr, nullptr, 1};
    const VekData d = weekData();
    const int32_t s = VekDrawWeek(&t, width, height, &d, &o);
    return {s, s == 0 ? decodePng(base + ".png") : DecodedPng()};
}

Drawn drawPowerline(const TempDir &dir, const VekOptions &o, int32_t width = 400,
                    int32_t height = 300, const char *limit = "800", const char *title = nullptr)
{
    const std::string base = dir.file("powerline");
    const VekTarget t = {base.c_str(), nullptr, nullptr, 1};
    const int32_t s =
        VekDrawPowerline(&t, width, height, 5, kTx, kRx, limit, nullptr, "Rx", title, &o);
    return {s, s == 0 ? decodePng(base + ".png") : DecodedPng()};
}

// The text of a line in font whose cells start at column left: every cell read, blanks
// as spaces, trimmed; "?" marks an unreadable line.
std::string readCellsFrom(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t left,
                          int32_t top)
{
    std::string line;
    for (int32_t x = left; x + 8 <= int32_t(png.width); x += 8) {
        const ReadText t = readTextStartingAt(png, ink, font, x, top, 1);
        if (!t.ok)
            return "?";
        line += t.text.empty() ? " " : t.text;
    }
    const size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
    return a == std::string::npos ? "" : line.substr(a, b - a + 1);
}

// The line of text in font whose top row is top, wherever it starts from column from on: the
// cell grid is found from the first column with ink.
std::string readLine(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t top,
                     int32_t from = 0)
{
    int32_t first = -1;
    for (int32_t x = from; x < int32_t(png.width) && first < 0; ++x)
        for (int32_t y = top; y < top + g_font[font].height && y < int32_t(png.height); ++y)
            if (png.at(uint32_t(x), uint32_t(y)) == ink) {
                first = x;
                break;
            }
    if (first < 0)
        return "";
    for (int32_t shift = 0; shift < 8; ++shift) {
        const std::string line = readCellsFrom(png, ink, font, first - shift, top);
        if (line != "?")
            return line;
    }
    return "?";
}

// Lines k = 0 .. lines - 1 of the block at the foot of a picture.
std::vector<std::string> blockLines(const DecodedPng &png, int32_t lines)
{
    std::vector<std::string> out;
    const int32_t top = int32_t(png.height) - kLineRows * lines + 1;
    for (int32_t k = 0; k < lines; ++k)
        out.push_back(readLine(png, kInk, 1, top + kLineRows * k));
    return out;
}

std::vector<std::string> words(const std::string &s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

struct Figures {
    bool ok = false;
    double last = 0, lowest = 0, mean = 0, highest = 0, precision = 1;
};

// "last X min X avg X max X" from a summary's words.
Figures readFigures(const std::vector<std::string> &w, size_t at, char mark)
{
    Figures f;
    const char *names[] = {"last", "min", "avg", "max"};
    double *slots[] = {&f.last, &f.lowest, &f.mean, &f.highest};
    for (int k = 0; k < 4; ++k) {
        if (at + 2 * k + 1 >= w.size() || w[at + 2 * k] != names[k])
            return f;
        const LabelValue v = parseLabel(w[at + 2 * k + 1], mark);
        if (!v.ok)
            return f;
        *slots[k] = v.value;
        if (k == 2)
            f.precision = v.precision;
    }
    f.ok = true;
    return f;
}

// What the figures should be: the known samples / divisor.
Figures expectedFigures(const std::vector<int32_t> &v, double divisor)
{
    Figures f;
    double sum = 0;
    int n = 0;
    for (int32_t s : v) {
        if (s == VEK_UNKNOWN_SAMPLE)
            continue;
        const double x = s / divisor;
        if (n == 0)
            f.last = f.lowest = f.highest = x;
        f.lowest = std::min(f.lowest, x);
        f.highest = std::max(f.highest, x);
        sum += x;
        ++n;
    }
    f.mean = sum / n;
    f.ok = n > 0;
    return f;
}

void expectFigures(const Figures &got, const Figures &want, const std::string &what)
{
    ASSERT_TRUE(got.ok) << what;
    EXPECT_DOUBLE_EQ(got.last, want.last) << what;
    EXPECT_DOUBLE_EQ(got.lowest, want.lowest) << what;
    EXPECT_DOUBLE_EQ(got.highest, want.highest) << what;
    EXPECT_LE(std::fabs(got.mean - want.mean), got.precision / 2 + 1e-9) << what;
}

// Whether the first rows of two pictures have the same colours.
bool sameRows(const DecodedPng &a, const DecodedPng &b, uint32_t rows)
{
    if (a.width != b.width || a.height < rows || b.height < rows)
        return false;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == b.at(x, y)))
                return false;
    return true;
}

// The names of a legend line: its texts between the swatches.
std::vector<std::string> namesOf(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t gap = line.find("  ", at);
        out.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
        if (gap == std::string::npos)
            break;
        at = line.find_first_not_of(' ', gap);
    }
    return out;
}

TEST(Notes, OptionsAGraphHasNoUseForLeaveItsPictureAsItWas)
{
    TempDir dir;
    const VekOptions plain = noOptions();
    VekOptions limits = noOptions();
    limits.hasLower = limits.hasUpper = 1;
    limits.lower = 10;
    limits.upper = 900;
    limits.thresholdCount = 1;
    limits.thresholds[0] = {300, 0xC00000, "limit"};
    VekOptions beyond = noOptions(); // a level far above the automatic axis
    beyond.thresholdCount = 1;
    beyond.thresholds[0] = {90000, 0xC00000, "far"};
    VekOptions unused = noOptions(); // entries past the count
    unused.thresholds[0] = {900, 0xC00000, "unused"};
    VekOptions summary = noOptions();
    summary.summary = 1;
    struct Case {
        const char *name;
        Drawn (*draw)(const TempDir &, const VekOptions &);
        const VekOptions &options;
    } cases[] = {
        {"the week with limits and thresholds",
         [](const TempDir &d, const VekOptions &o) { return drawWeek(d, o); }, limits},
        {"the powerline with limits and thresholds",
         [](const TempDir &d, const VekOptions &o) { return drawPowerline(d, o); }, limits},
        {"the powerline with a summary",
         [](const TempDir &d, const VekOptions &o) { return drawPowerline(d, o); }, summary},
        {"the history with a threshold beyond its axis",
         [](const TempDir &d, const VekOptions &o) { return drawHistory(d, o); }, beyond},
        {"the temperature with thresholds past the count",
         [](const TempDir &d, const VekOptions &o) { return drawTemperature(d, o); }, unused},
    };
    for (const Case &c : cases) {
        const Drawn a = c.draw(dir, plain), b = c.draw(dir, c.options);
        ASSERT_EQ(a.status, 0) << c.name;
        ASSERT_EQ(b.status, 0) << c.name;
        EXPECT_TRUE(a.png.height == b.png.height && sameRows(a.png, b.png, a.png.height)) << c.name;
    }
}

TEST(Notes, OptionsThatCannotBeDrawnAreRefused)
{
    TempDir dir;
    VekOptions inverted = noOptions();
    inverted.hasLower = inverted.hasUpper = 1;
    inverted.lower = inverted.upper = 100;
    VekOptions many = noOptions();
    many.thresholdCount = VEK_MAX_THRESHOLDS + 1;
    VekOptions negative = noOptions();
    negative.thresholdCount = -1;
    for (const VekOptions *o : {&inverted, &many, &negative}) {
        EXPECT_EQ(drawHistory(dir, *o).status, -1);
        EXPECT_EQ(VekLastError(), EINVAL);
    }
}

TEST(Notes, TitlesAndCaptionsReadBack)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.title = "Heat pump";
    o.caption = "quarter hours";
    // The history and temperature: title over the plot (rows 1 to 14), caption a line
    // under the time labels.
    for (const Drawn &d : {drawHistory(dir, o), drawTemperature(dir, o)}) {
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(readLine(d.png, kInk, 2, 1, 48), "Heat pump");
        EXPECT_EQ(blockLines(d.png, 1)[0], "quarter hours");
    }
    // The week has no room above its date band: both go under it.
    const Drawn week = drawWeek(dir, o);
    ASSERT_EQ(week.status, 0);
    const int32_t top = int32_t(week.png.height) - (kHeadingRows + kLineRows) + 1;
    EXPECT_EQ(readLine(week.png, kInk, 2, top), "Heat pump");
    EXPECT_EQ(readLine(week.png, kInk, 1, top + kHeadingRows), "quarter hours");
    // The powerline's own title comes first; the option fills in where it has none.
    const Drawn own = drawPowerline(dir, o, 400, 300, "800", "Link");
    const Drawn filled = drawPowerline(dir, o);
    EXPECT_EQ(readLine(own.png, kInk, 2, 32 - 10 - 13, 56), "Link");
    EXPECT_EQ(readLine(filled.png, kInk, 2, 32 - 10 - 13, 56), "Heat pump");
    EXPECT_EQ(readLine(filled.png, kInk, 1, 300 - 41 + 24), "quarter hours");
}

TEST(Notes, LegendsNameTheSeriesBesideTheirColours)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.legend = 1;
    struct Case {
        const char *name;
        Drawn drawn;
        std::vector<std::string> names;
        int swatch; // colour of the first entry's swatch
    } cases[] = {
        {"history bars with gaps", drawHistory(dir, o), {"value (W)", "no data"}, GR_ORANGE},
        {"history curve without gaps",
         drawHistory(dir, o, 600, 300, 0, "kW", std::vector<int32_t>(50, 120)),
         {"value (kW)"},
         GR_CURVE},
        {"temperature with a gap",
         drawTemperature(dir, o),
         {"temperature (C)", "no data"},
         GR_ORANGE},
        {"week", drawWeek(dir, o), kWeekNames, GR_CURVE},
        {"powerline with a limit",
         drawPowerline(dir, o),
         {"within the limit", "beyond the limit"},
         GR_DOT_FILL_IN_ZONE},
        {"powerline without a limit",
         drawPowerline(dir, o, 400, 300, nullptr),
         {"pairs"},
         GR_DOT_FILL},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.drawn.status, 0) << c.name;
        const DecodedPng &png = c.drawn.png;
        const int32_t top = int32_t(png.height) - kLineRows + 1;
        EXPECT_EQ(namesOf(readLine(png, kInk, 1, top)), c.names) << c.name;
        // The swatch: the cell two left of the name.
        int32_t first = 0;
        const RGBA swatch = colour(c.swatch, c.drawn.png.trnsCount > 0);
        while (first < int32_t(png.width) &&
               !(png.at(uint32_t(first), uint32_t(top + 3)) == swatch))
            ++first;
        EXPECT_LT(first, int32_t(png.width)) << c.name << ": no swatch";
    }
}

TEST(Notes, LegendsWrapOrShortenToThePicturesWidthWithoutCutting)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.legend = 1;
    // A narrow week: the six names on three lines, in order.
    const Drawn week = drawWeek(dir, o, 300, 400);
    ASSERT_EQ(week.status, 0);
    std::vector<std::string> all;
    for (const std::string &line : blockLines(week.png, 3)) {
        EXPECT_FALSE(line.empty());
        for (const std::string &name : namesOf(line))
            all.push_back(name);
    }
    EXPECT_EQ(all, kWeekNames);
    // A tiny powerline: the names shortened, ending in '.', inside the picture.
    const Drawn tiny = drawPowerline(dir, o, 150, 200);
    ASSERT_EQ(tiny.status, 0);
    const std::vector<std::string> lines = blockLines(tiny.png, 2);
    EXPECT_EQ(lines[0], "within t.");
    EXPECT_EQ(lines[1], "beyond t.");
}

TEST(Notes, SummariesGiveTheFiguresOfTheData)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.summary = 1;
    {
        const Drawn d = drawHistory(dir, o);
        ASSERT_EQ(d.status, 0);
        const std::vector<std::string> w = words(blockLines(d.png, 1)[0]);
        expectFigures(readFigures(w, 0, ','), expectedFigures(powerSamples(), 1), "history");
        EXPECT_EQ(w.back(), "W");
    }
    {
        // Hundredths in mode 0, with the point asked for, and negative samples.
        o.decimalMark = '.';
        std::vector<int32_t> v = freezerSamples();
        const Drawn d = drawHistory(dir, o, 600, 300, 0, "C", v);
        ASSERT_EQ(d.status, 0);
        expectFigures(readFigures(words(blockLines(d.png, 1)[0]), 0, '.'), expectedFigures(v, 100),
                      "history in hundredths");
        o.decimalMark = 0;
    }
    {
        const Drawn d = drawTemperature(dir, o);
        ASSERT_EQ(d.status, 0);
        expectFigures(readFigures(words(blockLines(d.png, 1)[0]), 0, '.'),
                      expectedFigures(freezerSamples(), 10), "temperature");
    }
    {
        // The week: the carried rate of each direction in Mbit/s.
        const Drawn d = drawWeek(dir, o);
        ASSERT_EQ(d.status, 0);
        const VekData data = weekData();
        const std::vector<std::string> lines = blockLines(d.png, 2);
        const std::vector<std::string> down = words(lines[0]), up = words(lines[1]);
        ASSERT_FALSE(down.empty() || up.empty());
        EXPECT_EQ(down[0], "down:");
        EXPECT_EQ(up[0], "up:");
        const std::vector<int32_t> downRates(data.downFillRate, data.downFillRate + VEK_HOURS);
        const std::vector<int32_t> upRates(data.upFillRate, data.upFillRate + VEK_HOURS);
        expectFigures(readFigures(down, 1, '.'), expectedFigures(downRates, 1000), "down");
        expectFigures(readFigures(up, 1, '.'), expectedFigures(upRates, 1000), "up");
    }
    {
        const Drawn d =
            drawHistory(dir, o, 600, 300, 2, "W", std::vector<int32_t>(10, VEK_UNKNOWN_SAMPLE));
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(blockLines(d.png, 1)[0], "no data");
    }
}

TEST(Notes, GrowingAddsTheLinesUnderTheUnchangedGraph)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.legend = o.summary = 1;
    VekOptions grown = o;
    grown.grow = 1;
    const VekOptions plain = noOptions();
    struct Case {
        const char *name;
        Drawn (*draw)(const TempDir &, const VekOptions &);
        int32_t height, lines;
    } cases[] = {
        {"history", [](const TempDir &d, const VekOptions &v) { return drawHistory(d, v); }, 300,
         2},
        {"week", [](const TempDir &d, const VekOptions &v) { return drawWeek(d, v); }, 600, 3},
    };
    for (const Case &c : cases) {
        const Drawn base = c.draw(dir, plain), kept = c.draw(dir, o), tall = c.draw(dir, grown);
        ASSERT_EQ(tall.status, 0) << c.name;
        const uint32_t extra = uint32_t(kLineRows * c.lines);
        EXPECT_EQ(tall.png.height, uint32_t(c.height) + extra) << c.name;
        EXPECT_TRUE(sameRows(tall.png, base.png, base.png.height)) << c.name;
        // Without growing, the picture keeps its size and the graph gives up the rows.
        ASSERT_EQ(kept.status, 0) << c.name;
        EXPECT_EQ(kept.png.height, uint32_t(c.height)) << c.name;
        EXPECT_EQ(blockLines(kept.png, c.lines), blockLines(tall.png, c.lines)) << c.name;
    }
}

// An empty title or caption is no title or caption: the picture is the one without.
TEST(Notes, EmptyTextsAreNone)
{
    TempDir dir;
    for (const int32_t grow : {0, 1}) {
        VekOptions none = noOptions();
        none.legend = 1;
        none.grow = grow;
        VekOptions empty = none;
        empty.title = "";
        empty.caption = "";
        const Drawn a[] = {drawHistory(dir, none), drawTemperature(dir, none),
                           drawWeek(dir, none), drawPowerline(dir, none)};
        const Drawn b[] = {drawHistory(dir, empty), drawTemperature(dir, empty),
                           drawWeek(dir, empty), drawPowerline(dir, empty)};
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(a[i].status, 0) << i;
            ASSERT_EQ(b[i].status, 0) << i;
            EXPECT_EQ(b[i].png.height, a[i].png.height) << i << " grow " << grow;
            EXPECT_TRUE(sameRows(b[i].png, a[i].png, a[i].png.height)) << i << " grow " << grow;
        }
    }
}

// The rows a growing block adds never make a refused height acceptable.
TEST(Notes, GrowingKeepsARefusedHeightRefused)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.legend = o.summary = 1;
    o.caption = "caption";
    for (const int32_t grow : {0, 1})
        for (const int32_t height : {0, -2, -40, int32_t(INT32_MIN)}) {
            o.grow = grow;
            EXPECT_EQ(drawHistory(dir, o, 600, height).status, -1) << height;
            EXPECT_EQ(VekLastError(), EINVAL) << height;
            EXPECT_EQ(drawTemperature(dir, o, 600, height).status, -1) << height;
            EXPECT_EQ(drawWeek(dir, o, 960, height).status, -1) << height;
            EXPECT_EQ(drawPowerline(dir, o, 400, height).status, -1) << height;
        }
    EXPECT_TRUE(dir.list().empty());
}

// The row of the first pixel of colour c in column x, or -1.
int32_t rowOfColour(const DecodedPng &png, int32_t x, const RGBA &c)
{
    for (uint32_t y = 0; y < png.height; ++y)
        if (png.at(uint32_t(x), y) == c)
            return int32_t(y);
    return -1;
}

TEST(Notes, ThresholdLinesStandWhereTheAxisReadsTheirValue)
{
    TempDir dir;
    const RGBA red = {200, 16, 16, 255}, blue = {16, 64, 200, 255};
    struct Case {
        const char *name;
        bool temperature;
        uint32_t mode;
        int32_t lower, upper; // lower == upper: the automatic axis
        int32_t value, step;  // the second level: step above the first
        double divisor;
    } cases[] = {
        {"history, automatic axis", false, 2, 0, 0, 1310, 100, 1},
        {"history in hundredths", false, 0, 0, 0, 1310, 100, 100},
        {"history, fixed axis", false, 2, 0, 2000, 1200, 60, 1},
        {"history, fixed axis clear of zero", false, 2, 500, 1700, 777, 150, 1},
        {"temperature, lifted axis", true, 2, 0, 0, -150, 4, 10},
        {"temperature, fixed axis", true, 2, -200, -100, -150, 10, 10},
    };
    for (const Case &c : cases) {
        VekOptions o = noOptions();
        o.hasLower = o.hasUpper = c.lower != c.upper;
        o.lower = c.lower;
        o.upper = c.upper;
        o.thresholdCount = 2;
        o.thresholds[0] = {c.value, 0xC81010, "alarm"};
        o.thresholds[1] = {c.value + c.step, 0x1040C8, nullptr};
        const Drawn d =
            c.temperature ? drawTemperature(dir, o) : drawHistory(dir, o, 600, 300, c.mode);
        ASSERT_EQ(d.status, 0) << c.name;
        std::vector<axisread::AxisLabel> labels;
        int32_t topRow = 0;
        ASSERT_TRUE(axisread::readValueAxis(d.png, 48, c.temperature ? '.' : ',', &labels, &topRow))
            << c.name;
        const int32_t row = rowOfColour(d.png, 300, red);
        ASSERT_GT(row, 0) << c.name;
        const double pixel = (labels[4].value.value - labels[0].value.value) / 4 /
                             double(labels[0].row - labels[1].row);
        EXPECT_NEAR(axisread::valueAtRow(labels, topRow, row), c.value / c.divisor, pixel)
            << c.name;
        // The whole row across the plot, the label over its left end in its colour.
        EXPECT_EQ(graphcheck::countColour(d.png, red, 49, row, 583 - 1, row), 583 - 49) << c.name;
        // The label over the line, or under it where another line runs over it.
        const std::string over = readLine(d.png, red, 1, row - 10, 49);
        EXPECT_TRUE(over == "alarm" || readLine(d.png, red, 1, row + 2, 49) == "alarm")
            << c.name << ": read \"" << over << "\"";
        // The second level: a line of its own, its label (its value) true where it is drawn;
        // a label it cannot place clear of the others is left out.
        const int32_t above = rowOfColour(d.png, 300, blue);
        EXPECT_GT(above, 0) << c.name;
        EXPECT_LT(above, row) << c.name;
        EXPECT_EQ(graphcheck::countColour(d.png, blue, 49, above, 583 - 1, above), 583 - 49)
            << c.name << ": a label covers the line";
        int32_t secondLabels = 0;
        for (int32_t top : {above - 10, above + 2}) {
            const std::string second = readLine(d.png, blue, 1, top, 49);
            if (second.empty())
                continue;
            ++secondLabels;
            EXPECT_DOUBLE_EQ(parseLabel(second, c.temperature ? '.' : ',').value,
                             (c.value + c.step) / c.divisor)
                << c.name << ": \"" << second << "\"";
        }
        if (row - above >= 12) { // room over it
            EXPECT_EQ(secondLabels, 1) << c.name;
        }
    }
}

TEST(Notes, AFixedAxisCutsTheSamplesBeyondItAndMarksThem)
{
    TempDir dir;
    VekOptions o = noOptions();
    o.hasLower = o.hasUpper = 1;
    o.lower = 500;
    o.upper = 1500;
    std::vector<int32_t> v(24, 1000);
    v[4] = 2400; // above: its bar ends at the top, an arrow there
    v[9] = 100;  // below
    const Drawn d = drawHistory(dir, o, 600, 300, 2, "W", v);
    ASSERT_EQ(d.status, 0);
    std::vector<axisread::AxisLabel> labels;
    int32_t topRow = 0;
    ASSERT_TRUE(axisread::readValueAxis(d.png, 48, ',', &labels, &topRow));
    EXPECT_DOUBLE_EQ(labels[0].value.value, 500);
    EXPECT_DOUBLE_EQ(axisread::valueAtRow(labels, topRow, topRow), 1500);
    const GRect plot = {48, 16, 600 - 17, 300 - 33};
    const RGBA orange = colour(GR_ORANGE), red = colour(GR_EVENTS_MANY);
    // Nothing of the bars outside the plot.
    EXPECT_EQ(graphcheck::countColour(d.png, orange, 0, 0, 599, plot.top - 1), 0);
    EXPECT_EQ(graphcheck::countColour(d.png, orange, 0, plot.bottom + 1, 599, 299), 0);
    // An arrow at the top over the tall sample, one at the bottom under the low one, no others.
    const int32_t slot = (plot.right - plot.left) / 24;
    const int32_t tallX = plot.left + (24 - 4) * slot - slot / 2;
    const int32_t lowX = plot.left + (24 - 9) * slot - slot / 2;
    EXPECT_GT(graphcheck::countColour(d.png, red, tallX - 4, plot.top + 1, tallX + 4, plot.top + 3),
              0);
    EXPECT_GT(
        graphcheck::countColour(d.png, red, lowX - 4, plot.bottom - 3, lowX + 4, plot.bottom - 1),
        0);
    EXPECT_EQ(graphcheck::countColour(d.png, red), 18);
}

TEST(Notes, AFixedAxisAtTheEndsOf32BitsStaysOpen)
{
    TempDir dir;
    struct Case {
        const char *name;
        int32_t hasLower, lower, hasUpper, upper;
    } cases[] = {
        {"only a top at the lowest value", 0, 0, 1, INT32_MIN},
        {"only a bottom at the highest value", 1, INT32_MAX, 0, 0},
        {"the whole 32 bits", 1, INT32_MIN, 1, INT32_MAX},
    };
    for (const Case &c : cases) {
        VekOptions o = noOptions();
        o.hasLower = c.hasLower;
        o.lower = c.lower;
        o.hasUpper = c.hasUpper;
        o.upper = c.upper;
        EXPECT_EQ(drawHistory(dir, o).status, 0) << c.name;
        EXPECT_EQ(drawTemperature(dir, o).status, 0) << c.name;
    }
}

} // namespace
