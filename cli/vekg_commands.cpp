// The vekg command: the four graph subcommands. Each reads its input, checks
// it, and draws it with the library's entry for its graph on the output's
// target (a file, or memory for standard output), PNG or BMP.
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
const size_t kMaxEvents = 10000; // far more than the time band of a week can tell apart

const char *const kLinestatsHelp =
    "Usage: vekg linestats [OPTIONS] -o NAME WEEK.csv\n"
    "Draw a week of hourly line statistics (rates in kbit/s, error counts) as a PNG picture.\n"
    "\n"
    "WEEK.csv (or - for standard input) has a header line naming some of the columns\n"
    "  time downRate1 downRate2 downRefRate downFillRate downBer\n"
    "  upRate1 upRate2 upRefRate upFillRate upBer\n"
    "separated by commas, then up to 168 rows, one per hour, newest first. Rates are\n"
    "kbit/s from 0 (decimals are rounded), the downBer/upBer counts 0 to 4294967294.\n"
    "Columns left out are 0; an empty cell and the hours after the last row are\n"
    "unknown (gaps). A time column holds the hour's time stamp (seconds since the\n"
    "epoch, or ISO 8601 such as 2024-06-15T10:00:00Z): each row goes to its nearest\n"
    "hour, an hour without a row is a gap, and of two rows in one hour the newer is\n"
    "kept (a warning tells of each); the newest stamp is the time of the picture.\n"
    "'#' starts a comment. Times are shown in the local time zone (TZ).\n"
    "\n"
    "Options:\n"
    "  --events FILE      event times, one per line (epoch seconds or ISO 8601);\n"
    "                     at most 10000 of them in the week\n"
    "  --time TIME        time of the newest row (default: the time column, or now)\n"
    "  --decimal-mark M   the labels' decimal mark, . or , (default .)\n"
    "  --oldest-first     the rows run from the oldest hour to the newest\n"
    "  --size WxH         picture size (default 960x600, at least 240x160)\n";

const char *const kHistoryHelp =
    "Usage: vekg history [OPTIONS] -o NAME SAMPLES.txt\n"
    "Draw a value history as a PNG picture.\n"
    "\n"
    "SAMPLES.txt (or - for standard input) holds one sample per line, newest first,\n"
    "in the unit the value axis shows (e.g. 12.75), optionally after a time stamp\n"
    "(\"2024-06-15T10:00:00Z 12.75\" or \"1718445600 12.75\"). Values are rounded to\n"
    "the precision of the mode: 0.01 (modes 0, 1), 1 (mode 2) or 0.001 (modes 3 to 5).\n"
    "Time stamps lie --interval seconds apart (modes 4 and 5: one day, one month):\n"
    "each sample goes to its nearest slot, a slot without one is a gap, and of two in\n"
    "one slot the newer is kept (a warning tells of each); the newest stamp sets the\n"
    "time of the picture. '#' starts a comment.\n"
    "\n"
    "Modes (--mode):\n"
    "  0  step curve, labels 0, -1, -2, ... every 6 samples (at least 2 samples)\n"
    "  1  step curve, labels 0, -5, -10, ... every 30 samples (at least 2 samples)\n"
    "  2  bars, hour-of-day labels every 4 samples (default; --interval 900)\n"
    "  3  bars, day-of-month labels every 4 samples (--interval 21600)\n"
    "  4  bars, one day-of-month label per sample (--interval 86400)\n"
    "  5  bars, one month label per sample, counting back from this month\n"
    "The value axis ends at 100000000 at the most; larger values are cut (a warning).\n"
    "The time labels of modes 2 to 5 are in the local time zone (TZ).\n"
    "\n"
    "Options:\n"
    "  --mode N           time-range mode, 0 to 5 (default 2)\n"
    "  --interval SEC     seconds between two samples (default by mode, see above)\n"
    "  --time TIME        time of the newest sample (default: the time stamps, or now)\n"
    "  --unit TEXT        unit written at the top of the value axis (UTF-8)\n"
    "  --decimal-comma    values are written with a decimal comma (12,75)\n"
    "  --decimal-mark M   the labels' decimal mark, . or , (default ,)\n"
    "  --raw              values are integers in the library's units (1/100, 1, 1/1000)\n"
    "  --oldest-first     the samples run from the oldest to the newest\n"
    "  --size WxH         picture size (default 600x300, at least 120x80)\n";

const char *const kTemperatureHelp =
    "Usage: vekg temperature [OPTIONS] -o NAME SAMPLES.txt\n"
    "Draw a temperature history as a PNG picture.\n"
    "\n"
    "SAMPLES.txt (or - for standard input) holds one temperature per line in degrees\n"
    "(e.g. -3.5), newest first, optionally after a time stamp as for vekg history\n"
    "(gaps included).\n"
    "Values are rounded to 0.1 degree in mode 2. Below zero the axis starts at -5,\n"
    "-10, -20, -50, ... degrees, as low as the samples go. '#' starts a comment.\n"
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
    "  --time TIME        time of the newest sample (default: the time stamps, or now)\n"
    "  --unit TEXT        unit written at the top of the value axis (UTF-8, e.g. °C)\n"
    "  --decimal-comma    values are written with a decimal comma (-3,5)\n"
    "  --decimal-mark M   the labels' decimal mark, . or , (default .)\n"
    "  --raw              values are integers in the library's units (tenths in mode 2)\n"
    "  --oldest-first     the samples run from the oldest to the newest\n"
    "  --size WxH         picture size (default 600x300, at least 120x80)\n";

const char *const kPowerlineHelp =
    "Usage: vekg powerline [OPTIONS] -o NAME PAIRS.txt\n"
    "Draw a scatter graph of powerline value pairs as a PNG picture.\n"
    "\n"
    "PAIRS.txt (or - for standard input) holds two numbers from 0 to 65535 per line\n"
    "(decimals are rounded), \"x y\" or \"x,y\", optionally after a time stamp, at\n"
    "most 1000000 pairs.\n"
    "The axes end at 1800 at the most; pairs beyond leave the plot (a warning).\n"
    "'#' starts a comment.\n"
    "\n"
    "Options:\n"
    "  --limit N          dots at or below N on either axis are drawn yellow, the\n"
    "                     zone bounded by a line at N (N from 0 to 65535)\n"
    "  --title TEXT       title above the plot (UTF-8)\n"
    "  --x-caption TEXT   caption under the horizontal axis (UTF-8)\n"
    "  --y-caption TEXT   caption left of the vertical axis (UTF-8)\n"
    "  --size WxH         picture size (default 480x480, at least 120x120)\n";

// The options every graph subcommand takes.
std::vector<OptionDef> graphOptions(std::vector<OptionDef> own)
{
    own.push_back({"output", 'o', true});
    own.push_back({"size", 0, true});
    own.push_back({"bmp", 0, false});
    own.push_back({"lazy", 0, false});
    own.push_back({"compression", 0, true});
    own.push_back({"scale", 0, true});
    own.push_back({"theme", 0, true});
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
    "  --compression C    PNG deflate: default, fast, small or a zlib level 0 to 9\n"
    "  --scale N          each pixel an N x N block (1 to 4, default 1), for screens of N\n"
    "                     device pixels per CSS pixel: the file is N times --size\n"
    "  --theme T          colours for a light page (light, the default) or a dark one (dark)\n"
    "  -q, --quiet        print no warnings\n"
    "  -v, --verbose      print the size, the time taken and the file written\n"
    "  -h, --help         show this help\n";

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

// Decimal places of a history sample by mode: the library divides it by 100, 1 or 1000.
int historyPlaces(uint32_t mode)
{
    static const int places[] = {2, 2, 0, 3, 3, 3};
    return places[mode];
}

// The time --time gives; false when it is not given.
bool timeOption(const std::string &command, const ParsedArgs &args, int64_t &seconds)
{
    const std::string *text = args.value("time");
    if (text == nullptr)
        return false;
    if (!parseTimestamp(*text, seconds))
        failUsage(command, "--time: expected seconds since the epoch or ISO 8601 such as "
                           "2024-06-15T10:00:00Z, in the years 0 to 9999, not \"" +
                               quoted(*text) + "\"");
    return true;
}

// The time of the picture from --time and the input's time stamps; false
// when neither gives one (the library then takes the current time).
bool pictureTime(const std::string &command, const ParsedArgs &args, const std::string &input,
                 bool timed, int64_t newest, int64_t &now)
{
    bool given = timeOption(command, args, now);
    if (given && timed && now != newest)
        failInput(input + ": the newest time stamp " + std::to_string(newest) +
                  " differs from --time " + std::to_string(now));
    if (!given && timed)
        now = newest;
    return given || timed;
}

// The UTF-8 text of an option in code page 437; empty when not given.
std::string textOption(const ParsedArgs &args, const char *name)
{
    const std::string *value = args.value(name);
    return value == nullptr ? std::string() : toCodePage437(std::string("--") + name, *value);
}

const char *orNull(const ParsedArgs &args, const char *name, const std::string &text)
{
    return args.has(name) ? text.c_str() : nullptr;
}

// The PNG's deflate of --compression (VEK_COMPRESSION_*); the default without it.
int32_t compressionOption(const std::string &command, const ParsedArgs &args)
{
    const std::string *choice = args.value("compression");
    if (choice == nullptr || *choice == "default")
        return VEK_COMPRESSION_DEFAULT;
    if (*choice == "fast")
        return VEK_COMPRESSION_FAST;
    if (*choice == "small")
        return VEK_COMPRESSION_SMALL;
    if (choice->size() == 1 && (*choice)[0] >= '0' && (*choice)[0] <= '9')
        return VEK_COMPRESSION_LEVEL((*choice)[0] - '0');
    failUsage(command, "--compression: expected default, fast, small or 0 to 9 but found \"" +
                           *choice + "\"");
    return VEK_COMPRESSION_DEFAULT;
}

// The labels' decimal mark of --decimal-mark; 0 (the graph's own) without it.
char decimalMarkOption(const std::string &command, const ParsedArgs &args)
{
    const std::string *mark = args.value("decimal-mark");
    if (mark == nullptr)
        return 0;
    if (*mark != "." && *mark != ",")
        failUsage(command, "--decimal-mark: expected . or , but found \"" + *mark + "\"");
    return (*mark)[0];
}

// The picture options of --compression, --scale and --theme, with the decimal mark given;
// the time is the library's (now).
VekOptions pictureOptions(const std::string &command, const ParsedArgs &args, char decimalMark)
{
    const std::string *theme = args.value("theme");
    if (theme != nullptr && *theme != "light" && *theme != "dark")
        failUsage(command, "--theme: expected light or dark but found \"" + *theme + "\"");
    VekOptions options = {}; // by name: the record's fields are ordered by the library
    options.size = sizeof options;
    options.decimalMark = decimalMark;
    options.compression = compressionOption(command, args);
    options.scale = static_cast<int32_t>(integerOption(command, args, "scale", 1, 1, 4));
    options.theme = theme != nullptr && *theme == "dark" ? VEK_THEME_DARK : VEK_THEME_LIGHT;
    return options;
}

// Draws a value history on the target; with a time in options the labels count back from
// it instead of now.
int32_t drawValueHistory(bool temperature, const VekTarget &target, Size size, const char *unit,
                         uint32_t mode, int32_t interval, const std::vector<int32_t> &samples,
                         const VekOptions &options)
{
    const int32_t count = static_cast<int32_t>(samples.size());
    return temperature ? VekDrawTemperature(&target, size.width, size.height, unit, mode, interval,
                                            count, samples.data(), &options)
                       : VekDrawHistory(&target, size.width, size.height, unit, mode, interval,
                                        count, samples.data(), &options);
}

// Warns of history samples above the largest axis top (100000000 displayed units),
// which the plot cuts; only mode 2 (divisor 1) can hold such samples.
void warnAboveAxis(const std::vector<int32_t> &samples, uint32_t mode)
{
    static const int64_t divisors[] = {100, 100, 1, 1000, 1000, 1000};
    const int64_t top = 100000000 * divisors[mode];
    size_t above = 0;
    for (int32_t value : samples)
        above += value > top ? 1 : 0;
    if (above > 0)
        warn(std::to_string(above) + (above == 1 ? " sample lies" : " samples lie") +
             " above the axis top 100000000 and " + (above == 1 ? "is" : "are") + " cut");
}

int runValueHistory(int argc, char **argv, bool temperature)
{
    const std::string command = temperature ? "temperature" : "history";
    ParsedArgs args = parseArgs(command, argc, argv, 2,
                                graphOptions({{"mode", 0, true},
                                              {"decimal-mark", 0, true},
                                              {"interval", 0, true},
                                              {"time", 0, true},
                                              {"unit", 0, true},
                                              {"decimal-comma", 0, false},
                                              {"raw", 0, false},
                                              {"oldest-first", 0, false}}));
    if (printHelp(args, temperature ? kTemperatureHelp : kHistoryHelp))
        return EXIT_OK;
    Request request = graphRequest(command, args);
    const char mark = decimalMarkOption(command, args);
    VekOptions options = pictureOptions(command, args, mark);
    uint32_t mode =
        static_cast<uint32_t>(integerOption(command, args, "mode", 2, 0, temperature ? 3 : 5));
    int32_t interval = static_cast<int32_t>(integerOption(
        command, args, "interval", defaultInterval(mode), 1, std::numeric_limits<int32_t>::max()));
    Size size = sizeOption(command, args, Size{600, 300}, Size{120, 80});
    if (args.has("raw") && args.has("decimal-comma"))
        failUsage(command, "--raw takes integers: --decimal-comma does not apply");
    std::string unit = textOption(args, "unit");
    int64_t now = 0;
    timeOption(command, args, now); // checked before the input is read

    if (request.upToDate({request.input}))
        return EXIT_OK;
    // Days and months differ in length, so their time stamps are checked by the calendar.
    TimeStep step{TimeStep::kSeconds, interval};
    if (mode >= 4 && interval == defaultInterval(mode))
        step.kind = mode == 4 ? TimeStep::kDays : TimeStep::kMonths;
    bool oldestFirst = args.has("oldest-first");
    SampleFormat format{historyPlaces(mode) + (temperature ? 1 : 0), args.has("decimal-comma"),
                        args.has("raw"), step, oldestFirst};
    Samples samples = readSamples(request.input, format, kMaxSamples);
    warnNotes(samples.name, samples.notes, "sample");
    size_t least = mode <= 1 ? 2 : 1;
    if (samples.values.size() < least)
        failInput(samples.name + ": too few samples: " + std::to_string(samples.values.size()) +
                  " (at least " + std::to_string(least) + " expected in mode " +
                  std::to_string(mode) + ")");
    if (oldestFirst)
        std::reverse(samples.values.begin(), samples.values.end());
    bool hasTime =
        pictureTime(command, args, samples.name, samples.timed, samples.newest, now) && mode >= 2;
    if (!temperature)
        warnAboveAxis(samples.values, mode);

    request.output->prepare();
    options.now = hasTime ? now : 0;
    int32_t result =
        drawValueHistory(temperature, request.output->target(), size, orNull(args, "unit", unit),
                         mode, interval, samples.values, options);
    request.output->finish(result, sizeText(size));
    return EXIT_OK;
}

// Links the events into nodes in file order.
void linkEvents(const std::vector<int32_t> &times, std::vector<VekEvent> &nodes)
{
    nodes.clear();
    for (int32_t t : times)
        nodes.push_back(VekEvent{nullptr, t});
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i].next = &nodes[i + 1];
}

} // namespace

int runLinestats(int argc, char **argv)
{
    const std::string command = "linestats";
    ParsedArgs args = parseArgs(command, argc, argv, 2,
                                graphOptions({{"events", 0, true},
                                              {"time", 0, true},
                                              {"oldest-first", 0, false},
                                              {"decimal-mark", 0, true}}));
    if (printHelp(args, kLinestatsHelp))
        return EXIT_OK;
    Request request = graphRequest(command, args);
    const char mark = decimalMarkOption(command, args);
    const VekOptions options = pictureOptions(command, args, mark);
    const std::string *eventsPath = args.value("events");
    if (eventsPath != nullptr && *eventsPath == "-" && request.input == "-")
        failUsage(command, "the week and the events cannot both come from standard input");
    int64_t now = 0;
    timeOption(command, args, now); // checked before the input is read
    Size size = sizeOption(command, args, Size{960, 600}, Size{240, 160});

    std::vector<std::string> inputs{request.input};
    if (eventsPath != nullptr)
        inputs.push_back(*eventsPath);
    if (request.upToDate(inputs))
        return EXIT_OK;
    bool oldestFirst = args.has("oldest-first");
    WeekTable table = readWeekCsv(request.input, oldestFirst);
    warnNotes(table.name, table.notes, "hour");
    if (!pictureTime(command, args, table.name, table.timed, table.newest, now))
        now = static_cast<int64_t>(std::time(nullptr));
    // The block holds unsigned 32-bit seconds, stored in its int32_t fields.
    if (now < 0 || now > std::numeric_limits<uint32_t>::max())
        failInput("the time of the week, " + std::to_string(now) +
                  ", lies outside the years 1970 to 2106 that the week graph can show");
    int32_t newest = static_cast<int32_t>(static_cast<uint32_t>(now));
    // Events a day or more outside the week cannot match any of its hours.
    std::vector<int32_t> eventTimes;
    if (eventsPath != nullptr)
        eventTimes = readEventTimes(
            *eventsPath, std::max<int64_t>(now - kWeekSeconds - kDaySeconds, 0),
            std::min<int64_t>(now + 3600 + kDaySeconds, std::numeric_limits<uint32_t>::max()),
            kMaxEvents);
    std::vector<VekEvent> events;
    linkEvents(eventTimes, events);

    request.output->prepare();
    std::unique_ptr<VekData> data(new VekData());
    fillWeek(table, oldestFirst, *data);
    data->time = newest;
    data->eventCount = static_cast<uint32_t>(events.size());
    data->events = events.empty() ? nullptr : events.data();
    const VekTarget target = request.output->target();
    int32_t result = VekDrawWeek(&target, size.width, size.height, data.get(), &options);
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

// Warns of pairs beyond the largest axis top, which the margins cut away.
void warnBeyondAxis(const std::vector<uint16_t> &xs, const std::vector<uint16_t> &ys)
{
    const uint16_t top = 1800;
    size_t beyond = 0;
    for (size_t i = 0; i < xs.size(); ++i)
        beyond += xs[i] > top || ys[i] > top ? 1 : 0;
    if (beyond > 0)
        warn(std::to_string(beyond) + (beyond == 1 ? " pair lies" : " pairs lie") +
             " beyond the axis top 1800 and " + (beyond == 1 ? "is" : "are") + " cut away");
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
    const VekOptions options = pictureOptions(command, args, 0);
    // The limit is in the axes' units; the library's limit text counts quarters.
    long long limit = integerOption(command, args, "limit", 0, 0, 65535);
    std::string limitText = std::to_string(4 * limit);
    Size size = sizeOption(command, args, Size{480, 480}, Size{120, 120});
    std::string title = textOption(args, "title");
    std::string xCaption = textOption(args, "x-caption");
    std::string yCaption = textOption(args, "y-caption");

    if (request.upToDate({request.input}))
        return EXIT_OK;
    std::vector<uint16_t> xs;
    std::vector<uint16_t> ys;
    std::string name;
    readPairs(request.input, kMaxPairs, xs, ys, name);
    if (xs.empty())
        failInput(name + ": no pairs: at least 1 expected");
    warnBeyondAxis(xs, ys);

    request.output->prepare();
    int32_t count = static_cast<int32_t>(xs.size());
    const char *limitArg = orNull(args, "limit", limitText);
    const char *x = orNull(args, "x-caption", xCaption);
    const char *y = orNull(args, "y-caption", yCaption);
    const char *t = orNull(args, "title", title);
    const VekTarget target = request.output->target();
    int32_t result = VekDrawPowerline(&target, size.width, size.height, count, xs.data(), ys.data(),
                                      limitArg, x, y, t, &options);
    request.output->finish(result, sizeText(size));
    return EXIT_OK;
}

} // namespace vekgtool
