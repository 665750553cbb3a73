// The built-in font tables: the records, all of font 0 and its character map, the pinned rows
// of fonts 1 and 2, their blank and full cells, box-drawing glyphs that reach the cell edges
// they connect to, and one baseline and cap height for digits and letters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/vekg.h"

namespace
{

using Rows = std::vector<uint8_t>;

Rows glyphOf(int font, int code)
{
    const GFont &f = g_font[font];
    const int glyph = f.charMap ? f.charMap[code] : code;
    const uint8_t *p = f.bitmap + glyph * f.bytesPerGlyph;
    return Rows(p, p + f.bytesPerGlyph);
}

// First and last row with ink, or {-1, -1} for a blank glyph.
std::pair<int, int> inkRows(const Rows &rows)
{
    int first = -1, last = -1;
    for (int r = 0; r < int(rows.size()); ++r) {
        if (rows[r]) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
    return {first, last};
}

// Runs of ink along one edge of a glyph: 0 none, 1 a single line, 2 a double line.
int strokes(const std::vector<bool> &edge)
{
    int runs = 0;
    for (size_t i = 0; i < edge.size(); ++i)
        runs += edge[i] && (i == 0 || !edge[i - 1]);
    return runs;
}

} // namespace

TEST(Fonts, Records)
{
    ASSERT_EQ(g_fonts, 3);
    const struct {
        int32_t bitsPerRow, bytesPerGlyph, width, height;
        bool hasMap;
    } want[] = {{8, 7, 5, 7, true}, {8, 8, 8, 8, false}, {8, 14, 8, 14, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("font " + std::to_string(i));
        EXPECT_EQ(g_font[i].bitsPerRow, want[i].bitsPerRow);
        EXPECT_EQ(g_font[i].bytesPerGlyph, want[i].bytesPerGlyph);
        EXPECT_EQ(g_font[i].width, want[i].width);
        EXPECT_EQ(g_font[i].height, want[i].height);
        EXPECT_EQ(g_font[i].charMap != nullptr, want[i].hasMap);
        EXPECT_NE(g_font[i].bitmap, nullptr);
    }
}

TEST(Fonts, DigitFontGlyphs)
{
    const uint8_t want[12][7] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xF0, 0x90, 0x90, 0x90, 0x90, 0xF0, 0x00},
        {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x00}, {0x70, 0x90, 0x10, 0x20, 0x40, 0xF0, 0x00},
        {0xF0, 0x10, 0x30, 0x10, 0x90, 0x60, 0x00}, {0x20, 0x60, 0xA0, 0xF0, 0x20, 0x20, 0x00},
        {0xF0, 0x80, 0x60, 0x10, 0x90, 0x60, 0x00}, {0x70, 0x80, 0xE0, 0x90, 0x90, 0x60, 0x00},
        {0xF0, 0x10, 0x20, 0x40, 0x40, 0x40, 0x00}, {0xF0, 0x90, 0x60, 0x90, 0x90, 0x60, 0x00},
        {0x60, 0x90, 0x90, 0x70, 0x10, 0xE0, 0x00}, {0x00, 0x00, 0x60, 0x60, 0x00, 0x00, 0x00},
    };
    for (int g = 0; g < 12; ++g)
        EXPECT_EQ(0, std::memcmp(g_font[0].bitmap + g * 7, want[g], 7)) << "glyph " << g;
}

TEST(Fonts, DigitFontMap)
{
    for (int code = 0; code < 256; ++code) {
        int want = 11; // the centre dot
        if (code == 0 || code == ' ')
            want = 0;
        else if (code >= '0' && code <= '9')
            want = 1 + code - '0';
        EXPECT_EQ(g_font[0].charMap[code], want) << "code " << code;
    }
}

TEST(Fonts, PinnedRows)
{
    const struct {
        int font, code;
        Rows rows;
    } cases[] = {
        {1, '0', {0x7C, 0xC6, 0xC6, 0xD6, 0xC6, 0xC6, 0x7C, 0x00}},
        {1, 'A', {0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00}},
        {1, 'g', {0x00, 0x00, 0x7E, 0xC6, 0xC6, 0x7E, 0x06, 0xFC}},
        {2,
         '0',
         {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xD6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00, 0x00, 0x00}},
        {2,
         'A',
         {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00}},
        {2,
         'g',
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(glyphOf(c.font, c.code), c.rows) << "font " << c.font << " code " << c.code;
}

TEST(Fonts, BlankAndFullCells)
{
    for (int font = 1; font <= 2; ++font) {
        const size_t h = size_t(g_font[font].height);
        for (int code : {0, 32, 255})
            EXPECT_EQ(glyphOf(font, code), Rows(h, 0x00)) << "font " << font << " code " << code;
        EXPECT_EQ(glyphOf(font, 219), Rows(h, 0xFF)) << "font " << font;
        // Every other code draws something: no hole in the 256 glyphs.
        for (int code = 1; code < 255; ++code) {
            if (code == 32)
                continue;
            EXPECT_NE(glyphOf(font, code), Rows(h, 0x00)) << "font " << font << " code " << code;
        }
    }
}

// Box drawing 179 to 218: arms up, down, left, right; 0 none, 1 single, 2 double.
TEST(Fonts, BoxDrawingReachesItsEdges)
{
    const char *arms[40] = {
        "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",
        "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",
        "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",
        "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",
    };
    for (int font = 1; font <= 2; ++font) {
        const int h = g_font[font].height;
        for (int i = 0; i < 40; ++i) {
            const int code = 179 + i;
            const Rows g = glyphOf(font, code);
            std::vector<bool> top, bottom, left, right;
            for (int c = 0; c < 8; ++c) {
                top.push_back(g[0] & (0x80 >> c));
                bottom.push_back(g[h - 1] & (0x80 >> c));
            }
            for (int r = 0; r < h; ++r) {
                left.push_back(g[r] & 0x80);
                right.push_back(g[r] & 0x01);
            }
            const std::string got = std::to_string(strokes(top)) + std::to_string(strokes(bottom)) +
                                    std::to_string(strokes(left)) + std::to_string(strokes(right));
            EXPECT_EQ(got, arms[i]) << "font " << font << " code " << code;
        }
    }
}

// Labels look even: digits, capitals and ascenders share the top row and the baseline, small
// letters the x-height, and descenders end on one row.
TEST(Fonts, OneBaselineAndCapHeight)
{
    const struct {
        int font;
        const char *chars;
        int first, last;
    } cases[] = {
        {1, "0123456789ABCDEFGHIJKLMNOPRSTUVWXYZbdfhiklt", 0, 6},
        {1, "acemnorsuvwxz", 2, 6},
        {1, "gpqy", 2, 7},
        {2, "0123456789ABCDEFGHIJKLMNOPRSTUVWXYZbdfhiklt", 2, 10},
        {2, "acemnorsuvwxz", 5, 10},
        {2, "gpqy", 5, 12},
    };
    for (const auto &c : cases) {
        for (const char *p = c.chars; *p; ++p) {
            EXPECT_EQ(inkRows(glyphOf(c.font, uint8_t(*p))), std::make_pair(c.first, c.last))
                << "font " << c.font << " '" << *p << "'";
        }
    }
}
