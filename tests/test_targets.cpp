// Pictures on a target: a file by base name or the caller's sink. The sink
// receives exactly the bytes of the file; a sink that refuses a write ends the
// picture there, with its reason, and is not called again; the memory sink
// gathers a picture in one block.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "encode/encode.h"
#include "graph_checks.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"
#include "support/text_reader.h"

namespace
{

// Palette entry 1 is opaque and entry 2 translucent (alpha 96), so the scene covers both kinds of
// colour. The line runs from corner to corner of the 61 x 38 pictures the tests open. Nothing here
// is checked: a drawing that went wrong shows up in the result of grClose or in the bytes compared
// afterwards.
void drawScene(GC *gc)
{
    grSetColorEntry(gc, 1, 200, 30, 30);
    grSetAlphaEntry(gc, 2, 30, 90, 200, 96);
    grSetColor(gc, 1);
    grLine(gc, 0, 0, 60, 37);
    grSetColor(gc, 2);
    grSetFillColor(gc, 1);
    grCircle(gc, 40, 20, 9);
    grText(gc, 2, 20, "12,5");
}

// Tests take this count before they draw and compare it afterwards: an equal number means that
// every slab block taken in between was given back. It is a running total for the process, so what
// a test still holds counts too.
uint32_t liveBlocks()
{
    SlabStats s;
    SlabGetStats(&s);
    return s.liveBlocks;
}

// The picture drawn into a file by grInit, as the reference.
std::vector<uint8_t> drawnToFile(const TempDir &dir, int32_t png)
{
    // The name goes in without an extension and the device adds .png or .bmp, which is why the
    // file is read back under a longer name below. The width of 61 is no multiple of 4, so the
    // rows of the BMP need padding, to 64 bytes each.
    GC *gc = grInit(dir.file("file").c_str(), 61, 38, png);
    // An empty vector stands for any failure, here or at grClose. The caller has to assert that
    // the reference is not empty before it compares anything with it.
    if (!gc)
        return {};
    drawScene(gc);
    if (grClose(gc) != 0)
        return {};
    return readFile(dir.file(png ? "file.png" : "file.bmp"));
}

// For each format one picture comes from grInit as the reference, a second goes through a sink
// into memory and a third through a target that has a base name. The same scene and size each time
// make byte equality the whole check.
TEST(Targets, EveryTargetWritesTheBytesOfTheFile)
{
    TempDir dir;
    for (int32_t png : {1, 0}) {
        const std::vector<uint8_t> reference = drawnToFile(dir, png);
        ASSERT_FALSE(reference.empty());

        // The sink starts from a zeroed record and takes its block as writes arrive. The target
        // keeps the address of this record, so it has to stay in place until grClose has returned.
        VekBuffer buffer = {};
        // The fields are the base name, the writer, the writer's context and the format, 1 for PNG
        // and 0 for BMP. A target has either a name or a writer; one with neither is refused with
        // EINVAL.
        const VekTarget memory = {nullptr, VekBufferWrite, &buffer, png};
        GC *gc = grInitTarget(&memory, 61, 38);
        ASSERT_NE(gc, nullptr);
        drawScene(gc);
        ASSERT_EQ(grClose(gc), 0);
        EXPECT_EQ(VekLastError(), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size), reference)
            << (png ? "PNG" : "BMP");
        // Freeing also clears the pointer and the size. Other tests rely on this when they free a
        // buffer and then hand the same record to the next picture.
        VekBufferFree(&buffer);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0u);

        // The string is a variable of its own because the target holds just its c_str() pointer,
        // which must stay valid while the picture is open.
        const std::string base = dir.file("named");
        const VekTarget named = {base.c_str(), nullptr, nullptr, png};
        gc = grInitTarget(&named, 61, 38);
        ASSERT_NE(gc, nullptr);
        drawScene(gc);
        ASSERT_EQ(grClose(gc), 0);
        EXPECT_EQ(readFile(base + (png ? ".png" : ".bmp")), reference);
    }
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"file.bmp", "file.png", "named.bmp", "named.png"}))
        << "a sink target creates no file";
}

// One call that grInitTarget must turn down. nullTarget is a separate flag because the target is
// stored by value and so cannot itself express a null pointer; the width varies so that the size
// can be the one thing wrong.
struct Refused {
    const char *name;
    VekTarget target;
    bool nullTarget;
    int32_t width;
};

// In each case one argument is wrong, so each check has to work by itself. A refusal means a null
// GC with EINVAL as the last error.
TEST(Targets, TargetsThatCannotBeWrittenAreRefused)
{
    VekBuffer buffer = {};
    const Refused cases[] = {
        {"no target", {}, true, 10},
        {"neither a name nor a writer", {nullptr, nullptr, nullptr, 1}, false, 10},
        {"format 2", {nullptr, VekBufferWrite, &buffer, 2}, false, 10},
        {"format -1", {"x", nullptr, nullptr, -1}, false, 10},
        {"width 0", {nullptr, VekBufferWrite, &buffer, 1}, false, 0},
    };
    for (const Refused &c : cases) {
        EXPECT_EQ(grInitTarget(c.nullTarget ? nullptr : &c.target, c.width, 10), nullptr) << c.name;
        EXPECT_EQ(VekLastError(), EINVAL) << c.name;
    }
    // A refused call must leave no context behind on the device's list, nor may it have written
    // anything to the sink that two of the valid-looking targets name.
    EXPECT_EQ(g_pGCList, nullptr);
    EXPECT_EQ(buffer.size, 0u);
}

// A writer that takes every call until call number failAt (0 the first), where it
// returns -1 with errno set to reason; it counts the calls made after that.
struct FailingWriter {
    int calls = 0;
    // With -1 the writer takes every call, as call numbers start at 0.
    int failAt = -1;
    // 0 stands for a writer that gives no reason; the device then reports EIO.
    int32_t reason = 0;
    int callsAfterFailure = 0;
    // Bytes of accepted calls alone; a refused call adds nothing.
    size_t bytes = 0;
};

// With failAt = 2, calls 0 and 1 are accepted, call 2 is refused with errno set, and any call from
// 3 on would be refused and counted in callsAfterFailure. The context is the FailingWriter that
// the target was given.
int32_t failingWrite(void *context, const void *, size_t size)
{
    FailingWriter *w = static_cast<FailingWriter *>(context);
    const int call = w->calls++;
    // The test for failAt >= 0 is needed: with -1 every call number is greater, and a writer meant
    // to accept everything would refuse from the first call.
    if (w->failAt >= 0 && call > w->failAt) {
        ++w->callsAfterFailure;
        return -1;
    }
    if (call == w->failAt) {
        // errno is set even when the reason is 0, so that no value left by an earlier call can
        // pass for this writer's reason.
        errno = w->reason;
        return -1;
    }
    w->bytes += size;
    return 0;
}

// Returns -2 if the picture could not be opened, which keeps that apart from the -1 of a grClose
// that failed. A test expecting -1 therefore also checks that the refusal came after a successful
// open.
int32_t drawTo(FailingWriter *writer, int32_t png)
{
    const VekTarget target = {nullptr, failingWrite, writer, png};
    GC *gc = grInitTarget(&target, 61, 38);
    if (!gc)
        return -2;
    drawScene(gc);
    return grClose(gc);
}

// A first run without refusals counts the writes of the picture; then the picture is drawn once
// for each of these writes, with that one refused. So the header, the data and the last write each
// get their turn as the point of failure.
TEST(Targets, AWriterRefusingAnyCallEndsThePictureWithItsReason)
{
    const uint32_t live = liveBlocks();
    for (int32_t png : {1, 0}) {
        FailingWriter whole;
        ASSERT_EQ(drawTo(&whole, png), 0);
        // With a single write there would be no later call that the device could wrongly make, and
        // the check for calls after the failure would prove nothing.
        ASSERT_GT(whole.calls, 1);
        for (int failAt = 0; failAt < whole.calls; ++failAt) {
            FailingWriter w;
            w.failAt = failAt;
            // Odd calls fail with ENOSPC and even ones without a reason, so both ways of reporting
            // are tried in turn along the picture.
            w.reason = failAt % 2 ? ENOSPC : 0; // no errno: the reason is EIO
            const std::string what =
                std::string(png ? "PNG" : "BMP") + ", refused call " + std::to_string(failAt);
            EXPECT_EQ(drawTo(&w, png), -1) << what;
            EXPECT_EQ(VekLastError(), failAt % 2 ? ENOSPC : EIO) << what;
            // Calls are numbered from 0, so a refusal of call 3 must leave the count at 4.
            EXPECT_EQ(w.calls, failAt + 1) << what << ": the writer is not called again";
            EXPECT_EQ(w.callsAfterFailure, 0) << what;
            EXPECT_LT(w.bytes, whole.bytes) << what;
            EXPECT_EQ(liveBlocks(), live) << what << ": everything released";
        }
    }
    // A fresh writer after all those failures: no state from a failed picture may stay in the
    // device and spoil the next one.
    FailingWriter again;
    EXPECT_EQ(drawTo(&again, 1), 0) << "the device is free for the next picture";
}

// Three parts: growth over many small writes, the edge arguments, and a failing allocation. The
// same record is used again after VekBufferFree, which leaves it empty.
TEST(Targets, TheMemorySinkGrowsAndReportsMemoryRunningOut)
{
    VekBuffer buffer = {};
    std::vector<uint8_t> expected;
    // 3000 chunks of 7 bytes make 21 000 bytes, enough to force the block to grow. Each chunk
    // opens with the low and high byte of its number (2999 gives B7 0B), so a chunk lost, repeated
    // or moved while the block grows shows in the comparison.
    for (int i = 0; i < 3000; ++i) {
        const uint8_t chunk[7] = {uint8_t(i), uint8_t(i >> 8), 1, 2, 3, 4, 5};
        ASSERT_EQ(VekBufferWrite(&buffer, chunk, sizeof chunk), 0);
        expected.insert(expected.end(), chunk, chunk + sizeof chunk);
    }
    // A write of no bytes succeeds even with a null pointer and must leave the contents as they
    // are, which the comparison after it confirms.
    EXPECT_EQ(VekBufferWrite(&buffer, nullptr, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size), expected);
    EXPECT_GE(buffer.capacity, buffer.size);
    VekBufferFree(&buffer);
    // Freeing null is allowed and does nothing.
    VekBufferFree(nullptr);

    errno = 0;
    EXPECT_EQ(VekBufferWrite(nullptr, "x", 1), -1);
    EXPECT_EQ(errno, EINVAL);

    // No memory for the block: the write fails with ENOMEM and keeps what it had.
    ASSERT_EQ(VekBufferWrite(&buffer, "ab", 2), 0);
    // Arms the allocator so that its next allocation fails; 0 disarms it again. The write of 5000
    // bytes is far more than the two bytes held, so it has to ask for memory. It reads from
    // expected, which has 21 000 bytes.
    SlabFailAfter(1);
    errno = 0;
    EXPECT_EQ(VekBufferWrite(&buffer, expected.data(), 5000), -1);
    EXPECT_EQ(errno, ENOMEM);
    SlabFailAfter(0);
    // The old block must outlive a failed growth: a sink that dropped it first would lose the "ab"
    // already taken.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.data), buffer.size), "ab");
    VekBufferFree(&buffer);
}

// The memory sink as a picture's writer, its block's allocation failing: the picture fails
// with the reason the sink left.
int32_t writeWithoutMemory(void *context, const void *data, size_t size)
{
    // The failure is armed for this one write only. Armed any earlier, it could hit an allocation
    // of the device, and the picture would fail for a different reason than the sink's.
    SlabFailAfter(1);
    const int32_t result = VekBufferWrite(context, data, size);
    SlabFailAfter(0);
    return result;
}

// The picture opens normally because the allocator is disarmed outside the sink; the failure
// reaches the caller as the -1 of grClose. The very first write finds an empty buffer and needs a
// block, so nothing is ever stored and the size stays 0.
TEST(Targets, ASinkOutOfMemoryGivesENOMEM)
{
    VekBuffer buffer = {};
    const VekTarget target = {nullptr, writeWithoutMemory, &buffer, 0};
    GC *gc = grInitTarget(&target, 61, 38);
    ASSERT_NE(gc, nullptr);
    drawScene(gc);
    EXPECT_EQ(grClose(gc), -1);
    EXPECT_EQ(VekLastError(), ENOMEM);
    EXPECT_EQ(buffer.size, 0u);
    VekBufferFree(&buffer);
}

// ---- The graphs on a target ----

constexpr int64_t kNow = 1718445600; // a Saturday, 10:00 UTC
// A mixed series: positive and negative values, a zero and an unknown sample, so that the history
// has to draw both sides of its zero axis and a gap in the data.
const int32_t kSamples[] = {120, 340, -80, 0, 260, 410, VEK_UNKNOWN_SAMPLE, 55, 300, 230};
// Tenths of a degree: 215 is 21.5 and -35 is -3.5. The array is const and goes as it is to
// VekDrawTemperature, while the legacy entry gets a copy.
const int32_t kTemperatures[] = {215, 180, -35, 20, 64, -120, 5, VEK_UNKNOWN_SAMPLE};
// The pairs (kX[i], kY[i]) are the dots of the powerline graph. The second and third are the same
// point, 350, 300, so one place is counted twice.
const uint16_t kX[] = {100, 350, 350, 900, 1200};
const uint16_t kY[] = {120, 300, 300, 500, 100};

// Copies the bytes, so the buffer can be freed or used again while the result is still being
// compared. An empty buffer gives an empty vector.
std::vector<uint8_t> bytesOf(const VekBuffer &b)
{
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

// The caller owns the block and returns it with slab_cbcontext_free. Two calls have to give the
// same bytes throughout, since the week's entry in kGraphs compares two such blocks with memcmp.
VekData *weekData()
{
    VekData *d = VekAllocData();
    if (!d)
        return nullptr;
    d->time = int32_t(kNow);
    d->flags = 0;
    for (int h = 0; h < VEK_HOURS; ++h) {
        d->downRefRate[h] = 16000 + 10 * h;
        // Repeats every day, from 9000 at the first hour to 9690 at the 24th, whereas the
        // reference rate above climbs through the whole week.
        d->downFillRate[h] = 9000 + 30 * (h % 24);
        d->downRate1[h] = 11000;
        d->upRefRate[h] = 1200;
        d->upFillRate[h] = 300 + h;
        // An error count of 40 in every ninth hour and none between them: hours 0, 9, 18, 27 and
        // so on. As 9 does not divide 24, the marks fall at different times on successive days.
        d->downBer[h] = uint32_t(h % 9 == 0 ? 40 : 0);
    }
    return d;
}

// Each graph drawn by its legacy entry into a file and by its VekDraw entry into memory,
// in both formats.
struct GraphPair {
    const char *name;
    // Both functions return the status of the entry they call, 0 for success. This one takes the
    // base name and the format directly.
    std::function<int32_t(const std::string &base, int32_t png)> legacy;
    // Here the format is part of the target, and the time comes from the options. They must be
    // built with kNow to match the legacy pictures.
    std::function<int32_t(const VekTarget &target, const VekOptions &options)> family;
};

// The two entries of a pair must get the same size, labels and samples, as the tests compare their
// output byte for byte. A change to one side needs the same change on the other.
const GraphPair kGraphs[] = {
    {"history",
     [](const std::string &base, int32_t png) {
         return GrZovCreateImageAt(base.c_str(), 300, 160, png, "W", 2, 900, 10, kSamples, kNow);
     },
     [](const VekTarget &t, const VekOptions &o) {
         return VekDrawHistory(&t, 300, 160, "W", 2, 900, 10, kSamples, &o);
     }},
    {"temperature",
     [](const std::string &base, int32_t png) {
         // The legacy entry takes a pointer to samples it may write to, so it is given a copy;
         // passing the const array would not compile.
         std::vector<int32_t> copy(std::begin(kTemperatures), std::end(kTemperatures));
         return GrZovCreateTempImageAt(base.c_str(), 300, 160, png, "C", 1, 900, 8, copy.data(),
                                       kNow);
     },
     [](const VekTarget &t, const VekOptions &o) {
         return VekDrawTemperature(&t, 300, 160, "C", 1, 900, 8, kTemperatures, &o);
     }},
    {"week",
     [](const std::string &base, int32_t png) {
         VekData *d = weekData();
         const int32_t r = GrTest(base.c_str(), 480, 300, png, d);
         slab_cbcontext_free(d, "test_targets", __LINE__);
         return r;
     },
     [](const VekTarget &t, const VekOptions &o) {
         VekData *d = weekData();
         // A second block built in the same way records what the data looked like before the call.
         // Drawing must leave the caller's block alone, and a difference turns the status into
         // -100, which no test takes for success.
         VekData *before = weekData();
         int32_t r = VekDrawWeek(&t, 480, 300, d, &o);
         if (std::memcmp(d, before, sizeof *d) != 0)
             r = -100; // the block was changed
         slab_cbcontext_free(d, "test_targets", __LINE__);
         slab_cbcontext_free(before, "test_targets", __LINE__);
         return r;
     }},
    {"powerline",
     [](const std::string &base, int32_t png) {
         return GrPlcCreateImage(base.c_str(), 240, 240, png, 5, kX, kY, "300", "Rx", "Tx", "Link");
     },
     [](const VekTarget &t, const VekOptions &o) {
         return VekDrawPowerline(&t, 240, 240, 5, kX, kY, "300", "Rx", "Tx", "Link", &o);
     }},
};

// Runs each pair in both formats and compares the file of the legacy entry with the memory picture
// of the VekDraw entry. The count of live blocks is taken before the loop and checked after it, so
// blocks kept by either entry or by the week's data would show.
TEST(Targets, EveryGraphDrawsIntoMemoryTheBytesOfItsFile)
{
    TempDir dir;
    const VekOptions options = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT);
    const uint32_t live = liveBlocks();
    for (const GraphPair &g : kGraphs) {
        for (int32_t png : {1, 0}) {
            const std::string what = std::string(g.name) + (png ? " PNG" : " BMP");
            const std::string base = dir.file(std::string(g.name) + std::to_string(png));
            ASSERT_EQ(g.legacy(base, png), 0) << what;
            VekBuffer buffer = {};
            const VekTarget memory = {nullptr, VekBufferWrite, &buffer, png};
            ASSERT_EQ(g.family(memory, options), 0) << what;
            EXPECT_EQ(bytesOf(buffer), readFile(base + (png ? ".png" : ".bmp"))) << what;
            VekBufferFree(&buffer);
        }
    }
    EXPECT_EQ(liveBlocks(), live);
    const std::vector<int32_t> temperatures(std::begin(kTemperatures), std::end(kTemperatures));
    EXPECT_EQ(temperatures[2], -35) << "the caller's samples are as they were";
}

// A powerline graph large enough to be drawn in bands (its plot over 320 000
// pixels), with dots of every size crossing the bands' edges.
int32_t drawBandedPowerline(const VekTarget &t, const VekOptions &o)
{
    std::vector<uint16_t> xs, ys;
    // A fixed seed and unsigned arithmetic, which wraps at 2^32, give the same points on every run
    // and platform. The pictures drawn by separate calls can therefore be compared.
    uint32_t state = 7;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1664525u + 1013904223u;
        // Both coordinates are 11 bits wide, 0 to 2047: x from the top bits of the state, y from
        // bits 10 to 20, so the two do not overlap.
        const uint16_t x = uint16_t(state >> 21), y = uint16_t((state >> 10) & 0x7FF);
        // A point is entered 1 to 8 times, by the low three bits of the state. These bits run
        // through all eight values in every eight steps, so 4000 points give 500 * 36 = 18 000
        // entries, evenly spread over the repeat counts.
        for (int repeat = 0; repeat <= int(state & 7); ++repeat) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    return VekDrawPowerline(&t, 1000, 900, int32_t(xs.size()), xs.data(), ys.data(), "800", "Rx",
                            "Tx", "Link", &o);
}

// The device's acceleration table (its column fills, discs and frame rows) only
// makes the graphs faster: without it, through the GC's slots alone, every
// graph draws the same picture.
TEST(Targets, EveryGraphDrawsTheSamePictureWithoutTheDevicesAccelerationTable)
{
    const VekOptions options = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT);
    // Gives every graph the same signature, so the banded powerline can join those of kGraphs. The
    // lambdas hold references to the options and to elements of kGraphs, both of which outlive
    // this list.
    std::vector<std::pair<std::string, std::function<int32_t(const VekTarget &)>>> graphs;
    for (const GraphPair &g : kGraphs)
        graphs.emplace_back(g.name,
                            [&g, &options](const VekTarget &t) { return g.family(t, options); });
    graphs.emplace_back("banded powerline",
                        [&options](const VekTarget &t) { return drawBandedPowerline(t, options); });
    for (const auto &g : graphs) {
        VekBuffer fast = {}, slow = {};
        ASSERT_EQ(g.second({nullptr, VekBufferWrite, &fast, 1}), 0) << g.first;
        // The switch is global to the device. It is turned on again before the status is asserted,
        // because an ASSERT that fails leaves the test at once and would keep the table off for
        // the tests that follow.
        BmpUseAccelerationTable(0);
        const int32_t status = g.second({nullptr, VekBufferWrite, &slow, 1});
        BmpUseAccelerationTable(1);
        ASSERT_EQ(status, 0) << g.first;
        EXPECT_TRUE(bytesOf(fast) == bytesOf(slow)) << g.first;
        VekBufferFree(&fast);
        VekBufferFree(&slow);
    }
}

// Without the device's frame rows the powerline graph counts its dots whole
// once the picture is open: memory running out there, or at any other step,
// fails the picture with ENOMEM and leaks nothing.
TEST(Targets, APowerlineWithoutFrameRowsOutOfMemoryAtAnyStepFailsWhole)
{
    // Draws the picture again and again, failing the first allocation, then the second, and so on,
    // until a run gets through without reaching the one that should fail. That last run must
    // succeed, and every run must return to the same count of live blocks.
    const VekOptions options = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT);
    // Off for the whole loop. The checks inside are EXPECTs, which do not leave the test, so the
    // line that turns the table on again is reached even when some of them fail.
    BmpUseAccelerationTable(0);
    const uint32_t live = liveBlocks();
    bool drawn = false;
    for (uint32_t k = 1; k < 400 && !drawn; ++k) {
        VekBuffer buffer = {};
        SlabFailAfter(k);
        const int32_t status = drawBandedPowerline({nullptr, VekBufferWrite, &buffer, 1}, options);
        // Asked before the allocator is disarmed in the next line, while the answer still belongs
        // to this run. If the failure was not delivered, the picture needed fewer than k
        // allocations and the loop can end.
        const bool failed = SlabFailureDelivered();
        SlabFailAfter(0);
        drawn = !failed;
        if (failed) {
            EXPECT_EQ(status, -1) << "allocation " << k;
            EXPECT_EQ(VekLastError(), ENOMEM) << "allocation " << k;
        } else {
            EXPECT_EQ(status, 0) << "allocation " << k;
        }
        // A failed picture may already have put bytes into the sink. The buffer belongs to the
        // caller in either case and has to be freed before the blocks are counted.
        VekBufferFree(&buffer);
        EXPECT_EQ(liveBlocks(), live) << "allocation " << k;
    }
    BmpUseAccelerationTable(1);
    // Fails if the loop stopped at its limit, with 399 the last k tried, before any run got
    // through whole; the steps beyond would then be untested.
    EXPECT_TRUE(drawn);
}

// The size field says how much of the record the caller filled in. A shorter size is valid and the
// remaining fields take their defaults; a size beyond the record, one too short for the size field
// itself, or a bad value in a field that is read gives EINVAL.
TEST(Targets, OptionsAreReadAsFarAsTheCallerKnowsThem)
{
    VekBuffer expected = {}, got = {};
    const VekTarget toExpected = {nullptr, VekBufferWrite, &expected, 1};
    const VekTarget toGot = {nullptr, VekBufferWrite, &got, 1};
    const VekOptions full = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT);
    const int32_t small[] = {1, 2, 1, 2, 2, 1}; // labels with a decimal mark
    ASSERT_EQ(VekDrawHistory(&toExpected, 200, 120, "W", 2, 900, 6, small, &full), 0);
    // A caller that knows the fields up to now only: the mark is the default.
    VekOptions older = graphcheck::vekOptions(kNow, '.', VEK_COMPRESSION_DEFAULT);
    // The size ends just before the mark, so the '.' set above lies outside it. The history's
    // default is ',' and its labels here have decimals, so reading the '.' anyway would change the
    // picture.
    older.size = uint32_t(offsetof(VekOptions, decimalMark));
    ASSERT_EQ(VekDrawHistory(&toGot, 200, 120, "W", 2, 900, 6, small, &older), 0);
    EXPECT_EQ(bytesOf(got), bytesOf(expected));
    VekBufferFree(&got);
    // One built before the scale and the theme: what lies beyond its size is not read.
    VekOptions beforeScale =
        graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT, 3, VEK_THEME_DARK);
    // Scale 3 and the dark theme are set but lie beyond this size. Either of them, if read, would
    // give a picture plainly different from the expected one.
    beforeScale.size = uint32_t(offsetof(VekOptions, scale));
    ASSERT_EQ(VekDrawHistory(&toGot, 200, 120, "W", 2, 900, 6, small, &beforeScale), 0);
    EXPECT_EQ(bytesOf(got), bytesOf(expected));
    VekBufferFree(&got);

    const auto sized = [](uint32_t size) {
        VekOptions o = graphcheck::vekOptions(kNow);
        o.size = size;
        return o;
    };
    struct Bad {
        const char *name;
        VekOptions options;
    } bad[] = {
        {"larger than the record", sized(uint32_t(sizeof(VekOptions) + 8))},
        {"shorter than its size field", sized(2)},
        {"a mark that is neither '.' nor ','",
         graphcheck::vekOptions(kNow, ';', VEK_COMPRESSION_DEFAULT)},
    };
    for (const Bad &b : bad) {
        EXPECT_EQ(VekDrawHistory(&toGot, 200, 120, "W", 2, 900, 10, kSamples, &b.options), -1)
            << b.name;
        EXPECT_EQ(VekLastError(), EINVAL) << b.name;
    }
    // The options are valid here, so the missing target alone is the reason for the refusal.
    EXPECT_EQ(VekDrawHistory(nullptr, 200, 120, "W", 2, 900, 10, kSamples, &full), -1);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(VekDrawWeek(&toGot, 960, 600, nullptr, nullptr), -1);
    EXPECT_EQ(VekLastError(), EINVAL);
    // The buffer was emptied before the refused calls, so any byte in it now would come from one
    // of them.
    EXPECT_EQ(got.size, 0u) << "nothing written for a refused call";
    VekBufferFree(&expected);
}

// A size that ends inside a field (half of the title pointer, part of a threshold) leaves
// that field at its default: the picture is the one of the size before the field.
TEST(Targets, OptionsCutInsideAFieldTakeThatFieldsDefault)
{
    // Title, count and all thresholds are filled in, so every field that a cut might reach has a
    // visible effect. If a field were taken although its end is missing, the picture would differ
    // from the one of the shorter size.
    VekOptions o = graphcheck::vekOptions(kNow);
    o.title = "title";
    o.thresholdCount = 3;
    for (VekThreshold &t : o.thresholds)
        t = {2, 0xc01010, "alarm"};
    // Draws with the full options but the given size, and returns the bytes of the picture or an
    // empty vector on failure.
    const auto draw = [&](uint32_t size) {
        VekOptions sized = o;
        sized.size = size;
        VekBuffer b = {};
        const VekTarget t = {nullptr, VekBufferWrite, &b, 1};
        const int32_t status = VekDrawHistory(&t, 200, 120, "W", 2, 900, 10, kSamples, &sized);
        std::vector<uint8_t> bytes = status == 0 ? bytesOf(b) : std::vector<uint8_t>();
        VekBufferFree(&b);
        return bytes;
    };
    // Offsets from the start of the record, used as sizes: a size equal to a field's offset ends
    // right before that field.
    const size_t title = offsetof(VekOptions, title), first = offsetof(VekOptions, thresholds);
    const size_t threshold = sizeof(VekThreshold);
    struct Case {
        // For the third case, first + threshold + 4 holds one whole threshold and four bytes of
        // the second, so the picture must be that of one threshold. The title cuts hold one byte
        // of the pointer, then all but one; a pointer put together from such a part would lead
        // nowhere valid.
        size_t cut, whole; // a size inside a field, and the size that ends before it
    } cases[] = {
        {title + 1, title},
        {title + sizeof(char *) - 1, title},
        {first + threshold + 4, first + threshold},
        {first + 2 * threshold + threshold - 1, first + 2 * threshold},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> whole = draw(uint32_t(c.whole));
        // Without this check a case in which both calls fail would pass, since two empty vectors
        // are equal.
        ASSERT_FALSE(whole.empty()) << c.whole;
        EXPECT_EQ(draw(uint32_t(c.cut)), whole) << c.cut;
    }
    // Three thresholds given, a record that holds two: the picture of two.
    VekOptions two = o;
    // Here the count agrees with the size, while draw() keeps the count at 3 with the same size.
    // Equal pictures show that the count is held to the thresholds that fit in the record.
    two.thresholdCount = 2;
    two.size = uint32_t(first + 2 * threshold);
    VekBuffer b = {};
    const VekTarget t = {nullptr, VekBufferWrite, &b, 1};
    ASSERT_EQ(VekDrawHistory(&t, 200, 120, "W", 2, 900, 10, kSamples, &two), 0);
    EXPECT_EQ(draw(uint32_t(first + 2 * threshold)), bytesOf(b));
    VekBufferFree(&b);
}

// Every label of a value axis whose labels end at column right, read back.
std::vector<std::string> valueLabels(const DecodedPng &png, int32_t right = 45)
{
    std::vector<std::string> labels;
    // Tries every row as the top of a label, in a window 14 rows high that has to fit in the
    // picture. The labels come out from top to bottom without their positions being known
    // beforehand.
    for (int32_t top = 0; top + 14 <= int32_t(png.height); ++top) {
        const ReadText t = readTextEndingAt(png, graphcheck::colour(1), 2, right, top);
        // Text without a digit, such as a unit or caption that ends at the same column, is no
        // value label and is left out.
        if (t.ok && !t.text.empty() && t.text.find_first_of("0123456789") != std::string::npos)
            labels.push_back(t.text);
    }
    return labels;
}

// Gives false for an empty list. The tests therefore pair each check that a mark is absent with
// one that the other mark is present, which fails if no labels were read.
bool anyHas(const std::vector<std::string> &labels, char c)
{
    for (const std::string &l : labels)
        if (l.find(c) != std::string::npos)
            return true;
    return false;
}

// A picture in memory decoded through a file of the directory.
DecodedPng decoded(const TempDir &dir, const VekBuffer &b)
{
    // Each call overwrites the same file, so one directory serves any number of pictures. The
    // result must be checked for ok by callers that need to know whether the decoding worked.
    writeFile(dir.file("decoded.png"), bytesOf(b));
    return decodePng(dir.file("decoded.png"));
}

// Draws three graphs with each mark and reads their axis labels back from the pixels. A mark of
// '\0' leaves the choice to the graph: ',' for the history, '.' for the temperature and the week.
// An explicit mark holds for all three.
TEST(Targets, TheDecimalMarkIsTheCallersChoice)
{
    TempDir dir;
    const int32_t small[] = {1, 2, 1, 2, 2, 1};       // history labels 0,5 1 1,5 ...
    const int32_t warm[] = {215, 180, 235, 201, 190}; // temperature labels 18.0 19.0 ...
    for (char mark : {'\0', '.', ','}) {
        VekBuffer history = {}, temperature = {};
        const VekOptions o = graphcheck::vekOptions(kNow, mark, VEK_COMPRESSION_DEFAULT);
        const VekTarget th = {nullptr, VekBufferWrite, &history, 1};
        const VekTarget tt = {nullptr, VekBufferWrite, &temperature, 1};
        ASSERT_EQ(VekDrawHistory(&th, 300, 200, "W", 2, 900, 6, small, &o), 0);
        ASSERT_EQ(VekDrawTemperature(&tt, 300, 200, "C", 1, 900, 5, warm, &o), 0);
        const std::vector<std::string> h = valueLabels(decoded(dir, history));
        const std::vector<std::string> t = valueLabels(decoded(dir, temperature));
        VekBuffer week = {};
        const VekTarget tw = {nullptr, VekBufferWrite, &week, 1};
        VekData *data = weekData();
        ASSERT_EQ(VekDrawWeek(&tw, 960, 600, data, &o), 0);
        slab_cbcontext_free(data, "test_targets", __LINE__);
        // The labels of the week's value axis end at column 94 instead of the default 45.
        const std::vector<std::string> w = valueLabels(decoded(dir, week), 94);
        VekBufferFree(&week);
        const char pointMark = mark ? mark : '.';
        EXPECT_TRUE(anyHas(w, pointMark)) << "week, mark '" << mark << "'";
        EXPECT_FALSE(anyHas(w, pointMark == ',' ? '.' : ',')) << "week, mark '" << mark << "'";
        const char historyMark = mark ? mark : ',', temperatureMark = mark ? mark : '.';
        EXPECT_TRUE(anyHas(h, historyMark)) << "history, mark '" << mark << "'";
        EXPECT_FALSE(anyHas(h, historyMark == ',' ? '.' : ',')) << "history, mark '" << mark << "'";
        EXPECT_TRUE(anyHas(t, temperatureMark)) << "temperature, mark '" << mark << "'";
        EXPECT_FALSE(anyHas(t, temperatureMark == ',' ? '.' : ','))
            << "temperature, mark '" << mark << "'";
        VekBufferFree(&history);
        VekBufferFree(&temperature);
    }
}

// The encoders themselves stop at a refused write: nothing more reaches the sink.
struct CountingSink {
    int calls = 0, failAt = -1, afterFailure = 0;
};

// Unlike failingWrite it sets no errno. With failAt = 1, call 0 is accepted, call 1 is refused,
// and any further call is refused as well and counted in afterFailure.
int32_t countingWrite(void *context, const void *, size_t)
{
    CountingSink *s = static_cast<CountingSink *>(context);
    const int call = s->calls++;
    if (s->failAt >= 0 && call > s->failAt)
        ++s->afterFailure;
    return s->failAt >= 0 && call >= s->failAt ? -1 : 0;
}

// Calls the encoders directly, without the device in between, so the stop is shown to be theirs.
// As before, a full run counts the writes and each is then refused in turn; scale 3 is included so
// that enlarged rows are covered too.
TEST(Encoders, StopAtTheFirstRefusedWrite)
{
    uint8_t pixels[6 * 5] = {};
    // The indices run 0, 1, 2, 0 and so on, and stay within the three palette entries that the
    // image declares.
    for (size_t i = 0; i < sizeof pixels; ++i)
        pixels[i] = uint8_t(i % 3);
    uint8_t palette[256][4] = {{0, 0, 0, 255}, {10, 20, 30, 255}, {200, 100, 50, 128}};
    EncodeImage image = {pixels, 6, 5, 6, palette, 3};
    for (int32_t scale : {1, 3})
        for (auto encode : {EncodePng, EncodeBmp}) {
            image.scale = scale;
            CountingSink whole;
            ASSERT_EQ(encode(image, {countingWrite, &whole}), 0);
            for (int failAt = 0; failAt < whole.calls; ++failAt) {
                CountingSink s;
                s.failAt = failAt;
                // The encoders return the reason itself, a positive errno value, where grClose
                // returns -1 and leaves the reason to VekLastError. This sink gives none, so it is
                // EIO.
                EXPECT_EQ(encode(image, {countingWrite, &s}), EIO)
                    << "scale " << scale << ", refused call " << failAt;
                EXPECT_EQ(s.afterFailure, 0) << "scale " << scale << ", refused call " << failAt;
            }
        }
}

// Every compression choice gives the picture's pixels and palette; only the deflate differs.
TEST(Targets, EveryCompressionDecodesToTheSamePicture)
{
    TempDir dir;
    const int32_t choices[] = {VEK_COMPRESSION_FAST, VEK_COMPRESSION_SMALL,
                               VEK_COMPRESSION_LEVEL(0), VEK_COMPRESSION_LEVEL(1),
                               VEK_COMPRESSION_LEVEL(9)};
    for (const GraphPair &g : kGraphs) {
        VekBuffer plain = {};
        const VekTarget toPlain = {nullptr, VekBufferWrite, &plain, 1};
        const VekOptions defaults = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT);
        ASSERT_EQ(g.family(toPlain, defaults), 0) << g.name;
        const DecodedPng reference = decoded(dir, plain);
        ASSERT_TRUE(reference.ok) << reference.error;
        for (int32_t c : choices) {
            VekBuffer packed = {};
            const VekTarget toPacked = {nullptr, VekBufferWrite, &packed, 1};
            const VekOptions options = graphcheck::vekOptions(kNow, 0, c);
            ASSERT_EQ(g.family(toPacked, options), 0) << g.name << " " << c;
            const DecodedPng png = decoded(dir, packed);
            ASSERT_TRUE(png.ok) << g.name << " " << c << ": " << png.error;
            // The files differ in their compressed bytes, so the decoded indices and palettes are
            // compared instead.
            EXPECT_EQ(png.indices, reference.indices) << g.name << " " << c;
            EXPECT_EQ(png.palette, reference.palette) << g.name << " " << c;
            if (c == VEK_COMPRESSION_LEVEL(0)) {
                EXPECT_GT(packed.size, plain.size) << g.name << ": stored, not deflated";
            }
            VekBufferFree(&packed);
        }
        VekBufferFree(&plain);
    }
    // BMP files are not deflated: every choice writes the same bytes.
    VekBuffer a = {}, b = {};
    const VekTarget ta = {nullptr, VekBufferWrite, &a, 0}, tb = {nullptr, VekBufferWrite, &b, 0};
    const VekOptions fast = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_FAST);
    const VekOptions plain = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT);
    ASSERT_EQ(VekDrawHistory(&ta, 200, 120, "W", 2, 900, 10, kSamples, &fast), 0);
    ASSERT_EQ(VekDrawHistory(&tb, 200, 120, "W", 2, 900, 10, kSamples, &plain), 0);
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    VekBufferFree(&a);
    VekBufferFree(&b);
    // The plain number 9 is refused although VEK_COMPRESSION_LEVEL(9) was accepted above: the
    // macro maps a level to another value, and a caller has to go through it.
    for (int32_t bad : {3, 9, 20, -1}) {
        const VekOptions o = graphcheck::vekOptions(kNow, 0, bad);
        EXPECT_EQ(VekDrawHistory(&ta, 200, 120, "W", 2, 900, 10, kSamples, &o), -1) << bad;
        EXPECT_EQ(VekLastError(), EINVAL) << bad;
    }
}

// A picture's size, palette and indices (top row first), from PNG or BMP bytes.
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<RGBA> palette;
    std::vector<uint8_t> indices;
};

// Least significant byte first: 2C 01 00 00 gives 300. The at() calls throw on a picture that is
// too short, so a truncated one fails the test instead of being read past its end.
uint32_t littleEndian(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

Pixels pixelsOf(const TempDir &dir, const VekBuffer &buffer, int32_t png)
{
    Pixels p;
    // The PNG comes decoded already, with its rows from the top; the BMP is taken apart by hand
    // below and brought to the same form.
    if (png) {
        const DecodedPng d = decoded(dir, buffer);
        EXPECT_TRUE(d.ok) << d.error;
        return {d.width, d.height, d.palette, d.indices};
    }
    const std::vector<uint8_t> b = bytesOf(buffer);
    // A BMP has a file header of 14 bytes and an info header of 40, with width and height at
    // offsets 18 and 22. The palette follows at 54, and after its 256 entries of 4 bytes the
    // pixels begin at 54 + 1024 = 1078.
    p.width = littleEndian(b, 18);
    p.height = littleEndian(b, 22);
    // Palette entries are stored blue, green, red and a fourth byte that is not a colour, hence
    // the offsets 2, 1, 0. The alpha is set to 255 because the BMP's colours are opaque.
    for (size_t e = 0; e < 256; ++e)
        p.palette.push_back({b.at(54 + 4 * e + 2), b.at(54 + 4 * e + 1), b.at(54 + 4 * e), 255});
    // Rows of one byte per pixel are padded to a multiple of 4: a width of 61 takes 64 bytes, one
    // of 300 stays at 300.
    const size_t rowSize = (p.width + 3) & ~3u;
    EXPECT_EQ(b.size(), 1078 + rowSize * p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        const size_t row = 1078 + rowSize * (p.height - 1 - y); // rows bottom-up
        // Takes the width and leaves the padding out, so indices can be addressed as y * width + x
        // like those of a PNG.
        p.indices.insert(p.indices.end(), b.begin() + long(row), b.begin() + long(row + p.width));
    }
    return p;
}

// At scale s every pixel of the picture at scale 1 is an s x s block, in PNG and BMP alike.
TEST(Targets, AScaledPictureIsThePictureEnlargedBlockForBlock)
{
    TempDir dir;
    for (const GraphPair &g : kGraphs) {
        for (int32_t png : {1, 0}) {
            const std::string what = std::string(g.name) + (png ? " PNG" : " BMP");
            VekBuffer plain = {}, one = {};
            const VekTarget toPlain = {nullptr, VekBufferWrite, &plain, png};
            const VekTarget toOne = {nullptr, VekBufferWrite, &one, png};
            // Scale 0 means that the caller did not choose one; it must give the same bytes as the
            // explicit scale 1 below.
            VekOptions options = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT, 0);
            ASSERT_EQ(g.family(toPlain, options), 0) << what;
            options.scale = 1;
            ASSERT_EQ(g.family(toOne, options), 0) << what;
            EXPECT_EQ(bytesOf(one), bytesOf(plain)) << what << ": scale 1 is the default";
            const Pixels reference = pixelsOf(dir, plain, png);
            for (int32_t s : {2, 3}) {
                VekBuffer scaled = {};
                const VekTarget toScaled = {nullptr, VekBufferWrite, &scaled, png};
                options.scale = s;
                ASSERT_EQ(g.family(toScaled, options), 0) << what << " at " << s;
                const Pixels p = pixelsOf(dir, scaled, png);
                ASSERT_EQ(p.width, reference.width * uint32_t(s)) << what << " at " << s;
                ASSERT_EQ(p.height, reference.height * uint32_t(s)) << what << " at " << s;
                EXPECT_EQ(p.palette, reference.palette) << what << " at " << s;
                uint32_t wrong = 0;
                // At scale 3 the pixel x = 7, y = 4 must equal the reference at x = 2, y = 1, by
                // integer division. Differences are counted and checked once, so one shifted row
                // does not produce thousands of failures.
                for (uint32_t y = 0; y < p.height; ++y)
                    for (uint32_t x = 0; x < p.width; ++x)
                        wrong += p.indices[y * p.width + x] !=
                                 reference.indices[(y / s) * reference.width + x / s];
                EXPECT_EQ(wrong, 0u) << what << " at " << s << ": pixels off their block";
                VekBufferFree(&scaled);
            }
            VekBufferFree(&plain);
            VekBufferFree(&one);
        }
    }
    VekBuffer refused = {};
    const VekTarget toRefused = {nullptr, VekBufferWrite, &refused, 1};
    for (int32_t bad : {-1, 5, 16}) {
        const VekOptions o = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT, bad);
        EXPECT_EQ(VekDrawHistory(&toRefused, 200, 120, "W", 2, 900, 10, kSamples, &o), -1) << bad;
        EXPECT_EQ(VekLastError(), EINVAL) << bad;
    }
    EXPECT_EQ(refused.size, 0u);
}

// ---- The dark theme ----

// WCAG relative luminance of an sRGB colour, and the contrast ratio of two.
double luminance(const RGBA &c)
{
    // Undoes the sRGB curve for one channel, which is linear near black and a power above that.
    // The weights below add up to 1, so black has luminance 0 and white 1.
    auto linear = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The lighter colour goes on top of the fraction whatever the order of the arguments, so the
// result is at least 1. Black and white give 1.05 / 0.05 = 21, the largest ratio there is.
double contrast(const RGBA &a, const RGBA &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// c as it shows over the opaque colour under.
RGBA over(const RGBA &c, const RGBA &under)
{
    // A channel of 200 with alpha 128 over 0 gives 200 * 128 / 255 = 100.4, rounded to 100. Alpha
    // 255 returns the top colour and alpha 0 the one below. The result is opaque, so it can go
    // into contrast().
    auto mix = [&](uint8_t top, uint8_t bottom) {
        return uint8_t(std::lround((top * c.a + bottom * (255 - c.a)) / 255.0));
    };
    return {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), 255};
}

// The gr palette a graph picture of the theme draws with, read from an open picture.
std::vector<RGBA> themePalette(int32_t theme, int32_t transparent)
{
    VekBuffer sink = {};
    GrRequest request = GrFileRequest("unused", 1, kNow);
    // Replaces the file target of the request by a sink in memory, so no file named "unused" is
    // created.
    request.target = {nullptr, VekBufferWrite, &sink, 1};
    request.theme = theme;
    GC *gc = GrOpenPicture(request, 8, 8, transparent);
    std::vector<RGBA> palette;
    if (!gc)
        return palette;
    // The palette is read while the picture is open, because the record belongs to the GC that
    // grClose gives up. On a failed open the result is empty, which callers must check before they
    // index it by GrColour.
    for (uint32_t i = 0; i < GR_PALETTE_SIZE; ++i) {
        const uint32_t v = GCRecordOf(gc)->grPalette[i];
        palette.push_back({uint8_t(GetColorRed(v)), uint8_t(GetColorGreen(v)),
                           uint8_t(GetColorBlue(v)), uint8_t(GetColorAlpha(v))});
    }
    grClose(gc);
    VekBufferFree(&sink);
    return palette;
}

// Every colour pair that meets in a dark picture, against its bar: text 4.5:1, a series,
// tick or mark 3:1 (the bar for graphics), a grid or frame line and a band 1.3:1 against
// what it lies on, so that it stays visible without competing with the series.
TEST(DarkTheme, EveryPairThatMeetsKeepsItsContrast)
{
    // front is the colour drawn and back the one it lies on; bar is the least contrast the two
    // must have, and what names the pair in a failure message.
    struct Pair {
        GrColour front, back;
        double bar;
        const char *what;
    };
    const Pair pairs[] = {
        {GR_TEXT, GR_BACKGROUND, 4.5, "labels, captions and titles"},
        {GR_TEXT, GR_WHITE, 4.5, "powerline labels"},
        {GR_TEXT, GR_DAY_ODD, 4.5, "week dates on odd days"},
        {GR_TEXT, GR_DAY_EVEN, 4.5, "week dates on even days"},
        {GR_BLACK, GR_DAY_ODD, 4.5, "hour labels on odd days"},
        {GR_BLACK, GR_DAY_EVEN, 4.5, "hour labels on even days"},
        {GR_ORANGE, GR_BACKGROUND, 4.5, "error-ratio labels"},
        {GR_BLACK, GR_BACKGROUND, 3, "ticks"},
        {GR_BLACK, GR_PLOT, 3, "outlines and zero axes"},
        {GR_TEXT, GR_PLOT, 3, "the history's zero row"},
        {GR_CURVE, GR_PLOT, 3, "history curve, fill rate"},
        {GR_CURVE, GR_AREA, 3, "fill rate over its area"},
        {GR_REF_RATE, GR_PLOT, 3, "reference rate"},
        {GR_REF_RATE, GR_AREA, 3, "reference rate over the area"},
        {GR_RATE1, GR_PLOT, 3, "rate 1"},
        {GR_RATE1, GR_AREA, 3, "rate 1 over the area"},
        {GR_RATE2, GR_PLOT, 3, "rate 2"},
        {GR_RATE2, GR_AREA, 3, "rate 2 over the area"},
        {GR_ORANGE, GR_PLOT, 3, "temperature, older bars, error ratios"},
        {GR_ORANGE, GR_AREA, 3, "error ratios over the area"},
        {GR_NEWEST_BAR, GR_PLOT, 3, "newest bar"},
        {GR_HIGHLIGHT, GR_BACKGROUND, 3, "highlighted time lines"},
        {GR_HIGHLIGHT, GR_PLOT, 3, "highlighted time lines in the plot"},
        {GR_EVENTS_FEW, GR_DAY_ODD, 3, "event marks on odd days"},
        {GR_EVENTS_FEW, GR_DAY_EVEN, 3, "event marks on even days"},
        {GR_EVENTS_MANY, GR_DAY_ODD, 3, "many-event marks on odd days"},
        {GR_EVENTS_MANY, GR_DAY_EVEN, 3, "many-event marks on even days"},
        {GR_DOT_IN_ZONE, GR_PLOT, 3, "powerline dots in the zone"},
        {GR_DOT, GR_PLOT, 3, "powerline dots beyond it"},
        {GR_FRAME, GR_PLOT, 1.3, "frames and week grid"},
        {GR_FRAME, GR_BACKGROUND, 1.3, "frames and axis ticks"},
        {GR_GRID, GR_PLOT, 1.3, "grid lines"},
        {GR_AREA, GR_PLOT, 1.3, "areas under the curves"},
        {GR_PALE_YELLOW, GR_PLOT, 1.3, "bands of unknown samples"},
        {GR_PLOT, GR_BACKGROUND, 1.3, "plot on the page"},
        {GR_DAY_ODD, GR_DAY_EVEN, 1.3, "odd and even days"},
    };
    for (int32_t transparent : {1, 0}) {
        const std::vector<RGBA> palette = themePalette(VEK_THEME_DARK, transparent);
        ASSERT_EQ(palette.size(), size_t(GR_PALETTE_SIZE));
        // The page under the picture: the background's own colour, opaque.
        const RGBA page = {palette[GR_BACKGROUND].r, palette[GR_BACKGROUND].g,
                           palette[GR_BACKGROUND].b, 255};
        for (const Pair &p : pairs) {
            // With opaque shades the two day colours are not used in any picture, so pairs with
            // one of them are checked in the translucent pass alone.
            const auto isDay = [](GrColour c) { return c == GR_DAY_ODD || c == GR_DAY_EVEN; };
            if (!transparent && (isDay(p.front) || isDay(p.back)))
                continue; // day shades are drawn in the week only, translucent
            // Contrast is defined for opaque colours, so both are first composed over the page;
            // for a colour that is opaque already this changes nothing.
            const RGBA front = over(palette[p.front], page), back = over(palette[p.back], page);
            EXPECT_GE(contrast(front, back), p.bar)
                << p.what << (transparent ? " (translucent shades)" : "");
        }
    }
}

// The pictures of either theme as their colours: index map and palette as RGBA per pixel.
std::vector<RGBA> coloursOf(const Pixels &p)
{
    // Resolving the indices lets pictures be compared by what they show, even if their palettes
    // are ordered differently. at() throws on an index outside the palette.
    std::vector<RGBA> colours;
    for (uint8_t i : p.indices)
        colours.push_back(p.palette.at(i));
    return colours;
}

// Packs a colour into one number, so that it can serve as a key in a map. Different colours give
// different keys: 200, 30, 30 with alpha 255 becomes C81E1EFF.
uint32_t key(const RGBA &c)
{
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

// A dark picture draws the light one's shapes, every colour swapped for its dark
// counterpart: no two colours of the light picture merge, and none splits. A BMP shows
// the PNG's translucent colours composed over the dark page, as a page would show them.
TEST(DarkTheme, EveryGraphDrawsTheSameShapesInTheDarkColours)
{
    TempDir dir;
    const std::vector<RGBA> dark = themePalette(VEK_THEME_DARK, 1);
    ASSERT_FALSE(dark.empty());
    const RGBA page = {dark[GR_BACKGROUND].r, dark[GR_BACKGROUND].g, dark[GR_BACKGROUND].b, 255};
    for (const GraphPair &g : kGraphs) {
        // Indexed by the png flag: 0 holds the dark BMP and 1 the dark PNG, kept for the
        // comparison after both formats are drawn.
        Pixels byFormat[2];
        for (int32_t png : {1, 0}) {
            const std::string what = std::string(g.name) + (png ? " PNG" : " BMP");
            VekBuffer light = {}, night = {};
            const VekTarget toLight = {nullptr, VekBufferWrite, &light, png};
            const VekTarget toNight = {nullptr, VekBufferWrite, &night, png};
            VekOptions options =
                graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT, 0, VEK_THEME_LIGHT);
            ASSERT_EQ(g.family(toLight, options), 0) << what;
            options.theme = VEK_THEME_DARK;
            ASSERT_EQ(g.family(toNight, options), 0) << what;
            const std::vector<RGBA> l = coloursOf(pixelsOf(dir, light, png));
            byFormat[png] = pixelsOf(dir, night, png);
            const std::vector<RGBA> d = coloursOf(byFormat[png]);
            ASSERT_EQ(l.size(), d.size()) << what;
            // One map for each direction. A light colour that meets two dark ones is a split and
            // appears in the first; a dark colour that stands for two light ones is a merge and
            // appears in the second.
            std::map<uint32_t, uint32_t> toDark, toLightColour;
            uint32_t splits = 0, merges = 0;
            for (size_t i = 0; i < l.size(); ++i) {
                // emplace stores the partner of a colour at its first pixel and afterwards returns
                // the stored one. If light A was first seen with dark X, a later pixel with A and
                // Y finds X, and the difference counts as 1.
                splits += toDark.emplace(key(l[i]), key(d[i])).first->second != key(d[i]);
                merges += toLightColour.emplace(key(d[i]), key(l[i])).first->second != key(l[i]);
            }
            EXPECT_EQ(splits, 0u) << what << ": a light colour drawn in two dark ones";
            EXPECT_EQ(merges, 0u) << what << ": two light colours drawn in one dark one";
            // Pixel 0 is the top left corner, which no graph draws on. It is composed over the
            // page first because the PNG's background may be translucent.
            EXPECT_EQ(over(d[0], page), page) << what << ": the corner is the dark page";
            VekBufferFree(&light);
            VekBufferFree(&night);
        }
        const Pixels &png = byFormat[1], &bmp = byFormat[0];
        ASSERT_EQ(png.indices.size(), bmp.indices.size()) << g.name;
        uint32_t off = 0;
        for (size_t i = 0; i < png.indices.size(); ++i) {
            const RGBA shown = over(png.palette.at(png.indices[i]), page);
            const RGBA stored = bmp.palette.at(bmp.indices[i]);
            // One step of difference per channel is allowed, since the device and over() may round
            // the same mixture differently. The subtraction is done in int, so a negative
            // difference does not wrap.
            off += std::abs(shown.r - stored.r) > 1 || std::abs(shown.g - stored.g) > 1 ||
                   std::abs(shown.b - stored.b) > 1;
        }
        EXPECT_EQ(off, 0u) << g.name << ": BMP pixels not the PNG's over the dark page";
    }
    VekBuffer refused = {};
    const VekTarget toRefused = {nullptr, VekBufferWrite, &refused, 1};
    for (int32_t bad : {-1, 2}) {
        const VekOptions o = graphcheck::vekOptions(kNow, 0, VEK_COMPRESSION_DEFAULT, 0, bad);
        EXPECT_EQ(VekDrawHistory(&toRefused, 200, 120, "W", 2, 900, 10, kSamples, &o), -1) << bad;
        EXPECT_EQ(VekLastError(), EINVAL) << bad;
    }
}

} // namespace
