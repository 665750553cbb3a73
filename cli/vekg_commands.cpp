// The vekg command: the four graph subcommands. Each reads its input, checks
// it, and calls the library's entry point (PNG) or its renderer (BMP, or a
// line-statistics picture of another size than 960x600).
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

const size_t kMaxSamples = 100000; // a history longer than any plot is wide
const size_t kMaxPairs = 1000000;  // bounds the memory an input can take
const int32_t kWeekSeconds = (VEK_HOURS - 1) * 3600;
const int32_t kDaySeconds = 86400;

const char *const kLinestatsHelp =
    "Usage: vekg linestats [OPTIONS] -o NAME WEEK.csv\n"
    "Draw a week of hourly line statistics (rates in kbit/s, error counts) as a PNG picture.\n"
    "\n"
    "WEEK.csv (or - for standard input) has a header line naming some of the columns\n"
    "  downRate1 downRate2 downRefRate downFillRate downBer\n"
    "  upRate1 upRate2 upRefRate upFillRate upBer\n"
    "separated by commas, then up to 168 rows, one per hour, newest first. Columns\n"
    "left out and hours not given are 0. Rates are signed 32-bit numbers, the\n"
    "downBer/upBer counts 0 to 4294967295. '#' starts a comment.\n"
    "\n"
    "Options:\n"
    "  --events FILE      event times, one per line (seconds since the epoch)\n"
    "  --time EPOCH       time of the newest row (default: now)\n"
    "  --oldest-first     the rows run from the oldest hour to the newest\n"
    "  --size WxH         picture size (default 960x600, at least 240x160)\n"
    "Times are shown in the local time zone (TZ).\n";

const char *const kHistoryHelp =
    "Usage: vekg history [OPTIONS] -o NAME SAMPLES.txt\n"
    "Draw a value history as a PNG picture.\n"
    "\n"
    "SAMPLES.txt (or - for standard input) holds one integer sample per line, newest\n"
    "first, in hundredths of the unit (modes 0, 1), whole units (mode 2) or\n"
    "thousandths (modes 3 to 5). '#' starts a comment.\n"
    "\n"
    "Modes (--mode):\n"
    "  0  step curve, labels 0, -1, -2, ... every 6 samples (at least 2 samples)\n"
    "  1  step curve, labels 0, -5, -10, ... every 30 samples (at least 2 samples)\n"
    "  2  bars, hour-of-day labels every 4 samples (default; --interval 900)\n"
    "  3  bars, day-of-month labels every 4 samples (--interval 21600)\n"
    "  4  bars, one day-of-month label per sample (--interval 86400)\n"
    "  5  bars, one month label per sample, counting back from this month\n"
    "\n"
    "Options:\n"
    "  --mode N           time-range mode, 0 to 5 (default 2)\n"
    "  --interval SEC     seconds between two samples (default by mode, see above)\n"
    "  --unit TEXT        unit written at the top of the value axis\n"
    "  --oldest-first     the samples run from the oldest to the newest\n"
    "  --size WxH         picture size (default 600x300, at least 120x80)\n"
    "The time labels of modes 2 to 5 count back from now in the local time zone (TZ).\n";

const char *const kTemperatureHelp =
    "Usage: vekg temperature [OPTIONS] -o NAME SAMPLES.txt\n"
    "Draw a temperature history as a PNG picture.\n"
    "\n"
    "SAMPLES.txt (or - for standard input) holds one integer sample per line, newest\n"
    "first, in tenths of a degree; values down to -20.0 degrees are shown on the\n"
    "axis. The value labels are made for mode 2. '#' starts a comment.\n"
    "\n"
    "Modes (--mode), as for vekg history:\n"
    "  0  labels 0, -1, -2, ... every 6 samples (at least 2 samples)\n"
    "  1  labels 0, -5, -10, ... every 30 samples (at least 2 samples)\n"
    "  2  hour-of-day labels every 4 samples (default; --interval 900)\n"
    "  3  day-of-month labels every 4 samples (--interval 21600)\n"
    "\n"
    "Options:\n"
    "  --mode N           time-range mode, 0 to 3 (default 2)\n"
    "  --interval SEC     seconds between two samples (default by mode, see above)\n"
    "  --unit TEXT        unit written at the top of the value axis\n"
    "  --oldest-first     the samples run from the oldest to the newest\n"
    "  --size WxH         picture size (default 600x300, at least 120x80)\n";

const char *const kPowerlineHelp =
    "Usage: vekg powerline [OPTIONS] -o NAME PAIRS.txt\n"
    "Draw a scatter graph of powerline value pairs as a PNG picture.\n"
    "\n"
    "PAIRS.txt (or - for standard input) holds two integers from 0 to 65535 per\n"
    "line, \"x y\" or \"x,y\", at most 1000000 pairs. '#' starts a comment.\n"
    "\n"
    "Options:\n"
    "  --limit N          dots at or below N/4 on either axis are drawn yellow\n"
    "  --title TEXT       title above the plot\n"
    "  --x-caption TEXT   caption under the horizontal axis\n"
    "  --y-caption TEXT   caption left of the vertical axis\n"
    "  --size WxH         picture size (default 480x480, at least 120x120)\n";

// The options every graph subcommand takes.
std::vector<OptionSpec> graphOptions(std::vector<OptionSpec> own)
{
    own.push_back({"output", 'o', true});
    own.push_back({"size", 0, true});
    own.push_back({"bmp", 0, false});
    own.push_back({"lazy", 0, false});
    own.push_back({"cgi", 0, false});
    own.push_back({"quiet", 'q', false});
    own.push_back({"verbose", 'v', false});
    return own;
}

// The output and the one input of a graph subcommand.
struct Request {
    std::unique_ptr<PictureOutput> output;
    std::string input;
    bool png;
    bool lazy;

    // True when --lazy finds the picture newer than every input.
    bool upToDate(const std::vector<std::string> &inputs) const
    {
        return lazy && outputUpToDate(output->path(), inputs);
    }
};

void setConsole(const std::string &command, const ParsedArgs &args)
{
    if (args.has("quiet") && args.has("verbose"))
        failUsage(command, "--quiet and --verbose exclude each other");
    console().quiet = args.has("quiet");
    console().verbose = args.has("verbose");
}

Request graphRequest(const std::string &command, const ParsedArgs &args)
{
    setConsole(command, args);
    const std::string *name = args.value("output");
    if (name == nullptr)
        failUsage(command, "missing -o NAME (the output file, or - for standard output)");
    if (args.positional.empty())
        failUsage(command, "missing input file (use - for standard input)");
    if (args.positional.size() > 1)
        failUsage(command, "expected one input file, found " +
                               std::to_string(args.positional.size()) + ": unexpected \"" +
                               args.positional[1] + "\"");
    Request request{std::unique_ptr<PictureOutput>(
                        new PictureOutput(command, *name, !args.has("bmp"), args.has("cgi"))),
                    args.positional[0], !args.has("bmp"), args.has("lazy")};
    if (request.lazy && request.output->toStandardOutput())
        failUsage(command, "--lazy needs an output file, not standard output");
    return request;
}

std::string sizeText(Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

const char *const kOutputHelp =
    "  -o, --output NAME  the picture: NAME.png (NAME may end in .png), - for standard output\n"
    "  --bmp              write NAME.bmp instead of a PNG picture\n"
    "  --cgi              with -o -: a Content-Type header before the picture (CGI scripts)\n"
    "  --lazy             do nothing when the picture is newer than every input file\n"
    "  -q, --quiet        print no warnings\n"
    "  -v, --verbose      print the size, the time taken and the file written\n";

bool printHelp(const ParsedArgs &args, const char *help)
{
    if (!args.has("help"))
        return false;
    printText({help, kOutputHelp});
    return true;
}

int32_t defaultInterval(uint32_t mode)
{
    static const int32_t intervals[] = {60, 60, 900, 21600, 86400, 2592000};
    return intervals[mode];
}

int runValueHistory(int argc, char **argv, bool temperature)
{
    const std::string command = temperature ? "temperature" : "history";
    ParsedArgs args = parseArgs(command, argc, argv, 2,
                                graphOptions({{"mode", 0, true},
                                              {"interval", 0, true},
                                              {"unit", 0, true},
                                              {"oldest-first", 0, false}}));
    if (printHelp(args, temperature ? kTemperatureHelp : kHistoryHelp))
        return EXIT_OK;
    Request request = graphRequest(command, args);
    uint32_t mode =
        static_cast<uint32_t>(integerOption(command, args, "mode", 2, 0, temperature ? 3 : 5));
    int32_t interval = static_cast<int32_t>(integerOption(
        command, args, "interval", defaultInterval(mode), 1, std::numeric_limits<int32_t>::max()));
    Size size = sizeOption(command, args, Size{600, 300}, Size{120, 80});
    const std::string *unit = args.value("unit");
    const char *unitText = unit == nullptr ? nullptr : unit->c_str();

    if (request.upToDate({request.input}))
        return EXIT_OK;
    InputText input = readInput(request.input);
    std::vector<int32_t> samples = readSamples(input, kMaxSamples);
    size_t least = mode <= 1 ? 2 : 1;
    if (samples.size() < least)
        failInput(input.name + ": too few samples: " + std::to_string(samples.size()) +
                  " (at least " + std::to_string(least) + " expected in mode " +
                  std::to_string(mode) + ")");
    if (args.has("oldest-first"))
        std::reverse(samples.begin(), samples.end());

    request.output->prepare();
    int32_t count = static_cast<int32_t>(samples.size());
    const char *base = request.output->base();
    int32_t result;
    if (temperature)
        result = request.png ? ZovCreateTempImage(base, size.width, size.height, unitText, mode,
                                                  interval, count, samples.data())
                             : GrZovCreateTempImage(base, size.width, size.height, 0, unitText,
                                                    mode, interval, count, samples.data());
    else
        result = request.png ? ZovCreateImage(base, size.width, size.height, unitText, mode,
                                              interval, count, samples.data())
                             : GrZovCreateImage(base, size.width, size.height, 0, unitText, mode,
                                                interval, count, samples.data());
    request.output->finish(result, sizeText(size));
    return EXIT_OK;
}

// Links the events near the week ending at newest into nodes. Events a day or
// more outside the week cannot match any of its hours, so they are left out
// (the renderer compares every event with every hour).
void linkEvents(const std::vector<int32_t> &times, int32_t newest, std::vector<VekEvent> &nodes)
{
    int64_t first = static_cast<int64_t>(newest) - kWeekSeconds - kDaySeconds;
    int64_t last = static_cast<int64_t>(newest) + 3600 + kDaySeconds;
    nodes.clear();
    for (int32_t t : times)
        if (t >= first && t <= last)
            nodes.push_back(VekEvent{nullptr, t});
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i].next = &nodes[i + 1];
}

} // namespace

int runLinestats(int argc, char **argv)
{
    const std::string command = "linestats";
    ParsedArgs args = parseArgs(
        command, argc, argv, 2,
        graphOptions({{"events", 0, true}, {"time", 0, true}, {"oldest-first", 0, false}}));
    if (printHelp(args, kLinestatsHelp))
        return EXIT_OK;
    Request request = graphRequest(command, args);
    const std::string *eventsPath = args.value("events");
    if (eventsPath != nullptr && *eventsPath == "-" && request.input == "-")
        failUsage(command, "the week and the events cannot both come from standard input");
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    int32_t newest = static_cast<int32_t>(integerOption(command, args, "time", now,
                                                        std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    Size size = sizeOption(command, args, Size{960, 600}, Size{240, 160});

    std::vector<std::string> inputs{request.input};
    if (eventsPath != nullptr)
        inputs.push_back(*eventsPath);
    if (request.upToDate(inputs))
        return EXIT_OK;
    WeekTable table = readWeekCsv(readInput(request.input));
    std::vector<int32_t> eventTimes;
    if (eventsPath != nullptr)
        eventTimes = readEventTimes(readInput(*eventsPath));
    std::vector<VekEvent> events;
    linkEvents(eventTimes, newest, events);
    bool oldestFirst = args.has("oldest-first");

    request.output->prepare();
    const char *base = request.output->base();
    int32_t result;
    if (request.png && size.width == 960 && size.height == 600) {
        // The entry point draws 960x600 PNG pictures and releases the block.
        VekData *data = VekAllocData();
        if (data == nullptr)
            throw Failure{EXIT_NOT_WRITTEN,
                          "cannot write " + request.output->shownName() + ": out of memory"};
        fillWeek(table, oldestFirst, *data);
        data->time = newest;
        data->eventCount = static_cast<uint32_t>(events.size());
        data->events = events.empty() ? nullptr : events.data();
        result = VekDrawGraph(base, data);
    } else {
        std::unique_ptr<VekData> data(new VekData());
        fillWeek(table, oldestFirst, *data);
        data->time = newest;
        data->eventCount = static_cast<uint32_t>(events.size());
        data->events = events.empty() ? nullptr : events.data();
        result = GrTest(base, size.width, size.height, request.png ? 1 : 0, data.get());
    }
    request.output->finish(result, sizeText(size));
    return EXIT_OK;
}

int runHistory(int argc, char **argv)
{
    return runValueHistory(argc, argv, false);
}

int runTemperature(int argc, char **argv)
{
    return runValueHistory(argc, argv, true);
}

int runPowerline(int argc, char **argv)
{
    const std::string command = "powerline";
    ParsedArgs args = parseArgs(command, argc, argv, 2,
                                graphOptions({{"limit", 0, true},
                                              {"title", 0, true},
                                              {"x-caption", 0, true},
                                              {"y-caption", 0, true}}));
    if (printHelp(args, kPowerlineHelp))
        return EXIT_OK;
    Request request = graphRequest(command, args);
    integerOption(command, args, "limit", 0, std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max());
    Size size = sizeOption(command, args, Size{480, 480}, Size{120, 120});
    auto text = [&args](const char *name) {
        const std::string *value = args.value(name);
        return value == nullptr ? nullptr : value->c_str();
    };

    if (request.upToDate({request.input}))
        return EXIT_OK;
    InputText input = readInput(request.input);
    std::vector<uint16_t> xs;
    std::vector<uint16_t> ys;
    readPairs(input, kMaxPairs, xs, ys);
    if (xs.empty())
        failInput(input.name + ": no pairs: at least 1 expected");

    request.output->prepare();
    int32_t count = static_cast<int32_t>(xs.size());
    const char *base = request.output->base();
    int32_t result =
        request.png
            ? PlcCreateImage(base, size.width, size.height, count, xs.data(), ys.data(),
                             text("limit"), text("x-caption"), text("y-caption"), text("title"))
            : GrPlcCreateImage(base, size.width, size.height, 0, count, xs.data(), ys.data(),
                               text("limit"), text("x-caption"), text("y-caption"), text("title"));
    request.output->finish(result, sizeText(size));
    return EXIT_OK;
}

} // namespace vekgtool
