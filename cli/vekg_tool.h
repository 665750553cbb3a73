// The vekg command: declarations its source files share (options, input
// readers, output checks, the subcommands). Uses only the public header.
// Errors travel as Failure exceptions up to main, which prints them.
#ifndef VEKG_TOOL_H
#define VEKG_TOOL_H

#include <chrono>
#include <cstdint>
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

struct OptionSpec {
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
                     const std::vector<OptionSpec> &options);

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

// Where an input comes from: a path, or "-" for standard input.
struct InputText {
    std::string name; // as shown in messages
    std::vector<std::string> lines;
};

InputText readInput(const std::string &path);

// The data lines of an input: comments (#) removed, blank lines skipped.
struct DataLine {
    int number; // 1-based line number in the file
    std::string text;
};
std::vector<DataLine> dataLines(const InputText &input);

// One sample per line, in file order.
std::vector<int32_t> readSamples(const InputText &input, size_t maxCount);

// Two columns (x y, or x,y) per line, each 0 to 65535.
void readPairs(const InputText &input, size_t maxCount, std::vector<uint16_t> &xs,
               std::vector<uint16_t> &ys);

// The ten series of a week as read from a CSV file, one row per hour in file order.
struct WeekTable {
    std::vector<std::string> columns; // the header's column names
    std::vector<std::vector<int64_t>> rows;
};
WeekTable readWeekCsv(const InputText &input);

// Copies the rows into the block's series; row 0 goes to element 0 unless
// oldestFirst, when the last row does. Missing hours and columns stay 0.
void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data);

// Event times (seconds since the epoch), one per line.
std::vector<int32_t> readEventTimes(const InputText &input);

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
// standard output, drawn into a private temporary folder and copied (with a
// Content-Type header first for --cgi). The folder goes with the object.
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
    // The file the library writes; valid after prepare().
    const std::string &path() const
    {
        return path_;
    }
    const char *base() const
    {
        return base_.c_str();
    }
    std::string shownName() const;

    // Checks that the file can be written, or makes the temporary folder.
    void prepare();
    // Checks the renderer's result and the file, copies it to standard
    // output where asked, and reports it under --verbose (size "WxH").
    void finish(int32_t result, const std::string &size);

  private:
    bool png_;
    bool cgi_;
    bool toStdout_;
    std::string base_;
    std::string path_;
    std::string tempDir_;
    std::chrono::steady_clock::time_point started_;
};

// True when the output exists and is newer than every input file; standard
// input ("-") is never older than anything.
bool outputUpToDate(const std::string &output, const std::vector<std::string> &inputs);

// Why a file at path cannot be written, from the file and its directory; an
// empty text when nothing stands in the way.
std::string whyUnwritable(const std::string &path);

// Fails with status 1 and "cannot write PATH: REASON" when the path is unwritable.
void requireWritable(const std::string &path);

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
