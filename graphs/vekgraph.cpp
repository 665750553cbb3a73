// The exported graph entry points: the line-statistics data block and its
// drawing at 960 x 600, and the argument checks in front of the three other
// renderers, which always write PNG. Also pins the caller-visible layouts.
#include <cstddef>
#include <cstring>
#include <ctime>

#include "graphs/grtest_private.h"

namespace
{

constexpr int32_t kGraphWidth = 960;
constexpr int32_t kGraphHeight = 600;
constexpr int32_t kPng = 1;

// Field order of the records callers and devices see, on any pointer size.
#define VEKG_ORDERED(T, a, b)                                                                      \
    static_assert(offsetof(T, a) < offsetof(T, b), #T ": " #a " before " #b)

VEKG_ORDERED(GPoint, x, y);
VEKG_ORDERED(GRect, left, top);
VEKG_ORDERED(GRect, top, right);
VEKG_ORDERED(GRect, right, bottom);

VEKG_ORDERED(GC, next, device);
VEKG_ORDERED(GC, device, userData);
VEKG_ORDERED(GC, userData, fgColor);
VEKG_ORDERED(GC, fgColor, bgColor);
VEKG_ORDERED(GC, bgColor, fgBytes);
VEKG_ORDERED(GC, fgBytes, bgBytes);
VEKG_ORDERED(GC, bgBytes, rasterOp);
VEKG_ORDERED(GC, rasterOp, font);
VEKG_ORDERED(GC, font, lineWidth);
VEKG_ORDERED(GC, lineWidth, lineHeight);
VEKG_ORDERED(GC, lineHeight, textAlignH);
VEKG_ORDERED(GC, textAlignH, textAlignV);
VEKG_ORDERED(GC, textAlignV, textDirection);
VEKG_ORDERED(GC, textDirection, pattern);
VEKG_ORDERED(GC, pattern, patternIndex);
VEKG_ORDERED(GC, patternIndex, patternCount);
VEKG_ORDERED(GC, patternCount, patternOn);
VEKG_ORDERED(GC, patternOn, clip);
VEKG_ORDERED(GC, clip, curX);
VEKG_ORDERED(GC, curX, curY);
VEKG_ORDERED(GC, curY, methods);
static_assert(sizeof(GC::methods) / sizeof(GMethod) == 19, "GC: 19 method slots");

VEKG_ORDERED(GDevice, name, entry);

VEKG_ORDERED(GFont, bitsPerRow, bytesPerGlyph);
VEKG_ORDERED(GFont, bytesPerGlyph, width);
VEKG_ORDERED(GFont, width, height);
VEKG_ORDERED(GFont, height, charMap);
VEKG_ORDERED(GFont, charMap, bitmap);

VEKG_ORDERED(GBmpOpenParams, baseName, width);
VEKG_ORDERED(GBmpOpenParams, width, height);
VEKG_ORDERED(GBmpOpenParams, height, png);

VEKG_ORDERED(VekEvent, next, time);

VEKG_ORDERED(VekData, flags, time);
VEKG_ORDERED(VekData, time, downRate1);
VEKG_ORDERED(VekData, downRate1, downRate2);
VEKG_ORDERED(VekData, downRate2, downRefRate);
VEKG_ORDERED(VekData, downRefRate, downFillRate);
VEKG_ORDERED(VekData, downFillRate, downBer);
VEKG_ORDERED(VekData, downBer, upRate1);
VEKG_ORDERED(VekData, upRate1, upRate2);
VEKG_ORDERED(VekData, upRate2, upRefRate);
VEKG_ORDERED(VekData, upRefRate, upFillRate);
VEKG_ORDERED(VekData, upFillRate, upBer);
VEKG_ORDERED(VekData, upBer, eventCount);
VEKG_ORDERED(VekData, eventCount, events);

#undef VEKG_ORDERED

// The data block's layout on the 32-bit target.
constexpr bool kVekDataLayout =
    offsetof(VekData, flags) == 0 && offsetof(VekData, time) == 4 &&
    offsetof(VekData, downRate1) == 8 && offsetof(VekData, downRate2) == 680 &&
    offsetof(VekData, downRefRate) == 1352 && offsetof(VekData, downFillRate) == 2024 &&
    offsetof(VekData, downBer) == 2696 && offsetof(VekData, upRate1) == 3368 &&
    offsetof(VekData, upRate2) == 4040 && offsetof(VekData, upRefRate) == 4712 &&
    offsetof(VekData, upFillRate) == 5384 && offsetof(VekData, upBer) == 6056 &&
    offsetof(VekData, eventCount) == 6728 && offsetof(VekData, events) == 6732 &&
    sizeof(VekData) == 6736;
static_assert(sizeof(void *) != 4 || kVekDataLayout, "VekData: 6736 bytes with fixed offsets");
// Everything up to the event pointer is the same on any pointer size.
static_assert(offsetof(VekData, eventCount) == 6728, "VekData: series before the event list");

} // namespace

extern "C" {

VEKG_API VekData *VekAllocData(void)
{
    VekData *data = static_cast<VekData *>(slab_dmalloc(sizeof(VekData), __FILE__, __LINE__));
    if (!data) {
        vekSetLastError(ENOMEM);
        return nullptr;
    }
    vekSetLastError(0);
    std::memset(data, 0, sizeof *data);
    data->time = int32_t(std::time(nullptr));
    data->flags = VEK_FLAG_RELEASE;
    return data;
}

VEKG_API int32_t VekDrawGraph(const char *baseName, VekData *data)
{
    if (!data)
        return vekFail(EINVAL);
    const int32_t status = GrTest(baseName, kGraphWidth, kGraphHeight, kPng, data);
    if (data->flags & VEK_FLAG_RELEASE)
        slab_cbcontext_free(data, __FILE__, __LINE__);
    return status;
}

VEKG_API void CreateImage(void) {}

VEKG_API int32_t ZovCreateImage(const char *baseName, int32_t width, int32_t height,
                                const char *unitText, uint32_t mode, int32_t interval,
                                int32_t count, const int32_t *values)
{
    return ZovCreateImageAt(baseName, width, height, unitText, mode, interval, count, values,
                            int64_t(std::time(nullptr)));
}

VEKG_API int32_t ZovCreateTempImage(const char *baseName, int32_t width, int32_t height,
                                    const char *unitText, uint32_t mode, int32_t interval,
                                    int32_t count, int32_t *values)
{
    return ZovCreateTempImageAt(baseName, width, height, unitText, mode, interval, count, values,
                                int64_t(std::time(nullptr)));
}

VEKG_API int32_t ZovCreateImageAt(const char *baseName, int32_t width, int32_t height,
                                  const char *unitText, uint32_t mode, int32_t interval,
                                  int32_t count, const int32_t *values, int64_t now)
{
    if (!baseName || count == 0 || mode >= 6)
        return vekFail(EINVAL);
    return GrZovCreateImageAt(baseName, width, height, kPng, unitText, mode, interval, count,
                              values, now);
}

VEKG_API int32_t ZovCreateTempImageAt(const char *baseName, int32_t width, int32_t height,
                                      const char *unitText, uint32_t mode, int32_t interval,
                                      int32_t count, int32_t *values, int64_t now)
{
    if (!baseName || count == 0 || mode >= 4)
        return vekFail(EINVAL);
    return GrZovCreateTempImageAt(baseName, width, height, kPng, unitText, mode, interval, count,
                                  values, now);
}

VEKG_API int32_t PlcCreateImage(const char *baseName, int32_t width, int32_t height, int32_t count,
                                const uint16_t *xValues, const uint16_t *yValues,
                                const char *limitText, const char *xCaption, const char *yCaption,
                                const char *title)
{
    if (!baseName || count == 0)
        return vekFail(EINVAL);
    return GrPlcCreateImage(baseName, width, height, kPng, count, xValues, yValues, limitText,
                            xCaption, yCaption, title);
}

} // extern "C"
