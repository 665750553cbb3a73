// The vekg command: the four graph subcommands. Each reads its input, checks
// it, and draws it with the library's entry for its graph on the output's
// target (a file, or memory for standard output), PNG or BMP.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

// Turns the command line of each graph subcommand into one library drawing call. The run functions
// parse the arguments, answer --help, open the output through graphRequest and release everything
// at the end. Between those steps a draw...Request function checks the options, lets --lazy keep a
// fresh picture, reads and checks the input, and only then calls prepareOutput, the library and
// finishOutput. Options are thus refused before any input is read, and bad input before the output
// is prepared.
const size_t kMaxSamples = 100000; // a history longer than any plot is wide
const size_t kMaxPairs = 1000000;  // bounds the memory an input can take
// The span from the first hour to the last is one hour less than the number of hours: with 168
// hours, 167 * 3600 = 601200 seconds.
const int32_t kWeekSeconds = (VEK_HOURS - 1) * 3600;
const int32_t kDaySeconds = 86400;
const size_t kMaxEvents = 10000; // far more than the time band of a week can tell apart

// The help lines of the texts and lines around a graph, in several commands' help.
#define VEKG_NOTES_HELP                                                                            \
    "  --title TEXT       title above the plot (UTF-8)\n"                                          \
    "  --caption TEXT     caption under the time axis (UTF-8)\n"                                   \
    "  --legend           the colours of the series named under the plot\n"                        \
    "  --summary          last, min, avg and max of each series under the legend\n"                \
    "  --grow             the picture grows by those lines (else the plot gives them)\n"
// Used by the history and temperature texts, the two commands whose option table has lower, upper
// and alarm.
#define VEKG_LIMITS_HELP                                                                           \
    "  --lower N          fixed bottom of the value axis, in the samples' unit\n"                  \
    "  --upper N          fixed top of the value axis; samples beyond are cut and marked\n"        \
    "  --alarm V:RRGGBB:LABEL  a line at value V in that colour with its label;\n"                 \
    "                     up to 4, separated by ';'\n"

// The limits in this text repeat values in the code: 10000 events is kMaxEvents, and both picture
// sizes stand in drawWeekRequest. Change them together.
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
    "  --size WxH         picture size (default 960x600, at least 240x160)\n" VEKG_NOTES_HELP;

// The intervals per mode repeat defaultInterval, the precisions repeat historyPlaces, and the
// sizes and mode range repeat drawHistoryRequest.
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
    "  --size WxH         picture size (default 600x300, at least 120x80)\n" VEKG_NOTES_HELP
        VEKG_LIMITS_HELP;

// Mode 2 has one decimal place here and none in history, because drawHistoryRequest adds one place
// for temperatures.
const char *const kTemperatureHelp =
    "Usage: vekg temperature [OPTIONS] -o NAME SAMPLES.txt\n"
    "Draw a temperature history as a PNG picture.\n"
    "\n"
    "SAMPLES.txt (or - for standard input) holds one temperature per line in degrees\n"
    "(e.g. -3.5), newest first, optionally after a time stamp as for vekg history\n"
    "(gaps included).\n"
    "Values are rounded to 0.1 degree in mode 2. Below zero the axis starts at -5,\n"
    "-10, -20, -50, ... degrees, as low as the samples go, or lower where its labels\n"
    "would step over 0. '#' starts a comment.\n"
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
    "  --size WxH         picture size (default 600x300, at least 120x80)\n" VEKG_NOTES_HELP
        VEKG_LIMITS_HELP;

// The 1000000 pairs are kMaxPairs, and the axis end of 1800 is the bound that warnBeyondAxis
// tests.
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
    "  --size WxH         picture size (default 480x480, at least 120x120)\n"
    "  --legend           the colours of the dots named under the plot\n"
    "  --grow             the picture grows by the legend's lines (else the plot gives them)\n";

// The options every graph subcommand takes, after its own.
const OptionDef kGraphOptions[] = {
    {"output", 'o', true},    {"size", 0, true},       {"bmp", 0, false},  {"lazy", 0, false},
    {"compression", 0, true}, {"scale", 0, true},      {"theme", 0, true}, {"cgi", 0, false},
    {"quiet", 'q', false},    {"verbose", 'v', false}, {"cache", 0, true},
};

// Shared by history and temperature, which differ in the modes allowed. The last field is true for
// an option that carries a value and false for a plain switch.
const OptionDef kValueHistoryOptions[] = {
    {"mode", 0, true},    {"decimal-mark", 0, true},  {"interval", 0, true},
    {"time", 0, true},    {"unit", 0, true},          {"decimal-comma", 0, false},
    {"raw", 0, false},    {"oldest-first", 0, false}, {"title", 0, true},
    {"caption", 0, true}, {"legend", 0, false},       {"summary", 0, false},
    {"grow", 0, false},   {"lower", 0, true},         {"upper", 0, true},
    {"alarm", 0, true},
};

const OptionDef kLinestatsOptions[] = {
    {"events", 0, true},       {"time", 0, true},     {"oldest-first", 0, false},
    {"decimal-mark", 0, true}, {"title", 0, true},    {"caption", 0, true},
    {"legend", 0, false},      {"summary", 0, false}, {"grow", 0, false},
};

// No time, decimal-mark or summary here: drawPowerlineRequest passes 0 for the mark and sets just
// legend and grow of the note switches.
const OptionDef kPowerlineOptions[] = {
    {"limit", 0, true},     {"title", 0, true},   {"x-caption", 0, true},
    {"y-caption", 0, true}, {"legend", 0, false}, {"grow", 0, false},
};

// Today the shared table has 11 entries, so the totals are 27 for value histories, 20 for
// linestats and 17 for powerline. Adding an option past the limit stops the build.
static_assert(VEKG_COUNT(kGraphOptions) + VEKG_COUNT(kValueHistoryOptions) <= kMaxOptions &&
                  VEKG_COUNT(kGraphOptions) + VEKG_COUNT(kLinestatsOptions) <= kMaxOptions &&
                  VEKG_COUNT(kGraphOptions) + VEKG_COUNT(kPowerlineOptions) <= kMaxOptions,
              "kMaxOptions holds every option of a subcommand");

int parseGraphArgs(const char *command, int argc, char **argv, const OptionDef *own,
                   size_t ownCount, ParsedArgs &args)
{
    // Parsing starts at index 2, after the program's name and the subcommand's.
    return parseArgs(command, argc, argv, 2, own, ownCount, kGraphOptions,
                     VEKG_COUNT(kGraphOptions), args);
}

// The output and the one input of a graph subcommand; closeOutput releases it.
struct Request {
    PictureOutput output;
    // Points to the positional argument, not a copy.
    const char *input;
    bool png;
    bool lazy;
};

// True when --lazy finds the picture newer than every input: then the file
// stays, or the cache is sent (keepPicture).
bool upToDate(const Request &request, const char *const *inputs, size_t inputCount)
{
    // The library's options play no part here: just the picture's path and the inputs are handed
    // on.
    return request.lazy && outputUpToDate(request.output.path.text, inputs, inputCount);
}

int keepPicture(Request &request)
{
    // sendKept reports a byte count, which is not needed here.
    long long bytes = 0;
    return sendKept(request.output, bytes);
}

// The console settings are shared by the whole tool, so they are set first in graphRequest, ahead
// of the steps that may warn. Both switches are assigned on every call, so an absent one is reset
// to false.
int setConsole(const char *command, const ParsedArgs &args)
{
    if (hasOption(args, "quiet") && hasOption(args, "verbose"))
        return failUsage(command, "--quiet and --verbose exclude each other");
    console().quiet = hasOption(args, "quiet");
    console().verbose = hasOption(args, "verbose");
    return EXIT_OK;
}

int graphRequest(const char *command, const ParsedArgs &args, Request &request)
{
    VEKG_TRY(setConsole(command, args));
    const char *name = optionValue(args, "output");
    if (name == nullptr)
        return failUsage(command, "missing -o NAME (the output file, or - for standard output)");
    if (args.positionalCount == 0)
        return failUsage(command, "missing input file (use - for standard input)");
    if (args.positionalCount > 1)
        return failUsage(command, "expected one input file, found %zu: unexpected \"%s\"",
                         args.positionalCount, args.positional[1]);
    // An input of "-" stands for standard input and is passed on unchanged.
    request.input = args.positional[0];
    request.png = !hasOption(args, "bmp");
    request.lazy = hasOption(args, "lazy");
    // Must run before setCache, which works on the output that this call fills.
    VEKG_TRY(openOutput(command, name, request.png, hasOption(args, "cgi"), request.output));
    const char *cache = optionValue(args, "cache");
    if (cache != nullptr)
        VEKG_TRY(setCache(command, cache, request.output));
    // Tested last, because toStdout and cached are known only after the output is open and the
    // cache is set. Without a cache, a picture sent to standard output leaves no file whose age
    // could be compared.
    if (request.lazy && request.output.toStdout && !request.output.cached)
        return failUsage(command, "--lazy with -o - needs --cache NAME, the file that keeps the "
                                  "picture between runs");
    return EXIT_OK;
}

// printHelp appends this to the text of every graph command, so the options of kGraphOptions are
// described once.
const char *const kOutputHelp =
    "  -o, --output NAME  the picture: NAME.png (NAME may end in .png), - for standard output\n"
    "  --bmp              write NAME.bmp instead of a PNG picture\n"
    "  --cgi              with -o -: a Content-Type header before the picture (CGI scripts)\n"
    "  --lazy             do nothing when the picture is newer than every input file;\n"
    "                     with -o - and --cache, send the cache then, else draw it\n"
    "  --cache NAME       with -o -: draw into NAME.png (NAME.bmp), kept between runs,\n"
    "                     and send that file\n"
    "  --compression C    PNG deflate: default, fast, small or a zlib level 0 to 9\n"
    "  --scale N          each pixel an N x N block (1 to 4, default 1), for screens of N\n"
    "                     device pixels per CSS pixel: the file is N times --size\n"
    "  --theme T          colours for a light page (light, the default) or a dark one (dark)\n"
    "  -q, --quiet        print no warnings\n"
    "  -v, --verbose      print the size, the time taken and the file written\n"
    "  -h, --help         show this help\n";

// Answers before graphRequest runs, so --help works without an output name or an input. When it
// returns false, status is left as it was.
bool printHelp(const ParsedArgs &args, const char *help, int &status)
{
    if (!args.help)
        return false;
    status = printText(help, kOutputHelp);
    return true;
}

// Indexes without a check: the mode must be 0 to 5, which integerOption ensures before the call.
// Mode 5 stands for months with 2592000 seconds, that is 30 days.
int32_t defaultInterval(uint32_t mode)
{
    static const int32_t intervals[] = {60, 60, 900, 21600, 86400, 2592000};
    return intervals[mode];
}

// Decimal places of a history sample by mode: the library divides it by 100, 1 or 1000.
int historyPlaces(uint32_t mode)
{
    // With 2 places 12.75 is stored as 1275, with 3 places as 12750. Temperatures use one place
    // more than this table says.
    static const int places[] = {2, 2, 0, 3, 3, 3};
    return places[mode];
}

// The time --time gives; given is false when it is not given.
int timeOption(const char *command, const ParsedArgs &args, int64_t &seconds, bool &given)
{
    // seconds is left to parseTimestamp, so a caller must look at given before using it.
    const char *text = optionValue(args, "time");
    given = text != nullptr;
    if (given && !parseTimestamp(text, seconds))
        return failUsage(command,
                         "--time: expected seconds since the epoch or ISO 8601 such as "
                         "2024-06-15T10:00:00Z, in the years 0 to 9999, not \"%s\"",
                         quoted(text).text);
    return EXIT_OK;
}

// The time of the picture from --time and the input's time stamps; known is
// false when neither gives one (the library then takes the current time).
int pictureTime(const char *command, const ParsedArgs &args, const char *input, bool timed,
                int64_t newest, int64_t &now, bool &known)
{
    bool given = false;
    VEKG_TRY(timeOption(command, args, now, given));
    // A --time that contradicts the input is an error rather than an override; an equal one is
    // accepted. With no time stamps in the input, --time stands alone.
    if (given && timed && now != newest)
        return failInput("%s: the newest time stamp %lld differs from --time %lld", input,
                         static_cast<long long>(newest), static_cast<long long>(now));
    if (!given && timed)
        now = newest;
    // When this is false, now still holds the caller's value, and the caller has to choose the
    // time itself.
    known = given || timed;
    return EXIT_OK;
}

// The UTF-8 text of an option in code page 437 (empty when not given).
struct OptionText {
    // One byte more than the longest text, for the terminating zero.
    char text[kMaxTextCharacters + 1];
    // Tells an option given with an empty text from one that is missing; orNull depends on it.
    bool given;
};

int textOption(const ParsedArgs &args, const char *name, OptionText &text)
{
    const char *value = optionValue(args, name);
    // Set before the early return, so the buffer is a valid empty string even without the option.
    text.text[0] = '\0';
    text.given = value != nullptr;
    if (value == nullptr)
        return EXIT_OK;
    char option[64];
    // The name with its dashes is what toCodePage437 gets to identify the option.
    snprintf(option, sizeof option, "--%s", name);
    return toCodePage437(option, value, text.text);
}

const char *orNull(const OptionText &text)
{
    // The pointer leads into the argument itself, so the OptionText must live until the picture is
    // drawn.
    return text.given ? text.text : nullptr;
}

// The texts the options point at, kept while the picture is drawn.
struct NoteTexts {
    // VekOptions holds pointers into these buffers. The draw functions therefore keep this record
    // as a local beside the options, and both last until the library call returns.
    OptionText title;
    OptionText caption;
    char labels[VEK_MAX_THRESHOLDS][kMaxTextCharacters + 1];
};

// --title, --caption, --legend, --summary and --grow.
int noteOptions(const ParsedArgs &args, NoteTexts &texts, VekOptions &options)
{
    // Fills the buffers first; the pointers set below refer to them. Call this after
    // pictureOptions, which resets the whole options record.
    VEKG_TRY(textOption(args, "title", texts.title));
    VEKG_TRY(textOption(args, "caption", texts.caption));
    options.title = orNull(texts.title);
    options.caption = orNull(texts.caption);
    options.legend = hasOption(args, "legend") ? 1 : 0;
    options.summary = hasOption(args, "summary") ? 1 : 0;
    options.grow = hasOption(args, "grow") ? 1 : 0;
    return EXIT_OK;
}

// A value of --lower, --upper or --alarm in the library's units of the samples.
int sampleOption(const char *command, const char *option, const char *text,
                 const SampleFormat &format, int32_t &result)
{
    long long integer = 0;
    int64_t value = 0;
    // Raw values are taken as integers in the library's units; others are scaled by the decimal
    // places, so 12.75 with two places gives 1275. This matches how the samples are read, so a
    // limit and a sample compare directly.
    const bool read = format.raw ? parseInteger(text, integer)
                                 : parseDecimal(text, format.places, format.decimalComma, value);
    if (format.raw)
        value = integer;
    // The short-circuit keeps an unread value out of the range test. The accepted range is
    // -2147483647 to 2147483647: INT32_MIN itself is refused, and the cast below cannot overflow.
    if (!read || value <= INT32_MIN || value > INT32_MAX)
        return failUsage(command, "--%s: expected a value in the samples' unit but found \"%s\"",
                         option, text);
    result = static_cast<int32_t>(value);
    return EXIT_OK;
}

// RRGGBB (or #RRGGBB) as 0xRRGGBB; false for anything else.
bool parseColour(const char *text, size_t length, uint32_t &colour)
{
    // The sign is skipped before the length is tested, so #FF8000 and FF8000 both count as six
    // digits.
    if (length > 0 && text[0] == '#') {
        ++text;
        --length;
    }
    // Returns without touching colour; after a bad digit further on it holds a partial value. Use
    // the result only when true is returned.
    if (length != 6)
        return false;
    colour = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up by four bits: after F, F, 8 the value is 0xFF8, and
        // the full FF8000 gives 0xFF8000.
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// One VALUE:RRGGBB:LABEL of --alarm (length bytes of text) into threshold k.
int alarmOption(const char *command, const char *text, size_t length, const SampleFormat &format,
                int k, NoteTexts &texts, VekOptions &options)
{
    char part[kMaxLineBytes + 1];
    // Tested before the copy, since part has room for kMaxLineBytes and the terminating zero.
    if (length > kMaxLineBytes)
        return failUsage(command, "--alarm: a line of over %d bytes", kMaxLineBytes);
    // Copied because the piece is not zero-terminated when another alarm follows, and because the
    // value is cut off in place below.
    memcpy(part, text, length);
    part[length] = '\0';
    char *first = strchr(part, ':');
    // Just the first two colons separate fields, so a label may contain more of them. In
    // 12.5:FF0000:max: 1 the label is "max: 1".
    char *second = first == nullptr ? nullptr : strchr(first + 1, ':');
    uint32_t colour = 0;
    // The message shows the whole piece, which works because the first colon is overwritten only
    // after this test.
    if (second == nullptr ||
        !parseColour(first + 1, static_cast<size_t>(second - first - 1), colour))
        return failUsage(command, "--alarm: expected VALUE:RRGGBB:LABEL but found \"%s\"", part);
    *first = '\0';
    VekThreshold &t = options.thresholds[k];
    VEKG_TRY(sampleOption(command, "alarm", part, format, t.value));
    t.colour = colour;
    // The label is converted into the buffer reserved for threshold k, so several alarms do not
    // share storage.
    VEKG_TRY(toCodePage437("--alarm", second + 1, texts.labels[k]));
    // An empty label, as in 12.5:FF0000:, becomes a null pointer, the same as orNull gives for a
    // missing text.
    t.label = second[1] != '\0' ? texts.labels[k] : nullptr;
    return EXIT_OK;
}

// --lower, --upper and --alarm, read as the samples are.
int limitOptions(const char *command, const ParsedArgs &args, const SampleFormat &format,
                 NoteTexts &texts, VekOptions &options)
{
    if (const char *lower = optionValue(args, "lower")) {
        // A separate flag marks the limit as present, since 0 is a valid value for it.
        options.hasLower = 1;
        VEKG_TRY(sampleOption(command, "lower", lower, format, options.lower));
    }
    if (const char *upper = optionValue(args, "upper")) {
        options.hasUpper = 1;
        VEKG_TRY(sampleOption(command, "upper", upper, format, options.upper));
    }
    // Equal limits are refused too, as they would leave an axis with no height. With just one
    // limit given there is nothing to compare.
    if (options.hasLower && options.hasUpper && options.lower >= options.upper)
        return failUsage(command, "--lower must be below --upper");
    const char *alarms = optionValue(args, "alarm");
    // Walks over the pieces between semicolons. A trailing semicolon leaves one more, empty piece,
    // which is refused for lack of colons unless the maximum has already been reached.
    for (const char *at = alarms; at != nullptr;) {
        const char *end = strchr(at, ';');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
        // Tested before the next piece is stored, because the count is also the index into the
        // thresholds and the label buffers.
        if (options.thresholdCount == VEK_MAX_THRESHOLDS)
            return failUsage(command, "--alarm: at most 4 lines");
        // The old count is passed as the index and the count then grows by one: the first alarm
        // goes to threshold 0 and leaves the count at 1.
        VEKG_TRY(
            alarmOption(command, at, length, format, options.thresholdCount++, texts, options));
        at = end != nullptr ? end + 1 : nullptr;
    }
    return EXIT_OK;
}

// The PNG's deflate of --compression (VEK_COMPRESSION_*); the default without it.
int compressionOption(const char *command, const ParsedArgs &args, int32_t &compression)
{
    const char *choice = optionValue(args, "compression");
    // Set first, so leaving the option out and writing "default" come to the same result.
    compression = VEK_COMPRESSION_DEFAULT;
    if (choice == nullptr || strcmp(choice, "default") == 0)
        return EXIT_OK;
    if (strcmp(choice, "fast") == 0)
        compression = VEK_COMPRESSION_FAST;
    else if (strcmp(choice, "small") == 0)
        compression = VEK_COMPRESSION_SMALL;
    else if (choice[0] >= '0' && choice[0] <= '9' && choice[1] == '\0')
        compression = VEK_COMPRESSION_LEVEL(choice[0] - '0');
    else
        return failUsage(command,
                         "--compression: expected default, fast, small or 0 to 9 but found \"%s\"",
                         choice);
    return EXIT_OK;
}

// The labels' decimal mark of --decimal-mark; 0 (the graph's own) without it.
int decimalMarkOption(const char *command, const ParsedArgs &args, char &mark)
{
    const char *text = optionValue(args, "decimal-mark");
    // 0 means that the graph keeps its own mark, which the help gives as a comma for history and a
    // point for temperature and linestats.
    mark = 0;
    if (text == nullptr)
        return EXIT_OK;
    // The whole text is compared, so an empty argument or one such as ".," is refused and the
    // first character is the mark.
    if (strcmp(text, ".") != 0 && strcmp(text, ",") != 0)
        return failUsage(command, "--decimal-mark: expected . or , but found \"%s\"", text);
    mark = text[0];
    return EXIT_OK;
}

// The picture options of --compression, --scale and --theme, with the decimal mark given;
// the time is the library's (now).
int pictureOptions(const char *command, const ParsedArgs &args, char decimalMark,
                   VekOptions &options)
{
    // A missing theme and "light" give the same result; other words are refused here, so the
    // choice below needs to test just for "dark".
    const char *theme = optionValue(args, "theme");
    if (theme != nullptr && strcmp(theme, "light") != 0 && strcmp(theme, "dark") != 0)
        return failUsage(command, "--theme: expected light or dark but found \"%s\"", theme);
    long long scale = 1;
    VEKG_TRY(integerOption(command, args, "scale", 1, 1, 4, scale));
    // Clears everything set earlier, thresholds and limits included. Callers must run this before
    // noteOptions and limitOptions.
    options = VekOptions{}; // by name: the record's fields are ordered by the library
    options.size = sizeof options;
    options.decimalMark = decimalMark;
    VEKG_TRY(compressionOption(command, args, options.compression));
    options.scale = static_cast<int32_t>(scale);
    options.theme =
        theme != nullptr && strcmp(theme, "dark") == 0 ? VEK_THEME_DARK : VEK_THEME_LIGHT;
    return EXIT_OK;
}

// Draws a value history on the target; with a time in options the labels count back from
// it instead of now.
int32_t drawValueHistory(bool temperature, const VekTarget &target, Size size, const char *unit,
                         uint32_t mode, int32_t interval, const List<int32_t> &samples,
                         const VekOptions &options)
{
    // The cast cannot overflow, because readSamples is given kMaxSamples, 100000, as its bound.
    const int32_t count = static_cast<int32_t>(samples.count);
    return temperature ? VekDrawTemperature(&target, size.width, size.height, unit, mode, interval,
                                            count, samples.items, &options)
                       : VekDrawHistory(&target, size.width, size.height, unit, mode, interval,
                                        count, samples.items, &options);
}

// Warns of history samples above the largest axis top (100000000 displayed units),
// which the plot cuts; only mode 2 (divisor 1) can hold such samples.
void warnAboveAxis(const List<int32_t> &samples, uint32_t mode)
{
    static const int64_t divisors[] = {100, 100, 1, 1000, 1000, 1000};
    // Needs 64 bits: in mode 0 the top is 100000000 * 100 = 10000000000, beyond any int32_t
    // sample, so the loop counts nothing there.
    const int64_t top = 100000000 * divisors[mode];
    size_t above = 0;
    // A sample exactly at the top still fits and is not counted.
    for (size_t i = 0; i < samples.count; ++i)
        above += samples.items[i] > top ? 1 : 0;
    if (above > 0)
        warn("%zu %s above the axis top 100000000 and %s cut", above,
             above == 1 ? "sample lies" : "samples lie", above == 1 ? "is" : "are");
}

void reverseSamples(List<int32_t> &samples)
{
    // j lies one past the element to swap, so an empty list never computes count - 1. Three
    // samples swap 0 with 2, and then the test 2 < 2 leaves the middle one alone.
    for (size_t i = 0, j = samples.count; i + 1 < j; ++i, --j) {
        int32_t first = samples.items[i];
        samples.items[i] = samples.items[j - 1];
        samples.items[j - 1] = first;
    }
}

// The value history once its output is open: the options, the samples, the picture.
int drawHistoryRequest(const char *command, const ParsedArgs &args, bool temperature,
                       Request &request, Samples &samples)
{
    char mark = 0;
    VEKG_TRY(decimalMarkOption(command, args, mark));
    VekOptions options;
    VEKG_TRY(pictureOptions(command, args, mark, options));
    long long mode = 0;
    // Read before the interval, whose default depends on it. The bounds also keep the mode inside
    // the tables of defaultInterval, historyPlaces and warnAboveAxis.
    VEKG_TRY(integerOption(command, args, "mode", 2, 0, temperature ? 3 : 5, mode));
    long long interval = 0;
    // The upper bound is INT32_MAX, so the later cast for the library keeps the value.
    VEKG_TRY(integerOption(command, args, "interval", defaultInterval(static_cast<uint32_t>(mode)),
                           1, INT32_MAX, interval));
    Size size;
    VEKG_TRY(sizeOption(command, args, Size{600, 300}, Size{120, 80}, size));
    if (hasOption(args, "raw") && hasOption(args, "decimal-comma"))
        return failUsage(command, "--raw takes integers: --decimal-comma does not apply");
    OptionText unit;
    VEKG_TRY(textOption(args, "unit", unit));
    int64_t now = 0;
    bool given = false;
    VEKG_TRY(timeOption(command, args, now, given)); // checked before the input is read

    // Days and months differ in length, so their time stamps are checked by the calendar.
    TimeStep step{TimeStep::kSeconds, interval};
    // Calendar steps apply when the interval has its default value, even if it was typed out.
    // Another --interval in mode 4 or 5 keeps fixed steps in seconds.
    if (mode >= 4 && interval == defaultInterval(static_cast<uint32_t>(mode)))
        step.kind = mode == 4 ? TimeStep::kDays : TimeStep::kMonths;
    bool oldestFirst = hasOption(args, "oldest-first");
    // Temperature in mode 2 gets 0 + 1 = 1 place, so -3.5 is stored as -35. The same format reads
    // the limits and alarms below.
    SampleFormat format{historyPlaces(static_cast<uint32_t>(mode)) + (temperature ? 1 : 0),
                        hasOption(args, "decimal-comma"), hasOption(args, "raw"), step,
                        oldestFirst};
    NoteTexts texts;
    VEKG_TRY(noteOptions(args, texts, options));
    VEKG_TRY(limitOptions(command, args, format, texts, options));
    // Placed after the option checks, so a wrong option is reported even when the picture is
    // fresh, and before the input is read, which is the work --lazy saves.
    if (upToDate(request, &request.input, 1))
        return keepPicture(request);
    VEKG_TRY(readSamples(request.input, format, kMaxSamples, samples));
    warnNotes(samples.name, samples.notes, "sample");
    // Modes 0 and 1 draw a curve, which needs two points; a single bar is enough for the others.
    size_t least = mode <= 1 ? 2 : 1;
    if (samples.values.count < least)
        return failInput("%s: too few samples: %zu (at least %zu expected in mode %lld)",
                         samples.name, samples.values.count, least, mode);
    // The drawing call gets the newest sample first. The reversal comes after reading, because the
    // reader is told the input's order through the format.
    if (oldestFirst)
        reverseSamples(samples.values);
    bool known = false;
    VEKG_TRY(pictureTime(command, args, samples.name, samples.timed, samples.newest, now, known));
    // Modes 0 and 1 label their axis with 0, -1, -2 or 0, -5, -10, so a time has no use there and
    // is dropped.
    bool hasTime = known && mode >= 2;
    if (!temperature)
        warnAboveAxis(samples.values, static_cast<uint32_t>(mode));

    // Reached after the input has been accepted, so unusable samples end the command before this
    // point.
    prepareOutput(request.output);
    // 0 lets the library take the current time.
    options.now = hasTime ? now : 0;
    int32_t result = drawValueHistory(temperature, outputTarget(request.output), size, orNull(unit),
                                      static_cast<uint32_t>(mode), static_cast<int32_t>(interval),
                                      samples.values, options);
    // The drawing result is not tested here; finishOutput turns it into the command's exit status.
    return finishOutput(request.output, result, size);
}

int runValueHistory(int argc, char **argv, bool temperature)
{
    const char *command = temperature ? "temperature" : "history";
    ParsedArgs args;
    VEKG_TRY(parseGraphArgs(command, argc, argv, kValueHistoryOptions,
                            VEKG_COUNT(kValueHistoryOptions), args));
    int status = EXIT_OK;
    if (printHelp(args, temperature ? kTemperatureHelp : kHistoryHelp, status))
        return status;
    // Zeroed so that freeSamples and closeOutput below can run even when graphRequest stops early.
    Request request = {};
    Samples samples = {};
    status = graphRequest(command, args, request);
    if (status == EXIT_OK)
        status = drawHistoryRequest(command, args, temperature, request, samples);
    // The one place of release for both records, reached on success and failure.
    // drawHistoryRequest can therefore return at any step without cleaning up.
    freeSamples(samples);
    closeOutput(request.output);
    return status;
}

// The week's data and events, and what is allocated for them.
struct Week {
    WeekTable table;
    List<int32_t> eventTimes;
    VekEvent *events; // the event times linked in file order
    VekData *data;
};

// The event nodes are one block, so a single free releases the whole chain. Pointers that were
// never set are null from the zeroed Week, and free ignores those.
void freeWeek(Week &week)
{
    freeList(week.eventTimes);
    free(week.events);
    free(week.data);
}

// Links the events into nodes in file order.
int linkEvents(const List<int32_t> &times, VekEvent *&nodes)
{
    // Without events the node pointer stays null, which is the empty chain stored in the data
    // later.
    if (times.count == 0)
        return EXIT_OK;
    // The block is stored through the reference into the Week, so freeWeek releases it even if a
    // later step fails.
    nodes = static_cast<VekEvent *>(calloc(times.count, sizeof(VekEvent)));
    if (nodes == nullptr)
        return fail(EXIT_NOT_WRITTEN, "out of memory");
    for (size_t i = 0; i < times.count; ++i) {
        nodes[i].time = times.items[i];
        // Two events give node 0 pointing to node 1 and node 1 pointing to null. The links lead
        // into the same block, so it must not be moved or resized afterwards.
        nodes[i].next = i + 1 < times.count ? &nodes[i + 1] : nullptr;
    }
    return EXIT_OK;
}

// The week once its output is open: the options, the table and events, the picture.
int drawWeekRequest(const char *command, const ParsedArgs &args, Request &request, Week &week)
{
    char mark = 0;
    VEKG_TRY(decimalMarkOption(command, args, mark));
    VekOptions options;
    VEKG_TRY(pictureOptions(command, args, mark, options));
    NoteTexts texts;
    VEKG_TRY(noteOptions(args, texts, options));
    const char *eventsPath = optionValue(args, "events");
    // Standard input can be read through just once, so it cannot serve as both inputs.
    if (eventsPath != nullptr && strcmp(eventsPath, "-") == 0 && strcmp(request.input, "-") == 0)
        return failUsage(command, "the week and the events cannot both come from standard input");
    int64_t now = 0;
    bool given = false;
    VEKG_TRY(timeOption(command, args, now, given)); // checked before the input is read
    Size size;
    VEKG_TRY(sizeOption(command, args, Size{960, 600}, Size{240, 160}, size));

    const char *inputs[] = {request.input, eventsPath};
    // The second entry is null without --events, so the count leaves it out. With events, a newer
    // event file also causes a redraw.
    if (upToDate(request, inputs, eventsPath != nullptr ? 2 : 1))
        return keepPicture(request);
    bool oldestFirst = hasOption(args, "oldest-first");
    VEKG_TRY(readWeekCsv(request.input, oldestFirst, week.table));
    warnNotes(week.table.name, week.table.notes, "hour");
    bool known = false;
    VEKG_TRY(pictureTime(command, args, week.table.name, week.table.timed, week.table.newest, now,
                         known));
    // Neither --time nor the table gave a time, so the newest row counts as the current hour.
    if (!known)
        now = static_cast<int64_t>(time(nullptr));
    // The block holds unsigned 32-bit seconds, stored in its int32_t fields.
    if (now < 0 || now > static_cast<int64_t>(UINT32_MAX))
        return failInput("the time of the week, %lld, lies outside the years 1970 to 2106 that "
                         "the week graph can show",
                         static_cast<long long>(now));
    // Keeps the 32 bits and changes only their reading: 3000000000 is stored as -1294967296 and
    // reads as 3000000000 again when taken as unsigned.
    int32_t newest = static_cast<int32_t>(static_cast<uint32_t>(now));
    // Events a day or more outside the week cannot match any of its hours.
    if (eventsPath != nullptr) {
        // With 168 hours and now = 1000000 the events read run from 1000000 - 601200 - 86400 =
        // 312400 to 1000000 + 3600 + 86400 = 1090000.
        int64_t first = now - kWeekSeconds - kDaySeconds;
        int64_t last = now + 3600 + kDaySeconds;
        // The bounds are clamped to the unsigned 32-bit range that the event times share with the
        // week's own time.
        VEKG_TRY(readEventTimes(eventsPath, first < 0 ? 0 : first,
                                last > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : last,
                                kMaxEvents, week.eventTimes));
    }
    VEKG_TRY(linkEvents(week.eventTimes, week.events));

    prepareOutput(request.output);
    // Allocated zeroed and owned by the Week, so freeWeek releases it after drawing.
    week.data = static_cast<VekData *>(calloc(1, sizeof(VekData)));
    if (week.data == nullptr)
        return fail(EXIT_NOT_WRITTEN, "out of memory");
    // The row order is passed along here, so the table is not reversed beforehand as the samples
    // of a history are.
    fillWeek(week.table, oldestFirst, *week.data);
    week.data->time = newest;
    // Count and chain describe the same events: the chain starts at node 0, or is null when the
    // count is 0.
    week.data->eventCount = static_cast<uint32_t>(week.eventTimes.count);
    week.data->events = week.events;
    const VekTarget target = outputTarget(request.output);
    int32_t result = VekDrawWeek(&target, size.width, size.height, week.data, &options);
    return finishOutput(request.output, result, size);
}

// Warns of pairs beyond the largest axis top, which the margins cut away.
void warnBeyondAxis(const Pairs &pairs)
{
    const uint16_t top = 1800;
    size_t beyond = 0;
    for (size_t i = 0; i < pairs.xs.count; ++i)
        beyond += pairs.xs.items[i] > top || pairs.ys.items[i] > top ? 1 : 0;
    if (beyond > 0)
        warn("%zu %s beyond the axis top 1800 and %s cut away", beyond,
             beyond == 1 ? "pair lies" : "pairs lie", beyond == 1 ? "is" : "are");
}

// The scatter graph once its output is open: the options, the pairs, the picture.
int drawPowerlineRequest(const char *command, const ParsedArgs &args, Request &request,
                         Pairs &pairs)
{
    // The limit is in the axes' units; the library's limit text counts quarters.
    long long limit = 0;
    // The bound of 65535 keeps 4 * limit at 262140 or below, which fits the text buffer easily.
    VEKG_TRY(integerOption(command, args, "limit", 0, 0, 65535, limit));
    VekOptions options;
    // The decimal mark is 0 because this command has no option for it.
    VEKG_TRY(pictureOptions(command, args, 0, options));
    options.legend = hasOption(args, "legend") ? 1 : 0;
    options.grow = hasOption(args, "grow") ? 1 : 0;
    char limitText[24];
    // A --limit of 450 becomes the text "1800".
    snprintf(limitText, sizeof limitText, "%lld", 4 * limit);
    Size size;
    VEKG_TRY(sizeOption(command, args, Size{480, 480}, Size{120, 120}, size));
    OptionText title;
    OptionText xCaption;
    OptionText yCaption;
    VEKG_TRY(textOption(args, "title", title));
    VEKG_TRY(textOption(args, "x-caption", xCaption));
    VEKG_TRY(textOption(args, "y-caption", yCaption));

    if (upToDate(request, &request.input, 1))
        return keepPicture(request);
    VEKG_TRY(readPairs(request.input, kMaxPairs, pairs));
    // Checked before prepareOutput, so an input of nothing but comments ends as bad input.
    if (pairs.xs.count == 0)
        return failInput("%s: no pairs: at least 1 expected", pairs.name);
    warnBeyondAxis(pairs);

    prepareOutput(request.output);
    int32_t count = static_cast<int32_t>(pairs.xs.count);
    // Tests the option itself, not the number, so --limit 0 draws a limit at 0 while a missing
    // option passes null.
    const char *limitArg = hasOption(args, "limit") ? limitText : nullptr;
    const VekTarget target = outputTarget(request.output);
    int32_t result =
        VekDrawPowerline(&target, size.width, size.height, count, pairs.xs.items, pairs.ys.items,
                         limitArg, orNull(xCaption), orNull(yCaption), orNull(title), &options);
    return finishOutput(request.output, result, size);
}

} // namespace

int runLinestats(int argc, char **argv)
{
    const char *command = "linestats";
    ParsedArgs args;
    VEKG_TRY(parseGraphArgs(command, argc, argv, kLinestatsOptions, VEKG_COUNT(kLinestatsOptions),
                            args));
    int status = EXIT_OK;
    if (printHelp(args, kLinestatsHelp, status))
        return status;
    Request request = {};
    // Starts with null pointers, so freeWeek may follow at whatever point the request fails.
    Week week = {};
    status = graphRequest(command, args, request);
    if (status == EXIT_OK)
        status = drawWeekRequest(command, args, request, week);
    // The week's data and events are released after drawWeekRequest has returned, when the library
    // no longer reads them.
    freeWeek(week);
    closeOutput(request.output);
    return status;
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
    const char *command = "powerline";
    ParsedArgs args;
    VEKG_TRY(parseGraphArgs(command, argc, argv, kPowerlineOptions, VEKG_COUNT(kPowerlineOptions),
                            args));
    int status = EXIT_OK;
    if (printHelp(args, kPowerlineHelp, status))
        return status;
    Request request = {};
    // Zeroed for the same reason as the request: freePairs below runs even when no pair was read.
    Pairs pairs = {};
    status = graphRequest(command, args, request);
    if (status == EXIT_OK)
        status = drawPowerlineRequest(command, args, request, pairs);
    freePairs(pairs);
    // Runs on each path after graphRequest, whose failure may come before or after the output was
    // opened.
    closeOutput(request.output);
    return status;
}

} // namespace vekgtool
