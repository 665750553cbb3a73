// The powerline graph's merging of pairs into dots: the indexed merge gives
// exactly the records, in the same order, that the straightforward search
// (GrLinkMerge from the first record for every pair) gives, with its index and
// without it, for seeded random pairs on and off the plot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphs/grtest_private.h"
#include "platform/slab_debug.h"
#include "support/rng.h"

namespace
{

// The powerline graph's frame for a picture of w x h and scale top s.
GrFrame frameFor(int32_t w, int32_t h, int32_t s)
{
    const GRect plot = {56, 32, w - 17, h - 41};
    GrFrame f;
    GrFrameInit(&f, nullptr, &plot, 1);
    f.xMax = s;
    f.yMax = s;
    GrFrameSetView(&f, 0);
    return f;
}

// The straightforward search for every pair, as the graph describes it.
std::vector<GrLinkPoint> reference(const GrFrame &f, const std::vector<uint16_t> &x,
                                   const std::vector<uint16_t> &y)
{
    const int32_t count = int32_t(x.size());
    std::vector<GrLinkPoint> records(x.size(), GrLinkPoint{0, 0, 0});
    for (int32_t i = 0; i < count; ++i) {
        if (x[size_t(i)] == 0 && y[size_t(i)] == 0)
            continue;
        GPoint p = {x[size_t(i)], y[size_t(i)]};
        GrFrameMapPoint(&f, &p, &p);
        GrLinkMerge(records.data(), count, &p);
    }
    return records;
}

int32_t inUse(const std::vector<GrLinkPoint> &records)
{
    int32_t n = 0;
    while (size_t(n) < records.size() && records[size_t(n)].hits != 0)
        ++n;
    return n;
}

std::string firstDifference(const std::vector<GrLinkPoint> &got,
                            const std::vector<GrLinkPoint> &want)
{
    for (size_t i = 0; i < want.size(); ++i) {
        const GrLinkPoint &g = got[i], &w = want[i];
        if (g.x != w.x || g.y != w.y || g.hits != w.hits)
            return "record " + std::to_string(i) + ": (" + std::to_string(g.x) + ", " +
                   std::to_string(g.y) + ") x " + std::to_string(g.hits) + ", expected (" +
                   std::to_string(w.x) + ", " + std::to_string(w.y) + ") x " +
                   std::to_string(w.hits);
    }
    return "";
}

struct Case {
    const char *name;
    int32_t width, height;
    int32_t count;
    int32_t largest;  // values 0..largest (above the scale top: off the plot)
    int32_t distinct; // values drawn from this many per axis (0: any)
};

const Case kCases[] = {
    {"one pair", 600, 480, 1, 600, 0},
    {"two pairs on one pixel", 600, 480, 2, 600, 1},
    {"demo size", 600, 480, 400, 700, 0},
    {"heavy merging", 600, 480, 5000, 900, 12},
    {"many distinct pixels", 960, 600, 12000, 1800, 0},
    {"values off the plot", 480, 480, 8000, 65535, 0},
    {"off the plot, merging", 480, 480, 8000, 65535, 40},
    {"smallest plot", 80, 90, 3000, 1800, 0},
};

std::vector<uint16_t> values(Rng &rng, const Case &c)
{
    std::vector<uint16_t> table;
    for (int32_t i = 0; i < c.distinct; ++i)
        table.push_back(uint16_t(rng.range(0, c.largest)));
    std::vector<uint16_t> v(size_t(c.count));
    for (uint16_t &e : v) {
        if (rng.range(0, 19) == 0)
            e = 0; // pairs on an axis, and now and then (0, 0), which is skipped
        else
            e = c.distinct ? table[size_t(rng.range(0, c.distinct - 1))]
                           : uint16_t(rng.range(0, c.largest));
    }
    return v;
}

int32_t scaleTopOf(const std::vector<uint16_t> &x, const std::vector<uint16_t> &y)
{
    int32_t largest = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        largest = x[i] > largest ? x[i] : largest;
        largest = y[i] > largest ? y[i] : largest;
    }
    return GrLinkScaleTop(largest);
}

} // namespace

TEST(Merge, IndexedMergeGivesTheRecordsOfTheStraightforwardSearch)
{
    for (const Case &c : kCases) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Rng rng(seed * 97u + uint32_t(c.count));
            const std::vector<uint16_t> x = values(rng, c), y = values(rng, c);
            const GrFrame f = frameFor(c.width, c.height, scaleTopOf(x, y));
            const std::vector<GrLinkPoint> want = reference(f, x, y);

            std::vector<GrLinkPoint> got(x.size(), GrLinkPoint{0, 0, 0});
            SlabStats before, after;
            SlabGetStats(&before);
            const int32_t used = GrLinkMergePairs(&f, got.data(), c.count, x.data(), y.data());
            SlabGetStats(&after);
            EXPECT_EQ(used, inUse(want)) << c.name << " seed " << seed;
            EXPECT_EQ(firstDifference(got, want), "") << c.name << " seed " << seed;
            // One index for the whole call, released again: nothing per pair or per pixel.
            EXPECT_EQ(after.allocations - before.allocations, 1u) << c.name;
            EXPECT_EQ(after.liveBlocks, before.liveBlocks) << c.name;
        }
    }
}

TEST(Merge, WithoutItsIndexTheMergeFallsBackToTheSameRecords)
{
    for (const Case &c : kCases) {
        Rng rng(5u + uint32_t(c.count));
        const std::vector<uint16_t> x = values(rng, c), y = values(rng, c);
        const GrFrame f = frameFor(c.width, c.height, scaleTopOf(x, y));
        std::vector<GrLinkPoint> got(x.size(), GrLinkPoint{0, 0, 0});
        SlabFailAfter(1); // the index allocation
        const int32_t used = GrLinkMergePairs(&f, got.data(), c.count, x.data(), y.data());
        EXPECT_TRUE(SlabFailureDelivered()) << c.name;
        SlabFailAfter(0);
        const std::vector<GrLinkPoint> want = reference(f, x, y);
        EXPECT_EQ(used, inUse(want)) << c.name;
        EXPECT_EQ(firstDifference(got, want), "") << c.name;
    }
}
