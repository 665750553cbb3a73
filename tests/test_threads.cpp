// Pictures drawn at once: each GC has its own picture, so pictures of any
// threads open beside each other and each comes out as it does drawn alone.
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

// drawHistory passes the count 12 as a literal, so it must change together with this table.
const int32_t kSamples[] = {120, 340, 80, 0, 260, 410, 190, 55, 300, 230, 15, 90};
const int32_t kTemperatures[] = {215, 180, -35, 20, 64, -120, 5, 77};
// Passing a fixed time keeps the clock out of the pictures; only then can a file be compared byte
// for byte with one drawn earlier or later.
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

TEST(Threads, APictureOfAnotherThreadOpensBesideTheHeldOne)
{
    TempDir dir;
    GC *held = grInit(dir.file("held").c_str(), 40, 30, 1);
    ASSERT_NE(held, nullptr);
    // Both start at -1, so a thread that never reached the assignments can't pass for a success.
    // The reason is fetched inside the lambda, on the thread that did the drawing.
    int32_t result = -1, reason = -1;
    std::thread other([&] {
        result = drawHistory(dir.file("other"));
        reason = VekLastError();
    });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reason, 0);
    // The held GC must again be the head of the list: the other thread has taken out its own entry
    // and nothing else.
    EXPECT_EQ(g_pGCList, held) << "the other picture's GC is gone with it";

    grSetColorEntry(held, 9, 200, 30, 30);
    grSetColor(held, 9);
    grLine(held, 0, 0, 39, 29);
    ASSERT_EQ(grClose(held), 0);
    const DecodedPng png = decodePng(dir.file("held.png"));
    ASSERT_TRUE(png.ok) << png.error;
    // Colour 9 was set, but the file is expected to hold index 1 in a palette of two, the
    // background and the line, so entries are renumbered to those in use. A colour leaking in from
    // the other picture would change both numbers.
    EXPECT_EQ(png.index(39, 29), 1) << "the held picture was not disturbed";
    EXPECT_EQ(png.palette.size(), 2u) << "nor its palette";
    // The comparison picture is drawn only now, with the held one closed and the other thread
    // gone, so nothing runs beside it.
    EXPECT_EQ(readFile(dir.file("other.png")), [&] {
        drawHistory(dir.file("alone"));
        return readFile(dir.file("alone.png"));
    }()) << "the other picture is the one drawn alone";
}

// Pictures of different data, each drawn with its own data on its own thread.
struct Job {
    // Takes the path without its extension and returns 0 on success.
    std::function<int32_t(const std::string &)> draw;
    const char *name;
};

// Returns the four kinds of picture with data and mostly sizes shifted by variant, so that two
// variants differ and values mixed up between threads show in the file. The lambdas capture
// variant by value because they outlive this call.
std::vector<Job> jobsOf(int32_t variant)
{
    auto history = [variant](const std::string &base) {
        std::vector<int32_t> v(std::begin(kSamples), std::end(kSamples));
        for (int32_t &x : v)
            x += 7 * variant;
        return ZovCreateImageAt(base.c_str(), 200 + variant, 120, "W", 2, 900, int32_t(v.size()),
                                v.data(), kNow);
    };
    auto temperature = [variant](const std::string &base) {
        std::vector<int32_t> v(std::begin(kTemperatures), std::end(kTemperatures));
        v[0] += 10 * variant;
        return ZovCreateTempImageAt(base.c_str(), 160, 100 + variant, "C", 1, 60, int32_t(v.size()),
                                    v.data(), kNow);
    };
    auto week = [variant](const std::string &base) {
        // The block is taken and given back within the same job, so the count of live blocks is
        // level again once the job returns. Every hour is filled, which leaves none of the drawn
        // rates to chance.
        VekData *d = VekAllocData();
        if (!d)
            return int32_t(-2);
        d->time = int32_t(kNow);
        d->flags = 0;
        for (int h = 0; h < VEK_HOURS; ++h) {
            d->downRefRate[h] = 9000 + 100 * variant;
            d->downFillRate[h] = 3000 + 10 * (h % 24) + variant;
            d->upRefRate[h] = 1100;
            d->upFillRate[h] = 200 + h;
        }
        const int32_t r = GrTest(base.c_str(), 480, 300, variant % 2, d);
        slab_cbcontext_free(d, "test_threads", __LINE__);
        return r;
    };
    auto powerline = [variant](const std::string &base) {
        // The largest variant is 7 * 50 + 49 = 399, so these sums stay far within 16 bits.
        const uint16_t xs[] = {uint16_t(100 + variant), 350, 900, 20};
        const uint16_t ys[] = {120, uint16_t(300 + variant), 500, 1100};
        return PlcCreateImage(base.c_str(), 200, 200, 4, xs, ys, "800", "Rx", "Tx", "Link");
    };
    return {{history, "history"},
            {temperature, "temperature"},
            {week, "week"},
            {powerline, "powerline"}};
}

// Looks at what is on disk at the time of the call, PNG first. A PNG left from an earlier picture
// with the same base would hide a newer BMP, so callers remove the file before they reuse the
// name.
std::string fileOf(const std::string &base)
{
    return fileExists(base + ".png") ? base + ".png" : base + ".bmp";
}

// Eight threads draw 50 pictures each at once, all different; each equals the
// same picture drawn alone beforehand. Run under ThreadSanitizer and memcheck too.
TEST(Threads, EightThreadsDrawFiftyPicturesEachAtOnce)
{
    TempDir dir;
    constexpr int kThreads = 8, kPictures = 50;
    // The references: every picture a thread will draw, drawn alone first.
    std::vector<std::vector<std::vector<uint8_t>>> references(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPictures; ++i) {
            // The variant is unique to each pair of t and i, while (t + i) % 4 makes neighbouring
            // threads draw different kinds at the same step: t = 2, i = 3 gives variant 103 and
            // kind 1, the temperature picture. The threads must use the same formula to match
            // their references.
            const Job job = jobsOf(t * kPictures + i)[size_t((t + i) % 4)];
            const std::string base = dir.file("ref-" + std::to_string(t) + "-" + std::to_string(i));
            ASSERT_EQ(job.draw(base), 0) << job.name;
            references[size_t(t)].push_back(readFile(fileOf(base)));
            std::remove(fileOf(base).c_str());
        }
    }
    // Taken after the references, so that memory kept from the first drawings is already counted,
    // and before a thread starts, so that the number is steady.
    const uint32_t live = liveBlocks();
    // Holds the threads back until all eight exist; otherwise the first could be well ahead before
    // the last is created.
    std::atomic<bool> go{false};
    // Sized in advance, and each thread touches only its own element, so no lock is needed. The
    // main thread reads them after the joins.
    std::vector<std::vector<std::string>> faults(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kPictures; ++i) {
                const Job job = jobsOf(t * kPictures + i)[size_t((t + i) % 4)];
                const std::string base = dir.file("t" + std::to_string(t));
                const int32_t r = job.draw(base);
                if (r != 0)
                    faults[size_t(t)].push_back(std::string(job.name) + ": result " +
                                                std::to_string(r) + ", " +
                                                std::strerror(VekLastError()));
                else if (readFile(fileOf(base)) != references[size_t(t)][size_t(i)])
                    faults[size_t(t)].push_back(std::string(job.name) + " " + std::to_string(i) +
                                                ": differs from the picture drawn alone");
                // One base name serves all 50 pictures of a thread, so the file has to go before
                // the next, or fileOf could return the old one.
                std::remove(fileOf(base).c_str());
            }
        });
    }
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(faults[size_t(t)].empty()) << "thread " << t << ": " << faults[size_t(t)].size()
                                               << " faults, first: " << faults[size_t(t)].front();
    EXPECT_EQ(liveBlocks(), live) << "every block released exactly once";
    EXPECT_EQ(g_pGCList, nullptr);
}

// A thread of its own that runs one step at a time, so that a test can act
// as several threads in a fixed order.
class Worker
{
  public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker()
    {
        // The null step is handed over like any other, so the loop has finished its last round
        // when run returns and the join can't hang.
        run(nullptr);
        thread_.join();
    }
    // Runs step on the worker's thread and waits for it; null ends the worker.
    void run(std::function<void()> step)
    {
        // pending_ passes the turn back and forth under the mutex: true hands the step to the
        // worker, false gives control back. Both waits test it, so early or spurious wake-ups do
        // no harm. After the return, variables the step wrote through references can be read
        // without further locking.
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
            // The lock is held while the step runs, so a step must not call run on its own worker:
            // it would wait for itself.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            // An empty function ends the loop, but only after pending_ is cleared below; without
            // that the caller of run would wait forever.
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
    // Declared last because members are built in this order: the thread enters loop at once and
    // uses the mutex, the condition and pending_, which must exist by then.
    std::thread thread_;
};

// A few colours and shapes through the slots that reach the frame and palette.
void drawScene(GC *gc)
{
    GSetFGColor(gc, SetColorRGB(200, 30, 30));
    // The line ends on the last pixel of a 40 x 30 picture and no later shape covers that corner,
    // so a test can look for this red at (39, 29).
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
    // An empty result stands for a picture that couldn't be opened; compare against it only after
    // checking for that.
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
    // The parameters only point at the characters of baseA and baseB, so the strings have to
    // outlive the opens.
    GBmpOpenParams paramsA = {baseA.c_str(), 40, 30, 1};
    GBmpOpenParams paramsB = {baseB.c_str(), 20, 10, 1};
    Worker a, b;
    GC *gcA = nullptr, *gcB = nullptr, *opened = nullptr;
    // Registration and every later use of a GC run on the same worker, because an open looks for
    // the calling thread's GC. The fixed order, A and then B, puts B at the head of the list, so
    // an open that simply took the newest GC would be caught.
    a.run([&] { gcA = RegisterDeviceGC(&gbmpdev); });
    b.run([&] { gcB = RegisterDeviceGC(&gbmpdev); });
    ASSERT_NE(gcA, nullptr);
    ASSERT_NE(gcB, nullptr);
    ASSERT_EQ(g_pGCList, gcB) << "B registered last";

    EXPECT_EQ(OpenGC("BMP", &paramsA), nullptr) << "this thread registered no GC";
    EXPECT_EQ(VekLastError(), ENODEV);
    a.run([&] { opened = OpenGC("BMP", &paramsA); });
    EXPECT_EQ(opened, gcA) << "A opens its own GC, not the newest one";
    int32_t reason = 0, refusal = 0;
    b.run([&] {
        // Refused on purpose, to leave ENODEV behind for the successful open to clear.
        OpenGC("no such device", &paramsB);
        refusal = VekLastError();
        opened = OpenGC("BMP", &paramsB);
        reason = VekLastError();
    });
    EXPECT_EQ(refusal, ENODEV);
    EXPECT_EQ(opened, gcB) << "B opens its own GC while A's picture is open";
    EXPECT_EQ(reason, 0) << "a successful open clears the earlier refusal's reason";

    int32_t closed = -1;
    a.run([&] {
        drawScene(gcA);
        closed = CloseGC(gcA);
        FreeGC(gcA);
    });
    EXPECT_EQ(closed, 0);
    b.run([&] {
        // Nothing else is drawn into B's picture, so it is cleared to a known content before the
        // file is written.
        GSetBGColor(gcB, SetColorRGB(0, 0, 0));
        GClear(gcB);
        closed = CloseGC(gcB);
        FreeGC(gcB);
    });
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

// Each entry gets a GC that is registered but never opened. Closing must fail the first and the
// second time alike. Drawing has no result of its own, so its effect is judged by the held
// picture's file. The size must be the unopened default of 800 + 600, not the held picture's 40 +
// 30.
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
         // Touches every position of the held 40 x 30 picture, so a single write that got through
         // would change the file.
         for (int32_t y = 0; y < 30; ++y)
             for (int32_t x = 0; x < 40; ++x)
                 GCDrawPixelCoord(gc, x, y); // the generic pixel slot
         return 0;
     },
     0, 0},
    {"its size: its own, never opened", [](GC *gc) { return GGetWidth(gc) + GGetHeight(gc); },
     800 + 600, 0},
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
            // On failure this leaves only the lambda, not the test; result and reason then keep
            // their 0.
            ASSERT_NE(stray, nullptr);
            result = c.call(stray);
            // Read before FreeGC, so that the value belongs to the call under test.
            reason = VekLastError();
            FreeGC(stray);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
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
    // Atomic because four threads add to it; the expectation itself is left to the main thread
    // after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> strays;
    for (int t = 0; t < 4; ++t) {
        strays.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            // Four threads with 100 rounds each make 400 refused closes while the held picture
            // stays open.
            for (int i = 0; i < 100; ++i) {
                GC *stray = RegisterDeviceGC(&gbmpdev);
                if (!stray || CloseGC(stray) != -1 || VekLastError() != EBADF)
                    ++wrong;
                // Drawing goes on after the refused close, so the held frame is exposed to both
                // kinds of stray call at once.
                drawScene(stray);
                FreeGC(stray);
            }
        });
    }
    go.store(true);
    for (std::thread &t : strays)
        t.join();
    EXPECT_EQ(wrong.load(), 0) << "every stray close is refused with EBADF";
    // The owner's close must still succeed here, which shows that none of the stray closes ended
    // the picture.
    ASSERT_EQ(grClose(held), 0);
    EXPECT_EQ(readFile(dir.file("held.png")), reference);
}

} // namespace
