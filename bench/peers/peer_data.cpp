// The workloads' data and libvekg's side: the demo's week of line statistics
// at any size, value histories of any length and clustered powerline pairs.
#include <cstring>
#include <map>

#include <vekg.h>

#include "../bench_common.h"
#include "demo_data.h"
#include "peers.h"

// Builds the shared week once and leaves it unlinked: the block's events pointer and the next
// pointers stay null, because addresses inside this object would be wrong in any copy. Whoever
// draws from it must copy it and link the events there. Clearing the block first leaves fields
// that are not set here at zero.
const WeekData &weekData()
{
    static WeekData w = [] {
        WeekData d;
        std::memset(&d.block, 0, sizeof d.block);
        VekData &b = d.block;
        b.time = kDemoWeekTime;
        std::memcpy(b.downRate1, kDemoDownRate1, sizeof b.downRate1);
        std::memcpy(b.downRate2, kDemoDownRate2, sizeof b.downRate2);
        std::memcpy(b.downRefRate, kDemoDownRefRate, sizeof b.downRefRate);
        std::memcpy(b.downFillRate, kDemoDownFillRate, sizeof b.downFillRate);
        std::memcpy(b.downBer, kDemoDownBer, sizeof b.downBer);
        std::memcpy(b.upRate1, kDemoUpRate1, sizeof b.upRate1);
        std::memcpy(b.upRate2, kDemoUpRate2, sizeof b.upRate2);
        std::memcpy(b.upRefRate, kDemoUpRefRate, sizeof b.upRefRate);
        std::memcpy(b.upFillRate, kDemoUpFillRate, sizeof b.upFillRate);
        std::memcpy(b.upBer, kDemoUpBer, sizeof b.upBer);
        d.events.resize(size_t(kDemoEventCount));
        for (size_t i = 0; i < d.events.size(); ++i)
            d.events[i].time = kDemoEventTimes[i];
        b.eventCount = uint32_t(d.events.size());
        return d;
    }();
    return w;
}

int32_t drawWeekVekg(const std::string &path, int32_t width, int32_t height)
{
    // GrTest converts parts of the block in place: every call draws from a copy.
    static WeekData copy;
    // Copying replaces the previous call's converted values and clears its links, so the chain is
    // rebuilt on every call to point into the copy's own events. The copy is static and shared, so
    // two calls must not overlap.
    copy = weekData();
    for (size_t i = 0; i < copy.events.size(); ++i)
        copy.events[i].next = i + 1 < copy.events.size() ? &copy.events[i + 1] : nullptr;
    copy.block.events = copy.events.empty() ? nullptr : copy.events.data();
    // The entry point takes a name without extension, so path must end in four characters such as
    // ".png": "out/week.png" becomes "out/week".
    const std::string base = path.substr(0, path.size() - 4);
    return GrTest(base.c_str(), width, height, 1, &copy.block);
}

// The pairs are passed straight from the caller's set; tx and rx must be equally long, as the
// count comes from tx alone.
int32_t drawScatterVekg(const std::string &path, const PairSet &p)
{
    const std::string base = path.substr(0, path.size() - 4);
    return PlcCreateImage(base.c_str(), 600, 480, int32_t(p.tx.size()), p.tx.data(), p.rx.data(),
                          "800", "Transmit rate (Mbit/s)", "Receive rate (Mbit/s)",
                          "Powerline links");
}

// The demo's day of power repeated (or the demo's temperatures) to count samples.
const std::vector<int32_t> &historyOf(int32_t count)
{
    static std::map<int32_t, std::vector<int32_t>> cache;
    // The entry is filled on the first request for a count, and the reference stays valid when
    // other lengths are added later.
    std::vector<int32_t> &v = cache[count];
    // Each repeated day of 96 samples is raised by 40 more than the one before, for seven days,
    // then starts again. Sample 100 is the demo's sample 4 plus 40, and sample 672 is sample 0
    // with nothing added.
    if (v.empty())
        for (int32_t i = 0; i < count; ++i)
            v.push_back(kDemoDayPower[i % 96] + (i / 96) % 7 * 40);
    return v;
}

int32_t drawHistoryVekg(const std::string &path, uint32_t mode, int32_t interval,
                        const std::vector<int32_t> &v, bool temperature)
{
    const std::string base = path.substr(0, path.size() - 4);
    // The temperature graph ignores v and draws the demo's 96 samples from a fresh copy, whatever
    // length the caller asked for.
    if (temperature) {
        std::vector<int32_t> samples(kDemoTemperature, kDemoTemperature + 96); // shifted in place
        // The unit is written as two literals because C is also a hex digit: joined in one
        // literal, it would be read as part of the \xF8 escape.
        return ZovCreateTempImageAt(base.c_str(), 600, 300,
                                    "\xF8"
                                    "C",
                                    mode, interval, 96, samples.data(), kDemoWeekTime);
    }
    return ZovCreateImageAt(base.c_str(), 600, 300, "W", mode, interval, int32_t(v.size()),
                            v.data(), kDemoWeekTime);
}
