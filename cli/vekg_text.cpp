// The vekg command: converts the texts of the options (units, titles,
// captions) from UTF-8 to code page 437, the character set of the library's
// fonts. A character the fonts cannot draw is an error naming it.
#include <stdio.h>
#include <string.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

// The Unicode character that each code of code page 437 draws, from 128 up.
const uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The pictographs of codes 1 to 31, and 127.
const uint16_t kPictographs[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                   0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                   0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                   0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
const uint16_t kHouse = 0x2302;

// Characters written in another way than the table's, drawn by the same glyph:
// Greek beta and mu, the ohm and n-ary sum signs.
const uint16_t kAliases[][2] = {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2211, 0xE4}};

// The code of a character, or -1 when the fonts have no glyph for it.
int codeOf(uint32_t ch)
{
    if (ch >= 0x20 && ch < 0x7F)
        return static_cast<int>(ch);
    if (ch == kHouse)
        return 0x7F;
    for (int code = 1; code < 32; ++code)
        if (kPictographs[code] == ch)
            return code;
    for (int i = 0; i < 128; ++i)
        if (kUpperHalf[i] == ch)
            return 128 + i;
    for (const uint16_t *alias : kAliases)
        if (alias[0] == ch)
            return alias[1];
    return -1;
}

// Decodes the UTF-8 sequence at text[pos]; false for a malformed, overlong
// or surrogate sequence.
bool decodeUtf8(const char *text, size_t size, size_t &pos, uint32_t &ch)
{
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    int extra = lead < 0x80                   ? 0
                : lead >= 0xC2 && lead < 0xE0 ? 1
                : lead >= 0xE0 && lead < 0xF0 ? 2
                : lead >= 0xF0 && lead < 0xF5 ? 3
                                              : -1;
    if (extra < 0 || pos + extra >= size)
        return false;
    ch = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        ch = (ch << 6) | (next & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (ch < smallest[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000))
        return false;
    pos += extra + 1;
    return true;
}

} // namespace

int toCodePage437(const char *option, const char *utf8, char (&out)[kMaxTextCharacters + 1])
{
    const size_t size = strlen(utf8);
    size_t pos = 0;
    int index = 1;
    for (; pos < size; ++index) {
        if (index > kMaxTextCharacters)
            return failInput("%s: longer than %d characters (the widest picture holds %d)", option,
                             kMaxTextCharacters, kMaxTextCharacters);
        size_t start = pos;
        uint32_t ch = 0;
        if (!decodeUtf8(utf8, size, pos, ch))
            return failInput("%s: not UTF-8 at byte %zu of \"%s\"", option, start + 1,
                             quoted(utf8).text);
        int code = codeOf(ch);
        if (code < 0) {
            char name[16];
            snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(ch));
            // A control character is named only by its number.
            bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
            if (control)
                return failInput("%s: character %d, %s, has no glyph in the fonts (code page 437)",
                                 option, index, name);
            return failInput("%s: character %d, \"%.*s\" (%s), has no glyph in the fonts (code "
                             "page 437)",
                             option, index, static_cast<int>(pos - start), utf8 + start, name);
        }
        out[index - 1] = static_cast<char>(code);
    }
    out[index - 1] = '\0';
    return EXIT_OK;
}

} // namespace vekgtool
