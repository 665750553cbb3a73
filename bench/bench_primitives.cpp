// The drawing primitives on an open 960 x 600 bitmap picture, clipping on as
// the gr layer sets it: a full-surface filled rectangle, 10 000 short lines
// (pens 1, 3 and 7, solid and dashed), 1 000 filled circles and 10 000
// characters of text; each fast slot of the device against the generic slot on
// the same work. Only the drawing is timed, not the open or the close.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <vekg.h>

#include "bench_common.h"
#include "devices/gbmpdev_private.h"

namespace
{

// Shared by the picture and the generators of lines, discs and text positions, so changing the
// size moves the random shapes along with it.
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 600;

// A cleared picture with three palette colours; written and released at the end.
class Picture
{
  public:
    // generic: the device's fast slots left out (they are chosen at open).
    explicit Picture(bool generic = false)
    {
        const std::string base = benchDir() + "/primitive";
        BmpUseFastPaths(generic ? 0 : 1);
        gc_ = grInit(base.c_str(), kWidth, kHeight, 1);
        BmpUseFastPaths(1);
        if (gc_) {
            grSetColorEntry(gc_, 0, 20, 20, 40);
            grSetColorEntry(gc_, 1, 220, 40, 40);
            grSetColorEntry(gc_, 2, 210, 225, 250);
            grSetColor(gc_, 0);
            grSetFillColor(gc_, 2);
        }
    }
    ~Picture()
    {
        if (gc_)
            grClose(gc_);
    }
    GC *gc() const
    {
        return gc_;
    }

  private:
    GC *gc_ = nullptr;
};

const uint32_t kDashes[] = {6, 3, 0};

// A named drawing call, run with the device's fast slots and with the generic ones.
struct DrawCase {
    const char *name;
    void (*draw)(GC *gc);
};

struct Segment {
    int32_t x1, y1, x2, y2;
};

// Lines of graph-like lengths (up to 60 pixels each way), starting anywhere.
const std::vector<Segment> &segments()
{
    // Built once from a fixed seed, so every pen and dash combination draws the same 10000 lines
    // and their times can be compared. Starts lie inside the picture, but ends can fall up to 60
    // pixels outside it (x from -60 to 1019), so some lines need clipping.
    static const std::vector<Segment> list = [] {
        std::vector<Segment> v(10000);
        Rng rng(12345);
        for (Segment &s : v) {
            s.x1 = rng.range(0, kWidth - 1);
            s.y1 = rng.range(0, kHeight - 1);
            s.x2 = s.x1 + rng.range(-60, 60);
            s.y2 = s.y1 + rng.range(-60, 60);
        }
        return v;
    }();
    return list;
}

struct Disc {
    int32_t x, y, r;
};

// 1 000 discs of radius 2 to 20, centred anywhere.
const std::vector<Disc> &discList()
{
    static const std::vector<Disc> list = [] {
        std::vector<Disc> v(1000);
        Rng rng(777);
        for (Disc &d : v)
            d = {rng.range(0, kWidth - 1), rng.range(0, kHeight - 1), rng.range(2, 20)};
        return v;
    }();
    return list;
}

void fullFill(GC *gc)
{
    grFillRect(gc, 0, 0, kWidth - 1, kHeight - 1);
}

void graphLines(GC *gc, int32_t pen, const uint32_t *pattern)
{
    grSetLineWidth(gc, pen);
    grSetPattern(gc, pattern);
    for (const Segment &s : segments())
        grLine(gc, s.x1, s.y1, s.x2, s.y2);
}

void discs(GC *gc)
{
    for (const Disc &d : discList())
        grCircle(gc, d.x, d.y, d.r);
}

void fillSurface(benchmark::State &state)
{
    Picture pic;
    if (!pic.gc()) {
        state.SkipWithError("grInit failed");
        return;
    }
    for (auto _ : state)
        fullFill(pic.gc());
}

void lines(benchmark::State &state)
{
    Picture pic;
    if (!pic.gc()) {
        state.SkipWithError("grInit failed");
        return;
    }
    for (auto _ : state)
        graphLines(pic.gc(), int32_t(state.range(0)), state.range(1) ? kDashes : nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(segments().size()));
}

void circles(benchmark::State &state)
{
    Picture pic;
    if (!pic.gc()) {
        state.SkipWithError("grInit failed");
        return;
    }
    for (auto _ : state)
        discs(pic.gc());
}

void text(benchmark::State &state)
{
    Picture pic;
    if (!pic.gc()) {
        state.SkipWithError("grInit failed");
        return;
    }
    // 100 strings of 100 printable characters, 100 x 100 = 10 000 glyphs.
    std::vector<std::string> strings(100);
    // The strings are made before the loop, so generating them is not timed, and the fixed seed
    // gives both fonts the same text.
    Rng rng(4242);
    for (std::string &s : strings)
        for (int i = 0; i < 100; ++i)
            s.push_back(char(rng.range(32, 126)));
    GC *gc = pic.gc();
    GSetFont(gc, int32_t(state.range(0)));
    // Strings start 6 pixels apart: string 0 at y = 0, string 99 at y = 594. The modulo would
    // bring further strings back to the top if more were added.
    for (auto _ : state)
        for (size_t i = 0; i < strings.size(); ++i)
            grText(gc, 0, int32_t(i * 6 % kHeight), strings[i].c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

// ---- Each fast slot against the generic one, on its usual work ----

// 10 000 points anywhere, drawn with a square pen.
void points(GC *gc, int32_t pen)
{
    static const std::vector<GPoint> list = [] {
        std::vector<GPoint> v(10000);
        Rng rng(99);
        for (GPoint &p : v)
            p = {rng.range(0, kWidth - 1), rng.range(0, kHeight - 1)};
        return v;
    }();
    grSetLineWidth(gc, pen);
    for (const GPoint &p : list)
        GDrawPointCoord(gc, p.x, p.y);
}

// Grid-like lines: horizontal and vertical, 10 000 in all.
void axisLines(GC *gc)
{
    for (const Segment &s : segments())
        if (s.x1 % 2)
            grLine(gc, s.x1, s.y1, s.x2, s.y1);
        else
            grLine(gc, s.x1, s.y1, s.x1, s.y2);
}

void outlines(GC *gc)
{
    for (size_t i = 0; i < 1000; ++i) {
        const Segment &s = segments()[i];
        grRect(gc, s.x1, s.y1, s.x2, s.y2);
    }
}

const DrawCase kSlotCases[] = {
    {"point_pen1", [](GC *gc) { points(gc, 1); }},
    {"point_pen5", [](GC *gc) { points(gc, 5); }},
    {"line_pen1", [](GC *gc) { graphLines(gc, 1, nullptr); }},
    {"line_pen3", [](GC *gc) { graphLines(gc, 3, nullptr); }},
    {"line_dashed", [](GC *gc) { graphLines(gc, 1, kDashes); }},
    {"line_axis", axisLines},
    {"rect_outline", outlines},
    {"fill_full_surface", fullFill},
    {"disc", discs},
};

// range(0) 0: the device's fast slots, 1: the generic ones.
void slotCase(benchmark::State &state, const DrawCase &c)
{
    Picture pic(state.range(0) != 0);
    if (!pic.gc()) {
        state.SkipWithError("grInit failed");
        return;
    }
    for (auto _ : state)
        c.draw(pic.gc());
}

// ---- Worst cases: arguments far beyond a 64 x 48 picture ----

const DrawCase kWorstCases[] = {
    {"circle_radius_int32_max", [](GC *gc) { GDrawCircleCoord(gc, 32, 24, INT32_MAX); }},
    {"circle_radius_1e9_crossing",
     [](GC *gc) { GDrawCircleCoord(gc, 32, 1000000000 + 20, 1000000000); }},
    {"disc_radius_int32_max", [](GC *gc) { grCircle(gc, 32, 24, INT32_MAX); }},
    {"dashed_disc_radius_1e9_crossing",
     [](GC *gc) {
         GSetPattern(gc, kDashes);
         grCircle(gc, 32, 1000000000 + 20, 1000000000);
     }},
    {"dashed_fill_y_1e8",
     [](GC *gc) {
         GSetPattern(gc, kDashes);
         GFillRectCoord(gc, -10, -100000000, 80, 100000000);
     }},
    {"dashed_fill_whole_range",
     [](GC *gc) {
         GSetPattern(gc, kDashes);
         GFillRectCoord(gc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
     }},
    {"dashed_fill_offscreen_clip",
     [](GC *gc) {
         GSetPattern(gc, kDashes);
         gc->clip = {100, -100000000, 200, 100000000};
         GFillRectCoord(gc, 0, -100000000, 300, 100000000);
     }},
    {"dashed_line_whole_range_clip",
     [](GC *gc) {
         GSetPattern(gc, kDashes);
         gc->clip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
         GDrawLineCoord(gc, INT32_MIN, INT32_MIN + 520, INT32_MAX, INT32_MAX - 480);
     }},
    {"thick_line_whole_range_clip",
     [](GC *gc) {
         GSetLineWidth(gc, 3);
         GSetLineHeight(gc, 2);
         gc->clip = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
         GDrawLineCoord(gc, INT32_MAX, INT32_MIN + 40, INT32_MIN, INT32_MAX);
     }},
    {"point_pen_int32_max",
     [](GC *gc) {
         GSetLineWidth(gc, INT32_MAX);
         GSetLineHeight(gc, INT32_MAX);
         GDrawPointCoord(gc, 10, 10);
     }},
};

// One worst case on a fresh 64 x 48 picture with clipping on; range(0) 0
// keeps the device's fast slots, 1 the generic ones.
void worstCase(benchmark::State &state, const DrawCase &c)
{
    const std::string base = benchDir() + "/worst";
    BmpUseFastPaths(state.range(0) ? 0 : 1);
    GC *gc = grInit(base.c_str(), 64, 48, 1);
    BmpUseFastPaths(1);
    if (!gc) {
        state.SkipWithError("grInit failed");
        return;
    }
    for (auto _ : state) {
        GSetPattern(gc, nullptr);
        GSetLineWidth(gc, 1);
        GSetLineHeight(gc, 1);
        GRect screen = {0, 0, 63, 47};
        gc->clip = screen;
        c.draw(gc);
    }
    grClose(gc);
}

// ---- The cost of the fsyncs: one blank 960 x 600 picture written ----

// The directory named by VEKG_BENCH_DISK (a disk-backed file system), else
// the current directory; created on each use, removed by the benchmark.
std::string diskDir()
{
    const char *env = std::getenv("VEKG_BENCH_DISK");
    std::string root = env && *env ? env : ".";
    // The process id in the name keeps runs that happen at the same time apart. If the directory
    // exists already, the failing mkdir does no harm.
    std::string dir = root + "/vekg-bench-disk-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    return dir;
}

// range(0) chooses disk or the benchmark directory, range(1) turns fsync on or off. Unlike the
// drawing benchmarks, this one has the open and the close inside the timed loop, since writing the
// file is what it measures.
void writePicture(benchmark::State &state)
{
    const bool disk = state.range(0) != 0;
    const std::string dir = disk ? diskDir() : benchDir();
    const std::string base = dir + "/write";
    BmpUseFsync(int(state.range(1)));
    for (auto _ : state) {
        GC *gc = grInit(base.c_str(), kWidth, kHeight, 1);
        if (!gc) {
            state.SkipWithError("grInit failed");
            // Leaves the loop rather than the function, so that the fsync setting is still
            // restored and the disk directory still removed.
            break;
        }
        grClose(gc);
    }
    BmpUseFsync(1);
    if (disk) {
        // rmdir works only on an empty directory, so the picture has to go first.
        unlink((base + ".png").c_str());
        rmdir(dir.c_str());
    }
}

// Each case as PREFIX/NAME/generic:0 (the device's fast slots) and generic:1.
template <size_t N>
void registerFastAndGeneric(const char *prefix, const DrawCase (&cases)[N],
                            void (*run)(benchmark::State &, const DrawCase &))
{
    for (const DrawCase &c : cases)
        benchmark::RegisterBenchmark((std::string(prefix) + c.name).c_str(),
                                     [&c, run](benchmark::State &s) { run(s, c); })
            ->ArgName("generic")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMicrosecond);
}

} // namespace

void registerPrimitiveBenchmarks()
{
    registerFastAndGeneric("worst/", kWorstCases, worstCase);
    registerFastAndGeneric("slots/", kSlotCases, slotCase);
    benchmark::RegisterBenchmark("write/blank_960x600", writePicture)
        ->ArgNames({"disk", "fsync"})
        ->ArgsProduct({{0, 1}, {0, 1}})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("fill/full_surface", fillSurface)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lines_10000", lines)
        ->ArgNames({"pen", "dashed"})
        ->ArgsProduct({{1, 3, 7}, {0, 1}})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("circles_1000", circles)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text_10000", text)
        ->ArgName("font")
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMicrosecond);
}
