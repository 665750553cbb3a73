// Pictures on a target: a file by base name or the caller's sink. The sink
// receives exactly the bytes of the file; a sink that refuses a write ends the
// picture there, with its reason, and is not called again; the memory sink
// gathers a picture in one block.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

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

uint32_t liveBlocks()
{
    SlabStats s;
    SlabGetStats(&s);
    return s.liveBlocks;
}

// The picture drawn into a file by grInit, as the reference.
std::vector<uint8_t> drawnToFile(const TempDir &dir, int32_t png)
{
    GC *gc = grInit(dir.file("file").c_str(), 61, 38, png);
    if (!gc)
        return {};
    drawScene(gc);
    if (grClose(gc) != 0)
        return {};
    return readFile(dir.file(png ? "file.png" : "file.bmp"));
}

TEST(Targets, EveryTargetWritesTheBytesOfTheFile)
{
    TempDir dir;
    for (int32_t png : {1, 0}) {
        const std::vector<uint8_t> reference = drawnToFile(dir, png);
        ASSERT_FALSE(reference.empty());

        VekBuffer buffer = {};
        const VekTarget memory = {nullptr, VekBufferWrite, &buffer, png};
        GC *gc = grInitTarget(&memory, 61, 38);
        ASSERT_NE(gc, nullptr);
        drawScene(gc);
        ASSERT_EQ(grClose(gc), 0);
        EXPECT_EQ(VekLastError(), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size), reference)
            << (png ? "PNG" : "BMP");
        VekBufferFree(&buffer);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0u);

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

struct Refused {
    const char *name;
    VekTarget target;
    bool nullTarget;
    int32_t width;
};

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
    EXPECT_EQ(g_pGCList, nullptr);
    EXPECT_EQ(buffer.size, 0u);
}

// A writer that takes every call until call number failAt (0 the first), where it
// returns -1 with errno set to reason; it counts the calls made after that.
struct FailingWriter {
    int calls = 0;
    int failAt = -1;
    int32_t reason = 0;
    int callsAfterFailure = 0;
    size_t bytes = 0;
};

int32_t failingWrite(void *context, const void *, size_t size)
{
    FailingWriter *w = static_cast<FailingWriter *>(context);
    const int call = w->calls++;
    if (w->failAt >= 0 && call > w->failAt) {
        ++w->callsAfterFailure;
        return -1;
    }
    if (call == w->failAt) {
        errno = w->reason;
        return -1;
    }
    w->bytes += size;
    return 0;
}

int32_t drawTo(FailingWriter *writer, int32_t png)
{
    const VekTarget target = {nullptr, failingWrite, writer, png};
    GC *gc = grInitTarget(&target, 61, 38);
    if (!gc)
        return -2;
    drawScene(gc);
    return grClose(gc);
}

TEST(Targets, AWriterRefusingAnyCallEndsThePictureWithItsReason)
{
    const uint32_t live = liveBlocks();
    for (int32_t png : {1, 0}) {
        FailingWriter whole;
        ASSERT_EQ(drawTo(&whole, png), 0);
        ASSERT_GT(whole.calls, 1);
        for (int failAt = 0; failAt < whole.calls; ++failAt) {
            FailingWriter w;
            w.failAt = failAt;
            w.reason = failAt % 2 ? ENOSPC : 0; // no errno: the reason is EIO
            const std::string what =
                std::string(png ? "PNG" : "BMP") + ", refused call " + std::to_string(failAt);
            EXPECT_EQ(drawTo(&w, png), -1) << what;
            EXPECT_EQ(VekLastError(), failAt % 2 ? ENOSPC : EIO) << what;
            EXPECT_EQ(w.calls, failAt + 1) << what << ": the writer is not called again";
            EXPECT_EQ(w.callsAfterFailure, 0) << what;
            EXPECT_LT(w.bytes, whole.bytes) << what;
            EXPECT_EQ(liveBlocks(), live) << what << ": everything released";
        }
    }
    FailingWriter again;
    EXPECT_EQ(drawTo(&again, 1), 0) << "the device is free for the next picture";
}

TEST(Targets, TheMemorySinkGrowsAndReportsMemoryRunningOut)
{
    VekBuffer buffer = {};
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3000; ++i) {
        const uint8_t chunk[7] = {uint8_t(i), uint8_t(i >> 8), 1, 2, 3, 4, 5};
        ASSERT_EQ(VekBufferWrite(&buffer, chunk, sizeof chunk), 0);
        expected.insert(expected.end(), chunk, chunk + sizeof chunk);
    }
    EXPECT_EQ(VekBufferWrite(&buffer, nullptr, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size), expected);
    EXPECT_GE(buffer.capacity, buffer.size);
    VekBufferFree(&buffer);
    VekBufferFree(nullptr);

    errno = 0;
    EXPECT_EQ(VekBufferWrite(nullptr, "x", 1), -1);
    EXPECT_EQ(errno, EINVAL);

    // No memory for the block: the write fails with ENOMEM and keeps what it had.
    ASSERT_EQ(VekBufferWrite(&buffer, "ab", 2), 0);
    SlabFailAfter(1);
    errno = 0;
    EXPECT_EQ(VekBufferWrite(&buffer, expected.data(), 5000), -1);
    EXPECT_EQ(errno, ENOMEM);
    SlabFailAfter(0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer.data), buffer.size), "ab");
    VekBufferFree(&buffer);
}

// The memory sink as a picture's writer, its block's allocation failing: the picture fails
// with the reason the sink left.
int32_t writeWithoutMemory(void *context, const void *data, size_t size)
{
    SlabFailAfter(1);
    const int32_t result = VekBufferWrite(context, data, size);
    SlabFailAfter(0);
    return result;
}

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

} // namespace
