// Text on the recording device: text boxes per font and direction, glyph positions and pixel
// order in all four directions, alignment on an anchor, ROP_FILL painting every cell and
// restoring the foreground, the pen width, codes above 127, the digit font's map, null texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "support/files.h"
#include "support/recorder.h"

namespace
{

// Two different values other than 0, so that in the recorder's art a foreground pixel shows as 1,
// a background pixel as 2 and an untouched position as a dot.
const uint32_t kFg = 1, kBg = 2;

// Fixture over a recorder instead of a picture. Googletest builds a new one for each TEST_F, so a
// raster op, pen width or alignment set by one test can't reach the next. The GC comes from rec
// and is used only while rec lives.
class Text : public ::testing::Test
{
  protected:
    // Several tests expect pixels at positions past 40, such as row 100 in PixelOrder, so what is
    // recorded must not be cut at these two numbers.
    Text() : rec(40, 40)
    {
        gc = rec.gc();
        GSetFGColor(gc, kFg);
        GSetBGColor(gc, kBg);
    }
    // Direction 0 runs to the right, 1 stacks upright glyphs downwards, 2 and 3 turn the text and
    // run upwards. Both settings stay on the GC until the next call.
    void use(int32_t font, int32_t direction)
    {
        GSetFont(gc, font);
        GSetTextDirection(gc, direction);
    }
    // The edges are inclusive and only two of them place the text: left and top for directions 0
    // and 1, left and bottom for the turned ones. The tests pass 0 for edges that don't matter.
    void drawIn(int32_t left, int32_t top, int32_t right, int32_t bottom, const char *text)
    {
        const GRect box = {left, top, right, bottom};
        GDrawText(gc, &box, text);
    }
    // Smallest rectangle around everything drawn.
    GRect drawnBox() const
    {
        // Starts inside out, so the first pixel sets all four edges. If nothing was drawn the
        // extremes remain and can't equal a wanted box, so an empty drawing fails the comparison.
        GRect r = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const RecordedPixel &p : rec.pixels()) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x);
            r.bottom = std::max(r.bottom, p.y);
        }
        return r;
    }
    Recorder rec;
    GC *gc;
};

// Lets a whole rectangle be compared in one expectation, with all four edges in the failure
// message.
std::string str(const GRect &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

} // namespace

// The measured box has inclusive edges: three glyphs of the 8 x 8 font from column 3 end at 3 + 24
// - 1 = 26. Directions 1 to 3 swap the sides, so AB in the 8 x 14 font is 14 columns by 16 rows.
// An empty or null text keeps its thickness but has length 0, which puts the far edge one before
// the near one: left 10 gives right 9.
TEST_F(Text, TextRect)
{
    const struct {
        int32_t font, direction;
        const char *text;
        GRect want; // from the left and top given here
    } cases[] = {
        {0, 0, "12345", {0, 0, 24, 6}},  {0, 3, "12345", {0, 0, 6, 24}},
        {0, 2, "12345", {0, 0, 6, 24}},  {0, 1, "12345", {0, 0, 6, 24}},
        {1, 0, "abc", {3, 4, 26, 11}},   {2, 0, "AB", {-5, 7, 10, 20}},
        {2, 1, "AB", {0, 0, 13, 15}},    {2, 0, "", {10, 5, 9, 18}},
        {2, 0, nullptr, {10, 5, 9, 18}}, {0, 3, nullptr, {10, 5, 16, 4}},
    };
    for (const auto &c : cases) {
        use(c.font, c.direction);
        // Left and top are input and must come back unchanged; 999 in the other two makes an edge
        // that was never written stand out.
        GRect r = {c.want.left, c.want.top, 999, 999};
        GTextRect(gc, &r, c.text);
        EXPECT_EQ(str(r), str(c.want)) << "font " << c.font << " direction " << c.direction
                                       << " text " << (c.text ? c.text : "(null)");
    }
}

TEST_F(Text, HorizontalGlyphs)
{
    // Font 0 has cells of 5 x 7, so from (1, 1) the 1 takes columns 1 to 5 and the 2 takes columns
    // 6 to 10, both in rows 1 to 7. The art is one position larger on each side to show that
    // nothing spills over.
    use(0, 0);
    drawIn(1, 1, 0, 0, "12"); // the box's right and bottom are not used
    EXPECT_EQ(rec.art(0, 0, 11, 8), artRows({
                                        "............",
                                        "...1...111..",
                                        "..11..1..1..",
                                        "...1.....1..",
                                        "...1....1...",
                                        "...1...1....",
                                        "...1..1111..",
                                        "............",
                                        "............",
                                    }));
}

TEST_F(Text, StackedGlyphsStartOneRowLow)
{
    // With top 0 the first cell covers rows 1 to 7 and the second rows 8 to 14, so row 0 stays
    // blank. The columns are those of horizontal text: both glyphs start in column 1.
    use(0, 1);
    drawIn(1, 0, 0, 0, "12");
    EXPECT_EQ(rec.art(0, 0, 6, 15), artRows({
                                        ".......",
                                        "...1...",
                                        "..11...",
                                        "...1...",
                                        "...1...",
                                        "...1...",
                                        "...1...",
                                        ".......",
                                        "..111..",
                                        ".1..1..",
                                        "....1..",
                                        "...1...",
                                        "..1....",
                                        ".1111..",
                                        ".......",
                                        ".......",
                                    }));
}

// Turned a quarter counter-clockwise, read from bottom to top, from the box's bottom.
TEST_F(Text, TurnedGlyphs)
{
    // Both directions must give the same picture. A glyph's column c lands on row 11 - c and its
    // row r on column 1 + r; the second glyph starts 5 rows higher, on row 6. The foot of the 1
    // therefore points right and its stem lies along row 9.
    for (int32_t direction : {2, 3}) {
        // The recorder collects pixels over all drawings, so the first direction's must go before
        // the second is compared.
        rec.clear();
        use(0, direction);
        drawIn(1, 0, 0, 11, "12");
        EXPECT_EQ(rec.art(0, 0, 8, 12), artRows({
                                            ".........",
                                            ".........",
                                            ".........",
                                            ".111..1..",
                                            ".1..1.1..",
                                            ".1...11..",
                                            "..1...1..",
                                            ".........",
                                            ".........",
                                            ".111111..",
                                            "..1......",
                                            ".........",
                                            ".........",
                                        }))
            << "direction " << direction;
    }
}

// With ROP_FILL every cell is drawn, so the order of all positions shows.
TEST_F(Text, PixelOrder)
{
    GSetRasterOp(gc, ROP_FILL);
    const struct {
        int32_t font, direction;
        GRect box;
        // The indices follow from the cell sizes. In font 0 a row across two glyphs is 10 pixels,
        // so #10 opens row 1; stacked, a whole cell is 5 * 7 = 35 pixels, so #35 opens the second
        // glyph. Turned in font 2, one glyph row is 8 pixels and both glyphs take 16, so #16 is
        // back at the bottom, one column further right.
        std::vector<std::pair<size_t, GPoint>> at; // recorded pixel index, position
    } cases[] = {
        // Rows outer: row 0 of both glyphs, then row 1.
        {0, 0, {0, 0, 0, 0}, {{0, {0, 0}}, {4, {4, 0}}, {5, {5, 0}}, {9, {9, 0}}, {10, {0, 1}}}},
        // Glyph after glyph: all of the first one, rows 1 to 7, then the second.
        {0, 1, {0, 0, 0, 0}, {{0, {0, 1}}, {4, {4, 1}}, {5, {0, 2}}, {34, {4, 7}}, {35, {0, 8}}}},
        // The first glyph's top row in column 10 from row 100 up, the second's from row 92.
        {2, 3, {10, 0, 0, 100}, {{0, {10, 100}}, {7, {10, 93}}, {8, {10, 92}}, {16, {11, 100}}}},
    };
    for (const auto &c : cases) {
        rec.clear();
        use(c.font, c.direction);
        GDrawText(gc, &c.box, "12");
        const GFont &f = g_font[c.font];
        // Must stay an ASSERT ahead of the loop, which indexes up to #35 without a check. It also
        // rules out cells that are left out or drawn twice: 70 pixels in font 0 and 224 in font 2.
        ASSERT_EQ(rec.pixels().size(), size_t(2 * f.width * f.height));
        for (const auto &[index, p] : c.at) {
            EXPECT_EQ(rec.pixels()[index].x, p.x) << "direction " << c.direction << " #" << index;
            EXPECT_EQ(rec.pixels()[index].y, p.y) << "direction " << c.direction << " #" << index;
        }
    }
}

TEST_F(Text, AlignedOnAnchor)
{
    GSetRasterOp(gc, ROP_FILL); // so that the whole box is drawn
    const struct {
        // For both axes 0 puts the near edge (left or top) on the anchor, 1 the middle and 2 the
        // far edge (right or bottom). The edge itself lies on the anchor: 16 columns aligned right
        // at 100 begin at 100 - 15 = 85. Centred text starts half its size before the anchor,
        // rounded down: 7 columns at 30 begin at 30 - 3 = 27. Turned text is aligned by its box on
        // the surface, not along its reading direction.
        int32_t font, direction, alignH, alignV;
        const char *text;
        GPoint anchor;
        GRect want;
    } cases[] = {
        {2, 0, 2, 0, "AB", {100, 50}, {85, 50, 100, 63}},
        {1, 0, 1, 1, "abc", {100, 100}, {88, 96, 111, 103}},
        {1, 0, 1, 1, "ab", {50, 50}, {42, 46, 57, 53}},
        {0, 0, 0, 0, "1", {5, 5}, {5, 5, 9, 11}},
        {0, 0, 2, 2, "12", {20, 20}, {11, 14, 20, 20}},
        {2, 3, 0, 2, "AB", {30, 40}, {30, 25, 43, 40}},
        {0, 3, 1, 1, "12", {30, 40}, {27, 35, 33, 44}},
    };
    for (const auto &c : cases) {
        rec.clear();
        use(c.font, c.direction);
        GSetTextAlign(gc, c.alignH, c.alignV);
        GDrawTextPoint(gc, &c.anchor, c.text);
        EXPECT_EQ(str(drawnBox()), str(c.want))
            << "font " << c.font << " align " << c.alignH << "," << c.alignV << " " << c.text;
        // A copy, because the clear on the next line empties the recorder. Comparing the two lists
        // also holds both calls to the same drawing order, which a comparison of boxes would miss.
        const std::vector<RecordedPixel> viaPoint = rec.pixels();
        rec.clear();
        GDrawTextCoord(gc, c.anchor.x, c.anchor.y, c.text);
        EXPECT_EQ(rec.pixels(), viaPoint) << "GDrawTextCoord " << c.text;
    }
}

TEST_F(Text, FillPaintsEveryCellAndRestoresForeground)
{
    use(0, 0);
    GSetRasterOp(gc, ROP_FILL);
    drawIn(0, 0, 0, 0, "1");
    EXPECT_EQ(rec.art(0, 0, 5, 7), artRows({
                                       "22122.",
                                       "21122.",
                                       "22122.",
                                       "22122.",
                                       "22122.",
                                       "22122.",
                                       "22222.",
                                       "......",
                                   }));
    // One record per cell shows that background and foreground are drawn in a single pass.
    // Painting the whole cell first and the glyph over it would give the same art but count 2 on
    // the set bits.
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(rec.count(x, y), 1) << x << ", " << y;
    }
    // The unset bits came out in the background colour, but the caller's foreground must survive
    // the call, both in the raw field and through the getter.
    EXPECT_EQ(gc->fgBytes, kFg);
    EXPECT_EQ(GGetFGColor(gc), kFg);
    // A set bit after background ones is drawn in the foreground again.
    EXPECT_EQ(rec.pixels()[2].bytes, kFg);
    // Row 0 is 22122: this background pixel comes directly before the set bit at #2, so the pair
    // covers the change from one colour to the other within a row.
    EXPECT_EQ(rec.pixels()[1].bytes, kBg);
}

TEST_F(Text, WithoutFillOnlySetBitsAreDrawn)
{
    use(0, 0);
    drawIn(0, 0, 0, 0, "1");
    // The 1 has one set bit in row 0, two in row 1 and one in each of rows 2 to 5, 7 in all. The
    // other 28 cells must not reach the device.
    EXPECT_EQ(rec.pixels().size(), 7u);
    EXPECT_EQ(gc->fgBytes, kFg);
}

TEST_F(Text, PenWidthTwoDoublesEveryPixel)
{
    use(0, 0);
    // Each set bit is drawn at its own column and again one to the right. In row 1 the bits in
    // columns 1 and 2 overlap in column 2, so the art shows 13 positions although 14 pixels are
    // recorded.
    GSetLineWidth(gc, 2);
    drawIn(0, 0, 0, 0, "1");
    EXPECT_EQ(rec.art(0, 0, 5, 6), artRows({
                                       "..11..",
                                       ".111..",
                                       "..11..",
                                       "..11..",
                                       "..11..",
                                       "..11..",
                                       "......",
                                   }));
    EXPECT_EQ(rec.pixels().size(), 14u);
}

TEST_F(Text, CodesAbove127)
{
    use(1, 0);
    // Where plain char is signed this byte has the value -60, so the lookup must treat it as
    // unsigned to find glyph 196 and not read ahead of the table.
    drawIn(0, 0, 0, 0, "\xC4"); // 196, the horizontal box line on row 4
    EXPECT_EQ(rec.art(0, 0, 7, 7), artRows({
                                       "........",
                                       "........",
                                       "........",
                                       "........",
                                       "11111111",
                                       "........",
                                       "........",
                                       "........",
                                   }));
    rec.clear();
    use(2, 0);
    drawIn(0, 0, 0, 0, "\xDB"); // 219, the full block
    // Without ROP_FILL only set bits are drawn, so the full count of 112 means that every bit of
    // the cell is set.
    EXPECT_EQ(rec.pixels().size(), 8u * 14u);
    rec.clear();
    use(0, 0);
    drawIn(0, 0, 0, 0, "\xFF"); // the digit font has only the dot for it
    EXPECT_EQ(rec.art(0, 0, 4, 6), artRows({
                                       ".....",
                                       ".....",
                                       ".11..",
                                       ".11..",
                                       ".....",
                                       ".....",
                                       ".....",
                                   }));
}

TEST_F(Text, DigitFontMapsColonLettersAndSpace)
{
    use(0, 0);
    // Five cells of 5 columns each. The colon (columns 5 to 9) and the letter (10 to 14) both come
    // out as the 2 x 2 dot, the space leaves columns 15 to 19 blank, and the final 2 starts at
    // column 20, so an unmapped character still takes its full width.
    drawIn(0, 0, 0, 0, "1:a 2");
    EXPECT_EQ(rec.art(0, 0, 24, 6), artRows({
                                        "..1..................111.",
                                        ".11.................1..1.",
                                        "..1...11...11..........1.",
                                        "..1...11...11.........1..",
                                        "..1..................1...",
                                        "..1.................1111.",
                                        ".........................",
                                    }));
}

TEST_F(Text, NullAndEmptyTextsDrawNothing)
{
    GSetRasterOp(gc, ROP_FILL); // even blank cells would show
    // Each direction goes through the box call and the anchor calls. Alignment needs the text's
    // size before drawing, so the anchor calls have to cope with a null text at that point as
    // well.
    for (int32_t direction : {0, 1, 3}) {
        use(2, direction);
        drawIn(5, 5, 20, 20, nullptr);
        drawIn(5, 5, 20, 20, "");
        GDrawTextCoord(gc, 5, 5, nullptr);
        GDrawTextCoord(gc, 5, 5, "");
        const GPoint anchor = {5, 5};
        GDrawTextPoint(gc, &anchor, nullptr);
    }
    EXPECT_TRUE(rec.pixels().empty());
    // Fill mode draws in two colours, so even a text without glyphs must leave the foreground as
    // it was.
    EXPECT_EQ(gc->fgBytes, kFg);
}

// ---- Long texts: only the glyphs that can reach the surface are drawn ----

namespace
{

int64_t g_pointCalls = 0;

// The device's point slot, counted; declared equal to the generic one, so that
// the text may skip what cannot reach the surface.
void countedPoint(GC *gc, int32_t x, int32_t y)
{
    // Counted before the device method runs, so a point that is later clipped away counts too. The
    // number stands for the work the text code asked for, not for pixels changed.
    ++g_pointCalls;
    BmpDrawPointCoord(gc, x, y);
}

// The same slot not declared equal: every glyph cell is drawn point by point.
void slowPoint(GC *gc, int32_t x, int32_t y)
{
    BmpDrawPointCoord(gc, x, y);
}

// One drawing with its anchor at x, y. The pen serves as both line width and line height, a null
// pattern means none, and clip has inclusive edges and defaults to the whole 64 x 48 picture, so
// it must stay the last member for the cases that leave it out.
struct TextCase {
    int32_t font, direction, x, y;
    const uint32_t *pattern;
    uint32_t rop;
    int32_t pen;
    GRect clip = {0, 0, 63, 47};
};

const uint32_t kDashes[] = {5, 3, 2, 7, 0};

// Besides the pixels, the pattern position is kept: glyphs that are skipped must still move the
// pattern on as if drawn, or the dashes of the visible part and of the next drawing would shift.
struct TextResult {
    std::vector<uint8_t> frame;
    int32_t patternIndex;
    uint32_t patternCount;
    int32_t patternOn;
};

// The text drawn with point in the point slot on a cleared 64 x 48 picture: the frame and
// the pattern state after it. patternOn starts clear: a point drawn sets it.
TextResult drawLong(GC *gc, GMethod point, const TextCase &c, const std::string &text)
{
    RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, point);
    // The same GC serves case after case, so pattern, pen, colours and raster op of the previous
    // one are undone before the clear, which would otherwise run under them.
    GSetPattern(gc, nullptr);
    GSetLineWidth(gc, 1);
    GSetLineHeight(gc, 1);
    GSetBGColor(gc, SetColorRGB(0, 0, 0));
    GSetRasterOp(gc, ROP_CLIP);
    const GRect whole = {0, 0, 63, 47};
    // The clear needs the full rectangle. With the case's own clip already set, pixels of the
    // previous case outside it would stay and show up in the comparison.
    GSetClipRect(gc, &whole);
    GClear(gc);
    GSetClipRect(gc, &c.clip);
    GSetFGColor(gc, SetColorRGB(250, 200, 0));
    GSetBGColor(gc, SetColorRGB(0, 90, 200));
    GSetFont(gc, c.font);
    GSetTextDirection(gc, c.direction);
    GSetTextAlign(gc, 0, 0);
    GSetPattern(gc, c.pattern);
    GSetLineWidth(gc, c.pen);
    GSetLineHeight(gc, c.pen);
    GSetRasterOp(gc, c.rop);
    // Flag and counter are reset after the last setter and the clear, so what is read afterwards
    // comes from the text alone.
    gc->patternOn = 0;
    g_pointCalls = 0;
    GDrawTextCoord(gc, c.x, c.y, text.c_str());
    const uint32_t size = uint32_t(GGetWidth(gc) * GGetHeight(gc));
    // The frame is copied at one byte per pixel, 64 * 48 = 3072 bytes, because the next call draws
    // into the same buffer.
    return {std::vector<uint8_t>(g_pMainBuffer, g_pMainBuffer + size), gc->patternIndex,
            gc->patternCount, gc->patternOn};
}

} // namespace

TEST(LongText, DrawsWhatThePointByPointWalkDraws)
{
    TempDir dir;
    GC *gc = grInit(dir.file("long").c_str(), 64, 48, 1);
    ASSERT_NE(gc, nullptr);
    // Without this declaration the text code would have to send every point through countedPoint
    // as it does through slowPoint, and both runs would take the same path. slowPoint is
    // deliberately left undeclared.
    GCDeclareEquivalentSlot(GSLOT_DRAW_POINT_COORD, asMethod(countedPoint));
    std::string text;
    // Codes run from 33 to 232, so both halves of the character table occur, and every seventh
    // character is a space whose cell is blank. For example i = 1 gives 33 + 37 = 70.
    for (int i = 0; i < 300; ++i)
        text += char(i % 7 == 0 ? ' ' : 33 + (i * 37) % 200);
    // Anchors before, across and after the surface, in every direction and font.
    const TextCase cases[] = {
        {2, 0, -100, 10, nullptr, ROP_CLIP, 1},  {2, 0, -100, 10, kDashes, ROP_CLIP, 1},
        {1, 0, -2397, 40, kDashes, ROP_FILL, 1}, {0, 0, 30, -3, kDashes, ROP_CLIP, 3},
        {2, 0, 10, 60, kDashes, ROP_CLIP, 2},    {2, 0, -5000, 20, kDashes, 0, 1},
        {2, 3, 20, 1500, kDashes, ROP_CLIP, 1},  {1, 3, 52, -2300, kDashes, ROP_FILL, 1},
        {1, 2, 50, 200, kDashes, ROP_FILL, 1},   {0, 3, -20, 100, kDashes, ROP_CLIP, 1},
        {2, 1, 30, -1200, kDashes, ROP_CLIP, 1}, {1, 1, 60, -100, kDashes, ROP_FILL | ROP_CLIP, 4},
        {2, 1, -9, -100, kDashes, 0, 1},         {2, 0, INT32_MAX - 500, 5, kDashes, ROP_CLIP, 1},
        {2, 1, 5, INT32_MIN, nullptr, 0, 1},
    };
    // Both runs get identical input and differ only in the point slot, so a difference in frame or
    // pattern state comes from the skipping.
    for (const TextCase &c : cases) {
        const TextResult fast = drawLong(gc, asMethod(countedPoint), c, text);
        const TextResult slow = drawLong(gc, asMethod(slowPoint), c, text);
        const std::string name = "font " + std::to_string(c.font) + " direction " +
                                 std::to_string(c.direction) + " at " + std::to_string(c.x) + ", " +
                                 std::to_string(c.y);
        EXPECT_EQ(fast.frame, slow.frame) << name;
        EXPECT_EQ(fast.patternIndex, slow.patternIndex) << name;
        EXPECT_EQ(fast.patternCount, slow.patternCount) << name;
        EXPECT_EQ(fast.patternOn, slow.patternOn) << name;
    }
    RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord));
    EXPECT_EQ(grClose(gc), 0);
}

TEST(LongText, AMillionCharactersCostTheirVisiblePart)
{
    TempDir dir;
    GC *gc = grInit(dir.file("million").c_str(), 64, 48, 1);
    ASSERT_NE(gc, nullptr);
    GCDeclareEquivalentSlot(GSLOT_DRAW_POINT_COORD, asMethod(countedPoint));
    const std::string text(1000000, 'W');
    // At most the glyphs across the surface, plus one at each end, have their points drawn.
    const int64_t visibleCells = (64 / 8 + 2) * 8 * 14;
    // In direction 3 the text reads upwards from the far end of its box, whose top is at -8, so
    // the glyphs on the surface are the last of the million. The hidden stretch may therefore lie
    // at either end.
    for (int32_t direction : {0, 1, 3}) {
        for (const uint32_t *pattern : {(const uint32_t *)nullptr, kDashes}) {
            g_pointCalls = 0;
            const TextCase c = {2, direction, 10, -8, pattern, ROP_CLIP, 1};
            drawLong(gc, asMethod(countedPoint), c, text);
            // A text skipped entirely would meet the upper bound with 0 calls, so at least one
            // point is required as well.
            EXPECT_GT(g_pointCalls, 0) << "direction " << direction;
            EXPECT_LE(g_pointCalls, visibleCells) << "direction " << direction;
        }
    }
    RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord));
    EXPECT_EQ(grClose(gc), 0);
}

// ---- The device's glyph rows against the point-by-point walk ----

TEST(GlyphRows, DrawWhatThePointSlotDraws)
{
    TempDir dir;
    GC *gc = grInit(dir.file("rows").c_str(), 64, 48, 1);
    ASSERT_NE(gc, nullptr);
    // The fast runs below depend on the device's own point method being in the slot, so this is
    // checked before anything is compared.
    ASSERT_EQ(gc->methods[GSLOT_DRAW_POINT_COORD], asMethod(BmpDrawPointCoord));
    // One clip leaves the picture whole, one cuts through glyphs on its edges and one lies
    // completely beyond column 63 and row 47.
    const GRect all = {0, 0, 63, 47}, part = {5, 3, 40, 30}, outside = {100, 100, 120, 120};
    // The texts mix digits, codes above 127, narrow signs and a text of blanks only, which draws
    // nothing unless ROP_FILL paints its cells.
    const char *texts[] = {"12,5 kB", "\x84\xF8 Ag:|", "  ", "W"};
    for (int32_t font = 0; font < 3; ++font)
        for (int32_t direction = 0; direction < 4; ++direction)
            for (uint32_t rop : {0u, ROP_CLIP, ROP_FILL, ROP_FILL | ROP_CLIP})
                for (const GRect &clip : {all, part, outside})
                    for (const GPoint at :
                         {GPoint{2, 3}, GPoint{-9, 40}, GPoint{50, -6}, GPoint{20, 44}})
                        for (const char *text : texts) {
                            const TextCase c = {font, direction, at.x, at.y, nullptr, rop, 1, clip};
                            const TextResult fast =
                                drawLong(gc, asMethod(BmpDrawPointCoord), c, text);
                            const TextResult slow =
                                drawLong(gc, asMethod(GCDrawPointCoord), c, text);
                            const std::string name =
                                "font " + std::to_string(font) + " direction " +
                                std::to_string(direction) + " rop " + std::to_string(rop) + " at " +
                                std::to_string(at.x) + "," + std::to_string(at.y) + " clip " +
                                std::to_string(clip.left) + " \"" + text + "\"";
                            EXPECT_EQ(fast.frame, slow.frame) << name;
                            // No case here has a pattern, so its index and count are not compared;
                            // patternOn still tells whether a point was drawn, even when the
                            // frames agree.
                            EXPECT_EQ(fast.patternOn, slow.patternOn) << name;
                        }
    RegisterGCMethod(gc, GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord));
    EXPECT_EQ(grClose(gc), 0);
}
