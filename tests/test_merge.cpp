// The powerline graph's merging of pairs into dots: the picture of the merged
// dots (a count per pixel, dots drawn in passes over the pairs, by spans) is
// byte for byte the picture of the direct method (a record per pair merged by
// the search from the first record, grCircle for every dot), for seeded random
// pairs on and off the plot, with the limit zone on, off and beyond the scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphs/graphs_private.h"
#include "platform/slab_debug.h"
#include "support/files.h"
#include "support/rng.h"

namespace
{

struct Case {
    const char *name;
    int32_t width, height;
    int32_t count;
    int32_t least, largest; // values least..largest (above the scale top: off the plot)
    int32_t distinct;       // values drawn from this many per axis (0: any)
};

const Case kCases[] = {
    {"one pair", 600, 480, 1, 0, 600, 0},
    {"two pairs on one pixel", 600, 480, 2, 0, 600, 1},
    {"demo size", 600, 480, 400, 0, 700, 0},
    {"heavy merging", 600, 480, 5000, 0, 900, 12},
    {"many distinct pixels", 960, 600, 8000, 0, 1800, 0},
    {"values off the plot", 480, 480, 4000, 0, 65535, 0},
    {"off the plot, merging", 480, 480, 4000, 0, 65535, 40},
    {"only off the plot, merging", 300, 200, 2000, 1900, 65535, 30},
    {"just beyond the scale", 300, 240, 4000, 1700, 1830, 0},
    {"smallest plot", 80, 90, 3000, 0, 1800, 0},
    {"inverted plot", 60, 50, 500, 0, 900, 20},
    {"dots across the frame's edges", 24, 20, 600, 0, 2200, 0},
    {"a plot of odd width", 601, 480, 5000, 0, 900, 0},
    {"bands, a plot of odd width", 1501, 1400, 20000, 0, 1800, 0},
    {"few pairs on a large plot", 2000, 1500, 300, 0, 1800, 0},
    {"a plot counted in bands", 1500, 1400, 20000, 0, 1800, 0},
    {"bands, merging", 1500, 1400, 20000, 0, 1800, 90},
};

std::vector<uint16_t> values(Rng &rng, const Case &c)
{
    std::vector<uint16_t> table;
    for (int32_t i = 0; i < c.distinct; ++i)
        table.push_back(uint16_t(rng.range(c.least, c.largest)));
    std::vector<uint16_t> v(size_t(c.count));
    for (uint16_t &e : v) {
        if (rng.range(0, 19) == 0)
            e = 0; // pairs on an axis, and now and then (0, 0), which is skipped
        else
            e = c.distinct ? table[size_t(rng.range(0, c.distinct - 1))]
                           : uint16_t(rng.range(c.least, c.largest));
    }
    return v;
}

std::vector<uint8_t> render(const TempDir &dir, const Case &c, const std::vector<uint16_t> &x,
                            const std::vector<uint16_t> &y, const char *limit, bool direct)
{
    GrLinkUseDirectDots(direct);
    const std::string base = dir.file(direct ? "direct" : "merged");
    const int32_t r = GrPlcCreateImage(base.c_str(), c.width, c.height, 1, c.count, x.data(),
                                       y.data(), limit, nullptr, nullptr, nullptr);
    GrLinkUseDirectDots(false);
    EXPECT_EQ(r, 0) << c.name;
    return readFile(base + ".png");
}

} // namespace

TEST(Merge, MergedDotsGiveThePictureOfTheDirectMethod)
{
    const char *const limits[] = {"800", nullptr, "8000"};
    TempDir dir;
    for (const Case &c : kCases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Rng rng(seed * 97u + uint32_t(c.count));
            const std::vector<uint16_t> x = values(rng, c), y = values(rng, c);
            const char *limit = limits[seed - 1];
            const std::string what = std::string(c.name) + " seed " + std::to_string(seed);
            const std::vector<uint8_t> want = render(dir, c, x, y, limit, true);
            const std::vector<uint8_t> got = render(dir, c, x, y, limit, false);
            ASSERT_FALSE(want.empty()) << what;
            EXPECT_TRUE(got == want) << what;
            // With room for a few of the dots' first pairs: passes over every pair.
            GrLinkSetFirstPairRoom(8);
            EXPECT_TRUE(render(dir, c, x, y, limit, false) == want) << what << ", short list";
            GrLinkSetFirstPairRoom(0);
        }
    }
}

// Dots that cannot reach the plot are not drawn and set no colours: a zone
// that only they have gets no palette entries.
TEST(Merge, FarDotsTakeNoColours)
{
    const Case c = {"far zone", 300, 240, 2050, 0, 1800, 0};
    Rng rng(11);
    std::vector<uint16_t> x, y;
    for (int32_t i = 0; i < c.count; ++i) {
        const bool far = i % 41 == 7;
        x.push_back(uint16_t(rng.range(far ? 100 : 1, 1700)));
        y.push_back(uint16_t(far ? rng.range(5000, 6000) : rng.range(1, 1700)));
    }
    TempDir dir;
    // Limit 2000: the zone covers the whole plot; the far dots lie above it.
    const std::vector<uint8_t> want = render(dir, c, x, y, "8000", true);
    EXPECT_TRUE(render(dir, c, x, y, "8000", false) == want);
    const DecodedPng png = decodePng(dir.file("merged.png"));
    ASSERT_TRUE(png.ok) << png.error;
    const RGBA outside = {48, 216, 64, 255}; // the outline colour of dots outside the zone
    EXPECT_EQ(std::find(png.palette.begin(), png.palette.end(), outside), png.palette.end());
}

// Memory follows the plot, not the pairs: the counts per pixel and a list of
// the dots' first pairs of bounded size, however many pairs there are (a
// record per pair would add 2.4 MB at 200 000 pairs).
TEST(Merge, MemoryFollowsTheDistinctPixelsNotThePairs)
{
    auto peakFor = [](int32_t count) {
        std::vector<uint16_t> x(static_cast<size_t>(count)), y(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            x[size_t(i)] = uint16_t(100 + i % 500);
            y[size_t(i)] = uint16_t(50 + (i / 500) % 40 * 13);
        }
        TempDir dir;
        SlabStats s;
        SlabGetStats(&s);
        const uint64_t live = s.liveBytes;
        SlabResetPeak();
        EXPECT_EQ(GrPlcCreateImage(dir.file("m").c_str(), 300, 240, 0, count, x.data(), y.data(),
                                   "800", nullptr, nullptr, nullptr),
                  0);
        SlabGetStats(&s);
        return s.peakBytes - live;
    };
    EXPECT_EQ(peakFor(400000), peakFor(80000));
}
