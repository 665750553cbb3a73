// The powerline graph: scale tops and their labels, grid and ticks, merged
// dots and their radii and drawing order, the limit zone from the limit text,
// the white margins, captions, refusals and a failing record allocation.
#include <gtest/gtest.h>

#include "devices/gbmpdev_private.h"

#include <string>
#include <utility>
#include <vector>

#include "graph_checks.h"
#include "platform/slab_debug.h"
#include "support/rng.h"

using graphcheck::colour;
using graphcheck::hasText;
using graphcheck::pixelIs;

namespace
{

// 600 x 480: plot (56, 32, 583, 439).
constexpr int32_t kLeft = 56, kTop = 32, kRight = 583, kBottom = 439;
// Differences between the edge pixels themselves, 407 and 527, so that the eighth line lands
// exactly on the border.
constexpr int32_t kH = kBottom - kTop, kW = kRight - kLeft;

struct Pair {
    uint16_t x, y;
    int times;
};

struct Render {
    int32_t status;
    DecodedPng png;
};

Render render(const std::vector<Pair> &pairs, const char *limit = nullptr,
              const char *xCaption = nullptr, const char *yCaption = nullptr,
              const char *title = nullptr)
{
    std::vector<uint16_t> xs, ys;
    for (const Pair &p : pairs)
        for (int k = 0; k < p.times; ++k) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
    TempDir dir;
    Render r;
    // The path goes in without an extension, and the picture is read back below as p.png.
    r.status = GrPlcCreateImage(dir.file("p").c_str(), 600, 480, 1, int32_t(xs.size()), xs.data(),
                                ys.data(), limit, xCaption, yCaption, title);
    r.png = decodePng(dir.file("p.png"));
    return r;
}

GPoint at(int32_t x, int32_t y, int32_t top)
{
    // The division cuts off the fraction, and y counts upward from the bottom edge. With a top of
    // 600, (450, 150) gives 56 + 395 = 451 and 439 - 101 = 338.
    return {kLeft + kW * x / top, kBottom - kH * y / top};
}

int32_t across(int32_t i)
{
    return kLeft + int32_t((uint32_t(i) * kW) >> 3);
}

int32_t upward(int32_t i)
{
    return kBottom - int32_t((uint32_t(i) * kH) >> 3);
}

// A dot of radius r at p: border colour on its top pixel, fill inside, nothing above.
::testing::AssertionResult isDot(const DecodedPng &png, GPoint p, int32_t r, int border, int fill)
{
    if (auto c = pixelIs(png, p.x, p.y, colour(fill)); !c)
        return c << " (centre)";
    if (auto c = pixelIs(png, p.x, p.y - r, colour(border)); !c)
        return c << " (top of the outline)";
    if (auto c = pixelIs(png, p.x, p.y - r + 1, colour(fill)); !c)
        return c << " (inside the outline)";
    // Together with the checks before it, this fixes the radius: a larger dot would show its
    // colour here. Other colours are accepted, since a grid line may pass through this pixel.
    const RGBA above = png.at(uint32_t(p.x), uint32_t(p.y - r - 1));
    if (above == colour(border) || above == colour(fill))
        return ::testing::AssertionFailure() << "the dot reaches above radius " << r;
    return ::testing::AssertionSuccess();
}

TEST(Powerline, ScaleTopAndAxisLabels)
{
    // The top goes up in steps of 300, from at least 600 to at most 1800, and the labels are its
    // quarters: 601 needs 900, which gives 225, 450, 675 and 900. A larger value such as 2000
    // leaves it at 1800.
    const struct {
        uint16_t largest;
        int32_t top;
        const char *labels[4];
    } cases[] = {
        {0, 600, {"150", "300", "450", "600"}},       {600, 600, {"150", "300", "450", "600"}},
        {601, 900, {"225", "450", "675", "900"}},     {1200, 1200, {"300", "600", "900", "1200"}},
        {1201, 1500, {"375", "750", "1125", "1500"}}, {1501, 1800, {"450", "900", "1350", "1800"}},
        {2000, 1800, {"450", "900", "1350", "1800"}},
    };
    for (const auto &c : cases) {
        // The largest value comes once as x and once as y, so both axes have a value that reaches
        // it.
        const Render r = render({{c.largest, 10, 1}, {5, c.largest, 1}});
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        for (int32_t i = 2; i <= 8; i += 2) {
            const char *label = c.labels[i / 2 - 1];
            EXPECT_TRUE(hasText(r.png, colour(1), 1, 1, 0, 0, across(i), kBottom + 5, label))
                << c.largest;
            EXPECT_TRUE(hasText(r.png, colour(1), 1, 2, 1, 0, kLeft - 3, upward(i) + 1, label))
                << c.largest;
        }
        EXPECT_TRUE(hasText(r.png, colour(1), 1, 2, 0, 0, kLeft - 3, kBottom + 5, "0"));
        const GPoint dot = at(c.largest > c.top ? c.top : c.largest, 10, c.top);
        if (c.largest > 0 && c.largest < c.top) { // at the top the dot is on the border
            EXPECT_TRUE(isDot(r.png, dot, 2, 23, 25)) << c.largest;
        }
    }
}

TEST(Powerline, GridOfEighthsWithTicksOnTheQuarters)
{
    const Render r = render({{300, 300, 1}});
    ASSERT_TRUE(r.png.ok) << r.png.error;
    // Column 100 lies between the border at 56 and the first vertical line at 121, and row 100
    // between the horizontal lines at 83 and 134, so each probe meets just the line it is meant
    // for.
    for (int32_t i = 1; i < 8; ++i) {
        EXPECT_TRUE(pixelIs(r.png, 100, upward(i), colour(21))) << i;
        EXPECT_TRUE(pixelIs(r.png, across(i), 100, colour(21))) << i;
    }
    // A tick takes the three pixels inside the border, and at the fourth the grid colour is back.
    for (int32_t i = 2; i < 8; i += 2) {
        EXPECT_TRUE(pixelIs(r.png, kLeft + 3, upward(i), colour(0))) << i;
        EXPECT_TRUE(pixelIs(r.png, kLeft + 4, upward(i), colour(21))) << i;
        EXPECT_TRUE(pixelIs(r.png, across(i), kBottom - 3, colour(0))) << i;
        EXPECT_TRUE(pixelIs(r.png, across(i), kBottom - 4, colour(21))) << i;
    }
    EXPECT_TRUE(pixelIs(r.png, kLeft + 1, upward(3), colour(21))) << "odd lines: no tick";
    EXPECT_TRUE(pixelIs(r.png, 200, kTop, colour(2)));
    EXPECT_TRUE(pixelIs(r.png, kRight, 200, colour(2)));
    EXPECT_TRUE(pixelIs(r.png, 200, 300, colour(3)));
    EXPECT_TRUE(pixelIs(r.png, 10, 10, colour(10)));
}

// The plot area of a picture as art: one character per graph palette index
// of the legend, '?' for any other colour.
std::string plotArt(const DecodedPng &png, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const std::vector<std::pair<int, char>> &legend)
{
    std::string out;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            char c = '?';
            // A colour outside the legend stays '?', so an unexpected pixel shows up in the
            // comparison instead of passing for background.
            for (const auto &entry : legend)
                if (png.at(uint32_t(x), uint32_t(y)) == colour(entry.first))
                    c = entry.second;
            out.push_back(c);
        }
        out.push_back('\n');
    }
    return out;
}

// A 16 x 16 plot puts the grid lines two pixels apart, so the drawing order
// shows: horizontal lines and their ticks first, then each vertical line
// followed by its tick, which covers the lowest horizontal line; the border last.
TEST(Powerline, GridOrderOnASmallPlot)
{
    // The margins are those of the large picture, so the right and bottom edges are 89 - 17 = 72
    // and 89 - 41 = 48. That leaves 16 between opposite edges, 2 for each eighth.
    TempDir dir;
    const uint16_t zero[] = {0}; // skipped: no dot
    ASSERT_EQ(GrPlcCreateImage(dir.file("s").c_str(), 89, 89, 1, 1, zero, zero, nullptr, nullptr,
                               nullptr, nullptr),
              0);
    const DecodedPng png = decodePng(dir.file("s.png"));
    ASSERT_TRUE(png.ok) << png.error;
    // Plot (56, 32, 72, 48): b border, g grid, k tick, . plot background.
    const std::vector<std::pair<int, char>> legend = {{2, 'b'}, {21, 'g'}, {0, 'k'}, {3, '.'}};
    // In a row such as bkgkgg the tick covers columns 1 to 3, but the vertical line at column 2 is
    // drawn later and cuts through it. Near the bottom the tick at column 4 lies over the lowest
    // grid line, hence the k in bgggk.
    EXPECT_EQ(plotArt(png, 56, 32, 72, 48, legend), artRows({
                                                        "bbbbbbbbbbbbbbbbb",
                                                        "b.g.g.g.g.g.g.g.b",
                                                        "bgggggggggggggggb",
                                                        "b.g.g.g.g.g.g.g.b",
                                                        "bkgkggggggggggggb",
                                                        "b.g.g.g.g.g.g.g.b",
                                                        "bgggggggggggggggb",
                                                        "b.g.g.g.g.g.g.g.b",
                                                        "bkgkggggggggggggb",
                                                        "b.g.g.g.g.g.g.g.b",
                                                        "bgggggggggggggggb",
                                                        "b.g.g.g.g.g.g.g.b",
                                                        "bkgkggggggggggggb",
                                                        "b.g.k.g.k.g.k.g.b",
                                                        "bgggkgggkgggkgggb",
                                                        "b.g.k.g.k.g.k.g.b",
                                                        "bbbbbbbbbbbbbbbbb",
                                                    }));
}

TEST(Powerline, PairsOnOnePixelMergeIntoLargerDots)
{
    // The radius is the number of pairs plus one, at most 7: three pairs give 4, six give 7, and a
    // seventh adds nothing.
    const struct {
        uint16_t v;
        int times;
        int32_t radius;
    } cases[] = {{100, 1, 2}, {200, 2, 3}, {300, 3, 4}, {400, 6, 7}, {500, 7, 7}};
    std::vector<Pair> pairs;
    for (const auto &c : cases)
        pairs.push_back({c.v, c.v, c.times});
    pairs.push_back({0, 0, 4}); // never drawn
    const Render r = render(pairs);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    for (const auto &c : cases)
        EXPECT_TRUE(isDot(r.png, at(c.v, c.v, 600), c.radius, 23, 25)) << c.times << " pairs";
    EXPECT_EQ(graphcheck::countColour(r.png, colour(25), kLeft, kBottom - 8, kLeft + 8, kBottom), 0)
        << "no dot at the origin";
}

TEST(Powerline, SmallerDotsAreDrawnOverLargerOnes)
{
    // Six pairs give radius 7 and one pair radius 2. The centres are at 451 and 453, so the small
    // dot lies wholly inside the large one and would vanish if the large one came later.
    const Render r = render({{450, 150, 6}, {453, 150, 1}});
    ASSERT_TRUE(r.png.ok) << r.png.error;
    const GPoint big = at(450, 150, 600), small = at(453, 150, 600);
    ASSERT_EQ(small.x - big.x, 2);
    EXPECT_TRUE(pixelIs(r.png, small.x + 2, small.y, colour(23))) << "small outline on top";
    EXPECT_TRUE(pixelIs(r.png, big.x + 7, big.y, colour(23))) << "big outline";
    EXPECT_TRUE(pixelIs(r.png, small.x + 3, small.y, colour(25))) << "big fill around it";
}

// A dot of radius r centred on the plot's edge at p, seen from outside the
// plot along the step (dx, dy): fill, then the outline, then nothing of it.
::testing::AssertionResult wholeOutside(const DecodedPng &png, GPoint p, int32_t r, int32_t dx,
                                        int32_t dy)
{
    for (int32_t k = 1; k < r; ++k)
        if (auto c = pixelIs(png, p.x + k * dx, p.y + k * dy, colour(25)); !c)
            return c << " (fill " << k << " outside)";
    if (auto c = pixelIs(png, p.x + r * dx, p.y + r * dy, colour(23)); !c)
        return c << " (outline)";
    const RGBA beyond = png.at(uint32_t(p.x + (r + 1) * dx), uint32_t(p.y + (r + 1) * dy));
    if (beyond == colour(23) || beyond == colour(25))
        return ::testing::AssertionFailure() << "the dot reaches beyond radius " << r;
    return ::testing::AssertionSuccess();
}

// Dots on the axes and at the scale top stand whole over the margins; the
// border runs through them.
TEST(Powerline, DotsOnThePlotsEdgesAreWhole)
{
    const struct {
        uint16_t x, y;
        int times;
        int32_t dx, dy; // outward
        const char *edge;
    } cases[] = {
        {240, 0, 1, 0, 1, "bottom (a zero second value)"},
        {0, 300, 1, -1, 0, "left (a zero first value)"},
        {150, 600, 1, 0, -1, "top (the scale top)"},
        {600, 450, 6, 1, 0, "right, a dot of six pairs"},
    };
    std::vector<Pair> pairs;
    for (const auto &c : cases)
        pairs.push_back({c.x, c.y, c.times});
    const Render r = render(pairs);
    ASSERT_TRUE(r.png.ok) << r.png.error;
    for (const auto &c : cases) {
        const GPoint p = at(c.x, c.y, 600);
        EXPECT_TRUE(pixelIs(r.png, p.x, p.y, colour(2))) << c.edge << ": the border over the dot";
        EXPECT_TRUE(pixelIs(r.png, p.x - c.dx, p.y - c.dy, colour(25))) << c.edge << ": inside";
        EXPECT_TRUE(wholeOutside(r.png, p, c.times == 6 ? 7 : 2, c.dx, c.dy)) << c.edge;
    }
    EXPECT_TRUE(pixelIs(r.png, 10, 10, colour(10))) << "the margins stay white";
}

TEST(Powerline, DotsBeyondTheScaleAreCutAwayByTheMargins)
{
    // The top stays at 1800, so x = 1850 falls at 597, in the right margin, and x = 2000 at 641,
    // past the last column of the picture. Both axes share that top although no y is above 900, as
    // the last dot shows.
    const Render r = render({{2000, 10, 1}, {1850, 900, 1}, {900, 900, 1}});
    ASSERT_TRUE(r.png.ok) << r.png.error;
    EXPECT_EQ(graphcheck::countColour(r.png, colour(23), kRight + 1, 0, 599, 479), 0);
    EXPECT_EQ(graphcheck::countColour(r.png, colour(25), kRight + 1, 0, 599, 479), 0);
    const GPoint cut = at(1850, 900, 1800);
    EXPECT_TRUE(pixelIs(r.png, kRight, cut.y, colour(2))) << "the border stays";
    EXPECT_TRUE(pixelIs(r.png, kRight + 1, cut.y, colour(10)));
    EXPECT_TRUE(isDot(r.png, at(900, 900, 1800), 2, 23, 25));
}

TEST(Powerline, LimitZoneFromTheLimitText)
{
    const struct {
        const char *limit;
        uint16_t x, y;
        bool inZone;
    } cases[] = {
        {"800", 150, 500, true},                            // limit 200: left of the limit's column
        {"800", 500, 150, true},                            // below the limit's row
        {"800", 300, 500, false},                           //
        {"800", 500, 200, true},                            // on the limit
        {nullptr, 150, 500, false}, {"3", 150, 100, false}, // 3 / 4 = 0
        {"-3", 150, 100, false},                            // -3 / 4 = 0
        {"abc", 150, 100, false},   {"-4", 300, 500, true}, // -1, low 16 bits: 65535
        {"2400", 300, 500, true},                           // the limit at the scale top
        {"1200", 350, 500, false},
    };
    for (const auto &c : cases) {
        const Render r = render({{c.x, c.y, 1}, {600, 1, 1}}, c.limit);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        const GPoint p = at(c.x, c.y, 600);
        EXPECT_TRUE(isDot(r.png, p, 2, c.inZone ? 22 : 23, c.inZone ? 24 : 25))
            << (c.limit ? c.limit : "null") << " (" << c.x << "," << c.y << ")";
    }
}

// The zone's boundary: a line at the limit on each axis, where the limit
// lies within the scale (600 here).
TEST(Powerline, TheLimitZoneIsBoundedByALineOnEachAxis)
{
    const struct {
        const char *limit;
        int32_t line; // the limit where a line is drawn, else 0
    } cases[] = {
        {"800", 200}, {"2396", 599}, {"12", 3}, {nullptr, 0}, {"3", 0}, {"2400", 0}, {"-4", 0},
    };
    for (const auto &c : cases) {
        const Render r = render({{20, 20, 1}}, c.limit);
        ASSERT_TRUE(r.png.ok) << r.png.error;
        const char *what = c.limit ? c.limit : "null";
        // Above the dot near the origin: only a boundary can be there in colour 22.
        const int lines =
            graphcheck::countColour(r.png, colour(22), kLeft, kTop, kRight, kBottom - 20);
        if (c.line == 0) {
            EXPECT_EQ(lines, 0) << what;
            continue;
        }
        const GPoint p = at(c.line, c.line, 600);
        EXPECT_TRUE(pixelIs(r.png, p.x, kTop + 5, colour(22))) << what << ": column of the limit";
        EXPECT_TRUE(pixelIs(r.png, p.x, kBottom - 25, colour(22))) << what;
        EXPECT_TRUE(pixelIs(r.png, kRight - 5, p.y, colour(22))) << what << ": row of the limit";
        EXPECT_TRUE(pixelIs(r.png, kLeft + 30, p.y, colour(22))) << what;
        EXPECT_FALSE(pixelIs(r.png, p.x + 1, kTop + 5, colour(22))) << what << ": one pixel wide";
        EXPECT_FALSE(pixelIs(r.png, kRight - 5, p.y - 1, colour(22))) << what;
    }
}

TEST(Powerline, CaptionsAreOptional)
{
    const Render r = render({{100, 100, 1}}, nullptr, "Transmit", "Receive", "Links");
    ASSERT_TRUE(r.png.ok) << r.png.error;
    EXPECT_TRUE(hasText(r.png, colour(1), 2, 1, 2, 0, kLeft + kW / 2, kTop - 10, "Links"));
    EXPECT_TRUE(hasText(r.png, colour(1), 1, 1, 0, 0, kLeft + kW / 2, kBottom + 24, "Transmit"));
    // kTop - kBottom is -407 and the division cuts toward zero, so the middle is 439 - 203 = 236;
    // counted from the top it would be 235.
    EXPECT_TRUE(hasText(r.png, colour(1), 1, 2, 1, 3, kLeft - 40, kBottom + (kTop - kBottom) / 2,
                        "Receive"));
    const Render none = render({{100, 100, 1}});
    // The three areas leave out the axis labels, which use the same colour: above the plot from
    // column 100, below the numbers under the x axis, and left of those beside the y axis.
    EXPECT_EQ(graphcheck::countColour(none.png, colour(1), 100, 0, 599, kTop - 1), 0);
    EXPECT_EQ(graphcheck::countColour(none.png, colour(1), 0, kBottom + 16, 599, 479), 0);
    EXPECT_EQ(graphcheck::countColour(none.png, colour(1), 0, 100, 25, 400), 0);
}

TEST(Powerline, RefusalsAndMissingMemoryForTheDots)
{
    TempDir dir;
    const uint16_t v[] = {10, 20};
    // A negative count is refused before a file is made, while a count of 0 is valid even with
    // null arrays and still gives a picture.
    EXPECT_EQ(GrPlcCreateImage(dir.file("n").c_str(), 600, 480, 1, -1, v, v, nullptr, nullptr,
                               nullptr, nullptr),
              -1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
    EXPECT_EQ(GrPlcCreateImage(dir.file("z").c_str(), 600, 480, 1, 0, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              0);
    EXPECT_TRUE(fileExists(dir.file("z.png")));

    // The first allocation is the dots' count per pixel, made before the
    // picture opens: without it the call fails and the earlier file stays.
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    writeFile(dir.file("d.png"), earlier);
    SlabFailAfter(1);
    EXPECT_EQ(GrPlcCreateImage(dir.file("d").c_str(), 600, 480, 1, 2, v, v, nullptr, nullptr,
                               nullptr, nullptr),
              -1);
    EXPECT_TRUE(SlabFailureDelivered());
    // A failed EXPECT does not leave the test, so the setting is put back to 0 in either case
    // before the file is read.
    SlabFailAfter(0);
    EXPECT_EQ(readFile(dir.file("d.png")), earlier);
}

// The renderer's own allocations: the counts per pixel, the list of the
// dots' first pairs, and with many pairs the table of the values' pixels.
TEST(Powerline, TheDotCountsAreTheOnlyAllocations)
{
    auto allocationsFor = [](int32_t count) {
        std::vector<uint16_t> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            xs[size_t(i)] = uint16_t((i * 37) % 700);
            ys[size_t(i)] = uint16_t((i * 53) % 650);
        }
        TempDir dir;
        SlabStats before, after;
        SlabGetStats(&before);
        GrPlcCreateImage(dir.file("a").c_str(), 300, 240, 0, count, xs.data(), ys.data(), "800",
                         nullptr, nullptr, nullptr);
        SlabGetStats(&after);
        EXPECT_EQ(after.liveBlocks, before.liveBlocks);
        return after.allocations - before.allocations;
    };
    const uint64_t none = allocationsFor(0);
    EXPECT_EQ(allocationsFor(1), none + 2) << "the one pair is (0, 0): no dot, an empty set";
    EXPECT_EQ(allocationsFor(400), none + 2);
    EXPECT_EQ(allocationsFor(5000), none + 3);
}

// The heap beside the frame buffer stays within 256 KiB and 1 % of the frame
// for the worst inputs (BMP output: the file takes no memory of its own); as
// PNG, the dots never raise the peak above what writing the picture takes.
TEST(Powerline, PeakHeapStaysNearTheFrame)
{
    const int32_t n = 1000000;
    std::vector<uint16_t> beyond(n), onePixel(n, 300), spreadX(n), spreadY(n);
    Rng rng(5);
    for (int32_t i = 0; i < n; ++i) {
        beyond[size_t(i)] = uint16_t(rng.range(1801, 65535));
        spreadX[size_t(i)] = uint16_t(rng.range(0, 1800));
        spreadY[size_t(i)] = uint16_t(rng.range(0, 1800));
    }
    const std::vector<uint16_t> fewX = {5, 105, 205, 1800, 900, 0, 17, 1500, 33, 1234};
    const std::vector<uint16_t> fewY = {3, 93, 1800, 0, 900, 44, 1700, 12, 600, 1};
    const struct {
        const char *what;
        int32_t width, height;
        const std::vector<uint16_t> &x, &y;
    } cases[] = {
        {"1 M pairs beyond the scale", 480, 480, beyond, beyond},
        {"1 M pairs on one pixel", 480, 480, onePixel, onePixel},
        {"1 M pairs spread", 480, 480, spreadX, spreadY},
        {"10 pairs on 4096 x 4096", 4096, 4096, fewX, fewY},
        {"1 M pairs spread on 4096 x 4096 (in bands)", 4096, 4096, spreadX, spreadY},
    };
    auto peakOf = [](int32_t width, int32_t height, int32_t png, const std::vector<uint16_t> &x,
                     const std::vector<uint16_t> &y) {
        TempDir dir;
        SlabStats s;
        SlabGetStats(&s);
        const uint64_t live = s.liveBytes;
        SlabResetPeak();
        EXPECT_EQ(GrPlcCreateImage(dir.file("m").c_str(), width, height, png, int32_t(x.size()),
                                   x.data(), y.data(), "800", nullptr, nullptr, nullptr),
                  0);
        SlabGetStats(&s);
        return s.peakBytes - live;
    };
    const std::vector<uint16_t> one = {300};
    for (const auto &c : cases) {
        const uint64_t frame = uint64_t(c.width) * uint64_t(c.height);
        EXPECT_LE(peakOf(c.width, c.height, 0, c.x, c.y), frame + 256 * 1024 + frame / 100)
            << c.what;
        EXPECT_LE(peakOf(c.width, c.height, 1, c.x, c.y), peakOf(c.width, c.height, 1, one, one))
            << c.what << " as PNG";
    }
    // Ten pairs on a large plot take a small set of their pixels, not counts of every pixel
    // (beside the frame and the picture's own record).
    EXPECT_LE(peakOf(4096, 4096, 0, fewX, fewY), uint64_t(4096) * 4096 + sizeof(BmpPicture) + 4096);
}

TEST(GrLinkMerge, CountsHitsPerPixelInFirstFreeRecord)
{
    // The array has to start zeroed, because a zeroed record counts as free. A pixel matches only
    // when x and y are both equal: b shares its y with a, and c its x, yet each gets its own
    // record. The result is the index of the record used, or -1 when none matches and none is
    // free.
    GrLinkPoint records[3] = {};
    const GPoint a = {5, 6}, b = {7, 6}, c = {5, 7}, d = {1, 1};
    EXPECT_EQ(GrLinkMerge(records, 3, &a), 0);
    EXPECT_EQ(GrLinkMerge(records, 3, &b), 1);
    EXPECT_EQ(GrLinkMerge(records, 3, &a), 0);
    EXPECT_EQ(GrLinkMerge(records, 3, &c), 2);
    EXPECT_EQ(GrLinkMerge(records, 3, &d), -1) << "full";
    EXPECT_EQ(records[0].hits, 2u);
    EXPECT_EQ(records[1].hits, 1u);
    EXPECT_EQ(records[2].x, 5);
    EXPECT_EQ(records[2].y, 7);
}

TEST(GrLinkScaleTop, Steps)
{
    // Each step is tried at its last value and one above it: 900 stays at 900 and 901 goes to
    // 1200. 65535 is the largest value a uint16_t can hold.
    const struct {
        int32_t largest, top;
    } cases[] = {{0, 600},     {600, 600},   {601, 900},   {900, 900},   {901, 1200},
                 {1200, 1200}, {1201, 1500}, {1500, 1500}, {1501, 1800}, {65535, 1800}};
    for (const auto &c : cases)
        EXPECT_EQ(GrLinkScaleTop(c.largest), c.top) << c.largest;
}

} // namespace
