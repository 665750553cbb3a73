// The gr layer: grInit prepares a cleared picture (or fails leaving nothing
// registered), grClose writes it, palette indices select colours, and the
// fill calls restore the raster-op word.
#include <gtest/gtest.h>

#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "gr/gr_private.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

// The frame buffer of the open picture as art: one character per distinct
// colour in order of first appearance ('.' for the first colour found).
std::string bufferArt(GC *gc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      const std::vector<uint32_t> &legend)
{
    std::string out;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            const uint32_t colour = GConvBytesToColor(
                gc, BmpPictureOf(gc)->state.buffer[y * BmpPictureOf(gc)->state.stride + x]);
            char c = '?';
            for (size_t i = 0; i < legend.size(); ++i)
                if (legend[i] == colour)
                    c = "#abcdefg"[i];
            out.push_back(c);
        }
        out.push_back('\n');
    }
    return out;
}

TEST(GrInit, PreparesAClearedPictureWithFont2AndClipping)
{
    TempDir dir;
    GC *gc = grInit(dir.file("p").c_str(), 13, 7, 1);
    ASSERT_NE(gc, nullptr);
    for (int32_t i = 0; i < 13 * 7; ++i)
        ASSERT_EQ(g_pMainBuffer[i], 0) << "pixel " << i;
    EXPECT_EQ(BmpPictureOf(gc)->state.paletteCount, 1u);
    EXPECT_EQ(GConvBytesToColor(gc, 0), SetColorRGB(0, 0, 0));
    EXPECT_EQ(gc->font, 2);
    EXPECT_EQ(GGetRasterOp(gc), 0x201u);
    EXPECT_EQ(gc->clip.left, 0);
    EXPECT_EQ(gc->clip.top, 0);
    EXPECT_EQ(gc->clip.right, 12);
    EXPECT_EQ(gc->clip.bottom, 6);
    EXPECT_EQ(g_pGCList, gc);
    grClose(gc);
    EXPECT_EQ(g_pGCList, nullptr) << "grClose unlinks and releases the GC";
    const DecodedPng png = decodePng(dir.file("p.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 13u);
    EXPECT_EQ(png.height, 7u);
    EXPECT_TRUE((png.at(6, 3) == RGBA{0, 0, 0, 255}));
}

TEST(GrInit, PngFlagChoosesTheFileName)
{
    const struct {
        int32_t png;
        const char *written, *absent;
    } cases[] = {{1, "b.png", "b.bmp"}, {0, "b.bmp", "b.png"}, {2, "b.bmp", "b.png"}};
    // Only the value 1 selects PNG; 2 gives a BMP just as 0 does, so the flag is not a plain truth
    // test.
    for (const auto &c : cases) {
        // A new directory for each case, so a file written by the previous case cannot upset the
        // check for the absent name.
        TempDir dir;
        GC *gc = grInit(dir.file("b").c_str(), 8, 8, c.png);
        ASSERT_NE(gc, nullptr) << "png " << c.png;
        grClose(gc);
        EXPECT_TRUE(fileExists(dir.file(c.written))) << "png " << c.png;
        EXPECT_FALSE(fileExists(dir.file(c.absent))) << "png " << c.png;
    }
}

// A failed open releases the GC it registered: nothing stays on the registry.
TEST(GrInit, FailureLeavesNothingRegistered)
{
    TempDir dir;
    const struct {
        const char *name;
        std::string base;
        int32_t width, height;
        // Counted from 1 after arming: grInit takes the GC first and the frame buffer second.
        uint32_t failAllocation; // 0: none
    } cases[] = {
        {"no directory", dir.file("missing/p"), 10, 10, 0},
        {"GC allocation", dir.file("p"), 10, 10, 1},
        {"frame buffer allocation", dir.file("p"), 10, 10, 2},
        {"size refused by the device", dir.file("p"), 0, 10, 0},
    };
    for (const auto &c : cases) {
        GC *const before = g_pGCList;
        // Armed right before the call and disarmed right after it, so the failure cannot hit an
        // allocation made elsewhere.
        SlabFailAfter(c.failAllocation);
        GC *gc = grInit(c.base.c_str(), c.width, c.height, 1);
        SlabFailAfter(0);
        EXPECT_EQ(gc, nullptr) << c.name;
        // Compared with the head before the call, which also shows that a GC registered before
        // grInit failed has been unlinked again.
        EXPECT_EQ(g_pGCList, before) << c.name;
        EXPECT_FALSE(fileExists(c.base + ".png")) << c.name;
    }
}

TEST(GrPalette, IndicesSelectColoursAndOutOfRangeIndicesDoNothing)
{
    TempDir dir;
    // The entries live in a table shared by all pictures, so they can be set before any GC exists
    // and with a null one.
    grSetColorEntry(nullptr, 30, 10, 20, 30);
    grSetAlphaEntry(nullptr, 31, 40, 50, 60, 70);
    // 256 is the first index past the table, and uint32_t(-1) is the largest possible one; both
    // calls must be ignored without writing outside it.
    grSetColorEntry(nullptr, 256, 1, 2, 3);
    grSetAlphaEntry(nullptr, uint32_t(-1), 1, 2, 3, 4);
    // Packed with red in the top byte, then green, blue and alpha: 10, 20, 30 become 0A 14 1E, and
    // grSetColorEntry adds alpha FF. The next entry brings its own alpha, 70, as 46.
    EXPECT_EQ(g_grPalette[30], 0x0A141EFFu);
    EXPECT_EQ(g_grPalette[31], 0x28323C46u);

    GC *gc = grInit(dir.file("p").c_str(), 4, 4, 1);
    ASSERT_NE(gc, nullptr);
    grSetColor(gc, 30);
    grSetFillColor(gc, 31);
    // The drawing colour goes to the GC's foreground and the fill colour to its background.
    EXPECT_EQ(GGetFGColor(gc), 0x0A141EFFu);
    EXPECT_EQ(GGetBGColor(gc), 0x28323C46u);
    // Out of range: the colours stay.
    grSetColor(gc, 256);
    grSetColor(gc, uint32_t(-1));
    grSetFillColor(gc, 256);
    EXPECT_EQ(GGetFGColor(gc), 0x0A141EFFu);
    EXPECT_EQ(GGetBGColor(gc), 0x28323C46u);
    // Changing the entry does not change the colour already set.
    grSetColorEntry(gc, 30, 99, 99, 99);
    EXPECT_EQ(GGetFGColor(gc), 0x0A141EFFu);
    // An entry never set is transparent black.
    grSetColor(gc, 250);
    // Relies on nothing else in the process having set entry 250, because the palette is never
    // reset between pictures.
    EXPECT_EQ(GGetFGColor(gc), 0u);
    // Start and end coincide, so the line is the single pixel (2, 1) and its neighbour (1, 1)
    // keeps the background.
    grLine(gc, 2, 1, 2, 1);
    grClose(gc);
    const DecodedPng png = decodePng(dir.file("p.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE((png.at(2, 1) == RGBA{0, 0, 0, 0})) << "drawn with an entry never set";
    EXPECT_TRUE((png.at(1, 1) == RGBA{0, 0, 0, 255})) << "the cleared background";

    // Entries survive from one picture to the next.
    GC *next = grInit(dir.file("q").c_str(), 4, 4, 1);
    ASSERT_NE(next, nullptr);
    grSetColor(next, 31);
    EXPECT_EQ(GGetFGColor(next), 0x28323C46u);
    grClose(next);
}

TEST(GrPen, LineWidthIsSquareAndLineHeightChangesOnlyTheHeight)
{
    TempDir dir;
    GC *gc = grInit(dir.file("p").c_str(), 4, 4, 1);
    ASSERT_NE(gc, nullptr);
    // Sets both pen sizes, so a separate height has to be set after the width or it would be
    // overwritten.
    grSetLineWidth(gc, 3);
    EXPECT_EQ(gc->lineWidth, 3);
    EXPECT_EQ(gc->lineHeight, 3);
    grSetLineHeight(gc, 1);
    EXPECT_EQ(gc->lineWidth, 3);
    EXPECT_EQ(gc->lineHeight, 1);
    // The GC keeps the pointer and not a copy, as the comparison below shows, so the array must
    // outlive its use by the GC.
    static const uint32_t dash[] = {2, 1, 0};
    grSetPattern(gc, dash);
    EXPECT_EQ(gc->pattern, dash);
    grSetPattern(gc, nullptr);
    EXPECT_EQ(gc->pattern, nullptr);
    grClose(gc);
}

// grFillRect and grCircle fill in the fill colour, outline in the drawing
// colour, and leave the raster-op word exactly as they found it.
TEST(GrShapes, FilledShapesOutlineTheFillAndRestoreTheRasterOp)
{
    TempDir dir;
    GC *gc = grInit(dir.file("p").c_str(), 12, 9, 1);
    ASSERT_NE(gc, nullptr);
    grSetColorEntry(gc, 40, 255, 0, 0);
    grSetColorEntry(gc, 41, 0, 0, 255);
    grSetColor(gc, 40);
    grSetFillColor(gc, 41);
    // Differs from the 0x201 that grInit leaves, so a fill call that put back a fixed value
    // instead of the saved word would be caught.
    GSetRasterOp(gc, 0x20201);
    // Corners are inclusive: the outline covers columns 1 to 5 and rows 1 to 4, which leaves a
    // fill of 3 by 2 pixels.
    grFillRect(gc, 1, 1, 5, 4);
    EXPECT_EQ(GGetRasterOp(gc), 0x20201u);
    // Radius 2 around (8, 6) spans columns 6 to 10 and rows 4 to 8.
    grCircle(gc, 8, 6, 2);
    EXPECT_EQ(GGetRasterOp(gc), 0x20201u);
    // The outline-only calls leave their inside alone: columns 8 and 9 of row 1 and the centre
    // pixel (2, 7) stay background.
    grRect(gc, 7, 0, 10, 2);
    grCircumference(gc, 2, 7, 1);
    // The order fixes the letters in the picture: '#' background, 'a' drawing colour, 'b' fill
    // colour.
    const std::vector<uint32_t> legend = {SetColorRGB(0, 0, 0), SetColorRGB(255, 0, 0),
                                          SetColorRGB(0, 0, 255)};
    EXPECT_EQ(bufferArt(gc, 0, 0, 11, 8, legend), "#######aaaa#\n"
                                                  "#aaaaa#a##a#\n"
                                                  "#abbba#aaaa#\n"
                                                  "#abbba######\n"
                                                  "#aaaaa#aaa##\n"
                                                  "######abbba#\n"
                                                  "##a###abbba#\n"
                                                  "#a#a##abbba#\n"
                                                  "##a####aaa##\n");
    grClose(gc);
}

TEST(GrText, TextIsDrawnAtTheAlignedAnchorInTheSelectedDirection)
{
    TempDir dir;
    GC *gc = grInit(dir.file("p").c_str(), 20, 12, 1);
    ASSERT_NE(gc, nullptr);
    grSetColorEntry(gc, 40, 255, 255, 255);
    grSetColor(gc, 40);
    GSetFont(gc, 0);
    // With these values the anchor is the last column and row of the text cell. The 5 by 7 glyph
    // at (9, 6) covers columns 5 to 9 and rows 0 to 6, so its ink columns 1 and 2 land in 6 and 7.
    grSetTextAlign(gc, 2, 2);
    grText(gc, 9, 6, "1");
    grSetTextDirection(gc, 3);
    EXPECT_EQ(gc->textDirection, 3);
    // The alignment stays set from one text to the next, so it is changed before the second one is
    // drawn.
    grSetTextAlign(gc, 0, 0);
    EXPECT_EQ(gc->textAlignH, 0);
    // Turned this way, glyph row r and column c land at column 12 + r and row 4 - c. The top bar
    // of the 7, glyph columns 0 to 3, therefore fills column 12 from row 4 up to row 1, and its
    // stem in glyph column 1 lies along row 3.
    grText(gc, 12, 0, "7");
    const std::vector<uint32_t> legend = {SetColorRGB(0, 0, 0), SetColorRGB(255, 255, 255)};
    // "1" (font 0 draws it in the glyph's columns 1 and 2) ends in row 6; "7" is
    // turned to read upward, its top row in column 12.
    EXPECT_EQ(bufferArt(gc, 0, 0, 19, 6, legend), "#######a############\n"
                                                  "######aa####aa######\n"
                                                  "#######a####a#a#####\n"
                                                  "#######a####a##aaa##\n"
                                                  "#######a####a#######\n"
                                                  "#######a############\n"
                                                  "####################\n");
    grClose(gc);
}

} // namespace

// A graph's colours are its picture's own: drawing one leaves the process-wide gr table
// (which grInit pictures draw with) as it was, so pictures drawn at once keep their colours.
TEST(GrPalette, GraphsKeepTheirColoursToThemselves)
{
    TempDir dir;
    for (uint32_t i = 0; i < 256; ++i)
        grSetColorEntry(nullptr, i, int32_t(i), 1, 2);
    const std::vector<uint32_t> before(g_grPalette, g_grPalette + 256);
    const int32_t samples[] = {3, 5, 2, 8};
    ASSERT_EQ(ZovCreateImageAt(dir.file("h").c_str(), 200, 120, "W", 2, 900, 4, samples, 0), 0);
    VekData *week = VekAllocData();
    ASSERT_NE(week, nullptr);
    ASSERT_EQ(VekDrawGraph(dir.file("w").c_str(), week), 0);
    EXPECT_EQ(std::vector<uint32_t>(g_grPalette, g_grPalette + 256), before);
    GC *gc = grInit(dir.file("p").c_str(), 4, 4, 1);
    ASSERT_NE(gc, nullptr);
    grSetColor(gc, 7);
    EXPECT_EQ(GGetFGColor(gc), SetColorRGB(7, 1, 2)) << "grInit pictures draw with the shared table";
    grClose(gc);
}
