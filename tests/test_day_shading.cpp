// The week graph's day shades alternate from one calendar day to the next,
// also where a year ends, whatever its length.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graph_checks.h"

namespace
{

constexpr int32_t kLeft = 96;

int32_t px(int32_t h)
{
    return kLeft + (960 - 129) * h / 168;
}

// The shade of the date band at column x.
RGBA shadeAt(const DecodedPng &png, int32_t x)
{
    return png.at(uint32_t(x), 5);
}

TEST(DayShading, ConsecutiveDaysAlternateAcrossTheNewYear)
{
    const struct {
        int year; // the week ends on 3 January of this year, 10:00 UTC
        const char *what;
    } cases[] = {
        {2026, "after a year of 365 days"},
        {2024, "after a year of 365 days"},
        {2025, "after a leap year"},
    };
    for (const auto &c : cases) {
        VekData data;
        std::memset(&data, 0, sizeof data);
        data.time = int32_t(graphcheck::utc(c.year, 1, 3, 10));
        TempDir dir;
        ASSERT_EQ(GrTest(dir.file("week").c_str(), 960, 600, 1, &data), 0);
        const DecodedPng png = decodePng(dir.file("week.png"));
        ASSERT_TRUE(png.ok) << png.error;
        // The week starts at 11:00 on 27 December; midnights at h = 13, 37, ..., 157.
        RGBA before = shadeAt(png, kLeft + 2);
        for (int32_t h = 13; h < 168; h += 24) {
            const RGBA day = shadeAt(png, px(h) + 3);
            EXPECT_TRUE(day == graphcheck::colour(17, true) || day == graphcheck::colour(18, true))
                << c.year << ": not a day shade at h = " << h;
            EXPECT_FALSE(day == before) << c.year << " " << c.what << ": the day from h = " << h
                                        << " has the shade of the day before";
            before = day;
        }
    }
}

} // namespace
