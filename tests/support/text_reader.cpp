/*
 * Recognises text in a picture by cutting it into font cells and comparing the ink in each with
 * the font's glyph bitmaps. Both public readers hand a first cell and a step direction to
 * readCells, which calls readCell for one character at a time and gathers text and boxes in
 * left-to-right order. textCells predicts such boxes without a picture, and parseLabel turns the
 * recognised text into a number with its precision.
 */
#include "support/text_reader.h"

#include <cmath>
#include <cstdio>

#include "include/vekg.h"

namespace
{

// Capped at 8 because readCell compares one byte per glyph row, which holds eight columns.
int32_t cellWidth(int32_t font)
{
    return g_font[font].width < 8 ? g_font[font].width : 8;
}

// A font without a charMap uses the character code itself as the glyph index.
const uint8_t *glyphOf(const GFont &f, unsigned char ch)
{
    const uint8_t glyph = f.charMap ? f.charMap[ch] : ch;
    return f.bitmap + size_t(glyph) * size_t(f.bytesPerGlyph);
}

// The character whose glyph is exactly the ink of the cell at (left, top); ' ' for a cell
// without ink, 0 when no printable character matches.
char readCell(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t left, int32_t top)
{
    const GFont &f = g_font[font];
    const int32_t w = cellWidth(font);
    std::vector<uint8_t> rows(size_t(f.height), 0);
    bool any = false;
    for (int32_t r = 0; r < f.height; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            // Pixels off the picture carry no ink: a glyph cut by the border reads only
            // when the cut part of it is blank.
            const int32_t x = left + c, y = top + r;
            if (x < 0 || y < 0 || x >= int32_t(png.width) || y >= int32_t(png.height))
                continue;
            if (png.at(uint32_t(x), uint32_t(y)) == ink) {
                rows[size_t(r)] |= uint8_t(0x80 >> c);
                any = true;
            }
        }
    }
    if (!any)
        return ' ';
    // Keeps the w leftmost bits, where column c was stored as 0x80 >> c. With w = 6, 0xFF << 2 cut
    // to a byte is 0xFC, so glyph bits beyond the cell are ignored.
    const uint8_t mask = uint8_t(0xFF << (8 - w));
    // Space was answered above. If two characters share a glyph, the lower code is returned.
    for (int ch = 33; ch < 127; ++ch) {
        const uint8_t *g = glyphOf(f, (unsigned char)ch);
        bool same = true;
        for (int32_t r = 0; r < f.height && same; ++r)
            same = (g[r] & mask) == rows[size_t(r)];
        if (same)
            return char(ch);
    }
    return 0;
}

ReadText readCells(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t first, int32_t top,
                   int32_t maxCells, int32_t stepDirection)
{
    ReadText out;
    const int32_t w = cellWidth(font);
    const int32_t h = g_font[font].height;
    std::string text;
    std::vector<CellBox> cells;
    for (int32_t k = 0; k < maxCells; ++k) {
        // With w = 8 and first = 50, leftward cells start at 50, 42, 34 and so on.
        const int32_t left = first + stepDirection * k * w;
        const char ch = readCell(png, ink, font, left, top);
        if (ch == 0) {
            // On failure the partial text appears in the message alone; out.text and out.cells
            // stay empty and ok stays false.
            out.error = "unreadable cell at (" + std::to_string(left) + "," + std::to_string(top) +
                        ") after \"" + text + "\"";
            return out;
        }
        if (ch == ' ') {
            // Blanks before the first character are skipped but still use up maxCells; a blank
            // after it ends the text.
            if (!text.empty())
                break;
            continue;
        }
        if (stepDirection < 0) {
            text.insert(text.begin(), ch);
            cells.insert(cells.begin(), CellBox{left, top, left + w - 1, top + h - 1});
        } else {
            text.push_back(ch);
            cells.push_back(CellBox{left, top, left + w - 1, top + h - 1});
        }
    }
    out.ok = true;
    out.text = text;
    out.cells = cells;
    return out;
}

} // namespace

ReadText readTextEndingAt(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t right,
                          int32_t top, int32_t maxCells)
{
    // Column right belongs to the last cell: right = 57 with a width of 8 starts it at 50.
    return readCells(png, ink, font, right - cellWidth(font) + 1, top, maxCells, -1);
}

ReadText readTextStartingAt(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t left,
                            int32_t top, int32_t maxCells)
{
    return readCells(png, ink, font, left, top, maxCells, 1);
}

std::vector<CellBox> textCells(int32_t font, int32_t left, int32_t top, const std::string &text)
{
    const int32_t w = g_font[font].width, h = g_font[font].height;
    std::vector<CellBox> cells;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == ' ')
            continue;
        const int32_t x = left + int32_t(k) * w;
        cells.push_back(CellBox{x, top, x + w - 1, top + h - 1});
    }
    return cells;
}

LabelValue parseLabel(const std::string &text, char decimalMark)
{
    LabelValue out;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    double value = 0;
    int digits = 0, decimals = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits on both sides of the mark build one whole number, scaled once at the end. "12.5k"
        // gives 125 with one decimal, unit 0.1 * 1000 = 100, so value 12500 and precision 100.
        value = value * 10 + (text[i++] - '0');
        ++digits;
    }
    if (i < text.size() && text[i] == decimalMark) {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i++] - '0');
            ++decimals;
        }
        // A mark must be followed by a digit, so "12." is refused with ok still false.
        if (decimals == 0)
            return out;
    }
    // Refuses "-", the empty text and forms such as ".5", which have no digit before the mark.
    if (digits == 0)
        return out;
    double scale = 1;
    if (i < text.size() && (text[i] == 'k' || text[i] == 'M' || text[i] == '%')) {
        scale = text[i] == 'k' ? 1e3 : text[i] == 'M' ? 1e6 : 1;
        ++i;
    }
    // Anything after the suffix, even a space, makes the whole label invalid.
    if (i != text.size())
        return out;
    const double unit = std::pow(10.0, -decimals) * scale;
    out.ok = true;
    out.value = (negative ? -value : value) * unit;
    out.precision = unit;
    return out;
}
