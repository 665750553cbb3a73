// The public header compiled as C++: the layouts of the records callers and
// devices see, checked at compile time (offsets fixed on the 32-bit target,
// field order on any pointer size). Linked into test_header_c.
#include <cstddef>

#include "vekg.h"

namespace
{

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

// Options are only ever appended: a caller's size covers the fields it was built with.
static_assert(offsetof(VekOptions, size) == 0, "VekOptions: the size first");
VEKG_ORDERED(VekOptions, size, now);
VEKG_ORDERED(VekOptions, now, decimalMark);
VEKG_ORDERED(VekOptions, decimalMark, compression);
VEKG_ORDERED(VekOptions, compression, scale);
VEKG_ORDERED(VekOptions, scale, theme);

VEKG_ORDERED(VekThreshold, value, colour);
VEKG_ORDERED(VekThreshold, colour, label);

VEKG_ORDERED(VekOptions, theme, legend);
VEKG_ORDERED(VekOptions, legend, summary);
VEKG_ORDERED(VekOptions, summary, grow);
VEKG_ORDERED(VekOptions, grow, title);
VEKG_ORDERED(VekOptions, title, caption);
VEKG_ORDERED(VekOptions, caption, hasLower);
VEKG_ORDERED(VekOptions, hasLower, hasUpper);
VEKG_ORDERED(VekOptions, hasUpper, lower);
VEKG_ORDERED(VekOptions, lower, upper);
VEKG_ORDERED(VekOptions, upper, thresholdCount);
VEKG_ORDERED(VekOptions, thresholdCount, thresholds);
static_assert(sizeof(VekOptions::thresholds) / sizeof(VekThreshold) == VEK_MAX_THRESHOLDS,
              "VekOptions: room for every threshold");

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
