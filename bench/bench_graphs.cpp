// The four graphs through their entry points at the demo's sizes and with its
// data: end to end (open, draw, encode, write, close) with the peak heap of the
// call, and the encode floor of the same finished picture. Also the powerline
// graph at 1 000 to 1 000 000 pairs of clustered link rates.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <vekg.h>

#include "bench_common.h"
#include "demo_data.h"
#include "graphs/graphs_private.h"

namespace
{

// The time axes are labelled from the newest demo hour, so every run (and
// every callgrind count) draws the same labels.
const int64_t kNow = kDemoWeekTime;

// The week block, filled once; GrTest converts parts of it in place, so each
// call starts from a fresh copy (6.7 KB, about a microsecond).
const VekData &weekTemplate()
{
    static std::vector<VekEvent> events(static_cast<size_t>(kDemoEventCount));
    static VekData data = [] {
        VekData d;
        std::memset(&d, 0, sizeof d);
        d.time = kDemoWeekTime;
        std::memcpy(d.downRate1, kDemoDownRate1, sizeof d.downRate1);
        std::memcpy(d.downRate2, kDemoDownRate2, sizeof d.downRate2);
        std::memcpy(d.downRefRate, kDemoDownRefRate, sizeof d.downRefRate);
        std::memcpy(d.downFillRate, kDemoDownFillRate, sizeof d.downFillRate);
        std::memcpy(d.downBer, kDemoDownBer, sizeof d.downBer);
        std::memcpy(d.upRate1, kDemoUpRate1, sizeof d.upRate1);
        std::memcpy(d.upRate2, kDemoUpRate2, sizeof d.upRate2);
        std::memcpy(d.upRefRate, kDemoUpRefRate, sizeof d.upRefRate);
        std::memcpy(d.upFillRate, kDemoUpFillRate, sizeof d.upFillRate);
        std::memcpy(d.upBer, kDemoUpBer, sizeof d.upBer);
        for (size_t i = 0; i < events.size(); ++i) {
            events[i].time = kDemoEventTimes[i];
            events[i].next = i + 1 < events.size() ? &events[i + 1] : nullptr;
        }
        d.events = events.data();
        d.eventCount = uint32_t(events.size());
        d.flags = 0; // kept: the benchmark reuses the block
        return d;
    }();
    return data;
}

int32_t drawLinestats(const char *base)
{
    static VekData block;
    block = weekTemplate();
    return VekDrawGraph(base, &block);
}

int32_t drawHistory(const char *base)
{
    return ZovCreateImageAt(base, 600, 300, "W", 2, 900, 96, kDemoDayPower, kNow);
}

int32_t drawTemperature(const char *base)
{
    int32_t samples[96];
    std::memcpy(samples, kDemoTemperature, sizeof samples); // shifted in place
    return ZovCreateTempImageAt(base, 600, 300,
                                "\xF8"
                                "C",
                                2, 900, 96, samples, kNow);
}

int32_t drawPowerline(const char *base)
{
    return PlcCreateImage(base, 600, 480, 400, kDemoLinkTx, kDemoLinkRx, "800",
                          "Transmit rate (Mbit/s)", "Receive rate (Mbit/s)", "Powerline links");
}

// The week on a large picture: 64 MiB of frame buffer that a fresh picture
// touches page by page.
int32_t drawLinestats8192(const char *base)
{
    static VekData block;
    block = weekTemplate();
    return GrTest(base, 8192, 8192, 1, &block);
}

long minorFaults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

struct GraphCase {
    const char *name;
    int32_t width, height;
    int32_t (*draw)(const char *base);
};

const GraphCase kGraphs[] = {
    {"linestats", 960, 600, drawLinestats},
    {"history", 600, 300, drawHistory},
    {"temperature", 600, 300, drawTemperature},
    {"powerline", 600, 480, drawPowerline},
    {"linestats_8192", 8192, 8192, drawLinestats8192},
};

std::string pathOf(const char *name, const char *suffix)
{
    return benchDir() + "/" + name + suffix;
}

void endToEnd(benchmark::State &state, const GraphCase &g)
{
    const std::string base = pathOf(g.name, "");
    HeapProbe heap;
    uint64_t peak = 0;
    long faults = 0;
    for (auto _ : state) {
        heap.start();
        const long before = minorFaults();
        if (g.draw(base.c_str()) != 0) {
            state.SkipWithError("the entry point failed");
            return;
        }
        faults += minorFaults() - before;
        peak = heap.peak();
    }
    state.counters["minor_faults"] =
        benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
    Extra &e = extras()[std::string("graph/") + g.name];
    e.peakHeap = peak;
    e.frameBytes = uint64_t(g.width) * uint64_t(g.height);
    state.counters["peak_heap_KiB"] = double(peak) / 1024.0;
    state.counters["frame_KiB"] = double(e.frameBytes) / 1024.0;
}

// The finished frame is read back from the entry point's own file, written
// again by BmpWritePng alone; both files must be identical.
void encodeFloor(benchmark::State &state, const GraphCase &g)
{
    const std::string base = pathOf(g.name, "-setup");
    const std::string drawn = base + ".png";
    const std::string floorFile = pathOf(g.name, "-floor.png");
    Frame frame;
    if (g.draw(base.c_str()) != 0 || !decodeFrame(drawn, &frame)) {
        state.SkipWithError("could not capture the frame");
        return;
    }
    for (auto _ : state) {
        if (writeFrame(floorFile, frame) != 0) {
            state.SkipWithError("BmpWritePng failed");
            return;
        }
    }
    extras()[std::string("graph/") + g.name].identical = sameFile(drawn, floorFile);
}

void powerlineScaling(benchmark::State &state)
{
    const int32_t count = int32_t(state.range(0));
    const PairSet &p = pairsOf(count);
    const std::string base = pathOf("powerline-n", "");
    HeapProbe heap;
    uint64_t peak = 0;
    for (auto _ : state) {
        heap.start();
        if (PlcCreateImage(base.c_str(), 600, 480, count, p.tx.data(), p.rx.data(), "800",
                           "Transmit rate (Mbit/s)", "Receive rate (Mbit/s)",
                           "Powerline links") != 0) {
            state.SkipWithError("the entry point failed");
            return;
        }
        peak = heap.peak();
    }
    Extra &e = extras()["powerline_pairs/" + std::to_string(count)];
    e.peakHeap = peak;
    e.frameBytes = 600u * 480u;
    state.counters["peak_heap_KiB"] = double(peak) / 1024.0;
}

// Pictures drawn at once: each thread draws the history into memory (the
// target's memory sink, its block kept between pictures); pictures per second
// by thread count show what drawing several at once gains.
void historyAtOnce(benchmark::State &state)
{
    VekBuffer memory = {};
    const VekTarget target = {nullptr, VekBufferWrite, &memory, 1};
    VekOptions options = {};
    options.size = sizeof options;
    options.now = kNow;
    for (auto _ : state) {
        memory.size = 0;
        if (VekDrawHistory(&target, 600, 300, "W", 2, 900, 96, kDemoDayPower, &options) != 0) {
            state.SkipWithError("the entry point failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    VekBufferFree(&memory);
}

// The week into memory with each compression choice: the time of the whole
// picture and the bytes of its file (level 0, stored, is nearly the drawing alone).
void weekCompression(benchmark::State &state)
{
    const int32_t choice = int32_t(state.range(0));
    VekBuffer memory = {};
    const VekTarget target = {nullptr, VekBufferWrite, &memory, 1};
    VekOptions options = {};
    options.size = sizeof options;
    options.compression = choice;
    for (auto _ : state) {
        memory.size = 0;
        if (VekDrawWeek(&target, 960, 600, &weekTemplate(), &options) != 0) {
            state.SkipWithError("the entry point failed");
            break;
        }
    }
    state.counters["file_bytes"] = double(memory.size);
    VekBufferFree(&memory);
}

} // namespace

// One call of a graph by name, for callgrind (bench/callgrind.sh); -1 for an unknown name.
extern "C" __attribute__((noinline)) int32_t benchOneCall(const char *name, const char *base)
{
    for (const GraphCase &g : kGraphs)
        if (std::strcmp(g.name, name) == 0)
            return g.draw(base);
    return -1;
}

void registerGraphBenchmarks()
{
    for (const GraphCase &g : kGraphs) {
        benchmark::RegisterBenchmark((std::string("graph/") + g.name + "/end_to_end").c_str(),
                                     endToEnd, g)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("graph/") + g.name + "/encode_floor").c_str(),
                                     encodeFloor, g)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("graph/history/memory_at_once", historyAtOnce)
        ->Threads(1)
        ->Threads(2)
        ->Threads(4)
        ->Threads(8)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    // 0 default, 1 fast, 2 small, 10 stored (VEK_COMPRESSION_*).
    benchmark::RegisterBenchmark("graph/linestats/compression", weekCompression)
        ->Arg(VEK_COMPRESSION_DEFAULT)
        ->Arg(VEK_COMPRESSION_FAST)
        ->Arg(VEK_COMPRESSION_SMALL)
        ->Arg(VEK_COMPRESSION_LEVEL(0))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("powerline_pairs", powerlineScaling)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond);
}
