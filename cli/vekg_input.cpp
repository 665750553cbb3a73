// The vekg command: reads the text inputs (samples, value pairs, the week CSV,
// event times) as streams, keeping only the values, so memory stays bounded
// whatever the input holds. Messages name the file, the line, the field and
// at most 40 bytes of the value, and say what was expected. Comments start
// with '#'; blank lines are skipped.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

const size_t kMaxLineBytes = 4096;
const long kMaxLines = 10000000;             // an input longer than this is no data file
const uint64_t kMaxInputBytes = 64ull << 20; // nor one larger than this
const size_t kQuoteBytes = 40;
// Time stamps from 0000-01-01 to 9999-12-31 (UTC), the years ISO 8601 writes.
const int64_t kEarliestStamp = -62167219200LL;
const int64_t kLatestStamp = 253402300799LL;
// A month of a time-stamp column in the units of its slot positions.
const int64_t kMonthUnit = 1 << 20;
const char *const kBlanks = " \t\r\n\f\v";

const char *const kWeekColumns[] = {"downRate1",  "downRate2", "downRefRate", "downFillRate",
                                    "downBer",    "upRate1",   "upRate2",     "upRefRate",
                                    "upFillRate", "upBer"};

std::string trim(const std::string &text)
{
    size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(kBlanks);
    return text.substr(start, end - start + 1);
}

std::vector<std::string> splitBlanks(const std::string &text)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(kBlanks, pos)) != std::string::npos) {
        size_t end = text.find_first_of(kBlanks, pos);
        words.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
    }
    return words;
}

std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        fields.push_back(trim(text.substr(pos, comma == std::string::npos ? comma : comma - pos)));
        if (comma == std::string::npos)
            return fields;
        pos = comma + 1;
    }
}

std::string plural(size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "field 2", or "field 3 (downBer)" where the header names the column.
std::string fieldName(size_t index, const char *column = nullptr)
{
    char name[96];
    if (column == nullptr)
        std::snprintf(name, sizeof name, "field %zu", index + 1);
    else
        std::snprintf(name, sizeof name, "field %zu (%.40s)", index + 1, column);
    return name;
}

// A whole number of a field in [low, high], or an input failure naming it.
// With roundDecimals a decimal fraction is rounded half away from zero.
long long lineInteger(const LineReader &in, long line, const std::string &field,
                      const std::string &text, long long low, long long high,
                      bool roundDecimals = false)
{
    std::string range = std::to_string(low) + " to " + std::to_string(high);
    std::string expected =
        (roundDecimals ? " (expected a number from " : " (expected a whole number from ") + range +
        ")";
    std::string start = in.where(line) + field + ": ";
    if (text.empty())
        failInput(start + "empty" + expected);
    long long number = 0;
    int64_t rounded = 0;
    bool parsed =
        roundDecimals ? parseDecimal(text, 0, false, rounded) : parseInteger(text, number);
    if (!parsed)
        failInput(start + "not a number: \"" + quoted(text) + "\"" + expected);
    if (roundDecimals)
        number = rounded;
    if (number < low || number > high)
        failInput(start + "out of range: \"" + quoted(text) + "\" (expected " + range + ")");
    return number;
}

int64_t lineTime(const LineReader &in, long line, const std::string &field, const std::string &text)
{
    int64_t seconds = 0;
    if (parseTimestamp(text, seconds))
        return seconds;
    std::string start = in.where(line) + field + ": ";
    size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() > sign && text.find_first_not_of("0123456789", sign) == std::string::npos)
        failInput(start + "out of range: \"" + quoted(text) +
                  "\" (expected seconds since the epoch from " + std::to_string(kEarliestStamp) +
                  " to " + std::to_string(kLatestStamp) + ", the years 0 to 9999)");
    failInput(start +
              (text.empty() ? "no time stamp" : "not a time stamp: \"" + quoted(text) + "\"") +
              " (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)");
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Reads exactly n digits at text[pos] into value.
bool digits(const std::string &text, size_t &pos, int n, int &value)
{
    value = 0;
    for (int i = 0; i < n; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool expectChar(const std::string &text, size_t &pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// YYYY-MM-DDTHH:MM:SS followed by Z or an offset +HH:MM, +HHMM or +HH (or -).
bool parseIsoTime(const std::string &text, int64_t &seconds)
{
    size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!digits(text, pos, 4, year) || !expectChar(text, pos, '-') ||
        !digits(text, pos, 2, month) || !expectChar(text, pos, '-') || !digits(text, pos, 2, day) ||
        !(expectChar(text, pos, 'T') || expectChar(text, pos, 't')) ||
        !digits(text, pos, 2, hour) || !expectChar(text, pos, ':') ||
        !digits(text, pos, 2, minute) || !expectChar(text, pos, ':') ||
        !digits(text, pos, 2, second))
        return false;
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
        return false;
    int offset = 0;
    if (expectChar(text, pos, 'Z') || expectChar(text, pos, 'z')) {
        offset = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos++] == '-' ? -1 : 1;
        int offHours = 0, offMinutes = 0;
        if (!digits(text, pos, 2, offHours))
            return false;
        if (pos < text.size()) {
            expectChar(text, pos, ':');
            if (!digits(text, pos, 2, offMinutes))
                return false;
        }
        if (offHours > 23 || offMinutes > 59)
            return false;
        offset = sign * (offHours * 3600 + offMinutes * 60);
    } else {
        return false; // a time without a zone is ambiguous
    }
    if (pos != text.size())
        return false;
    seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

// Seconds since 1970-01-01T00:00 of the local wall-clock time of a stamp,
// and its local date; false when the C library cannot break it down.
bool localSeconds(int64_t seconds, int64_t &local, struct tm &tm)
{
    time_t t = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(t) != seconds || localtime_r(&t, &tm) == nullptr)
        return false;
    int64_t days =
        daysFromCivil(static_cast<int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday);
    local = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return true;
}

// The month of a local time in kMonthUnit per month, with the part of the
// month gone as its fraction.
int64_t monthPosition(int64_t local, const struct tm &tm)
{
    int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
    int64_t start = daysFromCivil(year, tm.tm_mon + 1, 1) * 86400;
    int64_t end = tm.tm_mon == 11 ? daysFromCivil(year + 1, 1, 1) * 86400
                                  : daysFromCivil(year, tm.tm_mon + 2, 1) * 86400;
    return (year * 12 + tm.tm_mon) * kMonthUnit + (local - start) * kMonthUnit / (end - start);
}

// Puts an entry at its slot, after unknown entries for the slots skipped. A
// slot that holds an entry already keeps the newer one: the one before in a
// file newest first, this one in a file oldest first.
template <typename T>
void placeAtSlot(std::vector<T> &entries, int64_t slot, const T &entry, const T &unknown,
                 bool oldestFirst, InputNotes &notes)
{
    int64_t next = static_cast<int64_t>(entries.size());
    if (slot < next) {
        ++notes.dropped;
        if (oldestFirst)
            entries.back() = entry;
        return;
    }
    notes.missing += static_cast<size_t>(slot - next);
    entries.resize(static_cast<size_t>(slot), unknown);
    entries.push_back(entry);
}

} // namespace

std::string quoted(const std::string &text)
{
    if (text.size() <= kQuoteBytes)
        return text;
    size_t end = kQuoteBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // do not cut a UTF-8 character in two
    return text.substr(0, end) + "...";
}

// ---- Lines ----

LineReader::LineReader(const std::string &path)
{
    if (path == "-") {
        name_ = "<stdin>";
        file_ = stdin;
        return;
    }
    name_ = path;
    file_ = std::fopen(path.c_str(), "r");
    if (file_ == nullptr)
        failInput("cannot read " + path + ": " + std::strerror(errno));
}

LineReader::~LineReader()
{
    if (file_ != nullptr && file_ != stdin)
        std::fclose(file_);
}

std::string LineReader::where(long line) const
{
    return name_ + ":" + std::to_string(line) + ": ";
}

bool LineReader::fill()
{
    pos_ = 0;
    end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    if (end_ == 0 && std::ferror(file_))
        failInput("cannot read " + name_ + ": " + std::strerror(errno));
    return end_ > 0;
}

// Reads the next line without its newline into line_; false at the end.
bool LineReader::readLine(size_t &length)
{
    length = 0;
    if (pos_ == end_ && !fill())
        return false;
    if (++number_ > kMaxLines)
        failInput(where(number_) + "too many lines: at most " + std::to_string(kMaxLines) +
                  " expected");
    for (;;) {
        const char *start = buffer_ + pos_;
        size_t available = end_ - pos_;
        const char *newline = static_cast<const char *>(std::memchr(start, '\n', available));
        size_t take = newline != nullptr ? static_cast<size_t>(newline - start) : available;
        if (length + take > kMaxLineBytes) {
            std::memcpy(line_ + length, start, kMaxLineBytes - length);
            failInput(where(number_) + "line longer than " + std::to_string(kMaxLineBytes) +
                      " bytes: \"" + quoted(std::string(line_, kMaxLineBytes)) + "\"");
        }
        std::memcpy(line_ + length, start, take);
        length += take;
        pos_ += take + (newline != nullptr ? 1 : 0);
        consumed_ += take + (newline != nullptr ? 1 : 0);
        if (consumed_ > kMaxInputBytes)
            failInput(where(number_) + "input longer than " + std::to_string(kMaxInputBytes) +
                      " bytes (64 MiB): no data file is that long");
        if (newline != nullptr || !fill())
            return true;
    }
}

bool LineReader::next(DataLine &line)
{
    size_t length = 0;
    while (readLine(length)) {
        const char *nul = static_cast<const char *>(std::memchr(line_, '\0', length));
        if (nul != nullptr)
            failInput(where(number_) + "NUL byte at byte " + std::to_string(nul - line_ + 1) +
                      " of the line (expected text)");
        size_t skip = number_ == 1 && length >= 3 && std::memcmp(line_, "\xEF\xBB\xBF", 3) == 0
                          ? 3 // a byte-order mark
                          : 0;
        std::string text(line_ + skip, length - skip);
        size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.resize(hash);
        text = trim(text);
        if (!text.empty()) {
            line.number = number_;
            line.text = text;
            return true;
        }
    }
    return false;
}

// ---- Numbers and times ----

bool parseDecimal(const std::string &text, int places, bool decimalComma, int64_t &result)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    const char point = decimalComma ? ',' : '.';
    // Whole units stop at 10^13: far out of any range.
    const int64_t limit = 10000000000000LL; // times 10^places stays in int64
    int64_t whole = 0;
    int64_t fraction = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool roundUp = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        anyDigit = true;
        whole = whole < limit ? whole * 10 + (text[pos] - '0') : limit;
    }
    if (pos < text.size() && text[pos] == point) {
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            anyDigit = true;
            if (fractionDigits < places)
                fraction = fraction * 10 + (text[pos] - '0');
            else if (fractionDigits == places)
                roundUp = text[pos] >= '5'; // half away from zero: the first digit dropped
            ++fractionDigits;
        }
    }
    if (!anyDigit || pos != text.size())
        return false;
    for (int i = fractionDigits; i < places; ++i)
        fraction *= 10;
    int64_t scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    int64_t magnitude = whole * scale + fraction + (roundUp ? 1 : 0);
    result = negative ? -magnitude : magnitude;
    return true;
}

std::string formatScaled(int64_t value, int places)
{
    int64_t scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    std::string text = std::to_string(value < 0 ? -(value / scale) : value / scale);
    if (places > 0) {
        std::string fraction = std::to_string(value < 0 ? -(value % scale) : value % scale);
        text += "." + std::string(places - fraction.size(), '0') + fraction;
    }
    return (value < 0 ? "-" : "") + text;
}

bool parseTimestamp(const std::string &text, int64_t &seconds)
{
    long long epoch = 0;
    int64_t parsed = 0;
    if (parseInteger(text, epoch))
        parsed = epoch;
    else if (!parseIsoTime(text, parsed))
        return false;
    // Far enough for any calendar, and no overflow in the differences of two stamps.
    if (parsed < kEarliestStamp || parsed > kLatestStamp)
        return false;
    seconds = parsed;
    return true;
}

void warnNotes(const std::string &name, const InputNotes &notes, const char *slot)
{
    std::string missing = std::string("missing ") + slot;
    const struct {
        size_t count;
        std::string one, many;
    } unknowns[] = {{notes.missing, missing, missing + "s"},
                    {notes.emptyCells, "empty cell", "empty cells"},
                    {notes.notGiven, "hour not given", "hours not given"}};
    std::string text;
    for (const auto &unknown : unknowns)
        if (unknown.count > 0)
            text += (text.empty() ? "" : ", ") +
                    plural(unknown.count, unknown.one.c_str(), unknown.many.c_str());
    if (!text.empty())
        text += " (drawn as gaps)";
    if (notes.moved > 0)
        text += (text.empty() ? "" : "; ") + plural(notes.moved, "time stamp", "time stamps") +
                " moved to the nearest slot";
    if (notes.dropped > 0)
        text += (text.empty() ? "" : "; ") + plural(notes.dropped, "line", "lines") +
                " left out for a newer one in the same slot";
    if (!text.empty())
        warn(name + ": " + text);
}

// ---- Time-stamp column ----

TimeColumn::TimeColumn(TimeStep step, bool oldestFirst) : step_(step), oldestFirst_(oldestFirst) {}

int64_t TimeColumn::position(const LineReader &in, long line, const std::string &field,
                             int64_t stamp) const
{
    if (step_.kind == TimeStep::kSeconds)
        return stamp;
    int64_t local = 0;
    struct tm tm;
    if (!localSeconds(stamp, local, tm))
        failInput(in.where(line) + field + ": time stamp " + std::to_string(stamp) +
                  " has no local date");
    return step_.kind == TimeStep::kDays ? local : monthPosition(local, tm);
}

int64_t TimeColumn::add(const LineReader &in, long line, const std::string &field, int64_t stamp)
{
    int64_t here = position(in, line, field, stamp);
    if (count_ > 0) {
        int64_t step = oldestFirst_ ? stamp - previous_ : previous_ - stamp;
        if (step == 0)
            failInput(in.where(line) + field + ": time stamp out of order: the same as line " +
                      std::to_string(previousLine_));
        if (step < 0)
            failInput(in.where(line) + field + ": time stamp out of order: not " +
                      (oldestFirst_ ? "newer" : "older") + " than line " +
                      std::to_string(previousLine_) +
                      (oldestFirst_ ? " (oldest first)" : " (newest first; see --oldest-first)"));
    } else {
        first_ = here;
        firstLine_ = line;
    }
    const int64_t unit = step_.kind == TimeStep::kSeconds ? step_.seconds
                         : step_.kind == TimeStep::kDays  ? 86400
                                                          : kMonthUnit;
    // A local clock set back (daylight saving time) may give a day a little less.
    int64_t distance = std::max<int64_t>(oldestFirst_ ? here - first_ : first_ - here, 0);
    int64_t slot = (distance + unit / 2) / unit;
    if (distance != slot * unit)
        ++moved_;
    if (count_ == 0 || oldestFirst_)
        newest_ = stamp;
    previous_ = stamp;
    previousLine_ = line;
    ++count_;
    return slot;
}

// ---- Samples ----

namespace
{

// "1768471200,5" or "2024-06-15T10:00:00Z,5": a time stamp and a value
// written with a comma between them, which no value looks like.
bool stampCommaValue(const std::string &text)
{
    size_t comma = text.find(',');
    if (comma == std::string::npos || comma + 1 == text.size())
        return false;
    std::string first = text.substr(0, comma);
    int64_t seconds = 0;
    bool manyDigits =
        first.size() >= 9 && first.find_first_not_of("0123456789") == std::string::npos;
    return (manyDigits || first.find('T') != std::string::npos) && parseTimestamp(first, seconds);
}

int32_t sampleValue(const LineReader &in, long line, const std::string &field,
                    const std::string &text, const SampleFormat &format)
{
    // The smallest int32_t stands for an unknown sample.
    const int64_t low = std::numeric_limits<int32_t>::min() + 1;
    const int64_t high = std::numeric_limits<int32_t>::max();
    if (format.raw)
        return static_cast<int32_t>(lineInteger(in, line, field, text, low, high));
    int64_t value = 0;
    std::string start = in.where(line) + field + ": ";
    if (!parseDecimal(text, format.places, format.decimalComma, value))
        failInput(start + "not a number: \"" + quoted(text) + "\" (expected a number such as " +
                  (format.decimalComma ? "21,5" : "21.5") +
                  (!format.decimalComma && text.find(',') != std::string::npos
                       ? "; --decimal-comma reads a decimal comma)"
                       : ")"));
    if (value < low || value > high)
        failInput(start + "out of range: \"" + quoted(text) + "\" (expected " +
                  formatScaled(low, format.places) + " to " + formatScaled(high, format.places) +
                  ")");
    return static_cast<int32_t>(value);
}

} // namespace

Samples readSamples(const std::string &path, const SampleFormat &format, size_t maxCount)
{
    LineReader in(path);
    Samples samples;
    TimeColumn times(format.step, format.oldestFirst);
    DataLine line;
    int columns = 0;
    long firstLine = 0;
    while (in.next(line)) {
        std::vector<std::string> words = splitBlanks(line.text);
        if (words.size() > 2 || (columns != 0 && static_cast<int>(words.size()) != columns))
            failInput(in.where(line.number) + "expected " +
                      (columns == 0   ? std::string("one value, or a time stamp and a value,")
                       : columns == 1 ? "one value, as on line " + std::to_string(firstLine) + ","
                                      : "a time stamp and a value, as on line " +
                                            std::to_string(firstLine) + ",") +
                      " per line, found " + plural(words.size(), "field", "fields"));
        if (words.size() == 1 && stampCommaValue(words[0]))
            failInput(in.where(line.number) +
                      "expected a time stamp and a value separated by a blank, found two fields "
                      "separated by a comma: \"" +
                      quoted(words[0]) + "\"");
        if (columns == 0) {
            columns = static_cast<int>(words.size());
            firstLine = line.number;
        }
        int64_t slot = columns == 2 ? times.add(in, line.number, fieldName(0),
                                                lineTime(in, line.number, fieldName(0), words[0]))
                                    : static_cast<int64_t>(samples.values.size());
        if (slot >= static_cast<int64_t>(maxCount))
            failInput(in.where(line.number) + "too many samples: at most " +
                      std::to_string(maxCount) + " expected" +
                      (columns == 2 ? " (counting those missing between the time stamps)" : ""));
        int32_t value =
            sampleValue(in, line.number, fieldName(words.size() - 1), words.back(), format);
        placeAtSlot<int32_t>(samples.values, slot, value, VEK_UNKNOWN_SAMPLE, format.oldestFirst,
                             samples.notes);
    }
    samples.name = in.name();
    samples.timed = times.count() > 0;
    samples.newest = times.newest();
    samples.notes.moved = times.moved();
    return samples;
}

// ---- Value pairs ----

void readPairs(const std::string &path, size_t maxCount, std::vector<uint16_t> &xs,
               std::vector<uint16_t> &ys, std::string &name)
{
    LineReader in(path);
    name = in.name();
    xs.clear();
    ys.clear();
    DataLine line;
    size_t columns = 0;
    long firstLine = 0;
    while (in.next(line)) {
        std::vector<std::string> words = line.text.find(',') != std::string::npos
                                             ? splitCommas(line.text)
                                             : splitBlanks(line.text);
        if ((words.size() != 2 && words.size() != 3) || (columns != 0 && words.size() != columns))
            failInput(in.where(line.number) + "expected " +
                      (columns == 0 ? std::string("two values (x y), or a time stamp and two "
                                                  "values,")
                       : columns == 2
                           ? "two values (x y), as on line " + std::to_string(firstLine) + ","
                           : "a time stamp and two values, as on line " +
                                 std::to_string(firstLine) + ",") +
                      " per line, found " + plural(words.size(), "field", "fields"));
        if (columns == 0) {
            columns = words.size();
            firstLine = line.number;
        }
        if (xs.size() == maxCount)
            failInput(in.where(line.number) + "too many pairs: at most " +
                      std::to_string(maxCount) + " expected");
        if (columns == 3)
            lineTime(in, line.number, fieldName(0), words[0]);
        xs.push_back(static_cast<uint16_t>(lineInteger(in, line.number, fieldName(columns - 2),
                                                       words[columns - 2], 0, 65535, true)));
        ys.push_back(static_cast<uint16_t>(lineInteger(in, line.number, fieldName(columns - 1),
                                                       words[columns - 1], 0, 65535, true)));
    }
}

// ---- The week ----

static void readWeekHeader(const LineReader &in, const DataLine &header, WeekTable &table)
{
    std::vector<std::string> names = splitCommas(header.text);
    for (size_t c = 0; c < names.size(); ++c) {
        const std::string &name = names[c];
        bool known = name == "time";
        for (const char *column : kWeekColumns)
            known = known || name == column;
        if (!known) {
            std::string expected;
            for (const char *column : kWeekColumns)
                expected += std::string(expected.empty() ? "" : ", ") + column;
            failInput(in.where(header.number) + fieldName(c) + ": unknown column \"" +
                      quoted(name) + "\" (expected time or some of " + expected + ")");
        }
        for (const std::string &seen : table.columns)
            if (seen == name)
                failInput(in.where(header.number) + fieldName(c) + ": column \"" + name +
                          "\" given twice");
        table.columns.push_back(name);
    }
}

// A cell of a rate or error column; an empty one is unknown.
static int64_t weekCell(const LineReader &in, long line, const std::string &field,
                        const std::string &column, const std::string &text, InputNotes &notes)
{
    if (text.empty()) {
        ++notes.emptyCells;
        return kUnknownCell;
    }
    // The largest uint32_t stands for an unknown error count.
    if (column == "downBer" || column == "upBer")
        return lineInteger(in, line, field, text, 0, std::numeric_limits<uint32_t>::max() - 1);
    // Rates may have decimals; error counts are counts.
    return lineInteger(in, line, field, text, 0, std::numeric_limits<int32_t>::max(), true);
}

WeekTable readWeekCsv(const std::string &path, bool oldestFirst)
{
    LineReader in(path);
    WeekTable table;
    table.name = in.name();
    DataLine line;
    if (!in.next(line))
        failInput(in.name() + ": no header line: expected the column names, e.g. " +
                  "downRate1,downRate2,...,upBer");
    readWeekHeader(in, line, table);
    TimeColumn times(TimeStep{TimeStep::kSeconds, 3600}, oldestFirst);
    const std::vector<int64_t> unknownRow(table.columns.size(), kUnknownCell);
    long lines = 0;
    while (in.next(line)) {
        std::vector<std::string> fields = splitCommas(line.text);
        if (fields.size() != table.columns.size())
            failInput(in.where(line.number) + "expected " +
                      plural(table.columns.size(), "value", "values") +
                      " (one per header column), found " + std::to_string(fields.size()));
        std::vector<int64_t> row;
        int64_t slot = lines++;
        for (size_t c = 0; c < fields.size(); ++c) {
            const std::string &column = table.columns[c];
            std::string field = fieldName(c, column.c_str());
            if (column != "time") {
                row.push_back(weekCell(in, line.number, field, column, fields[c], table.notes));
                continue;
            }
            int64_t stamp = lineTime(in, line.number, field, fields[c]);
            slot = times.add(in, line.number, field, stamp);
            if (slot >= VEK_HOURS)
                failInput(in.where(line.number) + field + ": time stamp " + std::to_string(slot) +
                          " hours from line " + std::to_string(times.firstLine()) +
                          ": the week holds " + std::to_string(VEK_HOURS) + " hours");
            row.push_back(stamp);
        }
        if (slot >= VEK_HOURS)
            failInput(in.where(line.number) + "too many rows: at most " +
                      std::to_string(VEK_HOURS) + " expected (one per hour of the week)");
        placeAtSlot(table.rows, slot, row, unknownRow, oldestFirst, table.notes);
    }
    if (table.rows.empty())
        failInput(in.name() + ": no data rows: expected 1 to " + std::to_string(VEK_HOURS) +
                  " rows after the header");
    table.timed = times.count() > 0;
    table.newest = times.newest();
    table.notes.moved = times.moved();
    table.notes.notGiven = VEK_HOURS - table.rows.size();
    return table;
}

// The series of the block that a column name stands for.
static void *weekSeries(VekData &data, const std::string &name)
{
    if (name == "downRate1")
        return data.downRate1;
    if (name == "downRate2")
        return data.downRate2;
    if (name == "downRefRate")
        return data.downRefRate;
    if (name == "downFillRate")
        return data.downFillRate;
    if (name == "downBer")
        return data.downBer;
    if (name == "upRate1")
        return data.upRate1;
    if (name == "upRate2")
        return data.upRate2;
    if (name == "upRefRate")
        return data.upRefRate;
    if (name == "upFillRate")
        return data.upFillRate;
    return data.upBer;
}

void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data)
{
    size_t rows = table.rows.size();
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const std::string &name = table.columns[c];
        if (name == "time")
            continue;
        bool ber = name == "downBer" || name == "upBer";
        void *series = weekSeries(data, name);
        for (size_t hour = 0; hour < VEK_HOURS; ++hour) {
            size_t r = oldestFirst ? rows - 1 - hour : hour; // wraps past the oldest row
            int64_t value = r < rows ? table.rows[r][c] : kUnknownCell;
            if (ber)
                static_cast<uint32_t *>(series)[hour] =
                    value == kUnknownCell ? VEK_UNKNOWN_RATE : static_cast<uint32_t>(value);
            else
                static_cast<int32_t *>(series)[hour] =
                    value == kUnknownCell ? VEK_UNKNOWN_SAMPLE : static_cast<int32_t>(value);
        }
    }
}

// ---- Events ----

std::vector<int32_t> readEventTimes(const std::string &path, int64_t first, int64_t last,
                                    size_t maxCount)
{
    LineReader in(path);
    std::vector<int32_t> times;
    DataLine line;
    while (in.next(line)) {
        std::vector<std::string> words = splitBlanks(line.text);
        if (words.size() != 1)
            failInput(in.where(line.number) +
                      "expected one time (seconds since the epoch or ISO 8601) per line, found " +
                      plural(words.size(), "field", "fields"));
        int64_t t = lineTime(in, line.number, fieldName(0), words[0]);
        if (t < first || t > last)
            continue; // cannot match any hour of the week
        if (times.size() == maxCount)
            failInput(in.where(line.number) + "too many events in the week: at most " +
                      std::to_string(maxCount) + " expected");
        times.push_back(static_cast<int32_t>(t));
    }
    return times;
}

} // namespace vekgtool
