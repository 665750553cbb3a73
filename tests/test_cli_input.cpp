// The vekg command's readers put each time-stamped line in its slot: gaps
// become unknown samples, jitter goes to the nearest slot, a second line in a
// slot keeps the newer one; the week's missing hours and empty cells are
// unknown in the block. (The messages are tested with the command itself.)
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "cli/vekg_tool.h"
#include "support/files.h"

namespace
{

using vekgtool::TimeStep;

// A short name for the sample value the readers store where no line gives one, so the expected
// lists below stay readable.
const int32_t U = VEK_UNKNOWN_SAMPLE;

// Writes the text unchanged to input.txt in dir and returns its path. The name is fixed, so a
// second call with the same dir replaces the first input.
std::string writeInput(TempDir &dir, const std::string &text)
{
    std::string path = dir.file("input.txt");
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// One input text with the slots and counts it must give. The first line sets the grid: with
// 900-second steps from 1000, the slots lie at 1000, 100, -800 and so on.
struct SlotCase {
    const char *name;
    const char *text;
    bool oldestFirst;
    TimeStep step;
    std::vector<int32_t> values; // in file order
    // A line counts as moved when its time is off its slot, and as dropped when it shares a slot
    // with another. One line can be both: 551 is 449 seconds from 1000, under half of 900, so it
    // falls in slot 0, which is taken. Missing counts the unknown slots put in for gaps.
    size_t moved, dropped, missing;
};

// gtest names a case by its printed value: by its name, not its bytes (padding among them).
void PrintTo(const SlotCase &c, std::ostream *os)
{
    *os << c.name;
}

const TimeStep kQuarterHour{TimeStep::kSeconds, 900};
const TimeStep kDay{TimeStep::kDays, 86400};
// Months differ in length, so the reader has to step by calendar here and gets 0 for the seconds.
// In MonthJitterAndGap, 31 January 23:59:59 is one second before 1 February and takes February's
// slot, which leaves January as the unknown one.
const TimeStep kMonth{TimeStep::kMonths, 0};

const SlotCase kSlotCases[] = {
    {"GapNewestFirst", "1000 5\n100 4\n-1700 3\n", false, kQuarterHour, {5, 4, U, 3}, 0, 0, 1},
    {"GapOldestFirst", "0 1\n900 2\n3600 3\n", true, kQuarterHour, {1, 2, U, U, 3}, 0, 0, 2},
    {"JitterToNearestSlot", "1000 5\n98 4\n-801 3\n", false, kQuarterHour, {5, 4, 3}, 2, 0, 0},
    {"HalfAnIntervalIsTheNextSlot", "1000 5\n550 4\n", false, kQuarterHour, {5, 4}, 1, 0, 0},
    {"LessThanHalfIsTheSameSlot", "1000 5\n551 4\n", false, kQuarterHour, {5}, 1, 1, 0},
    {"SameSlotNewestFirstKeepsTheFirst",
     "1000 5\n700 4\n100 3\n",
     false,
     kQuarterHour,
     {5, 3},
     1,
     1,
     0},
    {"SameSlotOldestFirstKeepsTheLast", "0 1\n300 2\n900 3\n", true, kQuarterHour, {2, 3}, 1, 1, 0},
    {"DayJitter", "2024-06-15T00:00:00Z 1\n2024-06-13T23:59:59Z 2\n", false, kDay, {1, 2}, 1, 0, 0},
    {"DayGap", "2024-06-15T06:00:00Z 1\n2024-06-13T06:00:00Z 2\n", false, kDay, {1, U, 2}, 0, 0, 1},
    {"MonthJitterAndGap",
     "2024-03-01T00:00:00Z 1\n2024-01-31T23:59:59Z 2\n2023-12-01T00:00:00Z 3\n",
     false,
     kMonth,
     {1, 2, U, 3},
     1,
     0,
     1},
};

class SampleSlots : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(SampleSlots, PlaceEachLine)
{
    const SlotCase &c = GetParam();
    TempDir dir;
    vekgtool::SampleFormat format{0, false, true, c.step, c.oldestFirst};
    vekgtool::Samples samples = {};
    ASSERT_EQ(vekgtool::readSamples(writeInput(dir, c.text).c_str(), format, 100, samples), 0)
        << vekgtool::failureMessage();
    // The values are copied out first because the next call releases the array. The notes are read
    // after it, so freeSamples must leave the counts as they are.
    std::vector<int32_t> values(samples.values.items, samples.values.items + samples.values.count);
    vekgtool::freeSamples(samples);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(samples.notes.moved, c.moved);
    EXPECT_EQ(samples.notes.dropped, c.dropped);
    EXPECT_EQ(samples.notes.missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(Table, SampleSlots, ::testing::ValuesIn(kSlotCases),
                         [](const ::testing::TestParamInfo<SlotCase> &info) {
                             // gtest accepts only unique names of letters and digits here, so a
                             // new row in the table needs a name of that kind.
                             return std::string(info.param.name);
                         });

// A gap counts its unknown samples against the bound before any is stored.
TEST(SampleSlots, GapBeyondTheBoundIsRefused)
{
    TempDir dir;
    vekgtool::SampleFormat format{0, false, true, kQuarterHour, false};
    // The two times are about 315 billion seconds apart, so at 900 seconds a slot the gap is far
    // beyond the 100 samples allowed.
    std::string path = writeInput(dir, "253402300799 1\n-62167219200 2\n");
    vekgtool::Samples samples = {};
    int status = vekgtool::readSamples(path.c_str(), format, 100, samples);
    // The count is taken before the samples are freed, and they are freed before the first
    // assertion, which would otherwise return and leak them. One stored sample shows that the
    // first line was kept and nothing of the gap was added.
    size_t stored = samples.values.count;
    vekgtool::freeSamples(samples);
    ASSERT_EQ(status, vekgtool::EXIT_BAD_INPUT) << "a gap of 350 G slots was taken";
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(std::string(vekgtool::failureMessage()),
              path + ":2: too many samples: at most 100 expected (counting "
                     "those missing between the time stamps)");
}

// The week's hours, newest first, from rows in either order.
struct WeekCase {
    // The rows cover hours 7200, 3600 and 0, with 3600 either absent or present with empty cells.
    // All the cases must give the same block.
    const char *name;
    const char *text;
    bool oldestFirst;
};

void PrintTo(const WeekCase &c, std::ostream *os)
{
    *os << c.name;
}

const WeekCase kWeekCases[] = {
    {"NewestFirst", "time,downRate1,upBer\n7200,10,1\n0,30,3\n", false},
    {"OldestFirst", "time,downRate1,upBer\n0,30,3\n7200,10,1\n", true},
    {"EmptyRowForTheGap", "time,downRate1,upBer\n7200,10,1\n3600,,\n0,30,3\n", false},
};

class WeekHours : public ::testing::TestWithParam<WeekCase>
{
};

TEST_P(WeekHours, UnknownWhereNotGiven)
{
    const WeekCase &c = GetParam();
    TempDir dir;
    vekgtool::WeekTable table;
    ASSERT_EQ(vekgtool::readWeekCsv(writeInput(dir, c.text).c_str(), c.oldestFirst, table), 0)
        << vekgtool::failureMessage();
    // The block starts zeroed, so a column the CSV does not have, such as upRate1, can be told
    // from a column with unknown hours.
    VekData data = {};
    vekgtool::fillWeek(table, c.oldestFirst, data);
    // The rows span three hours, 7200 back to 0, which leaves 165 of the week's 168 not given.
    EXPECT_EQ(table.notes.notGiven, 165u);
    // The hour at 3600 is reported in one of two ways. Without a row it is one missing hour; with
    // an empty row it is two empty cells, one for each column, hence the division by 2. Either way
    // the sum is 1.
    EXPECT_EQ(table.notes.missing + table.notes.emptyCells / 2, 1u);
    // Index 0 is the newest hour whatever the order of the rows: 7200 lands at 0, 3600 at 1 and 0
    // at 2.
    EXPECT_EQ(data.downRate1[0], 10);
    EXPECT_EQ(data.upBer[0], 1u);
    EXPECT_EQ(data.downRate1[1], U);
    EXPECT_EQ(data.upBer[1], VEK_UNKNOWN_RATE);
    EXPECT_EQ(data.downRate1[2], 30);
    EXPECT_EQ(data.upBer[2], 3u);
    for (int hour = 3; hour < VEK_HOURS; ++hour) {
        ASSERT_EQ(data.downRate1[hour], U) << hour;
        ASSERT_EQ(data.upBer[hour], VEK_UNKNOWN_RATE) << hour;
    }
    for (int hour = 0; hour < VEK_HOURS; ++hour)
        ASSERT_EQ(data.upRate1[hour], 0) << "a column left out stays 0, hour " << hour;
}

INSTANTIATE_TEST_SUITE_P(Table, WeekHours, ::testing::ValuesIn(kWeekCases),
                         [](const ::testing::TestParamInfo<WeekCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
