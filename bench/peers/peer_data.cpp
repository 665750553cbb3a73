// The workloads' data and libvekg's side: the demo's week of line statistics
// at any size, value histories of any length and clustered powerline pairs.
#include <cstring>
#include <map>

#include <vekg.h>

#include "../bench_common.h"
#include "demo_data.h"
#include "peers.h"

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
    copy = weekData();
    for (size_t i = 0; i < copy.events.size(); ++i)
        copy.events[i].next = i + 1 < copy.events.size() ? &copy.events[i + 1] : nullptr;
    copy.block.events = copy.events.empty() ? nullptr : copy.events.data();
    const std::string base = path.substr(0, path.size() - 4);
    return GrTest(base.c_str(), width, height, 1, &copy.block);
}

const PairSet &pairsOf(int32_t count)
{
    static std::map<int32_t, PairSet> cache;
    PairSet &p = cache[count];
    if (!p.tx.empty())
        return p;
    Rng rng(0x5EEDu + uint32_t(count));
    const int32_t links = count / 50 > 8 ? count / 50 : 8;
    std::vector<int32_t> ctx(static_cast<size_t>(links)), crx(static_cast<size_t>(links));
    for (int32_t i = 0; i < links; ++i) {
        ctx[size_t(i)] = rng.range(40, 880);
        crx[size_t(i)] = rng.range(30, 860);
    }
    p.tx.resize(size_t(count));
    p.rx.resize(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        const int32_t l = rng.range(0, links - 1);
        const int32_t spread = rng.range(0, 3) ? 24 : 0;
        int32_t tx = ctx[size_t(l)] + rng.range(-spread, spread);
        int32_t rx = crx[size_t(l)] + rng.range(-spread, spread);
        if (n % 500 == 17)
            tx = rx = 0;
        p.tx[size_t(n)] = uint16_t(tx < 0 ? 0 : tx);
        p.rx[size_t(n)] = uint16_t(rx < 0 ? 0 : rx);
    }
    return p;
}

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
    std::vector<int32_t> &v = cache[count];
    if (v.empty())
        for (int32_t i = 0; i < count; ++i)
            v.push_back(kDemoDayPower[i % 96] + (i / 96) % 7 * 40);
    return v;
}

int32_t drawHistoryVekg(const std::string &path, uint32_t mode, int32_t interval,
                        const std::vector<int32_t> &v, bool temperature)
{
    const std::string base = path.substr(0, path.size() - 4);
    if (temperature) {
        std::vector<int32_t> samples(kDemoTemperature, kDemoTemperature + 96); // shifted in place
        return ZovCreateTempImageAt(base.c_str(), 600, 300,
                                    "\xF8"
                                    "C",
                                    mode, interval, 96, samples.data(), kDemoWeekTime);
    }
    return ZovCreateImageAt(base.c_str(), 600, 300, "W", mode, interval, int32_t(v.size()),
                            v.data(), kDemoWeekTime);
}
