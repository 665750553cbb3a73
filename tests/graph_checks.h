// Checks shared by the graph tests: the graph palette as RGBA, decoded
// pictures, expected label text drawn on a blank recording surface, and a
// fixed clock for the time axes.
#ifndef VEKG_TEST_GRAPH_CHECKS_H
#define VEKG_TEST_GRAPH_CHECKS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphs/graphs_private.h"
#include "support/files.h"
#include "support/recorder.h"

namespace graphcheck
{

// Options by their leading fields; every later field 0, the library's default.
inline VekOptions vekOptions(int64_t now, char mark = 0, int32_t compression = 0, int32_t scale = 0,
                             int32_t theme = 0)
{
    VekOptions o = {};
    o.size = sizeof o;
    o.now = now;
    o.decimalMark = mark;
    o.compression = compression;
    o.scale = scale;
    o.theme = theme;
    return o;
}

// The graph palette (opaque variant; 16 to 18 as drawn with transparent = 0).
inline RGBA colour(int index, bool transparent = false)
{
    static const RGBA table[26] = {
        {0, 0, 0, 255},       {128, 128, 128, 255}, {200, 200, 200, 255}, {246, 246, 246, 255},
        {0, 48, 200, 255},    {0, 200, 0, 255},     {64, 140, 140, 255},  {248, 168, 40, 255},
        {248, 96, 0, 255},    {248, 248, 200, 255}, {255, 255, 255, 255}, {184, 224, 224, 255},
        {224, 240, 232, 255}, {100, 150, 250, 255}, {150, 200, 250, 255}, {248, 96, 96, 255},
        {255, 255, 255, 255}, {200, 200, 200, 255}, {128, 128, 128, 255}, {141, 191, 238, 255},
        {246, 214, 164, 255}, {216, 226, 230, 255}, {255, 197, 11, 255},  {48, 216, 64, 255},
        {255, 217, 102, 255}, {166, 226, 105, 255},
    };
    RGBA c = table[index];
    if (transparent && index == 16)
        c.a = 0;
    if (transparent && (index == 17 || index == 18))
        c.a = 64;
    return c;
}

inline std::string show(const RGBA &c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// The pixels text would set, drawn on a blank surface with the given font, alignment and
// direction at the anchor (x, y).
inline std::set<std::pair<int32_t, int32_t>> textPixels(int32_t font, int32_t alignH,
                                                        int32_t alignV, int32_t direction,
                                                        int32_t x, int32_t y, const char *text)
{
    Recorder rec(4096, 4096);
    GSetFont(rec.gc(), font);
    GSetTextAlign(rec.gc(), alignH, alignV);
    GSetTextDirection(rec.gc(), direction);
    GDrawTextCoord(rec.gc(), x, y, text);
    std::set<std::pair<int32_t, int32_t>> out;
    for (const GPoint &p : rec.points())
        out.insert({p.x, p.y});
    return out;
}

// Within the box of the expected text, the picture has the colour exactly at the text's pixels.
inline ::testing::AssertionResult hasText(const DecodedPng &png, const RGBA &ink, int32_t font,
                                          int32_t alignH, int32_t alignV, int32_t direction,
                                          int32_t x, int32_t y, const char *text)
{
    const auto expected = textPixels(font, alignH, alignV, direction, x, y, text);
    if (expected.empty())
        return ::testing::AssertionFailure() << "\"" << text << "\" sets no pixel";
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const auto &p : expected) {
        left = std::min(left, p.first);
        right = std::max(right, p.first);
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    for (int32_t py = top; py <= bottom; ++py) {
        for (int32_t px = left; px <= right; ++px) {
            if (px < 0 || py < 0 || px >= int32_t(png.width) || py >= int32_t(png.height))
                return ::testing::AssertionFailure() << "\"" << text << "\" leaves the picture";
            const bool want = expected.count({px, py}) != 0;
            const bool got = png.at(uint32_t(px), uint32_t(py)) == ink;
            if (want != got)
                return ::testing::AssertionFailure()
                       << "\"" << text << "\" at (" << x << "," << y << "): pixel (" << px << ","
                       << py << ") is " << show(png.at(uint32_t(px), uint32_t(py)))
                       << (want ? ", expected the ink " : ", expected not the ink ") << show(ink);
        }
    }
    return ::testing::AssertionSuccess();
}

// Number of pixels of a colour in a rectangle (inclusive, cut to the picture).
inline int countColour(const DecodedPng &png, const RGBA &c, int32_t left, int32_t top,
                       int32_t right, int32_t bottom)
{
    int n = 0;
    for (int32_t y = std::max(top, 0); y <= bottom && y < int32_t(png.height); ++y)
        for (int32_t x = std::max(left, 0); x <= right && x < int32_t(png.width); ++x)
            n += png.at(uint32_t(x), uint32_t(y)) == c;
    return n;
}

inline int countColour(const DecodedPng &png, const RGBA &c)
{
    return countColour(png, c, 0, 0, int32_t(png.width) - 1, int32_t(png.height) - 1);
}

inline ::testing::AssertionResult pixelIs(const DecodedPng &png, int32_t x, int32_t y,
                                          const RGBA &c)
{
    if (x < 0 || y < 0 || x >= int32_t(png.width) || y >= int32_t(png.height))
        return ::testing::AssertionFailure() << "(" << x << "," << y << ") is off the picture";
    const RGBA got = png.at(uint32_t(x), uint32_t(y));
    if (got == c)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x << "," << y << ") is " << show(got) << ", expected " << show(c);
}

// The time the drawing helpers of a test pass to the renderers' "now": fixed
// while a FixedClock is in scope, else the current time.
class FixedClock
{
  public:
    explicit FixedClock(int64_t now)
    {
        now_ = now;
        fixed_ = true;
    }
    ~FixedClock()
    {
        fixed_ = false;
    }
    static int64_t now()
    {
        return fixed_ ? now_ : int64_t(std::time(nullptr));
    }

  private:
    static inline int64_t now_ = 0;
    static inline bool fixed_ = false;
};

inline int64_t now()
{
    return FixedClock::now();
}

// The local time zone while in scope.
class TimeZone
{
  public:
    explicit TimeZone(const char *tz)
    {
        const char *old = std::getenv("TZ");
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (hadOld_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    bool hadOld_ = false;
};

// Seconds since the epoch of a UTC date and time.
inline std::time_t utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

} // namespace graphcheck

#endif
