// The vekg command: reads the text inputs (samples, value pairs, the week CSV,
// event times) as streams, keeping only the values, so memory stays bounded
// whatever the input holds. Messages name the file, the line and at most 40
// bytes of the value. Comments start with '#'; blank lines are skipped.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

// The line feed does not count: 4096 bytes of text pass, 4097 fail.
const size_t kMaxLineBytes = 4096;
const long kMaxLines = 10000000; // an input longer than this is no data file
const size_t kQuoteBytes = 40;
// The carriage return is included, so files with CR LF line ends read the same as those with LF
// alone.
const char *const kBlanks = " \t\r\n\f\v";

// readWeekHeader accepts these names and weekSeries maps them to arrays. A name added here alone
// would fall through weekSeries to its last return, upBer, so both must change together.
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

// A run of blanks counts as one separator, so no word is empty. After the last word pos becomes
// npos, and a search from there finds nothing, which ends the loop.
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

// Unlike splitBlanks it keeps empty fields: "1,,2" gives three and "1," gives two. A missing value
// therefore shifts no column, and lineInteger or the count of fields reports it.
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

// A whole number of the line in [low, high], or an input failure naming it.
// With roundDecimals a decimal fraction is rounded half away from zero.
long long lineInteger(const LineReader &in, long line, const std::string &text, long long low,
                      long long high, bool roundDecimals = false)
{
    long long number = 0;
    int64_t rounded = 0;
    if (text.empty())
        failInput(in.where(line) + "empty value");
    bool parsed =
        roundDecimals ? parseDecimal(text, 0, false, rounded) : parseInteger(text, number);
    if (!parsed)
        failInput(in.where(line) + "not a number: \"" + quoted(text) + "\"");
    if (roundDecimals)
        number = rounded;
    // The range applies after rounding: with a high of 65535 the text 65535.4 passes as 65535,
    // while 65535.5 becomes 65536 and fails.
    if (number < low || number > high)
        failInput(in.where(line) + "out of range: \"" + quoted(text) + "\" (expected " +
                  std::to_string(low) + " to " + std::to_string(high) + ")");
    return number;
}

int64_t lineTime(const LineReader &in, long line, const std::string &text)
{
    int64_t seconds = 0;
    if (!parseTimestamp(text, seconds))
        failInput(in.where(line) + "not a time stamp: \"" + quoted(text) +
                  "\" (expected seconds since the epoch or e.g. 2024-06-15T10:00:00Z)");
    return seconds;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // The year is made to begin in March, so that the leap day comes last and one formula covers
    // the month lengths. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years or 146097 days. Subtracting 399 makes the division round down for
    // negative years, where C++ rounds toward zero.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 days lead from 1 March of year 0 to 1970-01-01. For that date year is 1969, era 4,
    // yearOfEra 369, dayOfYear 306 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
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
    // February is listed with 29 days, and the separate leap test refuses the 29th in other years.
    // The month is checked before it indexes the table.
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
            // The colon is optional, so the result is not used: +02:00 and +0200 read alike. Once
            // a colon is there, two digits must follow.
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
    // The offset is subtracted because a zone with a plus sign is ahead of UTC:
    // 2024-06-15T12:00:00+02:00 is 10:00:00 UTC, or 1718445600.
    seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

// The position of a time in the unit of a calendar step (days or months of
// the local time); false when the C library cannot break it down.
bool calendarIndex(int64_t seconds, TimeStep::Kind kind, int64_t &index)
{
    time_t t = static_cast<time_t>(seconds);
    // Catches a time_t narrower than 64 bits, where the cast would change the value.
    if (static_cast<int64_t>(t) != seconds)
        return false;
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr)
        return false;
    int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
    // Days count from 1970 and months from year 0, but TimeColumn::add uses differences alone, so
    // the starting point does not matter. June 2024 gives 2024 * 12 + 5 = 24293, one more than
    // May.
    index = kind == TimeStep::kDays ? daysFromCivil(year, tm.tm_mon + 1, tm.tm_mday)
                                    : year * 12 + tm.tm_mon;
    return true;
}

} // namespace

std::string quoted(const std::string &text)
{
    if (text.size() <= kQuoteBytes)
        return text;
    size_t end = kQuoteBytes;
    // text[end] is the first byte dropped. If it is a UTF-8 continuation byte, the cut lies inside
    // a character and moves back to its first byte: with a two-byte character at 39 and 40, 39
    // bytes are kept.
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

// Hands out the next line that still has text once its comment and outer blanks are gone. number_
// counts the skipped lines too, so messages give the line of the file. A read error ends in a
// failure and does not look like the end of the input.
bool LineReader::next(DataLine &line)
{
    // Two bytes more than the limit, one for the line feed and one for the closing null, so a line
    // of 4096 bytes arrives whole.
    char buffer[kMaxLineBytes + 2];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
        if (++number_ > kMaxLines)
            failInput(where(number_) + "too many lines: at most " + std::to_string(kMaxLines) +
                      " expected");
        size_t length = std::strlen(buffer);
        bool complete = length > 0 && buffer[length - 1] == '\n';
        // A missing line feed alone is accepted, since the last line of a file may lack it;
        // together with more than 4096 bytes it means the line did not fit the buffer.
        if (!complete && length > kMaxLineBytes)
            failInput(where(number_) + "line longer than " + std::to_string(kMaxLineBytes) +
                      " bytes: \"" + quoted(buffer) + "\"");
        std::string text(buffer, length);
        // A comment may follow a value: "12.75 # peak" leaves 12.75. There is no quoting, so a
        // value cannot contain the sign.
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
    if (std::ferror(file_))
        failInput("cannot read " + name_ + ": " + std::strerror(errno));
    return false;
}

// ---- Numbers and times ----

bool parseDecimal(const std::string &text, int places, bool decimalComma, int64_t &result)
{
    // Works on integers throughout, so no binary fraction disturbs the rounding: with 2 places
    // "12.755" gives whole 12, fraction 75 and roundUp, thus 1200 + 75 + 1 = 1276.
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
        // Past the limit further digits hold the value there instead of overflowing; the range
        // checks of readSamples and lineInteger then refuse it.
        whole = whole < limit ? whole * 10 + (text[pos] - '0') : limit;
    }
    if (pos < text.size() && text[pos] == point) {
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            anyDigit = true;
            // One dropped digit decides the rounding and later ones are just checked: 0.1249 with
            // 2 places gives 0.12, where rounding digit by digit would give 0.13.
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
    // The sign is applied last, so rounding goes away from zero on both sides: -0.5 with 0 places
    // gives -1. A carry needs no special case: 0.999 with 2 places becomes 0 + 99 + 1 = 100, which
    // is 1.00.
    int64_t magnitude = whole * scale + fraction + (roundUp ? 1 : 0);
    result = negative ? -magnitude : magnitude;
    return true;
}

// The reverse of parseDecimal, used for the limits in range messages. The sign is put in front
// separately because -5 / 1000 is 0 and would lose it; zeros fill the fraction, so -5 with 3
// places gives -0.005.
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

// A whole number counts as epoch seconds before the ISO form is tried. On false, seconds keeps the
// value it had.
bool parseTimestamp(const std::string &text, int64_t &seconds)
{
    long long epoch = 0;
    if (parseInteger(text, epoch)) {
        seconds = epoch;
        return true;
    }
    return parseIsoTime(text, seconds);
}

// ---- Time-stamp column ----

TimeColumn::TimeColumn(TimeStep step, bool oldestFirst) : step_(step), oldestFirst_(oldestFirst) {}

// Checks a stamp against the one before it, so it has to be called in file order. With a calendar
// step it compares day or month numbers in local time, so a day of 23 or 25 hours still counts as
// one step.
void TimeColumn::add(const LineReader &in, long line, int64_t stamp)
{
    int64_t position = stamp;
    if (step_.kind != TimeStep::kSeconds && !calendarIndex(stamp, step_.kind, position))
        failInput(in.where(line) + "time stamp " + std::to_string(stamp) + " has no local date");
    if (count_ > 0) {
        int64_t step = oldestFirst_ ? position - previous_ : previous_ - position;
        const char *unit = step_.kind == TimeStep::kSeconds ? " s"
                           : step_.kind == TimeStep::kDays  ? " days"
                                                            : " months";
        int64_t expected = step_.kind == TimeStep::kSeconds ? step_.seconds : 1;
        // Stands before the comparison with expected, so that equal or reversed stamps are
        // reported as a matter of order. Two stamps in the same month have step 0 in a month
        // column and end here too.
        if (step <= 0)
            failInput(in.where(line) + "time stamp out of order: not " +
                      (oldestFirst_ ? "newer" : "older") + " than line " +
                      std::to_string(previousLine_) +
                      (oldestFirst_ ? " (oldest first)" : " (newest first; see --oldest-first)"));
        if (step != expected)
            failInput(in.where(line) + "time stamps " + std::to_string(step) + unit +
                      " apart from line " + std::to_string(previousLine_) + ", expected " +
                      std::to_string(expected) + unit + (step > expected ? " (a gap)" : "") +
                      " as --interval says");
    }
    // With the newest first, the first stamp stays; with the oldest first, a later stamp replaces
    // it. The stamp is kept here and not the position, because the picture needs seconds.
    if (count_ == 0 || oldestFirst_)
        newest_ = stamp;
    previous_ = position;
    previousLine_ = line;
    ++count_;
}

// ---- Samples ----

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
        // The first data line decides whether time stamps are present and the others must follow
        // it; a line without a stamp among stamped ones would leave a step unchecked.
        if (words.size() > 2 || (columns != 0 && static_cast<int>(words.size()) != columns))
            failInput(in.where(line.number) + "expected " +
                      (columns == 0   ? std::string("one value, or a time stamp and a value,")
                       : columns == 1 ? "one value, as on line " + std::to_string(firstLine) + ","
                                      : "a time stamp and a value, as on line " +
                                            std::to_string(firstLine) + ",") +
                      " per line, found " + plural(words.size(), "field", "fields"));
        if (columns == 0) {
            columns = static_cast<int>(words.size());
            firstLine = line.number;
        }
        if (samples.values.size() == maxCount)
            failInput(in.where(line.number) + "too many samples: at most " +
                      std::to_string(maxCount) + " expected");
        if (columns == 2)
            times.add(in, line.number, lineTime(in, line.number, words[0]));
        const std::string &text = words.back();
        int64_t value = 0;
        const int64_t low = std::numeric_limits<int32_t>::min();
        const int64_t high = std::numeric_limits<int32_t>::max();
        if (format.raw) {
            value = lineInteger(in, line.number, text, low, high);
        } else {
            if (!parseDecimal(text, format.places, format.decimalComma, value))
                failInput(in.where(line.number) + "not a number: \"" + quoted(text) + "\"" +
                          (!format.decimalComma && text.find(',') != std::string::npos
                               ? " (--decimal-comma reads a decimal comma)"
                               : ""));
            // The int32_t range applies to the scaled value, so the limits in the user's unit
            // shrink with the places: with 2 places the lowest input is -21474836.48.
            if (value < low || value > high)
                failInput(in.where(line.number) + "out of range: \"" + quoted(text) +
                          "\" (expected " + formatScaled(low, format.places) + " to " +
                          formatScaled(high, format.places) + ")");
        }
        samples.values.push_back(static_cast<int32_t>(value));
    }
    samples.name = in.name();
    samples.timed = times.count() > 0;
    samples.newest = times.newest();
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
    while (in.next(line)) {
        // One comma selects the comma form for the whole line, and blanks then separate nothing:
        // "1 2,3" gives the fields "1 2" and "3", and the first is refused as a number.
        std::vector<std::string> words = line.text.find(',') != std::string::npos
                                             ? splitCommas(line.text)
                                             : splitBlanks(line.text);
        if ((words.size() != 2 && words.size() != 3) || (columns != 0 && words.size() != columns))
            failInput(in.where(line.number) +
                      "expected two values (x y), or a time stamp and two values, per line, "
                      "found " +
                      std::to_string(words.size()));
        columns = words.size();
        if (xs.size() == maxCount)
            failInput(in.where(line.number) + "too many pairs: at most " +
                      std::to_string(maxCount) + " expected");
        // The stamp is checked for its form and then dropped; neither order nor distance is
        // tested. Taking the last two fields below works with or without it.
        if (columns == 3)
            lineTime(in, line.number, words[0]);
        xs.push_back(static_cast<uint16_t>(
            lineInteger(in, line.number, words[columns - 2], 0, 65535, true)));
        ys.push_back(static_cast<uint16_t>(
            lineInteger(in, line.number, words[columns - 1], 0, 65535, true)));
    }
}

// ---- The week ----

static void readWeekHeader(const LineReader &in, const DataLine &header, WeekTable &table)
{
    // The columns may come in any order: position c in table.columns describes field c of the
    // rows. A comma at the end of the header gives an empty name, which is refused as unknown.
    for (const std::string &name : splitCommas(header.text)) {
        bool known = name == "time";
        for (const char *column : kWeekColumns)
            known = known || name == column;
        if (!known) {
            std::string names;
            for (const char *column : kWeekColumns)
                names += std::string(names.empty() ? "" : ", ") + column;
            failInput(in.where(header.number) + "unknown column \"" + quoted(name) +
                      "\" (expected time or some of " + names + ")");
        }
        for (const std::string &seen : table.columns)
            if (seen == name)
                failInput(in.where(header.number) + "column \"" + name + "\" given twice");
        table.columns.push_back(name);
    }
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
    // The step is fixed at one hour, so a table with a time column cannot skip an hour.
    TimeColumn times(TimeStep{TimeStep::kSeconds, 3600}, oldestFirst);
    while (in.next(line)) {
        if (table.rows.size() == VEK_HOURS)
            failInput(in.where(line.number) + "too many rows: at most " +
                      std::to_string(VEK_HOURS) + " expected (one per hour of the week)");
        std::vector<std::string> fields = splitCommas(line.text);
        if (fields.size() != table.columns.size())
            failInput(in.where(line.number) + "expected " +
                      plural(table.columns.size(), "value", "values") +
                      " (one per header column), found " + std::to_string(fields.size()));
        // Held as int64_t because one row mixes signed rates, error counts up to 4294967295 and
        // time stamps. The limits checked below let fillWeek narrow the values without loss.
        std::vector<int64_t> row;
        for (size_t c = 0; c < fields.size(); ++c) {
            const std::string &column = table.columns[c];
            if (column == "time") {
                int64_t stamp = lineTime(in, line.number, fields[c]);
                times.add(in, line.number, stamp);
                row.push_back(stamp);
                continue;
            }
            bool ber = column == "downBer" || column == "upBer";
            long long low = ber ? 0 : std::numeric_limits<int32_t>::min();
            long long high =
                ber ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
            // Rates may have decimals; error counts are counts.
            row.push_back(ber ? lineInteger(in, line.number, fields[c], low, high)
                              : lineInteger(in, line.number, fields[c], low, high, true));
        }
        table.rows.push_back(row);
    }
    if (table.rows.empty())
        failInput(in.name() + ": no data rows: expected 1 to " + std::to_string(VEK_HOURS) +
                  " rows after the header");
    table.timed = times.count() > 0;
    table.newest = times.newest();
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
    // upBer needs no test of its own: readWeekHeader lets in just the listed names and time, and
    // fillWeek skips time.
    return data.upBer;
}

// Copies the table column by column into data, where index 0 is the newest hour. Hours and columns
// the table lacks are not written and keep what the block held before. The cast must fit the array
// weekSeries returns: uint32_t for the two Ber series, int32_t for the others.
void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data)
{
    size_t rows = table.rows.size();
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const std::string &name = table.columns[c];
        if (name == "time")
            continue;
        bool ber = name == "downBer" || name == "upBer";
        void *series = weekSeries(data, name);
        for (size_t r = 0; r < rows; ++r) {
            // With 3 rows and the oldest first, rows 0, 1 and 2 go to hours 2, 1 and 0.
            size_t hour = oldestFirst ? rows - 1 - r : r;
            int64_t value = table.rows[r][c];
            if (ber)
                static_cast<uint32_t *>(series)[hour] = static_cast<uint32_t>(value);
            else
                static_cast<int32_t *>(series)[hour] = static_cast<int32_t>(value);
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
                      std::to_string(words.size()));
        int64_t t = lineTime(in, line.number, words[0]);
        // Skipped before the count is tested, so a long event log does not use up maxCount. The
        // caller must keep first and last within int32_t, or the cast below would change the
        // value.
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
