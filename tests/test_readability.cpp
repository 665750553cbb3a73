// The overprint checker: every graph drawn across sizes (every 40 pixels from its smallest
// accepted size up to 1280 in each dimension, a seeded sample of the pairs) and seeded data
// shapes. Every text the picture draws is noted as it is drawn (its box and text); the
// picture is then decoded and each label read back from its cells: no two labels within
// half a character cell of each other, every label whole inside the picture, nothing but
// the label's own glyphs on its cells (every other pixel there is a ground colour), and
// the labels of a row evenly spread. The BMP of each picture shows what its PNG shows over
// white, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gc/gc_private.h"
#include "graph_checks.h"
#include "support/files.h"
#include "support/recorder.h"
#include "support/rng.h"
#include "support/text_reader.h"

namespace
{

using graphcheck::colour;

struct DrawnText {
    int32_t font, direction, alignH;
    GRect box; // as drawn, blanks included
    std::string text;
};

std::vector<DrawnText> g_drawn;
bool g_observing = true;

void noteText(GC *gc, const GRect &box, const char *text)
{
    if (g_observing)
        g_drawn.push_back({gc->font, gc->textDirection, gc->textAlignH, box, text});
}

struct Cell {
    int32_t w, h;
};

Cell cellOf(const DrawnText &t)
{
    const GFont &f = g_font[t.font];
    return t.direction % 2 ? Cell{f.height, f.width} : Cell{f.width, f.height};
}

// The cells of the non-blank characters, first to last; empty (left > right) for blanks only.
GRect labelBox(const DrawnText &t)
{
    const size_t first = t.text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {1, 0, 0, 0};
    const size_t last = t.text.find_last_not_of(' ');
    const int32_t w = g_font[t.font].width;
    GRect r = t.box;
    if (t.direction == 0) {
        r.left = t.box.left + int32_t(first) * w;
        r.right = t.box.left + int32_t(last + 1) * w - 1;
    } else if (t.direction == 3) { // reads upward: the first character at the bottom
        r.bottom = t.box.bottom - int32_t(first) * w;
        r.top = t.box.bottom - int32_t(last + 1) * w + 1;
    }
    return r;
}

// Per font, the columns and rows of a cell that some printable character inks; the others
// are the blank rim every glyph leaves between characters and lines.
struct InkRim {
    int32_t left, top, right, bottom;
};

InkRim inkRimOf(int32_t font)
{
    const GFont &f = g_font[font];
    InkRim rim = {f.width, f.height, -1, -1};
    for (int ch = 33; ch < 127; ++ch) {
        const uint8_t glyph = f.charMap ? f.charMap[ch] : uint8_t(ch);
        const uint8_t *rows = f.bitmap + size_t(glyph) * size_t(f.bytesPerGlyph);
        for (int32_t r = 0; r < f.height; ++r)
            for (int32_t c = 0; c < f.width && c < 8; ++c)
                if (rows[r] & (0x80 >> c)) {
                    rim.left = c < rim.left ? c : rim.left;
                    rim.right = c > rim.right ? c : rim.right;
                    rim.top = r < rim.top ? r : rim.top;
                    rim.bottom = r > rim.bottom ? r : rim.bottom;
                }
    }
    return rim;
}

// The pixels the text sets, drawn alone into the same box.
std::set<std::pair<int32_t, int32_t>> inkOf(const DrawnText &t)
{
    g_observing = false;
    Recorder rec(4096, 4096);
    GSetFont(rec.gc(), t.font);
    GSetTextDirection(rec.gc(), t.direction);
    GDrawText(rec.gc(), &t.box, t.text.c_str());
    g_observing = true;
    std::set<std::pair<int32_t, int32_t>> out;
    for (const RecordedPixel &p : rec.pixels())
        out.insert({p.x, p.y});
    return out;
}

// Whether a pixel of the label's cells at (x, y) lies where some glyph of its font may ink.
bool inInkArea(const DrawnText &t, const GRect &box, int32_t x, int32_t y)
{
    static const InkRim rims[3] = {inkRimOf(0), inkRimOf(1), inkRimOf(2)};
    const InkRim &rim = rims[t.font];
    const int32_t w = g_font[t.font].width;
    if (t.direction == 0) {
        const int32_t c = (x - t.box.left) % w, r = y - box.top;
        return c >= rim.left && c <= rim.right && r >= rim.top && r <= rim.bottom;
    }
    // Turned text: the cell's columns run along y, its rows across x.
    const int32_t c = (t.box.bottom - y) % w, r = x - box.left;
    return c >= rim.left && c <= rim.right && r >= rim.top && r <= rim.bottom;
}

std::string describe(const DrawnText &t)
{
    const GRect b = labelBox(t);
    return "\"" + t.text + "\" font " + std::to_string(t.font) + " dir " +
           std::to_string(t.direction) + " at (" + std::to_string(b.left) + "," +
           std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + ")";
}

// Gap in pixels between the spans a0..a1 and b0..b1 (negative when they overlap).
int32_t gapBetween(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    return a1 < b0 ? b0 - a1 - 1 : b1 < a0 ? a0 - b1 - 1 : -1;
}

// The faults of one picture, one line each; empty when it reads clean.
std::vector<std::string> checkPicture(const DecodedPng &png, const std::vector<DrawnText> &drawn,
                                      const std::vector<RGBA> &ground)
{
    std::vector<std::string> faults;
    std::vector<DrawnText> labels;
    for (const DrawnText &t : drawn)
        if (labelBox(t).left <= labelBox(t).right)
            labels.push_back(t);
    const int32_t width = int32_t(png.width), height = int32_t(png.height);
    DecodedPng cells = png; // the picture the reader reads
    for (size_t i = 0; i < labels.size(); ++i) {
        const DrawnText &t = labels[i];
        const GRect b = labelBox(t);
        if (b.left < 0 || b.top < 0 || b.right >= width || b.bottom >= height) {
            faults.push_back("not whole inside: " + describe(t));
            continue;
        }
        for (size_t k = i + 1; k < labels.size(); ++k) {
            const GRect o = labelBox(labels[k]);
            const Cell c1 = cellOf(t), c2 = cellOf(labels[k]);
            const int32_t halfW = (c1.w > c2.w ? c1.w : c2.w) / 2;
            const int32_t halfH = (c1.h > c2.h ? c1.h : c2.h) / 2;
            if (gapBetween(b.left, b.right, o.left, o.right) < halfW &&
                gapBetween(b.top, b.bottom, o.top, o.bottom) < halfH)
                faults.push_back("within half a cell: " + describe(t) + " and " +
                                 describe(labels[k]));
        }
        // The glyphs' pixels in one colour, every other pixel of the cells a ground colour.
        const auto ink = inkOf(t);
        if (ink.empty())
            continue;
        const RGBA inkColour = png.at(uint32_t(ink.begin()->first), uint32_t(ink.begin()->second));
        std::string bad;
        for (int32_t y = b.top; y <= b.bottom && bad.empty(); ++y) {
            for (int32_t x = b.left; x <= b.right && bad.empty(); ++x) {
                const RGBA px = png.at(uint32_t(x), uint32_t(y));
                if (ink.count({x, y})) {
                    if (!(px == inkColour))
                        bad = "glyph pixel (" + std::to_string(x) + "," + std::to_string(y) +
                              ") is " + graphcheck::show(px);
                    continue;
                }
                if (!inInkArea(t, b, x, y))
                    continue;
                bool isGround = false;
                for (const RGBA &g : ground)
                    isGround = isGround || px == g;
                if (!isGround)
                    bad = "pixel (" + std::to_string(x) + "," + std::to_string(y) +
                          ") drawn over: " + graphcheck::show(px);
            }
        }
        if (!bad.empty()) {
            faults.push_back(bad + " in " + describe(t));
            continue;
        }
        if (t.direction == 0) {
            const std::string want = t.text.substr(t.text.find_first_not_of(' '));
            const std::string firstWord = want.substr(0, want.find(' '));
            bool readable = true; // the reader knows the printable ASCII characters
            for (const char ch : firstWord)
                readable = readable && ch > 32 && ch < 127;
            if (!readable)
                continue;
            // Read with the cells' blank rim cleared (a tick may touch the rim), then put back.
            uint8_t blank = 0;
            while (blank < cells.palette.size() && cells.palette[blank] == inkColour)
                ++blank;
            std::vector<std::pair<size_t, uint8_t>> saved;
            for (int32_t y = b.top; y <= b.bottom; ++y)
                for (int32_t x = b.left; x <= b.right; ++x)
                    if (!inInkArea(t, b, x, y)) {
                        const size_t at = size_t(y) * png.width + size_t(x);
                        saved.push_back({at, cells.indices[at]});
                        cells.indices[at] = blank;
                    }
            const ReadText read =
                readTextStartingAt(cells, inkColour, t.font, b.left, b.top, int32_t(want.size()));
            for (const auto &[at, index] : saved)
                cells.indices[at] = index;
            if (!read.ok || read.text != firstWord)
                faults.push_back("reads \"" + read.text + "\" " + read.error + ": " + describe(t));
        }
    }
    // A row of labels (one font, one alignment, one top row) kept by a stride stands evenly: the
    // centres of neighbours' boxes (blanks included, as drawn) lie equally far apart, give or take
    // the rounding of their columns. Strides keep labels centred or ended on their marks; texts
    // starting where the one before ends (lines of notes) are left-aligned and left out here.
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<double>> rows;
    for (const DrawnText &t : labels)
        if (t.direction == 0 && t.alignH != 0)
            rows[{t.font, t.alignH, t.box.top}].push_back((t.box.left + t.box.right) / 2.0);
    for (auto &[row, centres] : rows) {
        if (centres.size() < 3)
            continue;
        std::sort(centres.begin(), centres.end());
        double least = 1e9, most = 0;
        for (size_t k = 1; k < centres.size(); ++k) {
            least = std::min(least, centres[k] - centres[k - 1]);
            most = std::max(most, centres[k] - centres[k - 1]);
        }
        if (most - least > 2.5)
            faults.push_back("uneven row of " + std::to_string(centres.size()) + " labels at row " +
                             std::to_string(std::get<2>(row)) + ": " + std::to_string(least) +
                             " to " + std::to_string(most) + " pixels apart");
    }
    return faults;
}

// Sizes every 40 pixels from the smallest up to 1280: the smallest, the default, and a
// seeded sample of the other pairs.
std::vector<std::pair<int32_t, int32_t>> sizes(int32_t minW, int32_t minH, int32_t defW,
                                               int32_t defH, uint32_t seed, int32_t samples)
{
    std::vector<std::pair<int32_t, int32_t>> out = {{minW, minH}, {defW, defH}};
    Rng rng(seed);
    const int32_t stepsW = (1280 - minW) / 40, stepsH = (1280 - minH) / 40;
    for (int32_t k = 0; k < samples; ++k)
        out.push_back({minW + 40 * rng.range(0, stepsW), minH + 40 * rng.range(0, stepsH)});
    return out;
}

class Readability : public ::testing::Test
{
  protected:
    TempDir dir;
    int32_t drawn = 0;

    void SetUp() override
    {
        GCObserveText(noteText);
    }
    void TearDown() override
    {
        GCObserveText(nullptr);
    }
    // Draws through draw(target) and checks the picture.
    template <typename Draw>
    void check(const std::string &what, const std::vector<RGBA> &ground, Draw draw)
    {
        const std::string base = dir.file("p");
        const VekTarget target = {base.c_str(), nullptr, nullptr, 1};
        g_drawn.clear();
        ASSERT_EQ(draw(&target), 0) << what;
        const DecodedPng png = decodePng(base + ".png");
        ASSERT_TRUE(png.ok) << png.error;
        ++drawn;
        if (const char *keep = std::getenv("VEKG_READABILITY_KEEP"))
            writeFile(std::string(keep) + "/" + what + ".png", readFile(base + ".png"));
        std::vector<std::string> faults = checkPicture(png, g_drawn, ground);
        // The same picture as BMP: each pixel the PNG's composed over white.
        const VekTarget bmpTarget = {base.c_str(), nullptr, nullptr, 0};
        ASSERT_EQ(draw(&bmpTarget), 0) << what;
        const std::vector<RGBA> bmp =
            bmpPixels(readFile(base + ".bmp"), int32_t(png.width), int32_t(png.height));
        ASSERT_EQ(bmp.size(), png.indices.size()) << what;
        std::vector<RGBA> overWhiteOf; // per PNG palette entry
        for (const RGBA &p : png.palette)
            overWhiteOf.push_back(
                {overWhite(p.r, p.a), overWhite(p.g, p.a), overWhite(p.b, p.a), 255});
        for (size_t i = 0; i < bmp.size(); ++i) {
            const RGBA &want = overWhiteOf[png.indices[i]];
            if (!(bmp[i] == want)) {
                faults.push_back("BMP pixel (" + std::to_string(i % png.width) + "," +
                                 std::to_string(i / png.width) + ") is " +
                                 graphcheck::show(bmp[i]) + ", the PNG's over white " +
                                 graphcheck::show(want));
                break;
            }
        }
        std::string all;
        for (size_t k = 0; k < faults.size() && k < 6; ++k)
            all += "\n  " + faults[k];
        EXPECT_TRUE(faults.empty()) << what << ": " << faults.size() << " faults" << all;
    }
};

std::string sizeName(const char *graph, int32_t w, int32_t h, int shape)
{
    return std::string(graph) + "-" + std::to_string(w) + "x" + std::to_string(h) + "-" +
           std::to_string(shape);
}

constexpr int64_t kNow = 1767268800; // 2026-01-01 12:00 UTC
constexpr int kShapes = 3;

// A rate series: at one of a few scales, some hours unknown or zero.
void fillRates(Rng &rng, int32_t *values, int32_t top)
{
    for (int32_t i = 0; i < VEK_HOURS; ++i) {
        values[i] = rng.range(0, top);
        if (rng.chance(5))
            values[i] = 0;
    }
}

void fillWeek(VekData *d, int shape, std::vector<VekEvent> *events)
{
    Rng rng(uint32_t(100 + shape));
    static const int32_t tops[kShapes] = {1200, 25000, 180000};
    const int32_t top = tops[shape];
    *d = VekData{};
    d->time = int32_t(kNow + 1800 * shape);
    fillRates(rng, d->downRate1, top);
    fillRates(rng, d->downRate2, top);
    fillRates(rng, d->downRefRate, top);
    fillRates(rng, d->downFillRate, top);
    fillRates(rng, d->upRate1, top / 4);
    fillRates(rng, d->upRate2, top / 4);
    fillRates(rng, d->upRefRate, top / 4);
    fillRates(rng, d->upFillRate, top / 4);
    for (int32_t i = 0; i < VEK_HOURS; ++i) {
        d->downBer[i] = uint32_t(rng.range(0, shape == 2 ? 40000 : 30));
        d->upBer[i] = uint32_t(rng.range(0, shape == 1 ? 900000 : 30));
    }
    events->assign(size_t(12 + 20 * shape), VekEvent{});
    for (size_t k = 0; k < events->size(); ++k) {
        (*events)[k].time = int32_t(d->time - rng.range(0, 167) * 3600);
        (*events)[k].next = k + 1 < events->size() ? &(*events)[k + 1] : nullptr;
    }
    d->events = events->data();
    d->eventCount = uint32_t(events->size());
}

TEST_F(Readability, WeekReadsCleanAtEverySize)
{
    const std::vector<RGBA> ground = {colour(16, true), colour(3), colour(17, true),
                                      colour(18, true)};
    for (const auto &[w, h] : sizes(240, 160, 960, 600, 1, 40)) {
        for (int shape = 0; shape < kShapes; ++shape) {
            VekData data;
            std::vector<VekEvent> events;
            fillWeek(&data, shape, &events);
            check(sizeName("week", w, h, shape), ground,
                  [&](const VekTarget *t) { return VekDrawWeek(t, w, h, &data, nullptr); });
        }
    }
    check(sizeName("week", 480, 300, 0), ground, [&](const VekTarget *t) {
        VekData data;
        std::vector<VekEvent> events;
        fillWeek(&data, 0, &events);
        return VekDrawWeek(t, 480, 300, &data, nullptr);
    });
}

struct SeriesShape {
    uint32_t mode;
    int32_t interval, count, lo, hi;
};

// Modes with the intervals of the command's defaults; counts from a few to far more
// samples than columns; values small, large, negative.
const SeriesShape kHistoryShapes[] = {
    {0, 60, 61, 0, 3000},      {1, 60, 361, 0, 250000},    {2, 900, 96, 0, 40},
    {3, 21600, 120, 0, 90000}, {4, 86400, 30, 0, 12000},   {5, 2592000, 24, -500, 900},
    {2, 3600, 2000, 0, 7},     {4, 86400, 365, -90000, 1}, {3, 21600, 28, 0, 1000000},
};
const SeriesShape kTemperatureShapes[] = {
    {0, 60, 61, -35, 215},     {1, 60, 361, -990, 300}, {2, 900, 96, 150, 152},
    {3, 21600, 120, -2000, 0}, {2, 3600, 3000, 0, 400}, {3, 21600, 28, -45, 380},
};

std::vector<int32_t> samplesOf(const SeriesShape &s, uint32_t seed)
{
    Rng rng(seed);
    std::vector<int32_t> v(size_t(s.count));
    for (int32_t &x : v)
        x = s.lo + int32_t(rng.next() % uint32_t(s.hi - s.lo + 1));
    return v;
}

TEST_F(Readability, HistoryReadsCleanAtEverySize)
{
    const std::vector<RGBA> ground = {colour(16), colour(3)};
    VekOptions options = graphcheck::vekOptions(kNow, 0, 0);
    int shapeNo = 0;
    for (const SeriesShape &s : kHistoryShapes) {
        const std::vector<int32_t> v = samplesOf(s, uint32_t(7 + shapeNo));
        for (const auto &[w, h] : sizes(120, 80, 600, 300, uint32_t(20 + shapeNo), 14))
            check(sizeName("history", w, h, shapeNo), ground, [&](const VekTarget *t) {
                return VekDrawHistory(t, w, h, "kWh", s.mode, s.interval, s.count, v.data(),
                                      &options);
            });
        ++shapeNo;
    }
}

TEST_F(Readability, TemperatureReadsCleanAtEverySize)
{
    const std::vector<RGBA> ground = {colour(16), colour(3)};
    VekOptions options = graphcheck::vekOptions(kNow, 0, 0);
    int shapeNo = 0;
    for (const SeriesShape &s : kTemperatureShapes) {
        const std::vector<int32_t> v = samplesOf(s, uint32_t(40 + shapeNo));
        for (const auto &[w, h] : sizes(120, 80, 600, 300, uint32_t(60 + shapeNo), 14))
            check(sizeName("temperature", w, h, shapeNo), ground, [&](const VekTarget *t) {
                return VekDrawTemperature(t, w, h,
                                          "\xF8"
                                          "C",
                                          s.mode, s.interval, s.count, v.data(), &options);
            });
        ++shapeNo;
    }
}

TEST_F(Readability, PowerlineReadsCleanAtEverySize)
{
    const std::vector<RGBA> ground = {colour(16), colour(10)};
    static const int32_t tops[] = {500, 1100, 2000};
    for (int shape = 0; shape < kShapes; ++shape) {
        Rng rng(uint32_t(90 + shape));
        std::vector<uint16_t> xs(200), ys(200);
        // Some pairs on the axes, where their dots reach into the margins beside the
        // labels, and some repeated into larger dots.
        for (size_t i = 0; i < xs.size(); ++i) {
            xs[i] = uint16_t(i % 10 == 0 ? 0 : rng.range(0, tops[shape]));
            ys[i] = uint16_t(i % 10 == 1 ? 0 : rng.range(0, tops[shape]));
            if (i % 10 >= 8) {
                xs[i] = xs[i - 8];
                ys[i] = ys[i - 8];
            }
        }
        const bool captions = shape != 1;
        for (const auto &[w, h] : sizes(120, 120, 600, 480, uint32_t(70 + shape), 30))
            check(sizeName("powerline", w, h, shape), ground, [&](const VekTarget *t) {
                return VekDrawPowerline(t, w, h, int32_t(xs.size()), xs.data(), ys.data(), "400",
                                        captions ? "Tx rate (Mbit/s)" : nullptr,
                                        captions ? "Rx rate (Mbit/s)" : nullptr,
                                        captions ? "Powerline links" : nullptr, nullptr);
            });
    }
}

} // namespace

namespace
{

// Titles, captions, the legend and summary lines and threshold labels keep the same rule.
VekOptions notesOptions(int variant)
{
    static const VekThreshold kLines[2] = {{5, 0xd03030, "alarm"}, {-3, 0x2060d0, nullptr}};
    VekOptions o = {};
    o.size = sizeof o;
    o.now = kNow;
    o.legend = 1;
    o.summary = 1;
    o.grow = variant % 2;
    o.title = "A title of some length";
    o.caption = variant == 2 ? nullptr : "caption";
    o.thresholdCount = variant == 1 ? 2 : 1;
    for (int32_t k = 0; k < o.thresholdCount; ++k)
        o.thresholds[k] = kLines[k];
    return o;
}

TEST_F(Readability, NotesReadCleanAtEverySize)
{
    const std::vector<RGBA> ground = {colour(16), colour(3)};
    for (int variant = 0; variant < 3; ++variant) {
        const VekOptions options = notesOptions(variant);
        const SeriesShape &s = kTemperatureShapes[variant];
        const std::vector<int32_t> v = samplesOf(s, uint32_t(80 + variant));
        for (const auto &[w, h] : sizes(120, 80, 600, 300, uint32_t(90 + variant), 10)) {
            check(sizeName("notes-temperature", w, h, variant), ground, [&](const VekTarget *t) {
                return VekDrawTemperature(t, w, h, "C", s.mode, s.interval, s.count, v.data(),
                                          &options);
            });
            check(sizeName("notes-history", w, h, variant), ground, [&](const VekTarget *t) {
                return VekDrawHistory(t, w, h, "kWh", s.mode, s.interval, s.count, v.data(),
                                      &options);
            });
        }
        VekData data;
        std::vector<VekEvent> events;
        fillWeek(&data, variant, &events);
        const std::vector<RGBA> weekGround = {colour(16, true), colour(3), colour(17, true),
                                              colour(18, true)};
        for (const auto &[w, h] : sizes(240, 160, 960, 600, uint32_t(95 + variant), 10))
            check(sizeName("notes-week", w, h, variant), weekGround,
                  [&](const VekTarget *t) { return VekDrawWeek(t, w, h, &data, &options); });
        const std::vector<uint16_t> xs = {0, 100, 380, 900, 1500}, ys = {50, 0, 420, 700, 1500};
        const std::vector<RGBA> powerGround = {colour(16), colour(10)};
        for (const auto &[w, h] : sizes(120, 120, 600, 480, uint32_t(98 + variant), 10))
            check(sizeName("notes-powerline", w, h, variant), powerGround, [&](const VekTarget *t) {
                return VekDrawPowerline(t, w, h, int32_t(xs.size()), xs.data(), ys.data(),
                                        variant == 2 ? nullptr : "400", nullptr, "Rx", nullptr,
                                        &options);
            });
    }
}

} // namespace
