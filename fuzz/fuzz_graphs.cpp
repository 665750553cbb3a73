// Fuzz target for the graph renderers and entry points: a selector byte picks
// the call, the following bytes its arguments (sizes, mode, interval, count,
// samples, texts, the line-statistics block with its event list, flags), and
// optionally an allocation that fails. Each run must give 0 with a picture
// that decodes, or -1 with nothing written, and leave no block or GC behind.
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "gc/process_state.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"

namespace
{

// The order matters in two ways: the values index kSelectorNames, and every value from
// kVekDrawGraph on is treated as an entry point that takes no format flag, so png is forced to 1
// for it. A new renderer that takes the flag has to go before kVekDrawGraph, with its name at the
// same position in the table.
enum Selector {
    kGrTest,
    kGrZov,
    kGrZovTemp,
    kGrPlc,
    kVekDrawGraph,
    kZov,
    kZovTemp,
    kPlc,
    kNullBlock,
    kSelectors
};

// Holds every selector except kVekDrawGraph, which is reached only through the byte value 255. The
// table has eight entries to match the `pick % 8` that indexes it, so a change in length needs a
// change there.
const int kOrder[] = {kGrTest, kGrZov, kGrZovTemp, kGrPlc, kZov, kZovTemp, kPlc, kNullBlock};

const char *const kSelectorNames[] = {"GrTest",
                                      "GrZovCreateImage",
                                      "GrZovCreateTempImage",
                                      "GrPlcCreateImage",
                                      "VekDrawGraph",
                                      "ZovCreateImage",
                                      "ZovCreateTempImage",
                                      "PlcCreateImage",
                                      "VekDrawGraph(null)"};

// Half of the table entries are 1, so most runs ask for a PNG. The values 2 and -1 are neither of
// the two plain flags, and bytes from 250 up take a raw 32-bit value.
int32_t pngFlag(FuzzReader &in)
{
    static const int32_t flags[] = {1, 1, 1, 0, 2, -1};
    uint8_t c = in.u8();
    return c < 250 ? flags[c % 6] : in.i32();
}

// Low bytes give modes 0 to 7, which covers the six modes that ZovCreateImage must accept and the
// first two beyond them. Bytes from 224 up give an arbitrary 32-bit mode.
uint32_t fuzzMode(FuzzReader &in)
{
    uint8_t c = in.u8();
    return c < 224 ? uint32_t(c % 8) : in.u32();
}

int32_t fuzzInterval(FuzzReader &in)
{
    static const int32_t special[] = {0,    -1,    -3600, 1,         60,        900,
                                      3600, 21600, 86400, INT32_MIN, INT32_MAX, 7};
    uint8_t c = in.u8();
    return c < 224 ? special[c % 12] : in.i32();
}

// Mostly a count from -2 up to the caller's normal maximum, so slightly negative and zero counts
// turn up as well. The special list adds INT32_MIN and 1000, which lies above the maxima of 400
// and 600 passed in this file.
int32_t fuzzCount(FuzzReader &in, int32_t maxNormal)
{
    static const int32_t special[] = {INT32_MIN, -1, -2, 0, 1, 2, 1000};
    uint8_t c = in.u8();
    return c < 224 ? in.range(-2, maxNormal) : special[c % 7];
}

// The kind picks the distribution: zeros, small values on both sides of 0, multiples of ten up to
// 600000, edge values, or raw 32-bit values. The edge values sit on the steps of shiftedSamples:
// at divisor 1, a minimum of -49 is lifted by 50 but -50 needs 100, and -200 is lifted by 200 but
// -201 needs 500.
int32_t fuzzSample(FuzzReader &in, uint8_t kind)
{
    static const int32_t special[] = {
        INT32_MAX, INT32_MIN, INT32_MAX - 199, INT32_MIN + 1, -201, -200, -100, -50, -49, -1, 0, 1};
    switch (kind % 5) {
    case 0:
        return 0;
    case 1:
        return in.range(-300, 3000);
    case 2:
        return in.range(0, 60000) * 10;
    case 3:
        return special[in.u8() % 12];
    default:
        return in.i32();
    }
}

// The samples of a history: an array of exactly max(count, 0) elements, so
// that a read past the last one is caught.
std::vector<int32_t> fuzzSamples(FuzzReader &in, int32_t count)
{
    std::vector<int32_t> v(size_t(count > 0 ? count : 0));
    // With the top bit clear, one kind serves the whole array; with it set, each sample reads a
    // kind of its own, which mixes extremes with ordinary values in one graph.
    uint8_t kind = in.u8();
    for (int32_t &x : v)
        x = fuzzSample(in, kind & 0x80 ? in.u8() : kind);
    return v;
}

// Besides range-limited and raw values, two kinds produce many duplicates: one repeats a single
// value throughout, which leaves the axis no spread, and the last yields only 0, 300, 600 or 900.
// The repeated value is read whatever the kind, so the bytes that follow keep their position.
std::vector<uint16_t> fuzzPairs(FuzzReader &in, int32_t count)
{
    std::vector<uint16_t> v(size_t(count > 0 ? count : 0));
    uint8_t kind = in.u8() % 4;
    uint16_t same = in.u16();
    for (uint16_t &x : v) {
        switch (kind) {
        case 0:
            x = uint16_t(in.range(0, 2000));
            break;
        case 1:
            x = in.u16();
            break;
        case 2:
            x = same;
            break;
        default:
            x = uint16_t(in.u8() % 4 * 300);
        }
    }
    return v;
}

// Gives the limit text as a number in range, a number past 32 bits, an empty string, a number with
// a leading blank and trailing letter, or free text that may be null. The fixed texts are copied
// into a heap block of exactly their length plus the terminator, so a read beyond the end leaves
// the block.
std::unique_ptr<char[]> limitText(FuzzReader &in)
{
    static const char *const texts[] = {"800",        "-4",          "3",           "-3",   "2400",
                                        "2147483647", "-2147483648", "99999999999", "7200", " 12x",
                                        "",           "262140"};
    uint8_t c = in.u8();
    if (c < 128) {
        const char *t = texts[c % 12];
        std::unique_ptr<char[]> buf(new char[std::strlen(t) + 1]);
        std::strcpy(buf.get(), t);
        return buf;
    }
    return in.textOrNull(16);
}

// A data pointer that is never read: the negative counts must not touch it.
template <typename T> T *arrayOrDummy(std::vector<T> &v, T (&dummy)[4])
{
    // An empty vector may return a null data pointer, so zero and negative counts get the dummy
    // instead and the call still sees a non-null array.
    return v.empty() ? dummy : v.data();
}

// Owns the event nodes that a data block links to. It has to outlive the call that reads the
// block, and the vector must not grow once the nodes are linked, since their next pointers address
// its elements.
struct EventList {
    std::vector<VekEvent> nodes;
};

int32_t fuzzTime(FuzzReader &in)
{
    // 601200 is 167 hours in seconds. INT32_MIN + 601199 is the largest time from which going back
    // 167 hours falls below the 32-bit range, by exactly one second.
    static const int32_t special[] = {INT32_MIN, INT32_MAX, 0, 601200, -601200, INT32_MIN + 601199};
    switch (in.u8() % 4) {
    case 0:
        return in.i32();
    case 1:
        return int32_t(std::time(nullptr));
    case 2:
        return special[in.u8() % 6];
    default:
        // Half-hour steps after a fixed start; the largest, 1700000000 + 54000000, still fits in
        // 32 bits.
        return 1700000000 + in.range(0, 30000) * 1800;
    }
}

// Fills all VEK_HOURS values of one series with a single pattern. The constant is read even for
// the kinds that ignore it, so the pattern choice does not shift the bytes behind it.
void fillSeries(FuzzReader &in, int32_t *series)
{
    uint8_t kind = in.u8() % 6;
    int32_t constant = in.i32();
    for (int i = 0; i < VEK_HOURS; ++i) {
        switch (kind) {
        case 0:
            series[i] = 0;
            break;
        case 1:
            series[i] = constant;
            break;
        case 2:
            series[i] = in.range(0, 30000) * 4;
            break;
        case 3:
            series[i] = in.i32();
            break;
        case 4:
            // The product is formed in unsigned arithmetic, where it wraps; the same
            // multiplication on signed values could overflow, which is undefined.
            series[i] = int32_t(uint32_t(constant) * uint32_t(i));
            break;
        default:
            series[i] = in.range(-20, 20) * 1000;
        }
    }
}

// Fills the flags, time, every series and the event list. The flags are raw, so the release bit
// may come out set or clear, and a caller that owns the block must look at it before the call. The
// block only borrows the nodes, which stay in the EventList.
void fillBlock(FuzzReader &in, VekData &d, EventList &events)
{
    d.flags = in.u32();
    d.time = fuzzTime(in);
    int32_t *series[kDataSeries];
    dataSeries(d, series);
    for (int32_t *s : series)
        fillSeries(in, s);
    size_t n = in.u8() % 48;
    // The vector gets its final size before any address is taken; a later resize could leave the
    // next pointers dangling.
    events.nodes.assign(n, VekEvent{});
    for (size_t i = 0; i < n; ++i) {
        events.nodes[i].next = i + 1 < n ? &events.nodes[i + 1] : nullptr;
        // Most events lie up to 170 hours before the block's time, give or take half an hour. The
        // sum is formed in 64 bits because a time near INT32_MIN would overflow, and is then cut
        // to 32 bits.
        events.nodes[i].time =
            in.u8() < 200
                ? int32_t(int64_t(d.time) - in.range(0, 170) * 3600 + in.range(-1800, 1800))
                : in.i32();
    }
    d.events = n ? events.nodes.data() : nullptr;
    // The count is chosen apart from the list length, so it may be smaller, equal or larger. With
    // n = 10 the cases give 0, 10, 5, 13, UINT32_MAX or a value below 64, while the chain still
    // ends in a null next after ten nodes.
    switch (in.u8() % 6) {
    case 0:
        d.eventCount = 0;
        break;
    case 1:
        d.eventCount = uint32_t(n);
        break;
    case 2:
        d.eventCount = uint32_t(n / 2);
        break;
    case 3:
        d.eventCount = uint32_t(n + 3);
        break;
    case 4:
        d.eventCount = UINT32_MAX;
        break;
    default:
        d.eventCount = in.u32() % 64;
    }
}

// The settings of one run. A failAt of 0 means that no allocation fails. The width, height and png
// may be rewritten before the call, so that the later checks compare with what was really drawn.
struct Run {
    int selector = 0;
    bool earlier = false;
    bool nullBase = false;
    uint32_t failAt = 0;
    int32_t width = 0, height = 0, png = 1;
    std::string base, target;
};

std::string describe(const Run &run)
{
    return std::string(kSelectorNames[run.selector]) + " " + std::to_string(run.width) + "x" +
           std::to_string(run.height) + " png=" + std::to_string(run.png) +
           " failAt=" + std::to_string(run.failAt);
}

// Called just before the function under test, after the harness has prepared its arguments, so the
// countdown is not used up by blocks such as the one from VekAllocData.
void arm(const Run &run)
{
    SlabFailAfter(run.failAt);
}

// Reads whether the fault struck and then disarms it, so that nothing after the call can fail by
// it. A run that makes fewer allocations than failAt never meets the fault, and is still held to
// the result its arguments call for.
bool faultDelivered(const Run &run)
{
    bool delivered = run.failAt != 0 && SlabFailureDelivered();
    SlabFailAfter(0);
    return delivered;
}

// The temperature graph's in-place shift when the smallest sample is below 0.
// The temperature lift at the mode's divisor d, in units of d: for the smallest sample m
// (m / d as a fraction) 50 above -50, 100 above -100, else the first of 200, 500, 1000,
// 2000, 5000, ... with m / d + lift >= 0; none larger than keeps the largest sample in 32
// bits (the last that does is taken).
std::vector<int32_t> shiftedSamples(const std::vector<int32_t> &v, uint32_t mode)
{
    // Modes from 6 up, which the renderer may be given, use a divisor of 1.
    const int64_t divisors[6] = {100, 100, 1, 1000, 1000, 1000};
    const int64_t d = mode < 6 ? divisors[mode] : 1;
    // Unknown samples (VEK_UNKNOWN_SAMPLE) take no part and are not lifted.
    int64_t m = 0, hi = 0;
    // Both extremes start at 0, so without a negative sample the offset stays 0 and the samples
    // are returned as they came.
    for (int32_t x : v) {
        if (x == VEK_UNKNOWN_SAMPLE)
            continue;
        m = x < m ? x : m;
        hi = x > hi ? x : hi;
    }
    const int64_t lifts[] = {50,       100,       200,       500,       1000,       2000,
                             5000,     10000,     20000,     50000,     100000,     200000,
                             500000,   1000000,   2000000,   5000000,   10000000,   20000000,
                             50000000, 100000000, 200000000, 500000000, 1000000000, 2000000000};
    int64_t offset = 0;
    if (m < 0) {
        // With mode 0 (divisor 100) and a smallest sample of -1500, the first lift adds 5000 and
        // leaves 3500, so 50 is taken. At divisor 1, -50 plus 50 is 0, which the strict test for
        // lifts up to 100 rejects, so 100 is taken.
        for (int64_t lift : lifts) {
            // The search stops before the largest sample would overflow and keeps the previous
            // lift. At divisor 1, a largest sample of INT32_MAX - 199 rules out 200, so 100 stays
            // even if the smallest sample is then still negative.
            if (hi + lift * d > INT32_MAX)
                break;
            offset = lift;
            if (lift <= 100 ? m + lift * d > 0 : m + lift * d >= 0)
                break;
        }
    }
    std::vector<int32_t> out(v);
    for (int32_t &x : out)
        if (x != VEK_UNKNOWN_SAMPLE)
            x = int32_t(int64_t(x) + offset * d);
    return out;
}

// Runs one history or temperature graph; valid tells whether the arguments
// are ones the call must accept.
int32_t runHistory(FuzzReader &in, Run &run, bool &valid)
{
    bool temp = run.selector == kGrZovTemp || run.selector == kZovTemp;
    bool wrapper = run.selector == kZov || run.selector == kZovTemp;
    // The reads below fix which input bytes feed which argument. Moving one changes what a stored
    // input exercises.
    std::unique_ptr<char[]> unit = in.textOrNull(24);
    uint32_t mode = fuzzMode(in);
    int32_t interval = fuzzInterval(in);
    int32_t count = fuzzCount(in, 400);
    std::vector<int32_t> values = fuzzSamples(in, count);
    // Kept for the comparison after the call: the temperature calls shift the caller's array in
    // place, while the history calls must leave it alone.
    std::vector<int32_t> before = values;
    int32_t dummy[4] = {7, 7, 7, 7};
    int32_t *data = arrayOrDummy(values, dummy);
    const char *base = run.nullBase ? nullptr : run.base.c_str();
    valid = !run.nullBase && count >= 0 && deviceAcceptsSize(run.width, run.height);
    // The entry points are stricter than the renderers: they refuse a zero count and modes from 4
    // up for temperatures or 6 up for histories. The renderers must accept a zero count and any
    // mode.
    if (wrapper)
        valid = valid && count != 0 && mode < (temp ? 4u : 6u);
    arm(run);
    int32_t r;
    if (run.selector == kGrZov)
        r = GrZovCreateImage(base, run.width, run.height, run.png, unit.get(), mode, interval,
                             count, data);
    else if (run.selector == kGrZovTemp)
        r = GrZovCreateTempImage(base, run.width, run.height, run.png, unit.get(), mode, interval,
                                 count, data);
    else if (run.selector == kZov)
        r = ZovCreateImage(base, run.width, run.height, unit.get(), mode, interval, count, data);
    else
        r = ZovCreateTempImage(base, run.width, run.height, unit.get(), mode, interval, count,
                               data);
    FUZZ_CHECK(dummy[0] == 7 && dummy[3] == 7, describe(run) + " refused array touched");
    if (!temp)
        FUZZ_CHECK(values == before, describe(run) + " history samples changed");
    if (temp) {
        std::vector<int32_t> shifted = shiftedSamples(before, mode);
        // Success requires the full shift. A failed call may stop before or after shifting, so
        // both arrays are accepted, but one shifted only in part is not.
        if (r == 0)
            FUZZ_CHECK(values == shifted, describe(run) + " temperature offset");
        else
            FUZZ_CHECK(values == before || values == shifted,
                       describe(run) + " refused temperature samples changed");
        if (count < 0)
            FUZZ_CHECK(values == before, describe(run) + " negative count changed samples");
    }
    return r;
}

// Draws the power line graph through the renderer or the entry point. Both coordinate arrays have
// exactly the declared count of elements, and the limit and the three captions may be null.
int32_t runPowerline(FuzzReader &in, Run &run, bool &valid)
{
    int32_t count = fuzzCount(in, 600);
    std::vector<uint16_t> xs = fuzzPairs(in, count);
    std::vector<uint16_t> ys = fuzzPairs(in, count);
    uint16_t dummy[4] = {};
    std::unique_ptr<char[]> limit = limitText(in);
    std::unique_ptr<char[]> xCaption = in.textOrNull(40);
    std::unique_ptr<char[]> yCaption = in.textOrNull(40);
    std::unique_ptr<char[]> title = in.textOrNull(40);
    const char *base = run.nullBase ? nullptr : run.base.c_str();
    valid = !run.nullBase && count >= 0 && deviceAcceptsSize(run.width, run.height);
    arm(run);
    if (run.selector == kGrPlc)
        return GrPlcCreateImage(base, run.width, run.height, run.png, count,
                                arrayOrDummy(xs, dummy), arrayOrDummy(ys, dummy), limit.get(),
                                xCaption.get(), yCaption.get(), title.get());
    // Only the entry point refuses an empty graph; the renderer above must draw one with a zero
    // count.
    valid = valid && count != 0;
    return PlcCreateImage(base, run.width, run.height, count, arrayOrDummy(xs, dummy),
                          arrayOrDummy(ys, dummy), limit.get(), xCaption.get(), yCaption.get(),
                          title.get());
}

// Draws a data block through GrTest, which leaves it with the harness, or through VekDrawGraph,
// which may release it. The event list is a local that lives until the call has returned.
int32_t runLineStatistics(FuzzReader &in, Run &run, bool &valid)
{
    EventList events;
    const char *base = run.nullBase ? nullptr : run.base.c_str();
    if (run.selector == kGrTest) {
        std::unique_ptr<VekData> data(new VekData());
        fillBlock(in, *data, events);
        valid = !run.nullBase && deviceAcceptsSize(run.width, run.height);
        arm(run);
        return GrTest(base, run.width, run.height, run.png, data.get());
    }
    // VekDrawGraph: a block from VekAllocData, released by the call when
    // flags bit 0 is set and by this harness otherwise.
    VekData *data = VekAllocData();
    FUZZ_CHECK(data != nullptr, "VekAllocData without a fault");
    // The release flag is on by default in a new block. It is checked here because fillBlock
    // overwrites the flags right after.
    FUZZ_CHECK(data->flags == VEK_FLAG_RELEASE && data->eventCount == 0 && !data->events,
               "fresh block");
    fillBlock(in, *data, events);
    // Read before the call, because a released block may no longer be touched afterwards.
    bool keep = !(data->flags & VEK_FLAG_RELEASE);
    // VekDrawGraph takes no size or format, so the run is given the fixed ones it draws with; the
    // outcome check then expects a 960 x 600 PNG.
    run.width = 960;
    run.height = 600;
    run.png = 1;
    valid = !run.nullBase;
    arm(run);
    int32_t r = VekDrawGraph(base, data);
    // Has to happen before the caller compares the live block count, or a block kept on purpose
    // would count as a leak.
    if (keep)
        slab_cbcontext_free(data, "fuzz_graphs", __LINE__);
    return r;
}

} // namespace

// Runs one input from a reset state to an empty directory. The block count is taken before the
// call and compared at the end, and the fault is disarmed before any result is judged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    VekgResetProcessState();
    FuzzReader in(bytes, size);
    Run run;
    // VekDrawGraph always draws 960 x 600, the slowest run by far: it gets
    // one selector value of 256, the other calls share the rest.
    uint8_t pick = in.u8();
    run.selector = pick == 255 ? kVekDrawGraph : kOrder[pick % 8];
    // Bit 0 plants an earlier file, bit 1 arms a failing allocation, and bits 2 to 5 give a null
    // base name when all four are clear, which is one value in sixteen.
    uint8_t options = in.u8();
    run.earlier = options & 1;
    run.nullBase = (options >> 2 & 15) == 0;
    if (options & 2)
        run.failAt = 1 + in.u8() % 48;
    run.width = fuzzDimension(in, 320);
    run.height = fuzzDimension(in, 240);
    boundArea(run.width, run.height, 80000);
    run.png = pngFlag(in);
    bool wrapper = run.selector >= kVekDrawGraph;
    if (wrapper)
        run.png = 1;
    run.base = fuzzDir() + "/g";
    // Any flag other than 1 is expected to lead to the .bmp name.
    run.target = run.base + (run.png == 1 ? ".png" : ".bmp");
    std::vector<uint8_t> earlier = earlierFileBytes();
    if (run.earlier && !run.nullBase)
        writeBytes(run.target, earlier);

    uint32_t blocks = liveBlocks();
    bool valid = false;
    int32_t r;
    switch (run.selector) {
    case kGrTest:
    case kVekDrawGraph:
        r = runLineStatistics(in, run, valid);
        break;
    case kGrZov:
    case kGrZovTemp:
    case kZov:
    case kZovTemp:
        r = runHistory(in, run, valid);
        break;
    case kGrPlc:
    case kPlc:
        r = runPowerline(in, run, valid);
        break;
    default:
        // CreateImage takes no arguments and its result is not checked. It runs before the fault
        // is armed, so the countdown applies to VekDrawGraph alone.
        CreateImage();
        arm(run);
        r = VekDrawGraph(run.nullBase ? nullptr : run.base.c_str(), nullptr);
        FUZZ_CHECK(r == -1, "VekDrawGraph(null block)");
        break;
    }
    bool faulted = faultDelivered(run);
    std::string context = describe(run) + " result " + std::to_string(r);
    FUZZ_CHECK(r == 0 || r == -1, context);
    // If the fault struck, either result is accepted for valid arguments, since the call may or
    // may not manage without the allocation. Invalid arguments must give -1 in both cases.
    if (valid && !faulted)
        FUZZ_CHECK(r == 0, context + ": valid arguments refused");
    if (!valid && !run.nullBase)
        FUZZ_CHECK(r == -1, context + ": invalid arguments accepted");
    if (run.nullBase) {
        // Entry points refuse a null base name; a renderer handed one may not
        // crash, whatever it writes.
        if (wrapper && run.selector != kVekDrawGraph)
            FUZZ_CHECK(r == -1, context + ": null base name accepted");
    } else {
        checkOutcome(run.target, r == 0, run.earlier, earlier, run.width, run.height, run.png == 1,
                     context);
    }
    checkCleanState(blocks, context);
    clearDir();
    return 0;
}
