// Packed colour values (red 31-24, green 23-16, blue 15-8, alpha 7-0) and the
// full-range YCbCr and grey conversions. Calls no slot; integer arithmetic
// only (the target has no FPU), every intermediate fits in 32 bits.
#include "include/vekg.h"

namespace
{

// Luminance, rounded half up; the same for Y and for the grey of RGBToBW.
int32_t luminance(int32_t r, int32_t g, int32_t b)
{
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

int32_t clampByte(int32_t v)
{
    return v > 255 ? 255 : v < 0 ? 0 : v;
}

} // namespace

extern "C" {

VEKG_API uint32_t SetColorRGBA(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    return (uint32_t(red) << 24) | ((uint32_t(green) & 255u) << 16) |
           ((uint32_t(blue) & 255u) << 8) | (uint32_t(alpha) & 255u);
}

VEKG_API uint32_t SetColorRGB(int32_t red, int32_t green, int32_t blue)
{
    return SetColorRGBA(red, green, blue, 255);
}

VEKG_API int32_t GetColorRed(uint32_t color)
{
    return int32_t(color >> 24);
}

VEKG_API int32_t GetColorGreen(uint32_t color)
{
    return int32_t((color >> 16) & 255u);
}

VEKG_API int32_t GetColorBlue(uint32_t color)
{
    return int32_t((color >> 8) & 255u);
}

VEKG_API int32_t GetColorAlpha(uint32_t color)
{
    return int32_t(color & 255u);
}

VEKG_API uint32_t RGBToYUV(uint32_t color)
{
    const int32_t r = GetColorRed(color), g = GetColorGreen(color), b = GetColorBlue(color);
    const int32_t y = luminance(r, g, b);
    // No rounding term for the chrominance: the constant 128000000 truncates.
    const int32_t u = (-168736 * r - 331264 * g + 500000 * b + 128000000) / 1000000;
    const int32_t v = (500000 * r - 418688 * g - 81312 * b + 128000000) / 1000000;
    return SetColorRGB(y, u, v);
}

VEKG_API uint32_t YUVToRGB(uint32_t color)
{
    const int32_t y = GetColorRed(color);
    const int32_t u = GetColorGreen(color) - 128;
    const int32_t v = GetColorBlue(color) - 128;
    // The U term of red has the coefficient -1 per million, not 0.
    const int32_t r = (1000000 * y - u + 1402000 * v + 500000) / 1000000;
    const int32_t g = (1000000 * y - 344136 * u - 714136 * v + 500000) / 1000000;
    const int32_t b = (1000000 * y + 1772000 * u + 500000) / 1000000;
    return SetColorRGB(clampByte(r), clampByte(g), clampByte(b));
}

VEKG_API uint32_t RGBToBW(uint32_t color)
{
    const int32_t l = luminance(GetColorRed(color), GetColorGreen(color), GetColorBlue(color));
    return SetColorRGB(l, l, l);
}

} // extern "C"
