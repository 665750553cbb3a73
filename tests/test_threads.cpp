// Threads breaking the one-picture rule: a second picture opened while one is
// open, from any thread, is refused with -1 (reason EBUSY) and harms neither
// picture; two threads drawing in a loop get 0 or -1 and every picture
// written is whole; the built-in allocator serves a third thread meanwhile.
// The raw registry calls: OpenGC opens only the calling thread's own GC, and
// a GC that did not open the picture can neither close it nor draw into it.
// Run under ThreadSanitizer as well (make tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

const int32_t kSamples[] = {120, 340, 80, 0, 260, 410, 190, 55, 300, 230, 15, 90};
const int32_t kTemperatures[] = {215, 180, -35, 20, 64, -120, 5, 77};
constexpr int64_t kNow = 1718445600; // a Saturday, 10:00 UTC

int32_t drawHistory(const std::string &base)
{
    return ZovCreateImageAt(base.c_str(), 200, 120, "W", 2, 900, 12, kSamples, kNow);
}

int32_t drawTemperature(const std::string &base)
{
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
    GC *second = reinterpret_cast<GC *>(1);
    int32_t secondReason = 0;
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
    drawing.store(false);
    host.join();

    for (const Tally *t : {&history, &temperature}) {
        EXPECT_EQ(t->written, kWant);
        EXPECT_TRUE(t->faults.empty()) << t->faults.size() << " faults, first: " << t->faults[0];
    }
    EXPECT_GT(hostBlocks, 0u);
    EXPECT_EQ(liveBlocks(), live) << "every block released exactly once";
    EXPECT_EQ(g_pGCList, nullptr);
    RecordProperty("refused", history.refused + temperature.refused);
}

// A thread of its own that runs one step at a time, so that a test can act
// as several threads in a fixed order.
class Worker
{
  public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker()
    {
        run(nullptr);
        thread_.join();
    }
    // Runs step on the worker's thread and waits for it; null ends the worker.
    void run(std::function<void()> step)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        step_ = std::move(step);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
    }

  private:
    void loop()
    {
        for (bool more = true; more;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            more = bool(step_);
            if (more)
                step_();
            pending_ = false;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> step_;
    bool pending_ = false;
    std::thread thread_;
};

// A few colours and shapes through the slots that reach the frame and palette.
void drawScene(GC *gc)
{
    GSetFGColor(gc, SetColorRGB(200, 30, 30));
    GDrawLineCoord(gc, 0, 0, 39, 29);
    GSetFGColor(gc, SetColorRGB(30, 30, 200));
    GSetBGColor(gc, SetColorRGB(30, 200, 30));
    grFillRect(gc, 5, 5, 15, 12);
    grCircle(gc, 28, 10, 6);
    GDrawPointCoord(gc, 2, 27);
    GDrawTextCoord(gc, 1, 15, "7");
}

std::vector<uint8_t> sceneAlone(const TempDir &dir)
{
    GC *gc = grInit(dir.file("alone").c_str(), 40, 30, 1);
    if (!gc)
        return {};
    drawScene(gc);
    grClose(gc);
    return readFile(dir.file("alone.png"));
}

TEST(Threads, AnOpenOpensOnlyTheCallingThreadsOwnGC)
{
    TempDir dir;
    const std::string baseA = dir.file("a"), baseB = dir.file("b");
    GBmpOpenParams paramsA = {baseA.c_str(), 40, 30, 1};
    GBmpOpenParams paramsB = {baseB.c_str(), 20, 10, 1};
    Worker a, b;
    GC *gcA = nullptr, *gcB = nullptr, *opened = nullptr;
    a.run([&] { gcA = RegisterDeviceGC(&gbmpdev); });
    b.run([&] { gcB = RegisterDeviceGC(&gbmpdev); });
    ASSERT_NE(gcA, nullptr);
    ASSERT_NE(gcB, nullptr);
    ASSERT_EQ(g_pGCList, gcB) << "B registered last";

    EXPECT_EQ(OpenGC("BMP", &paramsA), nullptr) << "this thread registered no GC";
    EXPECT_EQ(VekLastError(), ENODEV);
    a.run([&] { opened = OpenGC("BMP", &paramsA); });
    EXPECT_EQ(opened, gcA) << "A opens its own GC, not the newest one";
    int32_t reason = 0;
    b.run([&] {
        opened = OpenGC("BMP", &paramsB);
        reason = VekLastError();
    });
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(reason, EBUSY) << "B's own GC waits for A's picture";

    int32_t closed = -1;
    a.run([&] {
        drawScene(gcA);
        closed = CloseGC(gcA);
        FreeGC(gcA);
    });
    EXPECT_EQ(closed, 0);
    b.run([&] {
        opened = OpenGC("BMP", &paramsB);
        reason = VekLastError();
        GSetBGColor(gcB, SetColorRGB(0, 0, 0));
        GClear(gcB);
        closed = CloseGC(gcB);
        FreeGC(gcB);
    });
    EXPECT_EQ(opened, gcB);
    EXPECT_EQ(reason, 0) << "a successful open clears the earlier refusal's reason";
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(g_pGCList, nullptr);
    const DecodedPng pngA = decodePng(baseA + ".png"), pngB = decodePng(baseB + ".png");
    ASSERT_TRUE(pngA.ok) << pngA.error;
    ASSERT_TRUE(pngB.ok) << pngB.error;
    EXPECT_EQ(pngA.width, 40u) << "A's picture has A's size";
    EXPECT_EQ(pngA.at(39, 29), (RGBA{200, 30, 30, 255})) << "and A's drawing";
    EXPECT_EQ(pngB.width, 20u) << "B's picture has B's size";
}

// What another GC may try while a picture is open; none of it may reach the picture.
struct StrayCall {
    const char *name;
    std::function<int32_t(GC *)> call; // its result
    int32_t result;
    int32_t reason; // VekLastError() after it (0: left as the registration set it)
};

const StrayCall kStrayCalls[] = {
    {"CloseGC", [](GC *gc) { return CloseGC(gc); }, -1, EBADF},
    {"CloseGC twice",
     [](GC *gc) {
         CloseGC(gc);
         return CloseGC(gc);
     },
     -1, EBADF},
    {"colours and drawing",
     [](GC *gc) {
         drawScene(gc);
         GSetFGColor(gc, SetColorRGB(1, 2, 3));
         GSetBGColor(gc, SetColorRGB(4, 5, 6));
         grFillRect(gc, 0, 0, 39, 29);
         GClear(gc);
         for (int32_t y = 0; y < 30; ++y)
             for (int32_t x = 0; x < 40; ++x)
                 GCDrawPixelCoord(gc, x, y); // the generic pixel slot
         return 0;
     },
     0, 0},
    {"its size", [](GC *gc) { return GGetWidth(gc) + GGetHeight(gc); }, 0, 0},
};

TEST(Threads, AGCThatDidNotOpenThePictureLeavesItAlone)
{
    TempDir dir;
    const std::vector<uint8_t> reference = sceneAlone(dir);
    ASSERT_FALSE(reference.empty());
    GC *held = grInit(dir.file("held").c_str(), 40, 30, 1);
    ASSERT_NE(held, nullptr);
    drawScene(held);
    Worker other;
    for (const StrayCall &c : kStrayCalls) {
        int32_t result = 0, reason = 0;
        other.run([&] {
            GC *stray = RegisterDeviceGC(&gbmpdev);
            ASSERT_NE(stray, nullptr);
            result = c.call(stray);
            reason = VekLastError();
            FreeGC(stray);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        GC *third = nullptr;
        other.run([&] {
            third = grInit(dir.file("third").c_str(), 10, 10, 1);
            reason = VekLastError();
        });
        EXPECT_EQ(third, nullptr) << c.name << ": the picture is still held";
        EXPECT_EQ(reason, EBUSY) << c.name;
    }
    ASSERT_EQ(grClose(held), 0);
    EXPECT_EQ(readFile(dir.file("held.png")), reference)
        << "the picture is exactly as if no other GC had been there";
    EXPECT_EQ(g_pGCList, nullptr);
}

// Several threads at once, each registering a GC, closing it and drawing with
// it: before each close was bound to its GC, two such closes ended the held
// picture together and released its file twice.
TEST(Threads, StrayClosesAtOnceLeaveTheOpenPictureWhole)
{
    TempDir dir;
    const std::vector<uint8_t> reference = sceneAlone(dir);
    GC *held = grInit(dir.file("held").c_str(), 40, 30, 1);
    ASSERT_NE(held, nullptr);
    drawScene(held);
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> strays;
    for (int t = 0; t < 4; ++t) {
        strays.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 100; ++i) {
                GC *stray = RegisterDeviceGC(&gbmpdev);
                if (!stray || CloseGC(stray) != -1 || VekLastError() != EBADF)
                    ++wrong;
                drawScene(stray);
                FreeGC(stray);
            }
        });
    }
    go.store(true);
    for (std::thread &t : strays)
        t.join();
    EXPECT_EQ(wrong.load(), 0) << "every stray close is refused with EBADF";
    ASSERT_EQ(grClose(held), 0);
    EXPECT_EQ(readFile(dir.file("held.png")), reference);
}

} // namespace
