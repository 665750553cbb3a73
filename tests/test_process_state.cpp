// The reset of the process state: after a picture and every test switch have
// left their marks on each piece, the reset gives back what a fresh process
// has, piece by piece.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "gr/gr_private.h"
#include "graphs/graphs_private.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

// A picture drawn with named temporaries: colours converted, a disc stamped,
// the device's slots declared, the file written and closed. (Its frame,
// palette, colour finder, output and stamps were its GC's, gone with it.)
void drawPicture(const TempDir &dir)
{
    BmpUseUnnamedTemporaries(0);
    GC *gc = grInit(dir.file("mark").c_str(), 40, 30, 1);
    ASSERT_NE(gc, nullptr);
    for (uint32_t i = 0; i < 6; ++i) {
        grSetColorEntry(gc, i, int32_t(40 * i), 7, 200);
        grSetColor(gc, i);
        grLine(gc, 0, int32_t(i), 39, int32_t(i));
    }
    EXPECT_EQ(BmpDrawDisc(gc, 20, 15, 5), 1);
    GCDiscRows rows;
    EXPECT_EQ(BmpDiscRows(gc, 5, &rows), 1); // the stamp of radius 5 made
    EXPECT_EQ(grClose(gc), 0);
}

bool allZero(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(ProcessState, ResetGivesEveryPieceBackAsAFreshProcessHasIt)
{
    TempDir dir;
    drawPicture(dir);
    BmpSetWriteFaultAfter(100);
    BmpSetCloseFault(1);
    BmpUseFsync(0);
    BmpUseFastPaths(0);
    GrLinkUseDirectDots(1);
    GrLinkSetFirstPairRoom(8);
    SlabFailAfter(1000);

    const VekgState &s = g_vekg;
    // Each piece holds something now, so that the checks below can fail.
    ASSERT_EQ(BmpLastCloseStatus(), 0);
    ASSERT_NE(s.equivalent.method[GSLOT_DRAW_POINT_COORD].load(), nullptr);
    ASSERT_NE(s.hooks.directDots, nullptr);
    ASSERT_EQ(s.hooks.firstPairRoom, 8u);
    ASSERT_FALSE(allZero(g_grPalette, sizeof g_grPalette));

    VekgResetProcessState();

    EXPECT_EQ(BmpLastCloseStatus(), -1);
    for (const std::atomic<GMethod> &method : s.equivalent.method)
        EXPECT_EQ(method.load(), nullptr);
    EXPECT_EQ(s.hooks.bmp.writeFaultBudget, -1);
    EXPECT_EQ(s.hooks.bmp.calls.fclose, nullptr);
    EXPECT_TRUE(s.hooks.bmp.unnamedTemporaries);
    EXPECT_TRUE(s.hooks.bmp.fsync);
    EXPECT_TRUE(s.hooks.bmp.fastPaths);
    EXPECT_EQ(s.hooks.directDots, nullptr);
    EXPECT_EQ(s.hooks.firstPairRoom, 0u);
    EXPECT_TRUE(allZero(g_grPalette, sizeof g_grPalette));
    SlabStats before, after;
    SlabGetStats(&before);
    for (int i = 0; i < 1000; ++i)
        slab_cbcontext_free(slab_dmalloc(8, __FILE__, __LINE__), __FILE__, __LINE__);
    SlabGetStats(&after);
    EXPECT_EQ(after.allocations - before.allocations, 1000u) << "the failure countdown is off";
    EXPECT_FALSE(SlabFailureDelivered());
}

TEST(ProcessState, ResetLeavesAnOpenPictureAsItIs)
{
    TempDir dir;
    GC *gc = grInit(dir.file("open").c_str(), 12, 9, 1);
    ASSERT_NE(gc, nullptr);
    grSetColorEntry(gc, 1, 255, 0, 0);
    grSetColor(gc, 1);
    BmpUseFsync(0);

    VekgResetProcessState();

    EXPECT_EQ(BmpPictureOf(gc)->state.width, 12);
    EXPECT_EQ(BmpPictureOf(gc)->drawWidth, 12u);
    EXPECT_GT(BmpPictureOf(gc)->state.paletteCount, 0u);
    EXPECT_GE(BmpPictureOf(gc)->output.dirFd, 0) << "the open picture's directory";
    EXPECT_TRUE(g_vekg.hooks.bmp.fsync) << "the switches are the process's";
    EXPECT_EQ(grClose(gc), 0);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
}
