// Reads text back out of a decoded picture: the built-in fonts are known, so
// every character cell of a label can be matched exactly against the glyphs.
// Only horizontal text (direction 0) is read.
#ifndef VEKG_TEST_TEXT_READER_H
#define VEKG_TEST_TEXT_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"

// A character cell in picture coordinates, edges included.
struct CellBox {
    int32_t left, top, right, bottom;
    bool overlaps(const CellBox &o) const
    {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
};

struct ReadText {
    bool ok = false;            // every cell read matched a glyph (or was blank)
    std::string text;           // the characters read, without the blank cells around them
    std::vector<CellBox> cells; // the cells of the non-blank characters, left to right
    std::string error;
};

// Text of one line in font, in the ink colour, whose box ends at column right (text aligned
// right) with its top row at top: cells are read leftwards until a blank cell follows a
// character, or maxCells cells were read.
ReadText readTextEndingAt(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t right,
                          int32_t top, int32_t maxCells = 8);
// The same for text whose box starts at column left (text aligned left), read rightwards.
ReadText readTextStartingAt(const DecodedPng &png, const RGBA &ink, int32_t font, int32_t left,
                            int32_t top, int32_t maxCells = 8);

// The cells of the non-blank characters of text drawn in font with its box from column left
// and row top.
std::vector<CellBox> textCells(int32_t font, int32_t left, int32_t top, const std::string &text);

// A number label: optional '-', digits, optionally the decimal mark and more digits, then an
// optional suffix 'k' (thousands), 'M' (millions) or '%'. precision is the value of one unit
// of the last digit written (with the suffix applied).
struct LabelValue {
    bool ok = false;
    double value = 0;
    double precision = 1;
};
LabelValue parseLabel(const std::string &text, char decimalMark);

#endif
