// Fuzz target for the four graphs on a target with an option record: a selector
// byte picks the graph, the following bytes the target (a file by base name, the
// memory buffer, or a writer that fails after some bytes), the record (any size,
// any field, thresholds with labels) and the graph's arguments, and optionally an
// allocation that fails. Each run must give 0 with a picture that decodes, or -1
// with nothing written; the caller's arrays, data block and record stay as they
// were, and no block or GC is left behind. The record is copied into a heap block
// of exactly its declared size, so a read past the fields the caller knows fails.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_common.h"
#include "gc/process_state.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

// The values index kGraphNames, and kGraphs is the number of graphs by which the selector byte is
// reduced, so a new graph goes before kGraphs and needs a name at the same position. kWeek is
// drawn from a data block, kPowerline from pairs, and the other two share the sample path in draw.
enum Graph { kWeek, kHistory, kTemperature, kPowerline, kGraphs };

const char *const kGraphNames[] = {"VekDrawWeek", "VekDrawHistory", "VekDrawTemperature",
                                   "VekDrawPowerline"};

// Cast straight from the two low flag bits, so it must keep exactly four values. kNullTarget
// passes a null pointer for the target itself.
enum Sink { kFile, kMemory, kFailingWriter, kNullTarget };

// A writer that takes `left` bytes and then refuses with ENOSPC.
struct FailingWriter {
    size_t left;
    // Stays set once a write was refused, so the harness knows after the call that only -1 is a
    // correct result.
    bool refused;
};

// A write is taken whole or not at all. With 8 bytes left, a write of 10 is refused and the 8
// remain, so a later small write could still succeed; the refused flag keeps the earlier failure
// on record.
int32_t failingWrite(void *context, const void *, size_t size)
{
    FailingWriter *w = static_cast<FailingWriter *>(context);
    if (size > w->left) {
        errno = ENOSPC;
        w->refused = true;
        return -1;
    }
    w->left -= size;
    return 0;
}

// One byte chooses the entry, so only the first 256 could be reached, and an entry listed twice
// comes up about twice as often.
template <typename T, size_t N> T pick(FuzzReader &in, const T (&values)[N])
{
    return values[in.u8() % N];
}

// Three parts in eight are moderate values, half come from the edge list and the rest are raw.
// Samples, bounds and thresholds all draw from here, so equal and extreme values meet often.
int32_t fuzzValue(FuzzReader &in)
{
    static const int32_t special[] = {0,       1,         -1,        100,           -100,  -1500,
                                      2500,    INT32_MAX, INT32_MIN, INT32_MIN + 1, 32767, -32768,
                                      1000000, -999999,   880,       1375};
    uint8_t c = in.u8();
    if (c < 96)
        return in.range(-3000, 30000);
    return c < 224 ? pick(in, special) : in.i32();
}

// The record's declared size: mostly the whole record, now and then a prefix that
// ends inside a field, one that is too small to hold the size, or one larger
// than the library knows.
uint32_t fuzzRecordSize(FuzzReader &in)
{
    // The first three sizes cannot hold the size field itself. Those with an odd offset, such as
    // now + 4 or title + 2, end inside a field, which must then count as absent. The last three
    // exceed the known record and must be refused.
    static const uint32_t sizes[] = {0,
                                     1,
                                     3,
                                     sizeof(uint32_t),
                                     offsetof(VekOptions, now) + 4,
                                     offsetof(VekOptions, decimalMark) + 1,
                                     offsetof(VekOptions, scale),
                                     offsetof(VekOptions, title),
                                     offsetof(VekOptions, title) + 2,
                                     offsetof(VekOptions, thresholds),
                                     offsetof(VekOptions, thresholds) + sizeof(VekThreshold),
                                     sizeof(VekOptions) - 1,
                                     sizeof(VekOptions) + 1,
                                     sizeof(VekOptions) + 64,
                                     UINT32_MAX};
    uint8_t c = in.u8();
    return c < 160 ? uint32_t(sizeof(VekOptions)) : pick(in, sizes);
}

// The texts the record points to, kept alive (and compared) by the harness.
struct Texts {
    // The two vectors run in parallel: entry i of one is the copy of entry i of the other. When
    // owned grows it moves the pointers but not the character blocks, so addresses handed out
    // earlier stay valid.
    std::vector<std::unique_ptr<char[]>> owned;
    std::vector<std::string> copies;
    const char *keep(std::unique_ptr<char[]> text)
    {
        // A null text passes through unrecorded, so unchanged() never compares one.
        if (!text)
            return nullptr;
        copies.emplace_back(text.get());
        owned.push_back(std::move(text));
        return owned.back().get();
    }
    // Compares each text up to its terminator with the copy made when it was handed over.
    bool unchanged() const
    {
        for (size_t i = 0; i < owned.size(); ++i)
            if (copies[i] != owned[i].get())
                return false;
        return true;
    }
};

// Fills every field except size, which the caller sets afterwards. The tables mix accepted values
// with near misses: compression 3, 9 and 20 lie just outside the ranges 0 to 2 and 10 to 19, and
// the marks include characters other than point and comma.
void fillOptions(FuzzReader &in, VekOptions &o, Texts &texts)
{
    static const int64_t nows[] = {0,  1718445600, 2214129600, 4107499200, 4294965600,
                                   -1, INT64_MAX,  INT64_MIN,  86399,      1700000000};
    static const char marks[] = {0, '.', ',', '.', ',', ';', '\xff', '0'};
    static const int32_t compressions[] = {0, 1, 2, 10, 11, 15, 19, 3, 9, 20, -1, INT32_MAX};
    static const int32_t scales[] = {0, 1, 2, 3, 4, 1, 2, -1, 5, INT32_MIN};
    static const int32_t themes[] = {0, 1, 0, 1, 2, -1};
    static const int32_t thresholdCounts[] = {0, 1, 2, 3, 4, 0, 4, -1, 5, INT32_MAX};
    uint8_t c = in.u8();
    o.now = c < 128 ? pick(in, nows) : int64_t(in.u32());
    o.decimalMark = pick(in, marks);
    o.compression = pick(in, compressions);
    o.scale = pick(in, scales);
    o.theme = pick(in, themes);
    // Bits 0 to 4 are the switches, and bits 5 and 6 decide whether a title and a caption are
    // offered at all; even then the text may come out null.
    uint8_t notes = in.u8();
    o.legend = notes & 1;
    o.summary = notes >> 1 & 1;
    o.grow = notes >> 2 & 1;
    o.hasLower = notes >> 3 & 1;
    o.hasUpper = notes >> 4 & 1;
    o.title = notes & 0x20 ? texts.keep(in.textOrNull(40)) : nullptr;
    o.caption = notes & 0x40 ? texts.keep(in.textOrNull(40)) : nullptr;
    // Both bounds are filled whether or not they are switched on. They may be equal or reversed,
    // which matters only when both switches are set.
    o.lower = fuzzValue(in);
    o.upper = fuzzValue(in);
    o.thresholdCount = pick(in, thresholdCounts);
    // Every slot is filled regardless of thresholdCount, so slots past the count hold arbitrary
    // values that should have no effect.
    for (VekThreshold &t : o.thresholds) {
        t.value = fuzzValue(in);
        t.colour = in.u32();
        t.label = texts.keep(in.textOrNull(16));
    }
}

// The record as the library reads it: each field the declared size holds whole, the
// defaults for the others (a size ending inside a field leaves that field out).
VekOptions effective(const VekOptions &o)
{
    // Starts from zeros, so a field that is not copied keeps 0 or null as its default.
    VekOptions d = {};
    const auto take = [&](auto &field) {
        const size_t at =
            size_t(reinterpret_cast<const char *>(&field) - reinterpret_cast<const char *>(&d));
        // The offset plus the field's width must fit in the declared size. For a size of
        // offsetof(now) + 4, the 64-bit now ends four bytes too late and stays 0. Copying from the
        // full record keeps this in bounds even for a declared size beyond it.
        if (at + sizeof field <= o.size)
            std::memcpy(&field, reinterpret_cast<const char *>(&o) + at, sizeof field);
    };
    take(d.size), take(d.now), take(d.decimalMark), take(d.compression), take(d.scale);
    take(d.theme), take(d.legend), take(d.summary), take(d.grow), take(d.title);
    take(d.caption), take(d.hasLower), take(d.hasUpper), take(d.lower), take(d.upper);
    take(d.thresholdCount);
    // Taken one by one, so a size that ends after the first threshold keeps that one and leaves
    // the others zero.
    for (VekThreshold &t : d.thresholds)
        take(t);
    return d;
}

// Whether the library must accept a record of this declared size that it reads as d.
bool optionsAccepted(uint32_t size, const VekOptions &d)
{
    // The declared size is judged first; the fields are then judged as the library reads them. A
    // bad scale behind the end of a short record has become 0 in the effective record and is no
    // reason to refuse.
    if (size > sizeof d || size < sizeof d.size)
        return false;
    const bool compression =
        (d.compression >= 0 && d.compression <= 2) || (d.compression >= 10 && d.compression <= 19);
    return (d.decimalMark == 0 || d.decimalMark == '.' || d.decimalMark == ',') && compression &&
           d.scale >= 0 && d.scale <= 4 && (d.theme == 0 || d.theme == 1) &&
           d.thresholdCount >= 0 && d.thresholdCount <= VEK_MAX_THRESHOLDS &&
           !(d.hasLower && d.hasUpper && d.lower >= d.upper);
}

// Kind 0 draws each sample by itself, kind 1 repeats one value with about one sample in eight
// unknown, kind 2 is a ramp and the last is raw.
std::vector<int32_t> fuzzSamples(FuzzReader &in, int32_t count)
{
    std::vector<int32_t> v(size_t(count > 0 ? count : 0));
    uint8_t kind = in.u8() % 4;
    int32_t base = fuzzValue(in);
    for (size_t i = 0; i < v.size(); ++i) {
        switch (kind) {
        case 0:
            v[i] = fuzzValue(in);
            break;
        case 1:
            v[i] = in.u8() < 32 ? VEK_UNKNOWN_SAMPLE : base;
            break;
        case 2:
            // The ramp climbs by 37 in unsigned arithmetic so that it may wrap: from INT32_MAX the
            // next sample is INT32_MIN + 36.
            v[i] = int32_t(uint32_t(base) + uint32_t(i) * 37u);
            break;
        default:
            v[i] = in.i32();
        }
    }
    return v;
}

std::vector<uint16_t> fuzzPairs(FuzzReader &in, int32_t count)
{
    std::vector<uint16_t> v(size_t(count > 0 ? count : 0));
    uint8_t kind = in.u8() % 3;
    for (uint16_t &x : v)
        x = kind == 0 ? uint16_t(in.range(0, 2000)) : kind == 1 ? in.u16() : uint16_t(900);
    return v;
}

// Fills the block and links its events inside the caller's vector, which therefore must stay in
// place and keep its size until the call is over. The event count usually matches the list, but
// may be any value below 32.
void fillWeek(FuzzReader &in, VekData &d, std::vector<VekEvent> &events)
{
    d.flags = in.u32();
    d.time = int32_t(in.u8() < 128 ? 1718445600u : in.u32());
    int32_t *series[kDataSeries];
    dataSeries(d, series);
    for (int32_t *s : series) {
        uint8_t kind = in.u8() % 4;
        int32_t value = fuzzValue(in);
        for (int i = 0; i < VEK_HOURS; ++i)
            s[i] = kind == 0   ? 0
                   : kind == 1 ? value
                   : kind == 2 ? in.range(0, 30000) * 4
                               : in.i32();
    }
    size_t n = in.u8() % 16;
    events.assign(n, VekEvent{});
    for (size_t i = 0; i < n; ++i) {
        events[i].next = i + 1 < n ? &events[i + 1] : nullptr;
        // Unsigned subtraction lets an event before a very early time wrap instead of overflowing.
        events[i].time = int32_t(uint32_t(d.time) - uint32_t(in.range(0, 170)) * 3600u);
    }
    d.events = n ? events.data() : nullptr;
    d.eventCount = in.u8() < 200 ? uint32_t(n) : in.u32() % 32;
}

struct Run {
    int graph = 0;
    Sink sink = kFile;
    bool earlier = false;
    uint32_t failAt = 0;
    int32_t width = 0, height = 0, png = 1;
};

std::string describe(const Run &run, const VekOptions &o)
{
    return std::string(kGraphNames[run.graph]) + " " + std::to_string(run.width) + "x" +
           std::to_string(run.height) + " png=" + std::to_string(run.png) +
           " sink=" + std::to_string(run.sink) + " size=" + std::to_string(o.size) +
           " failAt=" + std::to_string(run.failAt);
}

// A picture drawn at width x height with the record's scale and notes: the file is
// scale times as wide, and as tall unless growing notes add lines.
void checkPicture(const std::vector<uint8_t> &bytes, const Run &run, const VekOptions &o,
                  const std::string &context)
{
    // A scale of 0 is the default and counts as 1. A 320 x 240 graph at scale 2 must give a file
    // of 640 x 480, or at least 480 high when growing is allowed.
    const int64_t scale = o.scale ? o.scale : 1;
    const uint32_t width = uint32_t(run.width * scale);
    const uint32_t height = uint32_t(run.height * scale);
    const bool taller = o.grow != 0; // any note may add lines
    if (run.png == 0) {
        // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP; the width is
        // stored at offset 18 and the height at 22. The size is tested first so that the reads
        // stay inside the data.
        FUZZ_CHECK(bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M', context + " bmp");
        const uint32_t w = le32(bytes, 18), h = le32(bytes, 22);
        FUZZ_CHECK(w == width && (taller ? h >= height : h == height), context + " bmp size");
        return;
    }
    // The decoder reads from a path, so the bytes go through a temporary file, removed before any
    // check.
    const std::string path = fuzzDir() + "/decoded.png";
    writeBytes(path, bytes);
    DecodedPng png = decodePng(path);
    unlink(path.c_str());
    FUZZ_CHECK(png.ok, context + " " + png.error);
    FUZZ_CHECK(png.width == width && (taller ? png.height >= height : png.height == height),
               context + " png size");
    // Colour type 3 is a palette image, here with one byte per pixel.
    FUZZ_CHECK(png.colorType == 3 && png.bitDepth == 8, context);
}

// Whether the graph's own arguments are ones it must accept.
bool argumentsAccepted(const Run &run, int32_t count, uint32_t mode, const VekOptions &o)
{
    const int64_t scale = o.scale ? o.scale : 1;
    // Times beyond what the clock's conversions hold, large scaled files and taller
    // pictures may be refused for want of room: only plain cases must be drawn.
    const bool plain = o.now >= 0 && o.now < (int64_t(1) << 32) && run.width <= 2000 &&
                       run.height <= 2000 && run.width * scale <= 4000 &&
                       run.height * scale <= 4000 && !o.grow;
    // False does not mean that the call must fail; it only lifts the demand for success. A width
    // of 1500 at scale 3 gives 4500, above 4000, so either result is accepted.
    if (!plain || !deviceAcceptsSize(run.width, run.height))
        return false;
    switch (run.graph) {
    case kHistory:
        return count > 0 && mode < 6;
    case kTemperature:
        return count > 0 && mode < 4;
    case kPowerline:
        return count > 0;
    default:
        return true;
    }
}

// Builds the graph's arguments, makes the call and checks that the inputs are untouched.
// mustAccept can only be lowered here and mustRefuse only raised, so what the caller found out
// about the target and the record stays in force. The fault is armed directly before each call and
// left for the caller to disarm.
int32_t draw(FuzzReader &in, const Run &run, const VekTarget *target, const VekOptions *options,
             const VekOptions &known, bool &mustAccept, bool &mustRefuse, std::string &context)
{
    static const uint32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 3, UINT32_MAX};
    static const int32_t intervals[] = {900, 3600, 60, 1, 86400, 0, -1, INT32_MIN, INT32_MAX, 7};
    static const int32_t counts[] = {96, 1, 2, 24, 168, 400, 0, -1, INT32_MIN};
    if (run.graph == kWeek) {
        // The block comes from new and belongs to this scope, so the call must not release it,
        // whatever the random flags say.
        std::unique_ptr<VekData> data(new VekData());
        std::vector<VekEvent> events;
        fillWeek(in, *data, events);
        const VekData before = *data;
        const std::vector<VekEvent> eventsBefore = events;
        // The week graph has neither count nor mode, so harmless values stand in for them.
        mustAccept = mustAccept && argumentsAccepted(run, 1, 0, known);
        SlabFailAfter(run.failAt);
        int32_t r = VekDrawWeek(target, run.width, run.height, data.get(), options);
        FUZZ_CHECK(std::memcmp(&before, data.get(), sizeof before) == 0,
                   context + " block changed");
        // The nodes lie outside the block, so the comparison above covers only the pointer to
        // them; their links and times are compared one by one.
        for (size_t i = 0; i < events.size(); ++i)
            FUZZ_CHECK(events[i].next == eventsBefore[i].next &&
                           events[i].time == eventsBefore[i].time,
                       context + " events changed");
        return r;
    }
    const int32_t count = in.u8() < 224 ? in.range(1, 400) : pick(in, counts);
    if (run.graph == kPowerline) {
        std::vector<uint16_t> xs = fuzzPairs(in, count), ys = fuzzPairs(in, count);
        const std::vector<uint16_t> xsBefore = xs, ysBefore = ys;
        static const char *const limits[] = {"800", "-4", "2400", "", "99999999999", " 12x"};
        uint16_t dummy[4] = {};
        const char *limit = in.u8() < 128 ? nullptr : pick(in, limits);
        std::unique_ptr<char[]> xCaption = in.textOrNull(40), yCaption = in.textOrNull(40),
                                title = in.textOrNull(40);
        mustAccept = mustAccept && argumentsAccepted(run, count, 0, known);
        // Unlike the renderers in the other fuzz target, these calls must refuse a zero count as
        // well as a negative one.
        mustRefuse = mustRefuse || count <= 0;
        SlabFailAfter(run.failAt);
        int32_t r = VekDrawPowerline(target, run.width, run.height, count,
                                     xs.empty() ? dummy : xs.data(), ys.empty() ? dummy : ys.data(),
                                     limit, xCaption.get(), yCaption.get(), title.get(), options);
        FUZZ_CHECK(xs == xsBefore && ys == ysBefore, context + " pairs changed");
        return r;
    }
    const uint32_t mode = pick(in, modes);
    const int32_t interval = pick(in, intervals);
    std::unique_ptr<char[]> unit = in.textOrNull(24);
    std::vector<int32_t> values = fuzzSamples(in, count);
    const std::vector<int32_t> before = values;
    int32_t dummy[4] = {7, 7, 7, 7};
    const int32_t *data = values.empty() ? dummy : values.data();
    // Six history modes and four temperature modes exist for both flags. A mode of 4 must
    // therefore be refused for temperatures, while a history has to draw it in a plain case.
    mustAccept = mustAccept && argumentsAccepted(run, count, mode, known);
    mustRefuse = mustRefuse || count <= 0 || mode >= (run.graph == kHistory ? 6u : 4u);
    // The context belongs to the caller, so the mode and count also appear in the messages of the
    // checks made after this returns.
    context += " mode=" + std::to_string(mode) + " count=" + std::to_string(count);
    SlabFailAfter(run.failAt);
    int32_t r = run.graph == kHistory
                    ? VekDrawHistory(target, run.width, run.height, unit.get(), mode, interval,
                                     count, data, options)
                    : VekDrawTemperature(target, run.width, run.height, unit.get(), mode, interval,
                                         count, data, options);
    // This holds for temperatures too: whatever shift negative samples need must not reach the
    // caller's array.
    FUZZ_CHECK(values == before, context + " samples changed");
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    VekgResetProcessState();
    FuzzReader in(bytes, size);
    Run run;
    run.graph = in.u8() % kGraphs;
    // Bits 0 and 1 choose the sink, bit 2 plants an earlier file, bit 3 arms a fault at allocation
    // 1 to 64, and bits 4 to 6 pass a null record when all are clear, one value in eight.
    const uint8_t flags = in.u8();
    run.sink = Sink(flags & 3);
    run.earlier = flags & 4;
    if (flags & 8)
        run.failAt = 1 + in.u8() % 64;
    const bool nullOptions = (flags >> 4 & 7) == 0;
    run.width = fuzzDimension(in, 320);
    run.height = fuzzDimension(in, 240);
    boundArea(run.width, run.height, 40000);
    static const int32_t formats[] = {1, 1, 0, 2, -1};
    run.png = pick(in, formats);

    // The record, and a heap copy of exactly its declared size (at least the size field).
    Texts texts;
    VekOptions o = {};
    fillOptions(in, o, texts);
    o.size = fuzzRecordSize(in);
    // Limits the copy to what exists: a declared size of 1 still gets the whole size field, since
    // the library must read that to refuse it, and a size beyond the record gets only the record's
    // bytes.
    const size_t heldBytes =
        o.size <= sizeof o ? (o.size < sizeof o.size ? sizeof o.size : o.size) : sizeof o;
    std::unique_ptr<unsigned char[]> held(new unsigned char[heldBytes]);
    std::memcpy(held.get(), &o, heldBytes);
    const VekOptions *options =
        nullOptions ? nullptr : reinterpret_cast<const VekOptions *>(held.get());
    // Without a record the defaults apply, so the expectations below are worked out from an
    // all-zero record of full size. The heap copy still holds the fuzzed one, which is why its
    // comparison is waived for this case.
    if (nullOptions) {
        o = {};
        o.size = sizeof o;
    }

    const std::string base = fuzzDir() + "/g";
    const std::string file = base + (run.png == 1 ? ".png" : ".bmp");
    const std::vector<uint8_t> earlier = earlierFileBytes();
    if (run.sink == kFile && run.earlier)
        writeBytes(file, earlier);
    VekBuffer buffer = {};
    // Room for 0 to 262140 bytes in steps of four, so the refusal can come at the first write,
    // midway or not at all.
    FailingWriter failing = {size_t(in.u16()) * 4, false};
    VekTarget target = {};
    target.png = run.png;
    if (run.sink == kFile)
        target.baseName = base.c_str();
    else if (run.sink == kMemory) {
        target.write = VekBufferWrite;
        target.context = &buffer;
    } else {
        target.write = failingWrite;
        target.context = &failing;
    }

    const uint32_t blocks = liveBlocks();
    std::string context = describe(run, o);
    // Only the file and memory sinks start with a demand for success; a limited writer may run
    // out, and a null target must be refused.
    bool mustAccept = run.sink == kFile || run.sink == kMemory;
    const VekOptions known = effective(o);
    bool mustRefuse = run.sink == kNullTarget || (run.png != 0 && run.png != 1) ||
                      !optionsAccepted(o.size, known);
    int32_t r = draw(in, run, run.sink == kNullTarget ? nullptr : &target, options, known,
                     mustAccept, mustRefuse, context);
    // Asked before the disarming call, and only when a fault was armed for this run.
    const bool faulted = run.failAt != 0 && SlabFailureDelivered();
    SlabFailAfter(0);
    context += " result " + std::to_string(r);
    FUZZ_CHECK(std::memcmp(held.get(), &o, heldBytes) == 0 || nullOptions,
               context + " record changed");
    FUZZ_CHECK(texts.unchanged(), context + " texts changed");
    FUZZ_CHECK(r == 0 || r == -1, context);
    // Refusal is tested first because mustAccept ignores the format and the record: a file target
    // with png = 2 may still carry mustAccept, yet has to give -1.
    if (mustRefuse || failing.refused)
        FUZZ_CHECK(r == -1, context + ": refused arguments or a refusing writer accepted");
    else if (mustAccept && !faulted)
        FUZZ_CHECK(r == 0, context + ": valid arguments refused");

    if (run.sink == kMemory && r == 0)
        checkPicture(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size), run, known,
                     context);
    if (run.sink == kFile) {
        // The directory is inspected before checkPicture puts its temporary file there.
        checkFilesLeft(file, r == 0, run.earlier, earlier, context);
        if (r == 0)
            checkPicture(readBytes(file), run, known, context);
    }
    // The buffer is the caller's to free after success and failure alike, and that is done before
    // the live blocks are compared.
    VekBufferFree(&buffer);
    checkCleanState(blocks, context);
    clearDir();
    return 0;
}
