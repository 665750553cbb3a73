// Threads breaking the one-picture rule: a second picture opened while one is
// open, from any thread, is refused with -1 (reason EBUSY) and harms neither
// picture; two threads drawing in a loop get 0 or -1 and every picture
// written is whole; the built-in allocator serves a third thread meanwhile.
// Run under ThreadSanitizer as well (make tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

// The draw helpers pass fixed samples and a fixed time, so repeated calls are expected to write
// identical bytes, and the loop test compares files on that basis. The first test holds a picture
// open on the main thread while another thread is refused, then closes it and lets a new thread
// draw. The second draws both references alone, then releases two drawers and an allocator thread
// with one flag. Results cross threads in plain variables that are read after join().
const int32_t kSamples[] = {120, 340, 80, 0, 260, 410, 190, 55, 300, 230, 15, 90};
const int32_t kTemperatures[] = {215, 180, -35, 20, 64, -120, 5, 77};
constexpr int64_t kNow = 1718445600; // a Saturday, 10:00 UTC

int32_t drawHistory(const std::string &base)
{
    return ZovCreateImageAt(base.c_str(), 200, 120, "W", 2, 900, 12, kSamples, kNow);
}

int32_t drawTemperature(const std::string &base)
{
    // Each call gets its own writable copy, so the constant table stays the same for the next call
    // whatever happens to the buffer.
    std::vector<int32_t> v(std::begin(kTemperatures), std::end(kTemperatures));
    return ZovCreateTempImageAt(base.c_str(), 160, 100, "C", 1, 60, int32_t(v.size()), v.data(),
                                kNow);
}

uint32_t liveBlocks()
{
    SlabStats s;
    SlabGetStats(&s);
    return s.liveBlocks;
}

TEST(Threads, APictureOpenRefusesAnotherFromAnyThread)
{
    TempDir dir;
    GC *held = grInit(dir.file("held").c_str(), 40, 30, 1);
    ASSERT_NE(held, nullptr);
    int32_t result = 0, reason = 0;
    // Starts as a non-null marker, so the null check below proves that the refused grInit() really
    // returned null.
    GC *second = reinterpret_cast<GC *>(1);
    int32_t secondReason = 0;
    // The reason is kept per thread, so it is read inside this thread and right after each call,
    // before the next call can replace it.
    std::thread other([&] {
        result = drawHistory(dir.file("other"));
        reason = VekLastError();
        second = grInit(dir.file("second").c_str(), 10, 10, 0);
        secondReason = VekLastError();
    });
    other.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(reason, EBUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(secondReason, EBUSY);
    EXPECT_EQ(g_pGCList, held) << "the refused pictures left no GC registered";
    EXPECT_EQ(VekLastError(), 0) << "each thread has its own reason";

    grSetColorEntry(held, 9, 200, 30, 30);
    grSetColor(held, 9);
    // The line ends at (39, 29), the last pixel of the 40 by 30 picture. Entry 9 is expected back
    // as index 1, so file indices are not entry numbers.
    grLine(held, 0, 0, 39, 29);
    ASSERT_EQ(grClose(held), 0);
    const DecodedPng png = decodePng(dir.file("held.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.index(39, 29), 1) << "the open picture was not disturbed";
    EXPECT_EQ(dir.list(), std::vector<std::string>{"held.png"});

    std::thread after([&] { result = drawHistory(dir.file("other")); });
    after.join();
    EXPECT_EQ(result, 0) << "closed, the device serves the next thread";
}

// Each drawing thread fills its own tally and the main thread reads it after join(), so plain
// members need no lock.
struct Tally {
    int written = 0;
    int refused = 0;
    std::vector<std::string> faults;
};

// Draws in a loop until it has written `want` pictures; every result is 0
// (the picture equals the reference) or -1 with EBUSY.
void drawLoop(const std::function<int32_t(const std::string &)> &draw, const std::string &base,
              const std::vector<uint8_t> &reference, int want, const std::atomic<bool> &go,
              Tally *tally)
{
    while (!go.load())
        std::this_thread::yield();
    // The cap ends the loop if refusals never stop; the test then fails on the count of written
    // pictures instead of hanging.
    for (int attempt = 0; tally->written < want && attempt < 100000; ++attempt) {
        const int32_t r = draw(base);
        const int32_t reason = VekLastError();
        if (r == 0) {
            ++tally->written;
            if (readFile(base + ".png") != reference)
                tally->faults.push_back("a written picture differs from the reference");
        } else if (r == -1 && reason == EBUSY) {
            ++tally->refused;
            std::this_thread::yield();
        } else {
            tally->faults.push_back("result " + std::to_string(r) + ", reason " +
                                    std::strerror(reason));
        }
    }
}

TEST(Threads, TwoThreadsDrawingInALoopGetWholePicturesOrARefusal)
{
    TempDir dir;
    ASSERT_EQ(drawHistory(dir.file("history-ref")), 0);
    ASSERT_EQ(drawTemperature(dir.file("temperature-ref")), 0);
    const std::vector<uint8_t> historyRef = readFile(dir.file("history-ref.png"));
    const std::vector<uint8_t> temperatureRef = readFile(dir.file("temperature-ref.png"));
    const uint32_t live = liveBlocks();

    constexpr int kWant = 25;
    std::atomic<bool> go{false}, drawing{true};
    Tally history, temperature;
    // std::thread copies its arguments, so the reference picture and the flag go through std::cref
    // and the tally through a pointer.
    std::thread a(drawLoop, drawHistory, dir.file("history"), std::cref(historyRef), kWant,
                  std::cref(go), &history);
    std::thread b(drawLoop, drawTemperature, dir.file("temperature"), std::cref(temperatureRef),
                  kWant, std::cref(go), &temperature);
    // A host thread using the exported allocator meanwhile.
    uint64_t hostBlocks = 0;
    std::thread host([&] {
        while (!go.load())
            std::this_thread::yield();
        while (drawing.load()) {
            void *blocks[8];
            for (void *&block : blocks)
                block = slab_dmalloc(48, "test_threads", __LINE__);
            for (void *block : blocks)
                slab_cbcontext_free(block, "test_threads", __LINE__);
            hostBlocks += 8;
        }
    });
    go.store(true);
    a.join();
    b.join();
    // Cleared once both drawers are done, so the allocator runs alongside them throughout. It must
    // come before host.join(), as the host loop ends on this flag.
    drawing.store(false);
    host.join();

    for (const Tally *t : {&history, &temperature}) {
        EXPECT_EQ(t->written, kWant);
        EXPECT_TRUE(t->faults.empty()) << t->faults.size() << " faults, first: " << t->faults[0];
    }
    EXPECT_GT(hostBlocks, 0u);
    EXPECT_EQ(liveBlocks(), live) << "every block released exactly once";
    EXPECT_EQ(g_pGCList, nullptr);
    // The number of refusals depends on scheduling, so it is recorded and not checked.
    RecordProperty("refused", history.refused + temperature.refused);
}

} // namespace
