// BMP files of the bitmap device, checked byte by byte: the headers, the
// 256-entry colour table (translucent colours composed over white), bottom-up
// rows padded to 4 bytes; a week graph's BMP looks as its PNG over white.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "support/bmpdev.h"
#include "support/files.h"

namespace
{

// The lowest byte comes first, so bytes 36 04 00 00 read as 4 * 256 + 54 = 1078. size may be at
// most 4, since shifting a uint32_t by 32 or more is undefined; b.at throws past the end, so a
// file cut short ends the test rather than reading stray memory.
uint32_t le(const std::vector<uint8_t> &b, size_t offset, size_t size)
{
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= uint32_t(b.at(offset + i)) << (8 * i);
    return v;
}

class BmpFile : public BmpDeviceTest
{
  protected:
    GC *openBmp(const std::string &name, int32_t width, int32_t height)
    {
        return openIn(name, width, height, 0);
    }
};

TEST_F(BmpFile, DefaultPictureHasTheFullHeaders)
{
    // Null parameters put srgp.bmp in the current directory, so the process moves into the
    // temporary one and returns once CloseGC has named the file.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    GC *gc = OpenGC("BMP", nullptr);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(1, 2, 3));
    CloseGC(gc);
    ASSERT_EQ(chdir(cwd), 0);
    std::vector<uint8_t> b = readFile(dir.file("srgp.bmp"));
    // 14 bytes of file header, 40 of picture header, 256 * 4 of colour table and 800 * 600 pixels
    // make 481078. The rows need no padding, 800 being a multiple of 4.
    ASSERT_EQ(b.size(), 481078u);
    const struct {
        const char *field;
        size_t offset, size;
        uint32_t value;
    } fields[] = {
        {"type BM", 0, 2, 0x4D42},     {"file size", 2, 4, 481078},
        {"reserved 1", 6, 2, 0},       {"reserved 2", 8, 2, 0},
        {"pixel offset", 10, 4, 1078}, {"header size", 14, 4, 40},
        {"width", 18, 4, 800},         {"height", 22, 4, 600},
        {"planes", 26, 2, 1},          {"bits per pixel", 28, 2, 8},
        {"compression", 30, 4, 0},     {"image size", 34, 4, 480000},
        {"x resolution", 38, 4, 0},    {"y resolution", 42, 4, 0},
        {"colours used", 46, 4, 256},  {"important colours", 50, 4, 0},
    };
    for (const auto &f : fields)
        EXPECT_EQ(le(b, f.offset, f.size), f.value) << f.field;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
}

TEST_F(BmpFile, RowsGoBottomUpPaddedToFourBytes)
{
    // The widths leave every remainder by 4, and rowSize is the width rounded up to the next
    // multiple: 5 becomes 8, 4 stays 4.
    const struct {
        int32_t width, height;
        uint32_t rowSize;
    } cases[] = {{10, 3, 12}, {1, 2, 4}, {3, 3, 4}, {4, 2, 4}, {5, 1, 8}};
    for (const auto &c : cases) {
        std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        GC *gc = openBmp("rows", c.width, c.height);
        ASSERT_NE(gc, nullptr) << what;
        // Colour i takes palette entry i, as each open starts with an empty palette, so the values
        // 0 to 49 drawn below all name entries in use.
        for (int i = 0; i < 50; ++i)
            GSetFGColor(gc, SetColorRGB(i, 0, 0));
        // Every pixel gets its own value: (x + 7 y) mod 50, so a flip or shift shows.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                GDrawPixelDirect(gc, x, y, uint32_t(x + 7 * y) % 50);
        CloseGC(gc);
        std::vector<uint8_t> b = readFile(dir.file("rows.bmp"));
        uint32_t imageSize = c.rowSize * uint32_t(c.height);
        ASSERT_EQ(b.size(), 1078u + imageSize) << what;
        EXPECT_EQ(le(b, 2, 4), 1078u + imageSize) << what;
        EXPECT_EQ(le(b, 34, 4), imageSize) << what;
        for (int32_t row = 0; row < c.height; ++row) {
            // In the 10 x 3 picture row 0 holds y 2, so its byte at x 1 must be 1 + 14 = 15.
            int32_t y = c.height - 1 - row; // the first stored row is the bottom one
            size_t start = 1078 + size_t(row) * c.rowSize;
            for (int32_t x = 0; x < c.width; ++x)
                EXPECT_EQ(b[start + size_t(x)], uint32_t(x + 7 * y) % 50)
                    << what << ": x " << x << ", y " << y;
            for (uint32_t pad = uint32_t(c.width); pad < c.rowSize; ++pad)
                EXPECT_EQ(b[start + pad], 0) << what << ": padding of y " << y;
        }
    }
}

TEST_F(BmpFile, ColourTableHasAll256EntriesTranslucentOnesComposedOverWhite)
{
    GC *gc = openBmp("pal", 2, 2);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(0x11, 0x22, 0x33));
    GSetFGColor(gc, SetColorRGBA(0x44, 0x55, 0x66, 0));
    GSetFGColor(gc, SetColorRGBA(0x77, 0x88, 0x99, 100));
    CloseGC(gc);
    std::vector<uint8_t> b = readFile(dir.file("pal.bmp"));
    ASSERT_EQ(b.size(), 1078u + 8u);
    // The table starts at 54, after both headers, and each entry takes four bytes: blue, green,
    // red and a fourth that is 0 for a colour in use.
    auto entry = [&](size_t i) {
        return std::vector<uint8_t>(b.begin() + 54 + 4 * i, b.begin() + 58 + 4 * i);
    };
    EXPECT_EQ(entry(0), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0}));
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{255, 255, 255, 0})) << "transparent: white";
    // Each channel is (c * 100 + 255 * 155) / 255, rounded: blue 153 gives 54825 / 255 = 215, and
    // red 119 gives 201.7, so 202.
    EXPECT_EQ(entry(2), (std::vector<uint8_t>{215, 208, 202, 0})) << "alpha 100 over white";
    // Unused entries are black with 255 in the fourth byte, which sets them apart from the entries
    // in use above.
    for (size_t i = 3; i < 256; ++i)
        ASSERT_EQ(entry(i), (std::vector<uint8_t>{0, 0, 0, 255})) << "entry " << i;
}

// A week drawn as PNG and as BMP: each BMP pixel is the PNG's pixel composed
// over white, so the translucent day cells stay apart from the grey dates.
TEST(BmpPicture, AWeekLooksAsItsPngOverWhite)
{
    VekData week[2];
    // Each drawing gets its own equal data, so nothing GrTest might change in one reaches the
    // other. The rates climb from 3000 to 6340 over 168 = 7 * 24 values.
    for (VekData &d : week) {
        std::memset(&d, 0, sizeof d);
        d.time = 1718445600; // a Saturday, 10:00 UTC
        for (int i = 0; i < 168; ++i)
            d.downRate1[i] = 3000 + 20 * i;
    }
    TempDir dir;
    ASSERT_EQ(GrTest(dir.file("w").c_str(), 960, 600, 1, &week[0]), 0);
    ASSERT_EQ(GrTest(dir.file("w").c_str(), 960, 600, 0, &week[1]), 0);
    const DecodedPng png = decodePng(dir.file("w.png"));
    ASSERT_TRUE(png.ok) << png.error;
    const std::vector<RGBA> bmp = bmpPixels(readFile(dir.file("w.bmp")), 960, 600);
    ASSERT_EQ(bmp.size(), size_t(960 * 600));
    int translucent = 0, mismatches = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 960; ++x) {
            const RGBA p = png.at(uint32_t(x), uint32_t(y));
            translucent += p.a != 0 && p.a != 255;
            const RGBA want = {overWhite(p.r, p.a), overWhite(p.g, p.a), overWhite(p.b, p.a), 255};
            const RGBA got = bmp[size_t(y) * 960 + size_t(x)];
            // Each differing pixel is counted but just the first five are printed: the increment
            // is evaluated whenever the colours differ, whatever the comparison with 5 gives.
            if (!(got == want) && mismatches++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): BMP " << int(got.r) << ","
                              << int(got.g) << "," << int(got.b) << ", PNG over white "
                              << int(want.r) << "," << int(want.g) << "," << int(want.b);
        }
    EXPECT_EQ(mismatches, 0);
    // Without many translucent pixels the comparison above would say nothing about composing over
    // white.
    EXPECT_GT(translucent, 10000) << "the day cells are translucent in the PNG";
    // The PNG keeps its translucent day shades: (200, 200, 200) and (128, 128, 128) at alpha 64.
    const RGBA light = {200, 200, 200, 64}, dark = {128, 128, 128, 64};
    EXPECT_NE(std::find(png.palette.begin(), png.palette.end(), light), png.palette.end());
    EXPECT_NE(std::find(png.palette.begin(), png.palette.end(), dark), png.palette.end());
}

} // namespace
