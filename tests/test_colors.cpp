// Colour values: packing keeps the low 8 bits of each component, getters are
// unsigned, and the YUV and grey conversions give the integer results of the
// full-range coefficients with their own rounding, truncation and clamping.
#include <gtest/gtest.h>

#include <string>

#include "include/vekg.h"

namespace
{

std::string rgba(uint32_t c)
{
    return std::to_string(GetColorRed(c)) + "," + std::to_string(GetColorGreen(c)) + "," +
           std::to_string(GetColorBlue(c)) + "," + std::to_string(GetColorAlpha(c));
}

} // namespace

TEST(Colors, PackingAndUnpacking)
{
    EXPECT_EQ(SetColorRGB(0, 0, 0), 0x000000FFu);
    EXPECT_EQ(SetColorRGBA(255, 0, 0, 255), 0xFF0000FFu);
    EXPECT_EQ(SetColorRGBA(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(SetColorRGBA(257, 0, 0, 255), 0x010000FFu);
    EXPECT_EQ(SetColorRGBA(-1, -1, -1, -1), 0xFFFFFFFFu);
    EXPECT_EQ(SetColorRGBA(0, 0x1ff, 0x2fe, 0x3fd), 0x00FFFEFDu);
    EXPECT_EQ(SetColorRGB(1, 2, 3), 0x010203FFu);

    EXPECT_EQ(GetColorRed(0xFF0000FFu), 255);
    EXPECT_EQ(GetColorRed(0x80000000u), 128);
    EXPECT_EQ(GetColorGreen(0x12345678u), 0x34);
    EXPECT_EQ(GetColorBlue(0x12345678u), 0x56);
    EXPECT_EQ(GetColorAlpha(0x12345678u), 0x78);
    EXPECT_EQ(GetColorAlpha(0xFFFFFFFFu), 255);
}

TEST(Colors, RGBToYUV)
{
    const struct {
        uint32_t in;
        const char *yuv;
    } cases[] = {
        {SetColorRGBA(255, 255, 255, 0), "255,128,128,255"}, // alpha ignored, result opaque
        {SetColorRGB(0, 0, 0), "0,128,128,255"},
        {SetColorRGB(255, 0, 0), "76,84,255,255"}, // U 84.97 and V truncate
        {SetColorRGB(0, 255, 0), "150,43,21,255"},
        {SetColorRGB(0, 0, 255), "29,255,107,255"},
        {SetColorRGB(128, 128, 128), "128,128,128,255"},
        {SetColorRGB(0, 0, 250), "29,253,107,255"}, // Y 28.5 rounds up
    };
    for (const auto &c : cases)
        EXPECT_EQ(rgba(RGBToYUV(c.in)), c.yuv) << rgba(c.in);
}

TEST(Colors, YUVToRGBClampsAndTruncates)
{
    const struct {
        uint32_t yuv;
        const char *rgb;
    } cases[] = {
        {SetColorRGB(255, 128, 128), "255,255,255,255"}, {SetColorRGB(0, 128, 128), "0,0,0,255"},
        {SetColorRGB(76, 84, 255), "254,0,0,255"}, // blue's numerator is negative
        {SetColorRGB(150, 43, 21), "0,255,0,255"},       {SetColorRGB(29, 255, 107), "0,0,254,255"},
        {SetColorRGB(255, 255, 255), "255,121,255,255"}, // red and blue clamp high
        {SetColorRGBA(0, 0, 0, 7), "0,135,0,255"},       // red and blue clamp low
    };
    for (const auto &c : cases)
        EXPECT_EQ(rgba(YUVToRGB(c.yuv)), c.rgb) << rgba(c.yuv);
}

TEST(Colors, RGBToBWIsTheLuminanceGrey)
{
    const struct {
        uint32_t in;
        const char *grey;
    } cases[] = {
        {SetColorRGB(255, 0, 0), "76,76,76,255"},
        {SetColorRGBA(255, 255, 255, 0), "255,255,255,255"},
        {SetColorRGB(0, 0, 250), "29,29,29,255"}, // 28.5 rounds up
        {SetColorRGB(10, 200, 30), "124,124,124,255"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rgba(RGBToBW(c.in)), c.grey) << rgba(c.in);
}
