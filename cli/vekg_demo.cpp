// The vekg command: "vekg demo [DIR]" renders one picture of each graph from
// built-in sample data with fixed times, so the pictures repeat exactly.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

// The sample generators assume that this is 10 o'clock UTC: they count back from 10 to get the
// hour of the day. Another time of day here needs the same change there.
const int32_t kDemoTime = 1718445600; // 2024-06-15 10:00:00 UTC, the newest hour of the week

const char *const kDemoHelp =
    "Usage: vekg demo [DIR]\n"
    "Render sample pictures of the four graphs into DIR (default \"out\"):\n"
    "linestats.png, history.png, temperature.png and powerline.png.\n"
    "  -q, --quiet    do not list the files written\n"
    "  -v, --verbose  list the files written (the default)\n";

// A small linear congruential generator, so the sample data repeats exactly.
struct Noise {
    uint32_t state = 12345;
    // Takes the upper 16 bits of the state, since the low bits of such a generator repeat quickly,
    // and returns 0 to range - 1; range must be above 0. A call moves the state, so adding or
    // reordering calls changes the values that follow.
    int32_t next(int32_t range)
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(range));
    }
};

// 0 at hour 4 (the quietest), rising to 12 at hour 16 and falling again.
int32_t dayShape(int32_t hourOfDay)
{
    // Distance from hour 16, folded at 12 because the day is a circle: hour 0 is 16 away, which
    // folds to 24 - 16 = 8 and gives 12 - 8 = 4.
    int32_t d = hourOfDay > 16 ? hourOfDay - 16 : 16 - hourOfDay;
    if (d > 12)
        d = 24 - d;
    return 12 - d;
}

// Creates the levels of the path from the outside in: for out/a/b it makes out, out/a and out/a/b.
// Starting at position 1 keeps the slash of an absolute path from giving an empty name, and the
// step at pos == size() handles the last part. EEXIST is accepted, so levels that are already
// there and a trailing slash pass.
void makeDirectories(const std::string &dir)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw Failure{EXIT_NOT_WRITTEN,
                          "cannot create directory " + part + ": " + std::strerror(errno)};
    }
}

// A week of DSL rates in kbit/s, with one resynchronisation at a lower rate.
void fillDemoWeek(VekData &data)
{
    Noise noise;
    for (int32_t i = 0; i < VEK_HOURS; ++i) {
        // Index 0 is 10 o'clock and i counts back from there. The remainder of a negative number
        // is negative in C++, so 24 is added: i = 11 gives -1, then 23.
        int32_t hourOfDay = ((10 - i) % 24 + 24) % 24;
        // Has to match the event times in runDemo, three of which start 58 hours before kDemoTime,
        // so that the drop from 15800 to 13900 falls beside them.
        bool afterResync = i < 58;
        int32_t sync = afterResync ? 13900 : 15800;
        data.downRefRate[i] = 16000;
        data.downRate1[i] = sync + noise.next(300);
        data.downRate2[i] = sync - 2600 + noise.next(400);
        data.downFillRate[i] = 600 + dayShape(hourOfDay) * 900 + noise.next(1200);
        data.downBer[i] = static_cast<uint32_t>(hourOfDay >= 18 ? noise.next(40) : noise.next(4));
        data.upRefRate[i] = 1200;
        data.upRate1[i] = 1024 + noise.next(40);
        data.upRate2[i] = 880 + noise.next(60);
        data.upFillRate[i] = 80 + dayShape(hourOfDay) * 60 + noise.next(120);
        data.upBer[i] = static_cast<uint32_t>(noise.next(3));
    }
    data.time = kDemoTime;
}

void drawDemoWeek(const std::string &base, VekEvent *events, uint32_t eventCount)
{
    VekData *data = VekAllocData();
    if (data == nullptr)
        throw Failure{EXIT_NOT_WRITTEN,
                      "cannot write " + outputPath(base, true) + ": out of memory"};
    fillDemoWeek(*data);
    data->events = events;
    data->eventCount = eventCount;
    finishPicture(outputPath(base, true), VekDrawGraph(base.c_str(), data));
}

// 24 hours of 10-minute samples (mode 1: labels every 5 hours), in hundredths of a kW.
void drawDemoHistory(const std::string &base)
{
    Noise noise;
    std::vector<int32_t> samples;
    // Runs to 144 inclusive: 145 samples enclose 144 steps of 10 minutes, a full 24 hours.
    for (int32_t i = 0; i <= 144; ++i) {
        int32_t minuteOfDay = ((10 * 60 - i * 10) % 1440 + 1440) % 1440;
        int32_t hourOfDay = minuteOfDay / 60;
        samples.push_back(150 + dayShape(hourOfDay) * 110 + noise.next(180));
    }
    finishPicture(outputPath(base, true),
                  ZovCreateImage(base.c_str(), 600, 300, "kW", 1, 600,
                                 static_cast<int32_t>(samples.size()), samples.data()));
}

// 24 hours of 15-minute samples in tenths of a degree, below zero at night.
void drawDemoTemperature(const std::string &base)
{
    std::vector<int32_t> samples;
    for (int32_t i = 0; i < 96; ++i) {
        int32_t quarter = ((10 * 4 - i) % 96 + 96) % 96; // quarter hour of the day
        int32_t fromDawn = quarter - 20;                 // coldest at 05:00
        if (fromDawn < 0)
            fromDawn = -fromDawn;
        if (fromDawn > 48)
            fromDawn = 96 - fromDawn;
        // At 05:00 fromDawn is 0 and the value -38, or -3.8 degrees; at 17:00 it is 48 and gives
        // -38 + 85 = 47, or 4.7. Multiplying first keeps the precision of the integer division:
        // 10:00 gives 20 * 85 / 48 = 35 and so -3.
        samples.push_back(-38 + fromDawn * 85 / 48);
    }
    // \xF8 is the degree sign in code page 437. The literal is split because C is a hexadecimal
    // digit and would otherwise be read as part of the escape.
    finishPicture(outputPath(base, true),
                  ZovCreateTempImageAt(base.c_str(), 600, 300,
                                       "\xF8"
                                       "C",
                                       2, 900, static_cast<int32_t>(samples.size()), samples.data(),
                                       kDemoTime));
}

// 400 pairs of link rates, a few of them on the axes and a few not measured (0 0).
void drawDemoPowerline(const std::string &base)
{
    Noise noise;
    std::vector<uint16_t> xs;
    std::vector<uint16_t> ys;
    for (int32_t i = 0; i < 400; ++i) {
        int32_t x = 60 + noise.next(520);
        int32_t y = x * 4 / 5 + noise.next(160) - 80;
        // i = 0, 97, 194, 291 and 388 become 0 0, and the multiples of 61 from 61 to 366 get y =
        // 0. The random numbers are drawn before this test, so the special pairs do not shift the
        // others.
        if (i % 97 == 0)
            x = y = 0;
        else if (i % 61 == 0)
            y = 0;
        xs.push_back(static_cast<uint16_t>(x));
        // The smallest y is 48 - 80 = -32, which a cast to uint16_t would turn into 65504, so
        // negative values are cut at 0.
        ys.push_back(static_cast<uint16_t>(y < 0 ? 0 : y));
    }
    finishPicture(outputPath(base, true),
                  PlcCreateImage(base.c_str(), 480, 480, static_cast<int32_t>(xs.size()), xs.data(),
                                 ys.data(), "800", "TX rate (Mbit/s)", "RX rate (Mbit/s)",
                                 "Powerline links"));
}

void reportWritten(const std::string &path)
{
    if (!console().quiet)
        std::printf("wrote %s\n", path.c_str());
}

} // namespace

int runDemo(int argc, char **argv)
{
    ParsedArgs args =
        parseArgs("demo", argc, argv, 2, {{"quiet", 'q', false}, {"verbose", 'v', false}});
    if (args.has("help")) {
        printText({kDemoHelp});
        return EXIT_OK;
    }
    console().quiet = args.has("quiet");
    if (args.positional.size() > 1)
        failUsage("demo", "expected at most one directory, found " +
                              std::to_string(args.positional.size()));
    std::string dir = args.positional.empty() ? "out" : args.positional[0];
    if (dir.empty())
        failUsage("demo", "the directory name is empty");
    makeDirectories(dir);
    std::string prefix = dir + (dir.back() == '/' ? "" : "/");

    // Linked in array order, not by time. The nodes live in this function's frame, which lasts
    // beyond the drawing in drawDemoWeek.
    VekEvent events[4] = {};
    const int32_t eventTimes[4] = {kDemoTime - 58 * 3600, kDemoTime - 58 * 3600 + 600,
                                   kDemoTime - 58 * 3600 + 1500, kDemoTime - 130 * 3600};
    for (int i = 0; i < 4; ++i) {
        events[i].time = eventTimes[i];
        events[i].next = i < 3 ? &events[i + 1] : nullptr;
    }
    drawDemoWeek(prefix + "linestats", events, 4);
    reportWritten(prefix + "linestats.png");
    drawDemoHistory(prefix + "history");
    reportWritten(prefix + "history.png");
    drawDemoTemperature(prefix + "temperature");
    reportWritten(prefix + "temperature.png");
    drawDemoPowerline(prefix + "powerline");
    reportWritten(prefix + "powerline.png");
    return EXIT_OK;
}

} // namespace vekgtool
