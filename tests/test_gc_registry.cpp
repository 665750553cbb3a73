// The GC record and its method table, the device registry, opening and
// closing: defaults after AllocGC, slot replacement per GC, the assertions
// that stop the process, list order and the failure paths of each call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "gc/gc_private.h"
#include "platform/slab_debug.h"

namespace
{

// A test device whose entry and open results are set by each test.
struct FakeDevice {
    // What entry returns. Any nonzero value, positive or negative, makes RegisterDeviceGC give up,
    // unlike openResult below, where a positive value still counts as success.
    static int32_t entryResult;
    static int32_t openResult;
    static int entryCalls, openCalls, closeCalls;
    // The pointer the last OnOpen call received, kept so that a test can compare its address;
    // nothing here reads through it.
    static void *lastParams;

    // These statics outlive a single test and are shared by all GCs of both fake devices, so the
    // fixture calls this first. Without it, an entryResult of 1 left by one test would make the
    // registrations of the next one fail.
    static void reset()
    {
        entryResult = 0;
        openResult = 0;
        entryCalls = openCalls = closeCalls = 0;
        lastParams = nullptr;
    }
    // An empty body is enough: it takes the slot whose default stops the process.
    static void drawPixel(GC *, int32_t, int32_t, uint32_t) {}
    static int32_t width(GC *)
    {
        return 40;
    }
    static int32_t height(GC *)
    {
        return 30;
    }
    // Counts the call before returning the result, so failed opens show up in openCalls too.
    static int32_t onOpen(GC *, void *params)
    {
        ++openCalls;
        lastParams = params;
        return openResult;
    }
    static void onClose(GC *)
    {
        ++closeCalls;
    }
    // Fills its five slots before returning entryResult, so a failing entry hands back a GC that
    // is already partly set up and that RegisterDeviceGC has to discard.
    static int32_t entry(GC *gc)
    {
        ++entryCalls;
        RegisterGCMethod(gc, GSLOT_DRAW_PIXEL_DIRECT, asMethod(drawPixel));
        RegisterGCMethod(gc, GSLOT_GET_WIDTH, asMethod(width));
        RegisterGCMethod(gc, GSLOT_GET_HEIGHT, asMethod(height));
        RegisterGCMethod(gc, GSLOT_ON_OPEN, asMethod(onOpen));
        RegisterGCMethod(gc, GSLOT_ON_CLOSE, asMethod(onClose));
        return entryResult;
    }
};
int32_t FakeDevice::entryResult, FakeDevice::openResult;
int FakeDevice::entryCalls, FakeDevice::openCalls, FakeDevice::closeCalls;
void *FakeDevice::lastParams;

const GDevice kFake = {"FAKE", &FakeDevice::entry};
// Shares its entry with kFake and differs in name and address, so lookups can be told apart while
// the call counters add up over both devices.
const GDevice kOther = {"OTHER", &FakeDevice::entry};

// Walks the list from its head, which gives the newest registration first.
std::vector<GC *> listed()
{
    std::vector<GC *> out;
    for (GC *gc = g_pGCList; gc; gc = gc->next)
        out.push_back(gc);
    return out;
}

// Compares the registry with a snapshot taken before the test instead of with an empty list, so
// the tests hold whatever is already registered when they start.
class Registry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        FakeDevice::reset();
        before_ = listed();
    }
    void TearDown() override
    {
        // A test passes this only if it freed the GCs it registered, since closing a GC leaves it
        // in the list.
        EXPECT_EQ(listed(), before_) << "a test left GCs registered";
    }
    std::vector<GC *> before_;
};

// Each slot's default body, named slot by slot.
struct SlotDefault {
    int slot;
    GMethod method;
};
// Each row pairs a slot constant with its body, so the order of the rows does not matter to
// expectDefaults.
const SlotDefault kDefaults[] = {
    {GSLOT_DRAW_PIXEL_DIRECT, asMethod(GCDrawPixelDirect)},
    {GSLOT_GET_WIDTH, asMethod(GCGetWidth)},
    {GSLOT_GET_HEIGHT, asMethod(GCGetHeight)},
    {GSLOT_CONV_COLOR_TO_BYTES, asMethod(GCConvColorToBytes)},
    {GSLOT_CONV_BYTES_TO_COLOR, asMethod(GCConvBytesToColor)},
    {GSLOT_SET_CLIP_RECT, asMethod(GCSetClipRect)},
    {GSLOT_ON_OPEN, asMethod(GCOnOpen)},
    {GSLOT_ON_CLOSE, asMethod(GCOnClose)},
    {GSLOT_DRAW_BEGIN, asMethod(GCDrawBegin)},
    {GSLOT_DRAW_END, asMethod(GCDrawEnd)},
    {GSLOT_SET_FG_COLOR, asMethod(GCSetFGColor)},
    {GSLOT_GET_FG_COLOR, asMethod(GCGetFGColor)},
    {GSLOT_SET_BG_COLOR, asMethod(GCSetBGColor)},
    {GSLOT_GET_BG_COLOR, asMethod(GCGetBGColor)},
    {GSLOT_DRAW_PIXEL_COORD, asMethod(GCDrawPixelCoord)},
    {GSLOT_DRAW_POINT_COORD, asMethod(GCDrawPointCoord)},
    {GSLOT_DRAW_LINE_COORD, asMethod(GCDrawLineCoord)},
    {GSLOT_DRAW_RECT_COORD, asMethod(GCDrawRectCoord)},
    {GSLOT_FILL_RECT_COORD, asMethod(GCFillRectCoord)},
};
// Compares counts: a slot added without a row here stops the build instead of going unchecked.
static_assert(sizeof kDefaults / sizeof kDefaults[0] == GSLOT_COUNT, "one default a slot");

void expectDefaults(const GC *gc)
{
    for (const SlotDefault &d : kDefaults)
        EXPECT_EQ(gc->methods[d.slot], d.method) << "slot " << d.slot;
}

int fillCalls = 0;
void countingFill(GC *, int32_t, int32_t, int32_t, int32_t)
{
    ++fillCalls;
}

} // namespace

TEST(GCRecord, AllocGCHoldsDefaultsAndZeroState)
{
    GC *gc = AllocGC();
    ASSERT_NE(gc, nullptr);
    expectDefaults(gc);
    // Everything but the pens is zero or null.
    GC expected;
    // memcmp below also compares padding bytes, so the expected record is cleared as raw memory
    // rather than by an initializer, which need not clear padding.
    std::memset(&expected, 0, sizeof expected);
    expected.lineWidth = 1;
    expected.lineHeight = 1;
    // The method table was checked by expectDefaults above; copying it takes it out of the
    // comparison, which leaves the other fields.
    std::memcpy(expected.methods, gc->methods, sizeof expected.methods);
    EXPECT_EQ(std::memcmp(gc, &expected, sizeof(GC)), 0);
    FreeGC(gc);
}

TEST(GCRecord, AllocGCFailureReturnsNull)
{
    // Fails the very next allocation, which here is the GC itself.
    SlabFailAfter(1);
    EXPECT_EQ(AllocGC(), nullptr);
    EXPECT_TRUE(SlabFailureDelivered());
    EXPECT_EQ(VekLastError(), ENOMEM);
}

TEST(GCRecord, TrivialDefaultsBehave)
{
    GC *gc = AllocGC();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(GConvColorToBytes(gc, 0x12345678u), 0x12345678u);
    EXPECT_EQ(GConvBytesToColor(gc, 0x9abcdef0u), 0x9abcdef0u);
    int params = 0;
    // Calls the default body directly, because OpenGC looks up a registered device by name and
    // this GC has none.
    EXPECT_EQ(GCOnOpen(gc, &params), 0);
    GDrawBegin(gc); // the hooks do nothing and must not stop the process
    GDrawEnd(gc);
    EXPECT_EQ(CloseGC(gc), 0) << "a device without output has nothing to fail";
    EXPECT_EQ(VekLastError(), 0);
    FreeGC(gc);
}

TEST(GCRecord, RegisterGCMethodReplacesOnlyThatGCsSlot)
{
    GC *a = AllocGC(), *b = AllocGC();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RegisterGCMethod(a, GSLOT_FILL_RECT_COORD, asMethod(countingFill)), 0);
    // The literal 18 pins the number behind GSLOT_FILL_RECT_COORD, the last of the 19 slots, so
    // renumbering the slots fails here.
    EXPECT_EQ(a->methods[18], asMethod(countingFill));
    EXPECT_EQ(b->methods[18], asMethod(GCFillRectCoord));
    fillCalls = 0;
    // Goes through the public call to show that it dispatches by the GC's own table and not
    // straight to the default.
    GFillRectCoord(a, 0, 0, 1, 1);
    EXPECT_EQ(fillCalls, 1);
    expectDefaults(b);
    FreeGC(a);
    FreeGC(b);
}

using GCRecordDeathTest = ::testing::Test;

TEST_F(GCRecordDeathTest, SlotIdOutOfRangeStops)
{
    GC *gc = AllocGC();
    ASSERT_NE(gc, nullptr);
    // 19 is one past the last valid slot, 18; -1 lies just below the range. EXPECT_DEATH runs the
    // statement in a child process, so the GC here survives and still has to be freed.
    for (int32_t id : {19, -1, 1000}) {
        EXPECT_DEATH(RegisterGCMethod(gc, id, asMethod(countingFill)),
                     "RegisterGCMethod: Assertion `0' failed")
            << "id " << id;
    }
    FreeGC(gc);
}

TEST_F(GCRecordDeathTest, AbstractSlotsStopNamingTheDefault)
{
    GC *gc = AllocGC();
    ASSERT_NE(gc, nullptr);
    // The text to match holds the name of the default body, which tells a device author which slot
    // was left unfilled.
    EXPECT_DEATH(GGetWidth(gc), "GCGetWidth: Assertion `0' failed");
    EXPECT_DEATH(GGetHeight(gc), "GCGetHeight: Assertion `0' failed");
    EXPECT_DEATH(GDrawPixelDirect(gc, 0, 0, 1), "GCDrawPixelDirect: Assertion `0' failed");
    FreeGC(gc);
}

TEST_F(Registry, FreeGCReleasesUnregisteredAndUnlinksRegistered)
{
    GC *loose = AllocGC();
    ASSERT_NE(loose, nullptr);
    FreeGC(loose); // the leak check of the test run proves the release

    GC *first = RegisterDeviceGC(&kFake);
    GC *second = RegisterDeviceGC(&kOther);
    GC *third = RegisterDeviceGC(&kFake);
    ASSERT_TRUE(first && second && third);
    // Registration puts a GC at the head, so the expected order is the reverse of the calls,
    // followed by whatever was there before.
    std::vector<GC *> expected = {third, second, first};
    expected.insert(expected.end(), before_.begin(), before_.end());
    EXPECT_EQ(listed(), expected);

    FreeGC(second); // from the middle of the list
    // Index 1 is second, so third must now link straight to first.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(listed(), expected);
    FreeGC(third); // the head
    expected.erase(expected.begin());
    EXPECT_EQ(listed(), expected);
    FreeGC(first);
}

TEST_F(Registry, RegisterDeviceGCBindsDeviceAndCallsEntryOnce)
{
    GC *gc = RegisterDeviceGC(&kFake);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->device, &kFake);
    EXPECT_EQ(FakeDevice::entryCalls, 1);
    EXPECT_EQ(g_pGCList, gc);
    EXPECT_EQ(gc->methods[GSLOT_GET_WIDTH], asMethod(FakeDevice::width));
    // A slot the entry does not register keeps the default from AllocGC.
    EXPECT_EQ(gc->methods[GSLOT_SET_FG_COLOR], asMethod(GCSetFGColor));
    FreeGC(gc);
}

TEST_F(Registry, FailingEntryFreesTheGCAndLeavesTheList)
{
    // Both signs are tried because the entry's result fails on any nonzero value.
    for (int32_t result : {-1, 1}) {
        FakeDevice::entryResult = result;
        EXPECT_EQ(RegisterDeviceGC(&kFake), nullptr) << "entry result " << result;
        EXPECT_EQ(VekLastError(), ENODEV);
        EXPECT_EQ(listed(), before_);
    }
    // The GC the entry saw was released: the test's leak check fails otherwise.
}

TEST_F(Registry, AllocationFailureSkipsTheEntry)
{
    // The GC's own block is the one that fails, so there is nothing to pass to the entry and its
    // call count must stay 0.
    SlabFailAfter(1);
    EXPECT_EQ(RegisterDeviceGC(&kFake), nullptr);
    EXPECT_EQ(VekLastError(), ENOMEM);
    EXPECT_EQ(FakeDevice::entryCalls, 0);
    EXPECT_EQ(listed(), before_);
}

TEST_F(Registry, OpenFindsNewestByExactNameAndSetsClipToScreen)
{
    GC *older = RegisterDeviceGC(&kFake);
    GC *other = RegisterDeviceGC(&kOther);
    GC *newer = RegisterDeviceGC(&kFake);
    ASSERT_TRUE(older && other && newer);

    int params = 0;
    // Both older and newer carry the name FAKE; the search starts at the head, so the later
    // registration wins.
    EXPECT_EQ(OpenGC("FAKE", &params), newer);
    EXPECT_EQ(FakeDevice::lastParams, &params);
    EXPECT_EQ(newer->clip.left, 0);
    EXPECT_EQ(newer->clip.top, 0);
    // The clip edges are inclusive: a width of 40 gives right = 40 - 1 = 39, and a height of 30
    // gives bottom = 29.
    EXPECT_EQ(newer->clip.right, 39);
    EXPECT_EQ(newer->clip.bottom, 29);
    EXPECT_EQ(OpenGC("OTHER", nullptr), other);
    EXPECT_EQ(FakeDevice::lastParams, nullptr);

    // Drops the two successful opens above from the count, so that the 0 expected below covers
    // just the failing lookups.
    FakeDevice::openCalls = 0;
    // The three names differ from FAKE by case, by a missing last letter and by an extra one,
    // which rules out case-blind and prefix matching.
    EXPECT_EQ(OpenGC("fake", nullptr), nullptr);
    EXPECT_EQ(OpenGC("FAK", nullptr), nullptr);
    EXPECT_EQ(OpenGC("FAKE2", nullptr), nullptr);
    EXPECT_EQ(VekLastError(), ENODEV);
    EXPECT_EQ(OpenGC(nullptr, nullptr), nullptr);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(FakeDevice::openCalls, 0) << "no device code for an unknown name";

    // Closing neither unlinks nor frees; freeing the newer one exposes the older.
    CloseGC(newer);
    EXPECT_EQ(FakeDevice::closeCalls, 1);
    // A closed GC can be opened again, and it is still found ahead of older.
    EXPECT_EQ(OpenGC("FAKE", nullptr), newer);
    FreeGC(newer);
    EXPECT_EQ(OpenGC("FAKE", nullptr), older);
    FreeGC(older);
    EXPECT_EQ(OpenGC("FAKE", nullptr), nullptr);
    FreeGC(other);
}

TEST_F(Registry, OpenResultSignDecides)
{
    GC *gc = RegisterDeviceGC(&kFake);
    ASSERT_NE(gc, nullptr);
    struct {
        int32_t onOpen;
        bool opens;
    } const cases[] = {{0, true}, {1, true}, {1000, true}, {-1, false}, {INT32_MIN, false}};
    for (const auto &c : cases) {
        // 7 is a marker that no successful open produces: a good open turns right into 39, so a
        // remaining 7 shows that the rectangle was not touched.
        gc->clip = {7, 7, 7, 7};
        FakeDevice::openResult = c.onOpen;
        GC *opened = OpenGC("FAKE", nullptr);
        EXPECT_EQ(opened, c.opens ? gc : nullptr) << "OnOpen " << c.onOpen;
        // EIO is the fallback when OnOpen fails without setting an error, as this fake device
        // does; a successful open must report 0.
        EXPECT_EQ(VekLastError(), c.opens ? 0 : EIO) << "a device without a reason of its own";
        // A failed open leaves the clip rectangle alone and the GC registered.
        const int32_t right = c.opens ? 39 : 7;
        EXPECT_EQ(gc->clip.right, right) << "OnOpen " << c.onOpen;
        EXPECT_EQ(g_pGCList, gc);
    }
    // Five cases make five calls, although nothing closes the GC between the successful opens.
    EXPECT_EQ(FakeDevice::openCalls, 5) << "opening again calls OnOpen again";
    FreeGC(gc);
}
