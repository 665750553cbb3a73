// The vekg command: declarations its source files share (options, input
// readers, output checks, the subcommands). Uses only the public header.
// Errors travel as Failure exceptions up to main, which prints them.
#ifndef VEKG_TOOL_H
#define VEKG_TOOL_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "vekg.h"

namespace vekgtool
{

// Exit statuses of the command.
enum { EXIT_OK = 0, EXIT_NOT_WRITTEN = 1, EXIT_BAD_INPUT = 2 };

// A failure that ends the command: the message (without the "vekg: " prefix)
// and the exit status. An empty message prints nothing.
struct Failure {
    int status;
    std::string message;
};

[[noreturn]] void failUsage(const std::string &command, const std::string &message);
[[noreturn]] void failInput(const std::string &message);

// Prints the texts on standard output (help, version); a failed write fails
// with status 1.
void printText(std::initializer_list<const char *> texts);

// ---- Options ----

struct OptionDef {
    const char *name; // long name without the dashes
    char shortName;   // 0 when there is none
    bool takesValue;
};

struct ParsedArgs {
    std::map<std::string, std::string> values; // options with a value
    std::map<std::string, bool> flags;         // options without one
    std::vector<std::string> positional;

    bool has(const std::string &name) const;
    const std::string *value(const std::string &name) const;
};

// Parses argv[first..argc) against the options; unknown options, missing
// values and repeated options are usage failures of command.
ParsedArgs parseArgs(const std::string &command, int argc, char **argv, int first,
                     const std::vector<OptionDef> &options);

// Strict decimal integer (optional sign, digits only); false for anything else.
bool parseInteger(const std::string &text, long long &result);

// Integer option in [low, high]; a usage failure names the option otherwise.
long long integerOption(const std::string &command, const ParsedArgs &args, const std::string &name,
                        long long fallback, long long low, long long high);

struct Size {
    int32_t width;
    int32_t height;
};

// --size WxH, each side from the minimum up to the command's maximum.
Size sizeOption(const std::string &command, const ParsedArgs &args, Size fallback, Size minimum);

// ---- Input ----

// The text itself when it is short, else its first 40 bytes and "...".
std::string quoted(const std::string &text);

// A data line of an input: comment (#) removed, blanks trimmed, not empty.
struct DataLine {
    long number = 0; // 1-based line number in the file
    std::string text;
};

// Reads an input (a path, or "-" for standard input) one line at a time; a
// UTF-8 byte-order mark at its start is skipped. Over-long lines and inputs,
// and NUL bytes, are input failures.
class LineReader
{
  public:
    explicit LineReader(const std::string &path);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next data line; false at the end of the input.
    bool next(DataLine &line);
    const std::string &name() const
    {
        return name_;
    }
    // "NAME:LINE: ", the start of a message about that line.
    std::string where(long line) const;

  private:
    bool readLine(size_t &length);
    bool fill();

    FILE *file_ = nullptr;
    std::string name_;
    long number_ = 0;
    uint64_t consumed_ = 0; // bytes of the lines read so far
    size_t pos_ = 0;
    size_t end_ = 0;
    char buffer_[8192];
    char line_[4096 + 1];
};

// A decimal number ("-21.5", or "-21,5" with decimalComma) as an integer in
// units of 10^-places, rounded half away from zero; false for anything else.
bool parseDecimal(const std::string &text, int places, bool decimalComma, int64_t &result);

// The integer value in units of 10^-places as decimal text ("-21.50").
std::string formatScaled(int64_t value, int places);

// Seconds since the epoch, or ISO 8601 with a zone: 2024-06-15T10:00:00Z,
// 2024-06-15T12:00:00+02:00; in the years 0 to 9999 (UTC). False for
// anything else.
bool parseTimestamp(const std::string &text, int64_t &seconds);

// The spacing of consecutive time stamps: a number of seconds, or one day
// or one month of the local calendar.
struct TimeStep {
    enum Kind { kSeconds, kDays, kMonths } kind;
    int64_t seconds;
};

// Places a time-stamp column on slots one step apart, counted from the
// first stamp in file order: each stamp goes to its nearest slot. The stamps
// run newest first (or oldest first); keeps the newest one.
class TimeColumn
{
  public:
    TimeColumn(TimeStep step, bool oldestFirst);
    // The slot of the stamp, 0 for the first; a stamp out of order, or the
    // same as the one before, is an input failure.
    int64_t add(const LineReader &in, long line, const std::string &field, int64_t stamp);
    size_t count() const
    {
        return count_;
    }
    int64_t newest() const
    {
        return newest_;
    }
    // Stamps that lay off their slot and were moved to it.
    size_t moved() const
    {
        return moved_;
    }
    long firstLine() const
    {
        return firstLine_;
    }

  private:
    int64_t position(const LineReader &in, long line, const std::string &field,
                     int64_t stamp) const;

    TimeStep step_;
    bool oldestFirst_;
    size_t count_ = 0;
    size_t moved_ = 0;
    int64_t first_ = 0; // the first stamp's position
    long firstLine_ = 0;
    int64_t previous_ = 0;
    long previousLine_ = 0;
    int64_t newest_ = 0;
};

// What an input left unknown or moved, told in one warning line.
struct InputNotes {
    size_t moved = 0;      // time stamps moved to their nearest slot
    size_t dropped = 0;    // lines whose slot a newer line holds
    size_t missing = 0;    // slots without a line
    size_t emptyCells = 0; // week cells without a value
    size_t notGiven = 0;   // hours of the week after the last row
};

// "vekg: warning: NAME: 1 missing sample (a gap), ..." unless --quiet;
// nothing when every count is 0. slot names a slot ("sample" or "hour").
void warnNotes(const std::string &name, const InputNotes &notes, const char *slot);

// How the samples of a value history are written.
struct SampleFormat {
    int places;        // decimal places kept
    bool decimalComma; // "21,5" rather than "21.5"
    bool raw;          // integers in the library's units
    TimeStep step;     // spacing of a time-stamp column
    bool oldestFirst;
};

// The samples of a value history, one a line, optionally after a time stamp.
// A gap in the time stamps is VEK_UNKNOWN_SAMPLE.
struct Samples {
    std::string name; // the input as shown in messages
    std::vector<int32_t> values;
    bool timed = false;
    int64_t newest = 0; // the newest time stamp, when timed
    InputNotes notes;
};
Samples readSamples(const std::string &path, const SampleFormat &format, size_t maxCount);

// Two columns (x y, or x,y) per line, each 0 to 65535, optionally after a time stamp.
void readPairs(const std::string &path, size_t maxCount, std::vector<uint16_t> &xs,
               std::vector<uint16_t> &ys, std::string &name);

// The series of a week as read from a CSV file, one row per hour in file
// order; a "time" column holds hourly time stamps. An empty cell, and each
// cell of an hour the time stamps skip, is kUnknownCell.
const int64_t kUnknownCell = INT64_MIN;
struct WeekTable {
    std::string name;
    std::vector<std::string> columns; // the header's column names
    std::vector<std::vector<int64_t>> rows;
    bool timed = false;
    int64_t newest = 0;
    InputNotes notes;
};
WeekTable readWeekCsv(const std::string &path, bool oldestFirst);

// Copies the rows into the block's series; row 0 goes to element 0 unless
// oldestFirst, when the last row does. Unknown cells and the hours after the
// last row are unknown samples; columns left out stay 0.
void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data);

// The event times from first to last, one per line (other times are left
// out); more than maxCount of them is an input failure.
std::vector<int32_t> readEventTimes(const std::string &path, int64_t first, int64_t last,
                                    size_t maxCount);

// ---- Text ----

// The UTF-8 text of an option in the fonts' code page 437; a character
// without a glyph, or bytes that are not UTF-8, are an input failure.
std::string toCodePage437(const std::string &option, const std::string &utf8);

// ---- Output ----

// What the user asked to hear: --quiet drops warnings, --verbose reports
// each picture written.
struct Console {
    bool quiet = false;
    bool verbose = false;
};
Console &console();

// "vekg: warning: MESSAGE" on standard error unless --quiet.
void warn(const std::string &message);

// "<base>.png" or "<base>.bmp".
std::string outputPath(const std::string &base, bool png);

// The base name the library gets for an output name: the format's extension
// is dropped; an empty name, a directory (a trailing '/') or the other
// format's extension is a usage failure of command naming option.
std::string checkedBase(const std::string &command, const std::string &option,
                        const std::string &name, bool png);

// Where a graph subcommand's picture goes: the file -o names, or for "-o -"
// standard output, drawn into memory and written out whole once drawn (with
// a Content-Type header first for --cgi): nothing is created on disk. A file
// picture gets the time the object was made, before any input was read, as
// its modification time: input that changes during the draw is newer than
// the picture.
class PictureOutput
{
  public:
    PictureOutput(const std::string &command, const std::string &name, bool png, bool cgi);
    ~PictureOutput();
    PictureOutput(const PictureOutput &) = delete;
    PictureOutput &operator=(const PictureOutput &) = delete;

    bool toStandardOutput() const
    {
        return toStdout_;
    }
    // The file the library writes (empty for standard output).
    const std::string &path() const
    {
        return path_;
    }
    std::string shownName() const;
    // Where the library draws the picture: the file, or memory for standard output.
    VekTarget target();

    // Gets standard output ready for a reader that may go away.
    void prepare();
    // Checks the renderer's result and the file, writes the picture to
    // standard output where asked, and reports it under --verbose (size "WxH").
    void finish(int32_t result, const std::string &size);

  private:
    bool writeStandardOutput() const;

    bool png_;
    bool cgi_;
    bool toStdout_;
    std::string base_;
    std::string path_;
    VekBuffer memory_ = {};
    std::chrono::steady_clock::time_point started_;
    struct timespec readStart_;
};

// True when the output exists and is newer than every input file; standard
// input ("-") is never older than anything.
bool outputUpToDate(const std::string &output, const std::vector<std::string> &inputs);

// Why a file at path cannot be written, from the file and its directory; an
// empty text when nothing stands in the way.
std::string whyUnwritable(const std::string &path);

// Handles a renderer result: success needs 0 and the file; otherwise fails
// with status 1 and the best reason known.
void finishPicture(const std::string &path, int32_t result);

// ---- Subcommands ----

int runLinestats(int argc, char **argv);
int runHistory(int argc, char **argv);
int runTemperature(int argc, char **argv);
int runPowerline(int argc, char **argv);
int runDemo(int argc, char **argv);

} // namespace vekgtool

#endif
