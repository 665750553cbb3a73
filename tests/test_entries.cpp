// The exported entry points: the data block's life (allocated, drawn,
// released or kept), the argument checks in front of each renderer, PNG
// output for every forwarded call, and failures reported as -1.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "graph_checks.h"
#include "platform/slab_debug.h"
#include "support/bmpdev.h"

namespace
{

TEST(VekAllocData, ZeroedBlockForTheWeekEndingNow)
{
    // The clock is read on both sides of the allocation, so the check holds even when the second
    // changes in between.
    const std::time_t before = std::time(nullptr);
    VekData *data = VekAllocData();
    const std::time_t after = std::time(nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, VEK_FLAG_RELEASE);
    EXPECT_GE(data->time, int32_t(before));
    EXPECT_LE(data->time, int32_t(after));
    VekData zero;
    // memset also clears any padding, which memcmp compares as well. Only flags and time are
    // copied over, so a stray value in another field of the block makes the comparison fail.
    std::memset(&zero, 0, sizeof zero);
    zero.flags = data->flags;
    zero.time = data->time;
    EXPECT_EQ(std::memcmp(&zero, data, sizeof zero), 0);
    // The block never reaches VekDrawGraph, so the test has to free it.
    slab_cbcontext_free(data, __FILE__, __LINE__);

    // Makes the very next allocation fail. The entry must then return null and not touch the
    // missing block.
    SlabFailAfter(1);
    EXPECT_EQ(VekAllocData(), nullptr);
    SlabFailAfter(0);
}

TEST(VekDrawGraph, DrawsA960By600PictureAndReleasesTheBlock)
{
    TempDir dir;
    // Counted before the block is allocated, so an equal count after the drawing means that the
    // block and everything the drawing allocated are gone.
    const uint32_t live = liveBlocks();
    VekData *data = VekAllocData();
    ASSERT_NE(data, nullptr);
    // VekAllocData sets VEK_FLAG_RELEASE, so this call takes over the block. It must not be read
    // or freed afterwards.
    EXPECT_EQ(VekDrawGraph(dir.file("week").c_str(), data), 0);
    EXPECT_EQ(liveBlocks(), live) << "the block was released";
    const DecodedPng png = decodePng(dir.file("week.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 960u);
    EXPECT_EQ(png.height, 600u);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"week.png"});
}

TEST(VekDrawGraph, AKeptBlockShowsItsConvertedSeries)
{
    TempDir dir;
    VekData *data = VekAllocData();
    ASSERT_NE(data, nullptr);
    // Clearing the flags removes VEK_FLAG_RELEASE. The block then stays with the caller, who can
    // read it after the drawing and must free it.
    data->flags = 0;
    data->downBer[0] = 3;
    data->downRefRate[0] = 6000;
    data->upFillRate[7] = -9;
    EXPECT_EQ(VekDrawGraph(dir.file("week").c_str(), data), 0);
    // The series are converted in place: an error count of 3 at a reference rate of 6000 comes
    // back as 5, and the fill rate of -9 as 0. A kept block therefore no longer holds the raw
    // input.
    EXPECT_EQ(data->downBer[0], 5u);
    EXPECT_EQ(data->upFillRate[7], 0);
    EXPECT_TRUE(fileExists(dir.file("week.png")));
    slab_cbcontext_free(data, __FILE__, __LINE__);
}

TEST(VekDrawGraph, FailuresAreReportedAndTheBlockIsStillReleased)
{
    TempDir dir;
    // Without a block there is nothing to release, so only the status is checked.
    EXPECT_EQ(VekDrawGraph(dir.file("none").c_str(), nullptr), -1);
    const uint32_t live = liveBlocks();
    const struct {
        const char *name;
        std::string base;
        bool writeFault;
    } cases[] = {
        {"null base name", "", false},
        {"missing directory", dir.file("missing/week"), false},
        {"write failure", dir.file("full"), true},
    };
    // Allocates a new block per case, because a failing call consumes it just as a successful one
    // does.
    for (const auto &c : cases) {
        VekData *data = VekAllocData();
        ASSERT_NE(data, nullptr);
        if (c.writeFault)
            BmpSetWriteFaultAfter(0);
        // std::string cannot hold a null pointer, so the table uses an empty base to stand for one
        // and it is turned into null here.
        EXPECT_EQ(VekDrawGraph(c.base.empty() ? nullptr : c.base.c_str(), data), -1) << c.name;
        BmpSetWriteFaultAfter(-1);
        EXPECT_EQ(liveBlocks(), live) << c.name;
    }
    // Checked once after all cases: neither a picture nor a temporary may remain from any of them.
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

TEST(CreateImage, DoesNothing)
{
    // The live block count is the only effect observed here, so this would notice an allocation
    // that is kept, but not other work.
    const uint32_t live = liveBlocks();
    CreateImage();
    EXPECT_EQ(liveBlocks(), live);
}

// Every entry: refused arguments write nothing (reason EINVAL); accepted ones
// write "<base>.png" (reason 0), or nothing on a full disk (ENOSPC).
TEST(Entries, ArgumentChecksAndPngOutput)
{
    const int64_t noon = graphcheck::utc(2024, 6, 15, 12);
    // The history entries take these as const. The temperature entries change what they are given,
    // so their rows build a local array in each call.
    const int32_t samples[] = {3, 9, 27, 81};
    const uint16_t xs[] = {100, 200, 300, 400}, ys[] = {50, 150, 250, 350};
    using Call = std::function<int32_t(const char *)>;
    // A status of 0 also stands for reason 0 and a decodable g.png. A status of -1 stands for
    // EINVAL and an empty directory. The checks below derive all of that from this one value.
    const struct {
        const char *name;
        Call call;
        int32_t status;
    } cases[] = {
        {"history, mode 5",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, "W", 5, 60, 4, samples); }, 0},
        {"history, mode 0",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, "W", 0, 60, 4, samples); }, 0},
        {"history, mode 6",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, "W", 6, 60, 4, samples); }, -1},
        {"history, mode -1",
         [&](const char *b) {
             // The mode is unsigned, so -1 arrives as 4294967295 and has to be caught by the upper
             // bound.
             return ZovCreateImage(b, 300, 200, "W", uint32_t(-1), 60, 4, samples);
         },
         -1},
        {"history, count 0",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, "W", 2, 60, 0, samples); }, -1},
        {"history, count -1",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, "W", 2, 60, -1, samples); }, -1},
        {"history at a time, mode 5",
         [&](const char *b) { return ZovCreateImageAt(b, 300, 200, "W", 5, 60, 4, samples, noon); },
         0},
        {"history at a time, mode 6",
         [&](const char *b) { return ZovCreateImageAt(b, 300, 200, "W", 6, 60, 4, samples, noon); },
         -1},
        {"temperature at a time, mode 3",
         [&](const char *b) {
             // Local to the lambda on purpose: the loop runs each call three times, and a shared
             // array would be lifted again by each run.
             int32_t v[] = {-3, 5};
             return ZovCreateTempImageAt(b, 300, 200, "C", 3, 60, 2, v, noon);
         },
         0},
        {"temperature at a time, mode 4",
         [&](const char *b) {
             int32_t v[] = {-3, 5};
             return ZovCreateTempImageAt(b, 300, 200, "C", 4, 60, 2, v, noon);
         },
         -1},
        {"history, null unit",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, nullptr, 2, 60, 4, samples); }, 0},
        {"temperature, mode 3",
         [&](const char *b) {
             int32_t v[] = {-3, 5};
             return ZovCreateTempImage(b, 300, 200, "C", 3, 60, 2, v);
         },
         0},
        {"temperature, mode 4",
         [&](const char *b) {
             int32_t v[] = {-3, 5};
             return ZovCreateTempImage(b, 300, 200, "C", 4, 60, 2, v);
         },
         -1},
        {"temperature, count 0",
         [&](const char *b) {
             // A valid pointer with a count of 0, so the count alone can be the reason for the
             // refusal.
             int32_t v[] = {1};
             return ZovCreateTempImage(b, 300, 200, "C", 2, 60, 0, v);
         },
         -1},
        {"temperature, count -2",
         [&](const char *b) {
             int32_t v[] = {1};
             return ZovCreateTempImage(b, 300, 200, "C", 2, 60, -2, v);
         },
         -1},
        {"powerline",
         [&](const char *b) {
             return PlcCreateImage(b, 300, 240, 4, xs, ys, "800", "x", "y", "t");
         },
         0},
        {"powerline, null texts",
         [&](const char *b) {
             // The texts are optional, unlike the two value arrays, whose null cases further down
             // must be refused.
             return PlcCreateImage(b, 300, 240, 4, xs, ys, nullptr, nullptr, nullptr, nullptr);
         },
         0},
        {"powerline, count 0",
         [&](const char *b) {
             return PlcCreateImage(b, 300, 240, 0, xs, ys, "800", "x", "y", "t");
         },
         -1},
        {"history, null samples",
         [&](const char *b) { return ZovCreateImage(b, 300, 200, "W", 2, 60, 4, nullptr); }, -1},
        {"temperature, null samples",
         [&](const char *b) { return ZovCreateTempImage(b, 300, 200, "C", 2, 60, 2, nullptr); },
         -1},
        {"powerline, null first values",
         [&](const char *b) {
             return PlcCreateImage(b, 300, 240, 4, nullptr, ys, "800", "x", "y", "t");
         },
         -1},
        {"powerline, null second values",
         [&](const char *b) {
             return PlcCreateImage(b, 300, 240, 4, xs, nullptr, "800", "x", "y", "t");
         },
         -1},
        {"powerline, count -1",
         [&](const char *b) {
             return PlcCreateImage(b, 300, 240, -1, xs, ys, "800", "x", "y", "t");
         },
         -1},
    };
    for (const auto &c : cases) {
        // A directory per row keeps the listings independent of the rows before.
        TempDir dir;
        EXPECT_EQ(c.call(dir.file("g").c_str()), c.status) << c.name;
        // Read before the next entry is called, since each call leaves its own reason behind.
        // Success must reset it to 0 and not keep the EINVAL of an earlier row.
        EXPECT_EQ(VekLastError(), c.status == 0 ? 0 : EINVAL) << c.name;
        const std::vector<std::string> written =
            c.status == 0 ? std::vector<std::string>{"g.png"} : std::vector<std::string>{};
        EXPECT_EQ(dir.list(), written) << c.name;
        if (c.status == 0) {
            const DecodedPng png = decodePng(dir.file("g.png"));
            EXPECT_TRUE(png.ok) << c.name << ": " << png.error;
        }
        // Applies to the refused rows as well. They then have two faults, but the reason is EINVAL
        // either way.
        EXPECT_EQ(c.call(nullptr), -1) << c.name << " with a null base name";
        EXPECT_EQ(VekLastError(), EINVAL) << c.name << " with a null base name";
        // Ten bytes are too few for any PNG, so an accepted call must fail while writing.
        BmpSetWriteFaultAfter(10);
        EXPECT_EQ(c.call(dir.file("full").c_str()), -1) << c.name << " when the write fails";
        // A refused call still gives EINVAL, not ENOSPC, because its arguments are rejected before
        // anything is written.
        EXPECT_EQ(VekLastError(), c.status == 0 ? ENOSPC : EINVAL) << c.name << " on a full disk";
        BmpSetWriteFaultAfter(-1);
        // The listing must be the same as before the fault, so neither full.png nor a temporary
        // was left.
        EXPECT_EQ(dir.list(), written) << c.name;
    }
}

// The entries without a time draw what the At entries draw at the current time.
TEST(Entries, WithoutATimeTheCurrentTime)
{
    TempDir dir;
    const int32_t samples[] = {3, 9, 27, 81, 5, 40, 12, 60};
    using Draw = std::function<int32_t(const std::string &, const int64_t *)>;
    const struct {
        const char *name;
        Draw draw;
    } graphs[] = {
        {"history",
         [&](const std::string &b, const int64_t *now) {
             // A null time selects the entry that reads the clock, any other pointer the matching
             // At entry. All remaining arguments are equal, so the time is the only possible cause
             // of a difference.
             return now ? ZovCreateImageAt(b.c_str(), 300, 200, "W", 2, 900, 8, samples, *now)
                        : ZovCreateImage(b.c_str(), 300, 200, "W", 2, 900, 8, samples);
         }},
        {"temperature",
         [&](const std::string &b, const int64_t *now) {
             // A fresh copy for each drawing, because the temperature entry modifies the samples
             // it receives.
             std::vector<int32_t> v(samples, samples + 8);
             return now ? ZovCreateTempImageAt(b.c_str(), 300, 200, "C", 2, 900, 8, v.data(), *now)
                        : ZovCreateTempImage(b.c_str(), 300, 200, "C", 2, 900, 8, v.data());
         }},
    };
    for (const auto &g : graphs) {
        const int64_t before = int64_t(std::time(nullptr));
        ASSERT_EQ(g.draw(dir.file("now"), nullptr), 0) << g.name;
        // The clock-based picture was drawn somewhere between before and after. The third time
        // lies 18000 seconds, five hours, earlier.
        const int64_t after = int64_t(std::time(nullptr)), earlier = before - 5 * 3600;
        ASSERT_EQ(g.draw(dir.file("before"), &before), 0) << g.name;
        ASSERT_EQ(g.draw(dir.file("after"), &after), 0) << g.name;
        ASSERT_EQ(g.draw(dir.file("earlier"), &earlier), 0) << g.name;
        const auto now = readFile(dir.file("now.png"));
        // The clock may pass a visible boundary during the drawing, so a match with either end of
        // the interval is enough.
        EXPECT_TRUE(now == readFile(dir.file("before.png")) ||
                    now == readFile(dir.file("after.png")))
            << g.name;
        // Guards the check above: if the time did not influence the picture, all of them would be
        // equal and the match would prove nothing.
        EXPECT_NE(now, readFile(dir.file("earlier.png"))) << g.name << ": the hours show";
    }
}

TEST(Entries, TheTemperatureEntryLiftsTheCallersSamples)
{
    TempDir dir;
    int32_t v[] = {215, 180, -35};
    // The entry writes back into the caller's array and adds 50 to each value checked: 215 becomes
    // 265 and -35 becomes 15. A caller who still needs the original samples has to copy them
    // first.
    EXPECT_EQ(ZovCreateTempImage(dir.file("t").c_str(), 600, 300, "C", 2, 900, 3, v), 0);
    EXPECT_EQ(v[0], 265);
    EXPECT_EQ(v[2], 15);
}

} // namespace
