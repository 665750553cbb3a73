// Allocation failures in every graph entry point and renderer and in a
// grInit/grClose picture: each run fails one allocation (the GC, the frame
// buffer, the data block, the powerline dots, and every block libpng and
// zlib ask for), in turn, for all the allocations a clean run makes. Every run
// must release what it took, give its documented result and reason, print
// nothing and leave the target as it was: no partial file, an earlier file
// intact byte for byte. A call that can do without the block may instead
// succeed with the clean picture.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"
#include "support/quiet.h"

namespace
{

const std::vector<uint8_t> kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};

SlabStats stats()
{
    SlabStats s;
    SlabGetStats(&s);
    return s;
}

// Called by a scenario right before the calls under test, after its own setup.
using Arm = std::function<void()>;

struct Scenario {
    const char *name;
    const char *ext; // of the picture file
    // Runs the calls under test on base; returns their result.
    std::function<int32_t(const std::string &base, const Arm &arm)> run;
    // Every allocation is needed: each failure must give -1 (the powerline
    // graph, whose dots are merged before the picture opens).
    bool needsEveryBlock = false;
};

// A week of line statistics at a fixed time, so that every run draws the same.
void fillBlock(VekData *d, std::vector<VekEvent> &events)
{
    d->time = 1700000000;
    for (int i = 0; i < VEK_HOURS; ++i) {
        d->downRate1[i] = 8000 + 40 * i;
        d->downRate2[i] = i % 7 ? 6000 : 0;
        d->downRefRate[i] = 10000;
        d->downFillRate[i] = 3000 + 30 * (i % 20);
        d->downBer[i] = uint32_t(i % 5);
        d->upRate1[i] = 900 + i;
        d->upRefRate[i] = 1000;
        d->upFillRate[i] = 500;
        d->upBer[i] = uint32_t(i % 3);
    }
    events.assign(3, VekEvent{});
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].next = i + 1 < events.size() ? &events[i + 1] : nullptr;
        events[i].time = d->time - int32_t(i) * 7200;
    }
    d->events = events.data();
    d->eventCount = uint32_t(events.size());
}

const int32_t kSamples[] = {370, 120, 0, 55, 260, 180, 90, 10, 300, 240};
const uint16_t kXs[] = {100, 100, 300, 0, 450, 20};
const uint16_t kYs[] = {200, 200, 500, 0, 10, 580};

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> s;
    s.push_back({"GrTest", ".png", [](const std::string &base, const Arm &arm) {
                     VekData d = {};
                     std::vector<VekEvent> events;
                     fillBlock(&d, events);
                     arm();
                     return GrTest(base.c_str(), 200, 150, 1, &d);
                 }});
    s.push_back({"GrTestBmp", ".bmp", [](const std::string &base, const Arm &arm) {
                     VekData d = {};
                     std::vector<VekEvent> events;
                     fillBlock(&d, events);
                     arm();
                     return GrTest(base.c_str(), 120, 90, 0, &d);
                 }});
    s.push_back({"GrZovCreateImage", ".png", [](const std::string &base, const Arm &arm) {
                     arm();
                     return GrZovCreateImage(base.c_str(), 160, 100, 1, "kbit", 0, 60, 10,
                                             kSamples);
                 }});
    s.push_back({"GrZovCreateTempImage", ".png", [](const std::string &base, const Arm &arm) {
                     std::vector<int32_t> v = {215, 180, -35, 20};
                     arm();
                     return GrZovCreateTempImage(base.c_str(), 160, 100, 1, "C", 1, 60,
                                                 int32_t(v.size()), v.data());
                 }});
    s.push_back({"GrPlcCreateImage", ".png",
                 [](const std::string &base, const Arm &arm) {
                     arm();
                     return GrPlcCreateImage(base.c_str(), 200, 160, 1, 6, kXs, kYs, "800", "x",
                                             "y", "title");
                 },
                 true});
    s.push_back({"ZovCreateImage", ".png", [](const std::string &base, const Arm &arm) {
                     arm();
                     return ZovCreateImage(base.c_str(), 160, 100, "V", 1, 60, 10, kSamples);
                 }});
    s.push_back({"ZovCreateTempImage", ".png", [](const std::string &base, const Arm &arm) {
                     std::vector<int32_t> v = {-120, 40, 75};
                     arm();
                     return ZovCreateTempImage(base.c_str(), 160, 100, nullptr, 0, 60,
                                               int32_t(v.size()), v.data());
                 }});
    s.push_back({"PlcCreateImage", ".png",
                 [](const std::string &base, const Arm &arm) {
                     arm();
                     return PlcCreateImage(base.c_str(), 200, 160, 6, kXs, kYs, nullptr, nullptr,
                                           nullptr, "t");
                 },
                 true});
    // VekAllocData's block is the first allocation; VekDrawGraph releases it
    // (flags bit 0) whatever happens to the picture.
    s.push_back({"VekAllocDataAndDraw", ".png", [](const std::string &base, const Arm &arm) {
                     std::vector<VekEvent> events;
                     arm();
                     VekData *d = VekAllocData();
                     if (!d)
                         return int32_t(-1);
                     fillBlock(d, events);
                     return VekDrawGraph(base.c_str(), d);
                 }});
    // With flags 0 the caller keeps the block, also when drawing fails.
    s.push_back({"VekDrawGraphKeepsBlock", ".png", [](const std::string &base, const Arm &arm) {
                     std::vector<VekEvent> events;
                     VekData *d = VekAllocData();
                     if (!d)
                         return int32_t(-2);
                     fillBlock(d, events);
                     d->flags = 0;
                     arm();
                     int32_t r = VekDrawGraph(base.c_str(), d);
                     slab_cbcontext_free(d, "test_fault_injection", __LINE__);
                     return r;
                 }});
    // A picture through the convenience layer: grClose's result.
    for (int32_t png : {1, 0}) {
        s.push_back({png ? "grInitClosePng" : "grInitCloseBmp", png ? ".png" : ".bmp",
                     [png](const std::string &base, const Arm &arm) {
                         arm();
                         GC *gc = grInit(base.c_str(), 30, 20, png);
                         if (!gc)
                             return int32_t(-1);
                         grSetColorEntry(gc, 7, 250, 10, 10);
                         grSetColor(gc, 7);
                         grLine(gc, 0, 0, 29, 19);
                         return grClose(gc);
                     }});
    }
    return s;
}

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

class FaultInjection : public ::testing::TestWithParam<Scenario>
{
  protected:
    TempDir dir;
    void TearDown() override
    {
        SlabFailAfter(0);
    }
};

TEST_P(FaultInjection, EveryAllocationFailsInTurn)
{
    const Scenario &sc = GetParam();
    std::string base = dir.file("pic"), target = base + sc.ext;
    std::string name = std::string("pic") + sc.ext;

    uint64_t armedAt = 0;
    uint32_t live = stats().liveBlocks;
    ASSERT_EQ(sc.run(base, [&] { armedAt = stats().attempts; }), 0) << "clean run";
    uint64_t n = stats().attempts - armedAt;
    ASSERT_EQ(stats().liveBlocks, live) << "clean run";
    std::vector<uint8_t> clean = readFile(target);
    if (std::strcmp(sc.ext, ".png") == 0) {
        DecodedPng png = decodePng(target);
        ASSERT_TRUE(png.ok) << png.error;
    }
    ASSERT_GE(n, 2u) << "at least the GC and the frame buffer";
    RecordProperty("allocations", int(n));

    for (uint32_t k = 1; k <= n; ++k) {
        std::string what = "allocation " + std::to_string(k) + " of " + std::to_string(n);
        writeFile(target, kEarlier);
        live = stats().liveBlocks;
        OutputCapture output;
        int32_t r = sc.run(base, [k] { SlabFailAfter(k); });
        EXPECT_EQ(output.finish(), "") << what << ": the library printed";
        bool delivered = SlabFailureDelivered();
        SlabFailAfter(0);
        EXPECT_TRUE(delivered) << what;
        EXPECT_EQ(stats().liveBlocks, live) << what << ": blocks left behind";
        EXPECT_EQ(g_pGCList, nullptr) << what << ": a GC left registered";
        EXPECT_EQ(g_pMainBuffer, nullptr) << what;
        EXPECT_EQ(dir.list(), std::vector<std::string>{name}) << what << ": stray file";
        EXPECT_EQ(VekLastError(), r == 0 ? 0 : ENOMEM) << what << ": the reason";
        if (r == 0 && readFile(target) == clean && !sc.needsEveryBlock)
            continue; // an allocation the call can do without, the picture unchanged
        EXPECT_EQ(r, -1) << what;
        EXPECT_EQ(readFile(target), kEarlier) << what << ": the earlier file was touched";
    }

    // A clean run afterwards draws the same picture again.
    writeFile(target, kEarlier);
    EXPECT_EQ(sc.run(base, [] {}), 0);
    EXPECT_EQ(readFile(target), clean) << "the picture after the faults";
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, FaultInjection, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
