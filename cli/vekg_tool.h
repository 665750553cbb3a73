// The vekg command: declarations its source files share (options, input
// readers, output checks, the subcommands). Uses only the public header and
// the C library: no exceptions, no allocating containers, so the command runs
// without the C++ runtime. A function that can fail returns 0 or the exit
// status, and leaves the message in failureMessage() for main to print.
#ifndef VEKG_TOOL_H
#define VEKG_TOOL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "vekg.h"

namespace vekgtool
{

// Exit statuses of the command.
enum { EXIT_OK = 0, EXIT_NOT_WRITTEN = 1, EXIT_BAD_INPUT = 2 };

// Returns the status of expr from the calling function unless it is 0.
#define VEKG_TRY(expr)                                                                             \
    do {                                                                                           \
        int tryStatus = (expr);                                                                    \
        if (tryStatus != 0)                                                                        \
            return tryStatus;                                                                      \
    } while (0)

#define VEKG_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Records the message of a failure (without the "vekg: " prefix) and
// returns its status. A message longer than the record is cut.
int fail(int status, const char *format, ...) VEKG_PRINTF(2, 3);
// A usage failure of command: the message and "Try 'vekg COMMAND --help'...".
int failUsage(const char *command, const char *format, ...) VEKG_PRINTF(2, 3);
// A failure of the input: status 2.
int failInput(const char *format, ...) VEKG_PRINTF(1, 2);
// The message of the last failure.
const char *failureMessage();

// Prints the texts on standard output (help, version); a failed write fails
// with status 1.
int printText(const char *text, const char *more = nullptr);

// ---- Options ----

struct OptionDef {
    const char *name; // long name without the dashes
    char shortName;   // 0 when there is none
    bool takesValue;
};

#define VEKG_COUNT(array) (sizeof(array) / sizeof((array)[0]))

enum { kMaxOptions = 40, kMaxPositional = 4 };

// The options given: for the option at index i of the definitions (own
// first, then shared), given[i] and its value.
struct ParsedArgs {
    const OptionDef *own;
    size_t ownCount;
    const OptionDef *shared;
    size_t sharedCount;
    bool given[kMaxOptions];
    const char *values[kMaxOptions];
    bool help;
    size_t positionalCount;                 // every positional word
    const char *positional[kMaxPositional]; // the first of them
};

// True when the option is given (with or without a value).
bool hasOption(const ParsedArgs &args, const char *name);
// The option's value; null when it is not given.
const char *optionValue(const ParsedArgs &args, const char *name);

// Parses argv[first..argc) against the options, own then shared (either may
// be empty); unknown options, missing values and repeated options are usage
// failures of command.
int parseArgs(const char *command, int argc, char **argv, int first, const OptionDef *own,
              size_t ownCount, const OptionDef *shared, size_t sharedCount, ParsedArgs &args);

// Strict decimal integer (optional sign, digits only); false for anything else.
bool parseInteger(const char *text, long long &result);

// Integer option in [low, high]; a usage failure names the option otherwise.
int integerOption(const char *command, const ParsedArgs &args, const char *name, long long fallback,
                  long long low, long long high, long long &result);

struct Size {
    int32_t width;
    int32_t height;
};

// --size WxH, each side from the minimum up to the command's maximum.
int sizeOption(const char *command, const ParsedArgs &args, Size fallback, Size minimum,
               Size &size);

// ---- Input ----

// The text itself when it is short, else its first 40 bytes and "...".
struct Quote {
    char text[48];
};
Quote quoted(const char *text);

enum { kMaxLineBytes = 4096 };

// A data line of an input: comment (#) removed, blanks trimmed, not empty.
struct DataLine {
    long number; // 1-based line number in the file
    char text[kMaxLineBytes + 1];
};

// Reads an input (a path, or "-" for standard input) one line at a time; a
// UTF-8 byte-order mark at its start is skipped. Over-long lines and inputs,
// and NUL bytes, are input failures.
struct LineReader {
    FILE *file;
    const char *name;
    long number;
    uint64_t consumed; // bytes of the lines read so far
    size_t pos;
    size_t end;
    char buffer[8192];
    char line[kMaxLineBytes + 1];
};

int openLines(LineReader &in, const char *path);
void closeLines(LineReader &in);
// The next data line; more is false at the end of the input.
int nextLine(LineReader &in, DataLine &line, bool &more);

// "NAME:LINE: ", the start of a message about that line.
struct Where {
    char text[4200];
};
Where where(const LineReader &in, long line);

// A decimal number ("-21.5", or "-21,5" with decimalComma) as an integer in
// units of 10^-places, rounded half away from zero; false for anything else.
bool parseDecimal(const char *text, int places, bool decimalComma, int64_t &result);

// The integer value in units of 10^-places as decimal text ("-21.50").
struct Scaled {
    char text[64];
};
Scaled formatScaled(int64_t value, int places);

// Seconds since the epoch, or ISO 8601 with a zone: 2024-06-15T10:00:00Z,
// 2024-06-15T12:00:00+02:00; in the years 0 to 9999 (UTC). False for
// anything else.
bool parseTimestamp(const char *text, int64_t &seconds);

// The spacing of consecutive time stamps: a number of seconds, or one day
// or one month of the local calendar.
struct TimeStep {
    enum Kind { kSeconds, kDays, kMonths } kind;
    int64_t seconds;
};

// Places a time-stamp column on slots one step apart, counted from the
// first stamp in file order: each stamp goes to its nearest slot. The stamps
// run newest first (or oldest first); keeps the newest one.
struct TimeColumn {
    TimeStep step;
    bool oldestFirst;
    size_t count;
    size_t moved;  // stamps that lay off their slot and were moved to it
    int64_t first; // the first stamp's position
    long firstLine;
    int64_t previous;
    long previousLine;
    int64_t newest;
};

TimeColumn timeColumn(TimeStep step, bool oldestFirst);
// The slot of the stamp, 0 for the first; a stamp out of order, or the same
// as the one before, is an input failure.
int addStamp(TimeColumn &column, const LineReader &in, long line, const char *field, int64_t stamp,
             int64_t &slot);

// What an input left unknown or moved, told in one warning line.
struct InputNotes {
    size_t moved;      // time stamps moved to their nearest slot
    size_t dropped;    // lines whose slot a newer line holds
    size_t missing;    // slots without a line
    size_t emptyCells; // week cells without a value
    size_t notGiven;   // hours of the week after the last row
};

// "vekg: warning: NAME: 1 missing sample (a gap), ..." unless --quiet;
// nothing when every count is 0. slot names a slot ("sample" or "hour").
void warnNotes(const char *name, const InputNotes &notes, const char *slot);

// A growing array of values, allocated with the C library; growing past
// limit items is refused.
template <typename T> struct List {
    T *items;
    size_t count;
    size_t capacity;
};
template <typename T> void freeList(List<T> &list)
{
    free(list.items);
    list = List<T>{};
}
// Makes room for count items; false when out of memory.
bool reserveBytes(void **items, size_t &capacity, size_t count, size_t itemSize);
template <typename T> bool reserveList(List<T> &list, size_t count)
{
    void *items = list.items;
    bool ok = reserveBytes(&items, list.capacity, count, sizeof(T));
    list.items = static_cast<T *>(items);
    return ok;
}
// Appends an item; fails with status 1 "out of memory".
int pushItem(void **items, size_t &capacity, size_t &count, const void *item, size_t itemSize);
template <typename T> int push(List<T> &list, const T &item)
{
    void *items = list.items;
    int status = pushItem(&items, list.capacity, list.count, &item, sizeof(T));
    list.items = static_cast<T *>(items);
    return status;
}

// How the samples of a value history are written.
struct SampleFormat {
    int places;        // decimal places kept
    bool decimalComma; // "21,5" rather than "21.5"
    bool raw;          // integers in the library's units
    TimeStep step;     // spacing of a time-stamp column
    bool oldestFirst;
};

// The samples of a value history, one a line, optionally after a time stamp.
// A gap in the time stamps is VEK_UNKNOWN_SAMPLE. Start from a zeroed record;
// freeSamples releases the values, after a failure too.
struct Samples {
    const char *name; // the input as shown in messages
    List<int32_t> values;
    bool timed;
    int64_t newest; // the newest time stamp, when timed
    InputNotes notes;
};
int readSamples(const char *path, const SampleFormat &format, size_t maxCount, Samples &samples);
void freeSamples(Samples &samples);

// Two columns (x y, or x,y) per line, each 0 to 65535, optionally after a
// time stamp. Start from zeroed pairs; freePairs releases them.
struct Pairs {
    const char *name;
    List<uint16_t> xs;
    List<uint16_t> ys;
};
int readPairs(const char *path, size_t maxCount, Pairs &pairs);
void freePairs(Pairs &pairs);

// The series of a week as read from a CSV file, one row per hour in file
// order; a "time" column holds hourly time stamps. An empty cell, and each
// cell of an hour the time stamps skip, is kUnknownCell.
const int64_t kUnknownCell = INT64_MIN;
enum { kMaxWeekColumns = 11, kMaxColumnName = 16 };
struct WeekTable {
    const char *name;
    size_t columnCount; // the header's column names
    char columns[kMaxWeekColumns][kMaxColumnName];
    size_t rowCount;
    int64_t rows[VEK_HOURS][kMaxWeekColumns];
    bool timed;
    int64_t newest;
    InputNotes notes;
};
int readWeekCsv(const char *path, bool oldestFirst, WeekTable &table);

// Copies the rows into the block's series; row 0 goes to element 0 unless
// oldestFirst, when the last row does. Unknown cells and the hours after the
// last row are unknown samples; columns left out stay 0.
void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data);

// The event times from first to last, one per line (other times are left
// out); more than maxCount of them is an input failure. Start from an
// empty list; freeList releases it.
int readEventTimes(const char *path, int64_t first, int64_t last, size_t maxCount,
                   List<int32_t> &times);

// ---- Text ----

// A 4096-pixel picture holds 512 glyphs of 8 pixels.
enum { kMaxTextCharacters = 512 };

// The UTF-8 text of an option in the fonts' code page 437, NUL-terminated; a
// character without a glyph, or bytes that are not UTF-8, are an input failure.
int toCodePage437(const char *option, const char *utf8, char (&out)[kMaxTextCharacters + 1]);

// ---- Output ----

// What the user asked to hear: --quiet drops warnings, --verbose reports
// each picture written.
struct Console {
    bool quiet;
    bool verbose;
};
Console &console();

// "vekg: warning: MESSAGE" on standard error unless --quiet.
void warn(const char *format, ...) VEKG_PRINTF(1, 2);

enum { kMaxPath = 4096 };

// A file name: "<base>.png" or "<base>.bmp", or a base name.
struct Path {
    char text[kMaxPath + 8];
};
// "<base>.png" or "<base>.bmp".
Path outputPath(const char *base, bool png);

// The base name the library gets for an output name: the format's extension
// is dropped; an empty name, a directory (a trailing '/') or the other
// format's extension is a usage failure of command naming option.
int checkedBase(const char *command, const char *option, const char *name, bool png, Path &base);

// Where a graph subcommand's picture goes: the file -o names, or for "-o -"
// standard output, drawn into memory and written out whole once drawn (with
// a Content-Type header first for --cgi): nothing is created on disk. With
// --cache, standard output gets the picture drawn into the cache file. A
// file picture gets the time the output was opened, before any input was
// read, as its modification time: input that changes during the draw is
// newer than the picture. Open with openOutput, release with closeOutput
// (after a failure too).
struct PictureOutput {
    bool png;
    bool cgi;
    bool toStdout;
    bool cached; // standard output, by way of a cache file
    Path base;   // the file's base name, or the cache's
    Path path;   // the file the library writes (empty for standard output alone)
    VekBuffer memory;
    struct timespec started;
    struct timespec readStart;
};

int openOutput(const char *command, const char *name, bool png, bool cgi, PictureOutput &out);
void closeOutput(PictureOutput &out);
// Names the file that keeps the picture sent to standard output (--cache).
int setCache(const char *command, const char *name, PictureOutput &out);
// Sends the cache file to standard output (after the CGI header); the
// picture of a file output is in place already.
int sendKept(PictureOutput &out, long long &bytes);
// Where the library draws the picture: the file, or memory for standard output.
VekTarget outputTarget(PictureOutput &out);
// Gets standard output ready for a reader that may go away.
void prepareOutput(PictureOutput &out);
// Checks the renderer's result and the file, writes the picture to standard
// output where asked, and reports it under --verbose
// (size "WxH").
int finishOutput(PictureOutput &out, int32_t result, Size size);

// True when the output exists and is newer than every input file; standard
// input ("-") is never older than anything.
bool outputUpToDate(const char *output, const char *const *inputs, size_t inputCount);

// Why a file at path cannot be written, from the file and its directory; an
// empty text when nothing stands in the way.
const char *whyUnwritable(const char *path);

// Handles a renderer result: success needs 0 and the file; otherwise fails
// with status 1 and the best reason known.
int finishPicture(const char *path, int32_t result);

// ---- Subcommands ----

int runLinestats(int argc, char **argv);
int runHistory(int argc, char **argv);
int runTemperature(int argc, char **argv);
int runPowerline(int argc, char **argv);
int runDemo(int argc, char **argv);

} // namespace vekgtool

#endif
