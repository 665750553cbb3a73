// The vekg command: "vekg demo [DIR]" renders one picture of each graph from
// built-in sample data with fixed times, so the pictures repeat exactly.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
    uint32_t state;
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

int makeDirectories(const char *dir)
{
    const size_t size = strlen(dir);
    for (size_t pos = 1; pos <= size; ++pos) {
        if (pos != size && dir[pos] != '/')
            continue;
        char part[kMaxPath + 1];
        if (pos > kMaxPath)
            return fail(EXIT_NOT_WRITTEN, "cannot create directory %.*s: %s", static_cast<int>(pos),
                        dir, strerror(ENAMETOOLONG));
        snprintf(part, sizeof part, "%.*s", static_cast<int>(pos), dir);
        if (mkdir(part, 0777) != 0 && errno != EEXIST)
            return fail(EXIT_NOT_WRITTEN, "cannot create directory %s: %s", part, strerror(errno));
    }
    return EXIT_OK;
}

// A week of DSL rates in kbit/s, with one resynchronisation at a lower rate.
void fillDemoWeek(VekData &data)
{
    Noise noise = {12345};
    for (int32_t i = 0; i < VEK_HOURS; ++i) {
        int32_t hourOfDay = ((10 - i) % 24 + 24) % 24;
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

// The week with four events: three around the resynchronisation, one earlier.
int drawDemoWeek(const char *base)
{
    const Path path = outputPath(base, true);
    VekData *data = VekAllocData();
    if (data == nullptr)
        return fail(EXIT_NOT_WRITTEN, "cannot write %s: out of memory", path.text);
    fillDemoWeek(*data);
    VekEvent events[4] = {};
    const int32_t eventTimes[4] = {kDemoTime - 58 * 3600, kDemoTime - 58 * 3600 + 600,
                                   kDemoTime - 58 * 3600 + 1500, kDemoTime - 130 * 3600};
    for (int i = 0; i < 4; ++i) {
        events[i].time = eventTimes[i];
        events[i].next = i < 3 ? &events[i + 1] : nullptr;
    }
    data->events = events;
    data->eventCount = 4;
    return finishPicture(path.text, VekDrawGraph(base, data));
}

// 24 hours of 10-minute samples (mode 1: labels every 5 hours), in hundredths of a kW.
int drawDemoHistory(const char *base)
{
    Noise noise = {12345};
    int32_t samples[145];
    for (int32_t i = 0; i < 145; ++i) {
        int32_t minuteOfDay = ((10 * 60 - i * 10) % 1440 + 1440) % 1440;
        int32_t hourOfDay = minuteOfDay / 60;
        samples[i] = 150 + dayShape(hourOfDay) * 110 + noise.next(180);
    }
    return finishPicture(outputPath(base, true).text,
                         ZovCreateImage(base, 600, 300, "kW", 1, 600, 145, samples));
}

// 24 hours of 15-minute samples in tenths of a degree, below zero at night.
int drawDemoTemperature(const char *base)
{
    int32_t samples[96];
    for (int32_t i = 0; i < 96; ++i) {
        int32_t quarter = ((10 * 4 - i) % 96 + 96) % 96; // quarter hour of the day
        int32_t fromDawn = quarter - 20;                 // coldest at 05:00
        if (fromDawn < 0)
            fromDawn = -fromDawn;
        if (fromDawn > 48)
            fromDawn = 96 - fromDawn;
        samples[i] = -38 + fromDawn * 85 / 48;
    }
    return finishPicture(outputPath(base, true).text,
                         ZovCreateTempImageAt(base, 600, 300,
                                              "\xF8"
                                              "C",
                                              2, 900, 96, samples, kDemoTime));
}

// 400 pairs of link rates, a few of them on the axes and a few not measured (0 0).
int drawDemoPowerline(const char *base)
{
    Noise noise = {12345};
    uint16_t xs[400];
    uint16_t ys[400];
    for (int32_t i = 0; i < 400; ++i) {
        int32_t x = 60 + noise.next(520);
        int32_t y = x * 4 / 5 + noise.next(160) - 80;
        if (i % 97 == 0)
            x = y = 0;
        else if (i % 61 == 0)
            y = 0;
        xs[i] = static_cast<uint16_t>(x);
        ys[i] = static_cast<uint16_t>(y < 0 ? 0 : y);
    }
    return finishPicture(outputPath(base, true).text,
                         PlcCreateImage(base, 480, 480, 400, xs, ys, "800", "TX rate (Mbit/s)",
                                        "RX rate (Mbit/s)", "Powerline links"));
}

// Draws one demo picture "<prefix><name>.png" and lists it unless --quiet.
int drawDemo(const char *prefix, const char *name, int (*draw)(const char *base))
{
    char base[kMaxPath + 1];
    if (snprintf(base, sizeof base, "%s%s", prefix, name) >= static_cast<int>(sizeof base))
        return fail(EXIT_NOT_WRITTEN, "cannot write %s%s.png: %s", prefix, name,
                    strerror(ENAMETOOLONG));
    VEKG_TRY(draw(base));
    if (!console().quiet)
        printf("wrote %s\n", outputPath(base, true).text);
    return EXIT_OK;
}

const OptionDef kDemoOptions[] = {
    {"quiet", 'q', false},
    {"verbose", 'v', false},
};

} // namespace

int runDemo(int argc, char **argv)
{
    ParsedArgs args;
    VEKG_TRY(
        parseArgs("demo", argc, argv, 2, kDemoOptions, VEKG_COUNT(kDemoOptions), nullptr, 0, args));
    if (args.help)
        return printText(kDemoHelp);
    console().quiet = hasOption(args, "quiet");
    if (args.positionalCount > 1)
        return failUsage("demo", "expected at most one directory, found %zu", args.positionalCount);
    const char *dir = args.positionalCount == 0 ? "out" : args.positional[0];
    if (dir[0] == '\0')
        return failUsage("demo", "the directory name is empty");
    VEKG_TRY(makeDirectories(dir));
    char prefix[kMaxPath + 2];
    size_t length = strlen(dir);
    if (length > kMaxPath)
        return fail(EXIT_NOT_WRITTEN, "cannot write %s/linestats.png: %s", dir,
                    strerror(ENAMETOOLONG));
    snprintf(prefix, sizeof prefix, "%s%s", dir, dir[length - 1] == '/' ? "" : "/");

    VEKG_TRY(drawDemo(prefix, "linestats", drawDemoWeek));
    VEKG_TRY(drawDemo(prefix, "history", drawDemoHistory));
    VEKG_TRY(drawDemo(prefix, "temperature", drawDemoTemperature));
    VEKG_TRY(drawDemo(prefix, "powerline", drawDemoPowerline));
    return EXIT_OK;
}

} // namespace vekgtool
