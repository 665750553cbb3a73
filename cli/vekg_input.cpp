// The vekg command: reads the text inputs (samples, value pairs, the week CSV,
// event times) as streams, keeping only the values, so memory stays bounded
// whatever the input holds. Messages name the file, the line, the field and
// at most 40 bytes of the value, and say what was expected. Comments start
// with '#'; blank lines are skipped.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

// Counts every line read, comments and blank lines included, because readLine checks it before
// nextLine decides what to skip.
const long kMaxLines = 10000000;             // an input longer than this is no data file
// 64 times 2^20 is 67108864 bytes, newlines included. readLine tests the total after each piece it
// takes from the buffer, so an endless stream is cut off too.
const uint64_t kMaxInputBytes = 64ull << 20; // nor one larger than this
// The length of a quoted value without the "..." that quoted() adds after a cut.
const size_t kQuoteBytes = 40;
// Time stamps from 0000-01-01 to 9999-12-31 (UTC), the years ISO 8601 writes.
const int64_t kEarliestStamp = -62167219200LL;
const int64_t kLatestStamp = 253402300799LL;
// A month of a time-stamp column in the units of its slot positions.
const int64_t kMonthUnit = 1 << 20;
// The carriage return is in the set so that lines ending in CR LF lose the CR when they are
// trimmed or split.
const char *const kBlanks = " \t\r\n\f\v";
// The fields a line keeps (a week row has the most); more are only counted.
const size_t kMaxFields = kMaxWeekColumns + 1;

// readWeekHeader accepts these names and lists them in its message in this order. A name added
// here also needs an entry in weekSeries, which sends a name it does not list to upBer.
const char *const kWeekColumns[] = {"downRate1",  "downRate2", "downRefRate", "downFillRate",
                                    "downBer",    "upRate1",   "upRate2",     "upRefRate",
                                    "upFillRate", "upBer"};

// strchr also finds the NUL that ends kBlanks, so NUL is ruled out first. Otherwise the loops that
// skip blanks would run past the end of a text.
bool isBlank(char c)
{
    return c != '\0' && strchr(kBlanks, c) != nullptr;
}

// Trims the blanks of a text in place: the start moves, the end gets a NUL.
char *trim(char *text)
{
    // The result points into the given text, so callers must use the returned pointer and not the
    // one they passed. A text of blanks alone ends up empty.
    while (isBlank(*text))
        ++text;
    size_t end = strlen(text);
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    text[end] = '\0';
    return text;
}

// Splits a text at its blanks in place; keeps the first max words, counts all.
size_t splitBlanks(char *text, char **words, size_t max)
{
    // The words are pointers into the text and live as long as it does. Runs of blanks count as
    // one separator: "12   7" gives two words, and a blank text gives none.
    size_t count = 0;
    char *pos = text;
    for (;;) {
        while (isBlank(*pos))
            ++pos;
        if (*pos == '\0')
            return count;
        // Words beyond max are still cut and counted, so a message can give the true number of
        // fields. Callers must check the count before they use an entry.
        if (count < max)
            words[count] = pos;
        ++count;
        while (*pos != '\0' && !isBlank(*pos))
            ++pos;
        // Steps past the NUL just written. If pos stayed on it, the next round would take it for
        // the end of the text.
        if (*pos != '\0')
            *pos++ = '\0';
    }
}

// Splits a text at its commas in place, each field trimmed; keeps the first
// max fields, counts all.
size_t splitCommas(char *text, char **fields, size_t max)
{
    // Unlike splitBlanks, this keeps empty fields: "1,,3" gives three with "" in the middle, "1,"
    // gives two, and an empty text gives one. Empty cells of the week depend on that.
    size_t count = 0;
    char *pos = text;
    for (;;) {
        char *comma = strchr(pos, ',');
        // The comma must become a NUL before trim runs, because trim looks for the end of the
        // string and would otherwise take in the fields that follow.
        if (comma != nullptr)
            *comma = '\0';
        if (count < max)
            fields[count] = trim(pos);
        ++count;
        if (comma == nullptr)
            return count;
        pos = comma + 1;
    }
}

const char *pluralOf(size_t count, const char *one, const char *many)
{
    return count == 1 ? one : many;
}

// "field 2", or "field 3 (downBer)" where the header names the column.
struct FieldName {
    // Returned by value, so fieldName(0).text may be passed straight into a call: the temporary
    // lasts until the full expression ends. To use the text in later statements, keep the
    // FieldName itself, as readWeekRow does.
    char text[96];
};
FieldName fieldName(size_t index, const char *column = nullptr)
{
    FieldName name;
    if (column == nullptr)
        snprintf(name.text, sizeof name.text, "field %zu", index + 1);
    else
        snprintf(name.text, sizeof name.text, "field %zu (%.40s)", index + 1, column);
    return name;
}

// A whole number of a field in [low, high], or an input failure naming it.
// With roundDecimals a decimal fraction is rounded half away from zero.
int lineInteger(const LineReader &in, long line, const char *field, const char *text, long long low,
                long long high, long long &number, bool roundDecimals = false)
{
    // The field must already be trimmed or split. On failure the message goes out through
    // failInput and number may have been changed, so callers use it after EXIT_OK alone.
    const char *expected =
        roundDecimals ? "expected a number from" : "expected a whole number from";
    const Where start = where(in, line);
    if (text[0] == '\0')
        return failInput("%s%s: empty (%s %lld to %lld)", start.text, field, expected, low, high);
    number = 0;
    int64_t rounded = 0;
    // With places 0, "12.5" becomes 13 and "-0.4" becomes 0. The range is checked after the
    // rounding, so "-0.4" passes a lower bound of 0 while "-0.5" becomes -1 and is refused.
    bool parsed =
        roundDecimals ? parseDecimal(text, 0, false, rounded) : parseInteger(text, number);
    if (!parsed)
        return failInput("%s%s: not a number: \"%s\" (%s %lld to %lld)", start.text, field,
                         quoted(text).text, expected, low, high);
    if (roundDecimals)
        number = rounded;
    if (number < low || number > high)
        return failInput("%s%s: out of range: \"%s\" (expected %lld to %lld)", start.text, field,
                         quoted(text).text, low, high);
    return EXIT_OK;
}

// Reads the stamp through parseTimestamp and looks at the text again on failure, just to pick the
// message that fits: out of range, empty, or not a time stamp.
int lineTime(const LineReader &in, long line, const char *field, const char *text, int64_t &seconds)
{
    if (parseTimestamp(text, seconds))
        return EXIT_OK;
    const Where start = where(in, line);
    size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A text of digits, with or without a sign, has the right form and so failed for its size. It
    // gets the range instead of the list of accepted forms.
    if (text[sign] != '\0' && strspn(text + sign, "0123456789") == strlen(text + sign))
        return failInput("%s%s: out of range: \"%s\" (expected seconds since the epoch from %lld "
                         "to %lld, the years 0 to 9999)",
                         start.text, field, quoted(text).text,
                         static_cast<long long>(kEarliestStamp),
                         static_cast<long long>(kLatestStamp));
    const char *expected =
        " (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)";
    if (text[0] == '\0')
        return failInput("%s%s: no time stamp%s", start.text, field, expected);
    return failInput("%s%s: not a time stamp: \"%s\"%s", start.text, field, quoted(text).text,
                     expected);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // The year is counted from March, so January and February belong to the year before. That puts
    // the leap day at the end of the year, where it shifts no other month.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is lowered by 399 first to round down.
    // January of year 0 becomes year -1 here: (-1 - 399) / 400 is era -1, with 399 as its year of
    // the era.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // March counts as month 0. Five months from March have 153 days, and the integer division
    // spreads them as 31, 30, 31, 30, 31. For 15 June this gives (153 * 3 + 2) / 5 + 14 = 106.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 1970-01-01 itself comes to day 719468 before the
    // subtraction. For 2024-06-15: 5 * 146097 + 8872 - 719468 = 19889.
    return era * 146097 + dayOfEra - 719468;
}

// Reads exactly n digits at text[pos] into value.
bool digits(const char *text, size_t &pos, int n, int &value)
{
    // The end of the text needs no check of its own, because NUL is not a digit. After a failure
    // pos and value are left partway, so the caller has to give up the parse.
    value = 0;
    for (int i = 0; i < n; ++i, ++pos) {
        if (text[pos] < '0' || text[pos] > '9')
            return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

// Moves pos on a match and leaves it alone otherwise. So parseIsoTime can try one character after
// another at the same place, or ignore the result where a character is optional.
bool expectChar(const char *text, size_t &pos, char c)
{
    if (text[pos] == '\0' || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// YYYY-MM-DDTHH:MM:SS followed by Z or an offset +HH:MM, +HHMM or +HH (or -).
bool parseIsoTime(const char *text, int64_t &seconds)
{
    size_t pos = 0;
    int year, month, day, hour, minute, second;
    // The steps share pos and depend on the left-to-right order of ||: each starts where the one
    // before stopped, and the first failure ends the chain. A date without a time fails at the T.
    if (!digits(text, pos, 4, year) || !expectChar(text, pos, '-') ||
        !digits(text, pos, 2, month) || !expectChar(text, pos, '-') || !digits(text, pos, 2, day) ||
        !(expectChar(text, pos, 'T') || expectChar(text, pos, 't')) ||
        !digits(text, pos, 2, hour) || !expectChar(text, pos, ':') ||
        !digits(text, pos, 2, minute) || !expectChar(text, pos, ':') ||
        !digits(text, pos, 2, second))
        return false;
    // February has 29 days here; the leap-year test below takes the 29th away in other years.
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is checked before it is used as an index into monthDays, so the order of these
    // tests matters. Hour 24 and a leap second written as 60 are refused.
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
        return false;
    int offset = 0;
    if (expectChar(text, pos, 'Z') || expectChar(text, pos, 'z')) {
        offset = 0;
    } else if (text[pos] == '+' || text[pos] == '-') {
        int sign = text[pos++] == '-' ? -1 : 1;
        int offHours = 0, offMinutes = 0;
        if (!digits(text, pos, 2, offHours))
            return false;
        // "+02" is complete here. For "+0200" and "+02:00" the colon is optional, so the result of
        // expectChar is ignored, but two digits must follow: "+02:" fails.
        if (text[pos] != '\0') {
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
    if (text[pos] != '\0')
        return false;
    // The offset is subtracted because a zone ahead of UTC reaches a clock time earlier.
    // 2024-06-15T12:00:00+02:00 is 19889 * 86400 + 43200 - 7200 = 1718445600, the same as
    // 10:00:00Z. The result is written only once the whole text has been accepted.
    seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

// Seconds since 1970-01-01T00:00 of the local wall-clock time of a stamp,
// and its local date; false when the C library cannot break it down.
bool localSeconds(int64_t seconds, int64_t &local, struct tm &tm)
{
    // The cast back detects a stamp that a narrower time_t cannot hold, which would otherwise be
    // turned into a different date.
    time_t t = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(t) != seconds || localtime_r(&t, &tm) == nullptr)
        return false;
    // The local date and clock are counted as if they were UTC, so every calendar day is 86400
    // long. Two local midnights stay whole days apart even when a clock change made the real day
    // 23 or 25 hours long.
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
    // daysFromCivil takes months 1 to 12, so December ends at 1 January of the next year. tm_mon
    // counts from 0, which is why the next month is tm_mon + 2.
    int64_t end = tm.tm_mon == 11 ? daysFromCivil(year + 1, 1, 1) * 86400
                                  : daysFromCivil(year, tm.tm_mon + 2, 1) * 86400;
    // The fraction is scaled by the length of its own month, so the first of any month at 00:00 is
    // a whole number of units, whether months have 28 or 31 days. 15 June 00:00 is 14 of 30 days:
    // 14 * 1048576 / 30 = 489335 past the start of June.
    return (year * 12 + tm.tm_mon) * kMonthUnit + (local - start) * kMonthUnit / (end - start);
}

// Puts a sample at its slot, after unknown samples for the slots skipped. A
// slot that holds a sample already keeps the newer one: the one before in a
// file newest first, this one in a file oldest first.
int placeSample(List<int32_t> &values, int64_t slot, int32_t value, bool oldestFirst,
                InputNotes &notes)
{
    // The list is its own record of the slots used: next is the first free one. Samples at slots
    // 0, 1 and 4 leave two unknown ones at 2 and 3 and add 2 to missing.
    int64_t next = static_cast<int64_t>(values.count);
    if (slot < next) {
        ++notes.dropped;
        if (oldestFirst)
            values.items[values.count - 1] = value;
        return EXIT_OK;
    }
    notes.missing += static_cast<size_t>(slot - next);
    // Room for the gap and the sample is reserved in one go, so the writes below need no checks.
    // The caller has already held slot below its maximum, which limits how much one distant stamp
    // can allocate.
    if (!reserveList(values, static_cast<size_t>(slot) + 1))
        return fail(EXIT_NOT_WRITTEN, "out of memory");
    while (values.count < static_cast<size_t>(slot))
        values.items[values.count++] = VEK_UNKNOWN_SAMPLE;
    values.items[values.count++] = value;
    return EXIT_OK;
}

} // namespace

// Shortens a value for a message. Up to 40 bytes pass unchanged; a longer text is cut and marked
// with "...".
Quote quoted(const char *text)
{
    Quote quote;
    size_t size = strlen(text);
    if (size <= kQuoteBytes) {
        snprintf(quote.text, sizeof quote.text, "%s", text);
        return quote;
    }
    size_t end = kQuoteBytes;
    // A byte of the form 10xxxxxx continues a character begun earlier. If a two-byte character
    // sits at bytes 39 and 40, text[40] is such a byte, so end moves back to 39 and the whole
    // character is left out.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // do not cut a UTF-8 character in two
    snprintf(quote.text, sizeof quote.text, "%.*s...", static_cast<int>(end), text);
    return quote;
}

// ---- Lists ----

bool reserveBytes(void **items, size_t &capacity, size_t count, size_t itemSize)
{
    // Makes room for count items, not count more. On failure *items and capacity are unchanged, so
    // the list keeps its contents and can still be freed.
    if (count <= capacity)
        return true;
    // Growing by doubling keeps the number of reallocations low when items are pushed singly. From
    // capacity 0, a count of 100 goes from 64 to 128.
    size_t wanted = capacity < 64 ? 64 : capacity;
    // Doubling above half of SIZE_MAX would wrap around and the loop might not end, so the exact
    // count is taken there.
    while (wanted < count)
        wanted = wanted > SIZE_MAX / 2 ? count : wanted * 2;
    // Without this the product below could wrap, and realloc would give a block far smaller than
    // capacity claims.
    if (wanted > SIZE_MAX / itemSize)
        return false;
    void *grown = realloc(*items, wanted * itemSize);
    if (grown == nullptr)
        return false;
    *items = grown;
    capacity = wanted;
    return true;
}

// Works on raw bytes for lists of any plain type, so itemSize must be the size of the list's
// element. The item must not lie in the list itself, because growing the list may move it.
int pushItem(void **items, size_t &capacity, size_t &count, const void *item, size_t itemSize)
{
    if (!reserveBytes(items, capacity, count + 1, itemSize))
        return fail(EXIT_NOT_WRITTEN, "out of memory");
    memcpy(static_cast<char *>(*items) + count * itemSize, item, itemSize);
    ++count;
    return EXIT_OK;
}

// ---- Lines ----

int openLines(LineReader &in, const char *path)
{
    // Equal pos and end mean an empty buffer, which makes the first readLine fill it.
    in.number = 0;
    in.consumed = 0;
    in.pos = 0;
    in.end = 0;
    if (strcmp(path, "-") == 0) {
        in.name = "<stdin>";
        in.file = stdin;
        return EXIT_OK;
    }
    // The name is kept as a pointer, so path must stay valid as long as messages can mention it.
    // If opening fails there is no file to close, which is why callers may return at once.
    in.name = path;
    in.file = fopen(path, "r");
    if (in.file == nullptr)
        return failInput("cannot read %s: %s", path, strerror(errno));
    return EXIT_OK;
}

// Standard input was not opened here and stays open. Clearing the pointer makes a second call
// harmless.
void closeLines(LineReader &in)
{
    if (in.file != nullptr && in.file != stdin)
        fclose(in.file);
    in.file = nullptr;
}

// Builds the "name:line: " that starts a message. It is returned by value, so .text may be used
// directly within one call.
Where where(const LineReader &in, long line)
{
    Where text;
    snprintf(text.text, sizeof text.text, "%s:%ld: ", in.name, line);
    return text;
}

namespace
{

// Overwrites the buffer, so it may be called only when every byte in it has been used.
int fill(LineReader &in, bool &filled)
{
    in.pos = 0;
    in.end = fread(in.buffer, 1, sizeof in.buffer, in.file);
    // fread returns 0 both at the end and on an error, and ferror tells them apart. Bytes
    // delivered before an error are still used; the error is reported by a read that gives none.
    if (in.end == 0 && ferror(in.file))
        return failInput("cannot read %s: %s", in.name, strerror(errno));
    filled = in.end > 0;
    return EXIT_OK;
}

// Reads the next line without its newline into in.line; more is false at the end.
int readLine(LineReader &in, size_t &length, bool &more)
{
    length = 0;
    // A line exists only if at least one byte is left. So "a\n" and "a" both hold one line, and a
    // final newline does not add an empty one.
    more = in.pos != in.end;
    if (!more)
        VEKG_TRY(fill(in, more));
    if (!more)
        return EXIT_OK;
    if (++in.number > kMaxLines)
        return failInput("%stoo many lines: at most %ld expected", where(in, in.number).text,
                         kMaxLines);
    // A line may cross the end of the buffer. Each round appends one piece to in.line, and the
    // loop ends at a newline or at the end of the input.
    for (;;) {
        const char *start = in.buffer + in.pos;
        size_t available = in.end - in.pos;
        const char *newline = static_cast<const char *>(memchr(start, '\n', available));
        size_t take = newline != nullptr ? static_cast<size_t>(newline - start) : available;
        // Checked before the copy, so length stays within kMaxLineBytes. In the failing case the
        // piece is larger than the room left, so the buffer can be filled up to give the message
        // something to quote.
        if (length + take > kMaxLineBytes) {
            memcpy(in.line + length, start, kMaxLineBytes - length);
            in.line[kMaxLineBytes] = '\0';
            return failInput("%sline longer than %d bytes: \"%s\"", where(in, in.number).text,
                             kMaxLineBytes, quoted(in.line).text);
        }
        memcpy(in.line + length, start, take);
        length += take;
        // The newline is consumed but not stored. Both counters include it, so the next line
        // starts right after it and the size limit counts real input bytes.
        in.pos += take + (newline != nullptr ? 1 : 0);
        in.consumed += take + (newline != nullptr ? 1 : 0);
        if (in.consumed > kMaxInputBytes)
            return failInput("%sinput longer than %llu bytes (64 MiB): no data file is that long",
                             where(in, in.number).text,
                             static_cast<unsigned long long>(kMaxInputBytes));
        // Stays false when a newline was found, which ends the line. Otherwise the buffer is used
        // up and must be refilled; if nothing comes, the last line lacks a newline and is returned
        // as it is.
        bool filled = false;
        if (newline == nullptr)
            VEKG_TRY(fill(in, filled));
        if (!filled)
            return EXIT_OK;
    }
}

} // namespace

// Delivers the next line that holds data, without its comment and outer blanks. The number stays
// that of the input, so messages point to the right line after skipped ones. At the end more is
// false and line is left alone.
int nextLine(LineReader &in, DataLine &line, bool &more)
{
    size_t length = 0;
    for (;;) {
        VEKG_TRY(readLine(in, length, more));
        if (!more)
            return EXIT_OK;
        // This has to come before any string function: they would stop at the NUL and drop the
        // rest of the line unnoticed.
        const char *nul = static_cast<const char *>(memchr(in.line, '\0', length));
        if (nul != nullptr)
            return failInput("%sNUL byte at byte %ld of the line (expected text)",
                             where(in, in.number).text, static_cast<long>(nul - in.line + 1));
        // The mark can stand only at the start of the input. If it stayed, it would become part of
        // the first value or column name and make that fail.
        size_t skip = in.number == 1 && length >= 3 && memcmp(in.line, "\xEF\xBB\xBF", 3) == 0
                          ? 3 // a byte-order mark
                          : 0;
        in.line[length] = '\0';
        // The comment may start anywhere in the line, so "5 # note" leaves "5". A line that holds
        // a comment alone becomes empty and is skipped.
        char *hash = strchr(in.line + skip, '#');
        if (hash != nullptr)
            *hash = '\0';
        const char *text = trim(in.line + skip);
        if (text[0] != '\0') {
            line.number = in.number;
            memcpy(line.text, text, strlen(text) + 1);
            return EXIT_OK;
        }
    }
}

// ---- Numbers and times ----

bool parseDecimal(const char *text, int places, bool decimalComma, int64_t &result)
{
    // Returns the value times 10^places as an integer. With two places "3.146" is 3 and 14, and
    // the dropped 6 rounds it up to 315. Both ".5" and "5." are accepted, a lone point is not, and
    // result is written on success alone.
    const size_t size = strlen(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < size && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    const char point = decimalComma ? ',' : '.';
    // Whole units stop at 10^13: far out of any range.
    const int64_t limit = 10000000000000LL; // times 10^places stays in int64
    int64_t whole = 0;
    int64_t fraction = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool roundUp = false;
    for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        anyDigit = true;
        // Once whole has reached the limit, further digits set it to the limit instead of
        // overflowing. It stays at 10^13 or more, so a very long number is reported as out of
        // range and not as malformed.
        whole = whole < limit ? whole * 10 + (text[pos] - '0') : limit;
    }
    if (pos < size && text[pos] == point) {
        for (++pos; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            anyDigit = true;
            if (fractionDigits < places)
                fraction = fraction * 10 + (text[pos] - '0');
            else if (fractionDigits == places)
                roundUp = text[pos] >= '5'; // half away from zero: the first digit dropped
            ++fractionDigits;
        }
    }
    if (!anyDigit || pos != size)
        return false;
    // Missing decimals count as zeros: "2.5" with two places has the fraction 5, which becomes 50,
    // and the result is 250.
    for (int i = fractionDigits; i < places; ++i)
        fraction *= 10;
    int64_t scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    // Rounding up after the parts are joined lets the carry reach the whole units: "0.999" with
    // two places is 0 + 99 + 1 = 100, that is 1.00. The sign comes last, so negative values round
    // away from zero too.
    int64_t magnitude = whole * scale + fraction + (roundUp ? 1 : 0);
    result = negative ? -magnitude : magnitude;
    return true;
}

// The reverse of parseDecimal, for messages: 2105 with two places gives "21.05", the fraction
// being padded with zeros to its full width.
Scaled formatScaled(int64_t value, int places)
{
    places = places < 0 ? 0 : places > 18 ? 18 : places; // int64_t holds 10^18
    int64_t scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    // The sign is printed separately, because the whole part of a value such as -5 with one place
    // is 0 and would lose it; the result is "-0.5".
    long long whole = value < 0 ? -(value / scale) : value / scale;
    long long fraction = value < 0 ? -(value % scale) : value % scale;
    Scaled text;
    if (places > 0)
        snprintf(text.text, sizeof text.text, "%s%lld.%0*lld", value < 0 ? "-" : "", whole, places,
                 fraction);
    else
        snprintf(text.text, sizeof text.text, "%s%lld", value < 0 ? "-" : "", whole);
    return text;
}

// A plain integer is tried first, so "2024" means 2024 seconds after the epoch and not a year.
// seconds keeps its old value when the text is refused.
bool parseTimestamp(const char *text, int64_t &seconds)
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

namespace
{

// Appends "COUNT WORD" to the text, after sep unless the text is empty.
void appendCount(char *text, size_t size, const char *sep, size_t count, const char *one,
                 const char *many)
{
    size_t used = strlen(text);
    snprintf(text + used, size - used, "%s%zu %s", used == 0 ? "" : sep, count,
             pluralOf(count, one, many));
}

void appendText(char *text, size_t size, const char *more)
{
    size_t used = strlen(text);
    snprintf(text + used, size - used, "%s", more);
}

} // namespace

// Joins the counts into one warning, or gives none if all are zero. slot is the singular word for
// a step: with "hour", 2 missing, 1 empty cell and 3 moved give "2 missing hours, 1 empty cell
// (drawn as gaps); 3 time stamps moved to the nearest slot".
void warnNotes(const char *name, const InputNotes &notes, const char *slot)
{
    char missing[32];
    char missingMany[32];
    snprintf(missing, sizeof missing, "missing %s", slot);
    snprintf(missingMany, sizeof missingMany, "missing %ss", slot);
    const struct {
        size_t count;
        const char *one, *many;
    } unknowns[] = {{notes.missing, missing, missingMany},
                    {notes.emptyCells, "empty cell", "empty cells"},
                    {notes.notGiven, "hour not given", "hours not given"}};
    char text[512] = "";
    for (const auto &unknown : unknowns)
        if (unknown.count > 0)
            appendCount(text, sizeof text, ", ", unknown.count, unknown.one, unknown.many);
    // Added once after the loop, so the remark covers all kinds of unknown values before it. The
    // counts that follow are not gaps and are set off with a semicolon.
    if (text[0] != '\0')
        appendText(text, sizeof text, " (drawn as gaps)");
    if (notes.moved > 0) {
        appendCount(text, sizeof text, "; ", notes.moved, "time stamp", "time stamps");
        appendText(text, sizeof text, " moved to the nearest slot");
    }
    if (notes.dropped > 0) {
        appendCount(text, sizeof text, "; ", notes.dropped, "line", "lines");
        appendText(text, sizeof text, " left out for a newer one in the same slot");
    }
    if (text[0] != '\0')
        warn("%s: %s", name, text);
}

// ---- Time-stamp column ----

TimeColumn timeColumn(TimeStep step, bool oldestFirst)
{
    // The zeroed count tells addStamp that no stamp has come yet, so the next one becomes slot 0.
    TimeColumn column = {};
    column.step = step;
    column.oldestFirst = oldestFirst;
    return column;
}

namespace
{

// Gives a stamp its place on the scale that addStamp divides into slots. Steps in seconds use the
// stamp itself; days and months use local wall-clock time, because a calendar day or month has no
// fixed length in seconds.
int stampPosition(const TimeColumn &column, const LineReader &in, long line, const char *field,
                  int64_t stamp, int64_t &position)
{
    position = stamp;
    if (column.step.kind == TimeStep::kSeconds)
        return EXIT_OK;
    int64_t local = 0;
    struct tm tm;
    if (!localSeconds(stamp, local, tm))
        return failInput("%s%s: time stamp %lld has no local date", where(in, line).text, field,
                         static_cast<long long>(stamp));
    position = column.step.kind == TimeStep::kDays ? local : monthPosition(local, tm);
    return EXIT_OK;
}

} // namespace

// Turns a stamp into a slot counted from the first stamp, in either direction. It must be called
// once per data line in file order, because it compares with the line before and updates the
// column. Two lines may get the same slot; placeSample and placeRow settle that.
int addStamp(TimeColumn &column, const LineReader &in, long line, const char *field, int64_t stamp,
             int64_t &slot)
{
    int64_t here = 0;
    VEKG_TRY(stampPosition(column, in, line, field, stamp, here));
    const bool oldestFirst = column.oldestFirst;
    if (column.count > 0) {
        // The order is judged by the stamps and not by local positions, because a clock set back
        // repeats an hour and would make correct lines look out of order.
        int64_t step = oldestFirst ? stamp - column.previous : column.previous - stamp;
        if (step == 0)
            return failInput("%s%s: time stamp out of order: the same as line %ld",
                             where(in, line).text, field, column.previousLine);
        if (step < 0)
            return failInput(
                "%s%s: time stamp out of order: not %s than line %ld%s", where(in, line).text,
                field, oldestFirst ? "newer" : "older", column.previousLine,
                oldestFirst ? " (oldest first)" : " (newest first; see --oldest-first)");
    } else {
        column.first = here;
        column.firstLine = line;
    }
    // Must match the scale of stampPosition: seconds for the first two kinds, kMonthUnit per month
    // for the third.
    const int64_t unit = column.step.kind == TimeStep::kSeconds ? column.step.seconds
                         : column.step.kind == TimeStep::kDays  ? 86400
                                                                : kMonthUnit;
    // A local clock set back (daylight saving time) may give a day a little less.
    int64_t distance = oldestFirst ? here - column.first : column.first - here;
    if (distance < 0)
        distance = 0;
    // Rounds to the nearest slot, halves away from the first stamp. With a step of 600 and a
    // distance of 1250, (1250 + 300) / 600 is slot 2; as 2 * 600 is not 1250, the line counts as
    // moved.
    slot = (distance + unit / 2) / unit;
    if (distance != slot * unit)
        ++column.moved;
    // In a file newest first the first stamp is the newest and stays so; in one oldest first each
    // stamp replaces the one before.
    if (column.count == 0 || oldestFirst)
        column.newest = stamp;
    column.previous = stamp;
    column.previousLine = line;
    ++column.count;
    return EXIT_OK;
}

// ---- Samples ----

namespace
{

// A line with the wrong number of fields: what any line may hold, or (after
// firstLine, 0 before) the shape that line set.
int failFieldCount(const LineReader &in, long line, size_t count, const char *anyShape,
                   const char *shape, long firstLine)
{
    const Where at = where(in, line);
    const char *fields = pluralOf(count, "field", "fields");
    // Lines are numbered from 1, so 0 can stand for "no data line has been accepted yet".
    if (firstLine == 0)
        return failInput("%sexpected %s, per line, found %zu %s", at.text, anyShape, count, fields);
    return failInput("%sexpected %s, as on line %ld, per line, found %zu %s", at.text, shape,
                     firstLine, count, fields);
}

// "1768471200,5" or "2024-06-15T10:00:00Z,5": a time stamp and a value
// written with a comma between them, which no value looks like.
bool stampCommaValue(const char *text)
{
    const char *comma = strchr(text, ',');
    if (comma == nullptr || comma[1] == '\0')
        return false;
    // A copy is needed because parseTimestamp wants a string that ends at the comma, while text
    // must stay whole for the caller's message.
    char first[kMaxLineBytes + 1];
    size_t length = static_cast<size_t>(comma - text);
    memcpy(first, text, length);
    first[length] = '\0';
    int64_t seconds = 0;
    // Nine digits or more look like seconds since the epoch, fewer like a value with a decimal
    // comma: "21,5" is left to sampleValue, which may accept it. An ISO time is recognised by its
    // T.
    bool manyDigits = length >= 9 && strspn(first, "0123456789") == length;
    return (manyDigits || strchr(first, 'T') != nullptr) && parseTimestamp(first, seconds);
}

int sampleValue(const LineReader &in, long line, const char *field, const char *text,
                const SampleFormat &format, int32_t &sample)
{
    // The smallest int32_t stands for an unknown sample.
    const int64_t low = INT32_MIN + 1;
    const int64_t high = INT32_MAX;
    // Raw samples are whole numbers stored as written. Others are scaled by 10^places, so "21.5"
    // with one place is stored as 215.
    if (format.raw) {
        long long value = 0;
        VEKG_TRY(lineInteger(in, line, field, text, low, high, value));
        sample = static_cast<int32_t>(value);
        return EXIT_OK;
    }
    int64_t value = 0;
    const Where start = where(in, line);
    if (!parseDecimal(text, format.places, format.decimalComma, value))
        return failInput("%s%s: not a number: \"%s\" (expected a number such as %s%s", start.text,
                         field, quoted(text).text, format.decimalComma ? "21,5" : "21.5",
                         !format.decimalComma && strchr(text, ',') != nullptr
                             ? "; --decimal-comma reads a decimal comma)"
                             : ")");
    // Both the value and the bounds are scaled here, so the bounds are formatted for the message:
    // with one place they read -214748364.7 to 214748364.7.
    if (value < low || value > high)
        return failInput("%s%s: out of range: \"%s\" (expected %s to %s)", start.text, field,
                         quoted(text).text, formatScaled(low, format.places).text,
                         formatScaled(high, format.places).text);
    sample = static_cast<int32_t>(value);
    return EXIT_OK;
}

// The list must be empty on entry, because untimed samples go on from its count while time stamps
// count from slot 0. Input without data lines gives EXIT_OK and no samples.
int readSampleLines(LineReader &in, const SampleFormat &format, size_t maxCount, Samples &samples)
{
    TimeColumn times = timeColumn(format.step, format.oldestFirst);
    DataLine line;
    // Stays 0 until the first data line sets the shape; each later line must have the same number
    // of fields.
    size_t columns = 0;
    long firstLine = 0;
    for (;;) {
        bool more = false;
        VEKG_TRY(nextLine(in, line, more));
        if (!more)
            break;
        char *words[kMaxFields];
        size_t count = splitBlanks(line.text, words, kMaxFields);
        if (count > 2 || (columns != 0 && count != columns))
            return failFieldCount(in, line.number, count, "one value, or a time stamp and a value",
                                  columns == 1 ? "one value" : "a time stamp and a value",
                                  firstLine);
        if (count == 1 && stampCommaValue(words[0]))
            return failInput("%sexpected a time stamp and a value separated by a blank, found two "
                             "fields separated by a comma: \"%s\"",
                             where(in, line.number).text, quoted(words[0]).text);
        if (columns == 0) {
            columns = count;
            firstLine = line.number;
        }
        // Without time stamps a sample takes the next free slot, so nothing is missing or dropped.
        // With them addStamp replaces this value.
        int64_t slot = static_cast<int64_t>(samples.values.count);
        if (columns == 2) {
            int64_t stamp = 0;
            VEKG_TRY(lineTime(in, line.number, fieldName(0).text, words[0], stamp));
            VEKG_TRY(addStamp(times, in, line.number, fieldName(0).text, stamp, slot));
        }
        // Must come before placeSample, which fills the gap up to the slot: a stamp years away is
        // refused here instead of producing a long run of unknown samples.
        if (slot >= static_cast<int64_t>(maxCount))
            return failInput(
                "%stoo many samples: at most %zu expected%s", where(in, line.number).text, maxCount,
                columns == 2 ? " (counting those missing between the time stamps)" : "");
        int32_t value = 0;
        VEKG_TRY(sampleValue(in, line.number, fieldName(count - 1).text, words[count - 1], format,
                             value));
        VEKG_TRY(placeSample(samples.values, slot, value, format.oldestFirst, samples.notes));
    }
    samples.timed = times.count > 0;
    samples.newest = times.newest;
    samples.notes.moved = times.moved;
    return EXIT_OK;
}

} // namespace

int readSamples(const char *path, const SampleFormat &format, size_t maxCount, Samples &samples)
{
    LineReader in;
    VEKG_TRY(openLines(in, path));
    samples.name = in.name;
    // The status is kept instead of returned at once, so the input is closed on failure too.
    // Samples read before an error stay in the list until freeSamples releases them.
    int status = readSampleLines(in, format, maxCount, samples);
    closeLines(in);
    return status;
}

void freeSamples(Samples &samples)
{
    freeList(samples.values);
}

// ---- Value pairs ----

namespace
{

// The range applies after rounding: "65535.4" is stored as 65535, while "65535.5" becomes 65536
// and is refused.
int pairValue(const LineReader &in, long line, size_t index, const char *text, uint16_t &value)
{
    long long number = 0;
    VEKG_TRY(lineInteger(in, line, fieldName(index).text, text, 0, 65535, number, true));
    value = static_cast<uint16_t>(number);
    return EXIT_OK;
}

int readPairLines(LineReader &in, size_t maxCount, Pairs &pairs)
{
    DataLine line;
    size_t columns = 0;
    long firstLine = 0;
    for (;;) {
        bool more = false;
        VEKG_TRY(nextLine(in, line, more));
        if (!more)
            return EXIT_OK;
        char *words[kMaxFields];
        // Chosen line by line: one comma makes the commas the separators, and blanks around them
        // are trimmed, so "3, 4" and "3 4" give the same pair.
        size_t count = strchr(line.text, ',') != nullptr
                           ? splitCommas(line.text, words, kMaxFields)
                           : splitBlanks(line.text, words, kMaxFields);
        if ((count != 2 && count != 3) || (columns != 0 && count != columns))
            return failFieldCount(
                in, line.number, count, "two values (x y), or a time stamp and two values",
                columns == 2 ? "two values (x y)" : "a time stamp and two values", firstLine);
        if (columns == 0) {
            columns = count;
            firstLine = line.number;
        }
        if (pairs.xs.count == maxCount)
            return failInput("%stoo many pairs: at most %zu expected", where(in, line.number).text,
                             maxCount);
        // The time stamp is checked for its form and then dropped. Pairs keep the order of the
        // lines, and nothing here requires the stamps to be in order.
        if (columns == 3) {
            int64_t stamp = 0;
            VEKG_TRY(lineTime(in, line.number, fieldName(0).text, words[0], stamp));
        }
        uint16_t x = 0;
        uint16_t y = 0;
        // The values are the last two fields: words 0 and 1 of two columns, 1 and 2 of three. Both
        // are read before either is stored, so a bad y leaves no x without a partner.
        VEKG_TRY(pairValue(in, line.number, columns - 2, words[columns - 2], x));
        VEKG_TRY(pairValue(in, line.number, columns - 1, words[columns - 1], y));
        VEKG_TRY(push(pairs.xs, x));
        VEKG_TRY(push(pairs.ys, y));
    }
}

} // namespace

int readPairs(const char *path, size_t maxCount, Pairs &pairs)
{
    LineReader in;
    VEKG_TRY(openLines(in, path));
    pairs.name = in.name;
    // Resetting the counts while keeping the memory lets the same lists be filled again. They must
    // have been initialised before the first call.
    pairs.xs.count = 0;
    pairs.ys.count = 0;
    int status = readPairLines(in, maxCount, pairs);
    closeLines(in);
    return status;
}

void freePairs(Pairs &pairs)
{
    freeList(pairs.xs);
    freeList(pairs.ys);
}

// ---- The week ----

namespace
{

bool isWeekColumn(const char *name)
{
    for (const char *column : kWeekColumns)
        if (strcmp(name, column) == 0)
            return true;
    return false;
}

// Checks the names and stores them in file order, so field c of a data row belongs to
// table.columns[c]. "time" may stand anywhere or be absent. An empty name, as after a trailing
// comma, is refused as unknown.
int readWeekHeader(const LineReader &in, DataLine &header, WeekTable &table)
{
    char *names[kMaxFields];
    size_t count = splitCommas(header.text, names, kMaxFields);
    // Eleven names are known: a twelfth is unknown or given twice.
    for (size_t c = 0; c < count && c < kMaxFields; ++c) {
        const char *name = names[c];
        if (strcmp(name, "time") != 0 && !isWeekColumn(name)) {
            char expected[160] = "";
            for (const char *column : kWeekColumns) {
                appendText(expected, sizeof expected, expected[0] == '\0' ? "" : ", ");
                appendText(expected, sizeof expected, column);
            }
            return failInput("%s%s: unknown column \"%s\" (expected time or some of %s)",
                             where(in, header.number).text, fieldName(c).text, quoted(name).text,
                             expected);
        }
        for (size_t seen = 0; seen < table.columnCount; ++seen)
            if (strcmp(table.columns[seen], name) == 0)
                return failInput("%s%s: column \"%s\" given twice", where(in, header.number).text,
                                 fieldName(c).text, name);
        snprintf(table.columns[table.columnCount++], kMaxColumnName, "%s", name);
    }
    return EXIT_OK;
}

// These two series hold uint32_t, the others int32_t, and each type has its own mark for unknown.
// weekCell takes the range from this test and fillWeek the type to write.
bool isBerColumn(const char *column)
{
    return strcmp(column, "downBer") == 0 || strcmp(column, "upBer") == 0;
}

// A cell of a rate or error column; an empty one is unknown.
int weekCell(const LineReader &in, long line, const char *field, const char *column,
             const char *text, InputNotes &notes, int64_t &cell)
{
    // An empty cell is accepted and counted, unlike an empty field in lineInteger, so this test
    // has to come first.
    if (text[0] == '\0') {
        ++notes.emptyCells;
        cell = kUnknownCell;
        return EXIT_OK;
    }
    long long value = 0;
    // The largest uint32_t stands for an unknown error count.
    if (isBerColumn(column))
        VEKG_TRY(lineInteger(in, line, field, text, 0, UINT32_MAX - 1, value));
    else // rates may have decimals; error counts are counts
        VEKG_TRY(lineInteger(in, line, field, text, 0, INT32_MAX, value, true));
    cell = value;
    return EXIT_OK;
}

// Puts a row at its slot, after unknown rows for the hours skipped; of two
// rows in one hour the newer stays (see placeSample).
void placeRow(WeekTable &table, int64_t slot, const int64_t *row, bool oldestFirst)
{
    // Works like placeSample, but the rows are a fixed table and nothing is allocated. The slot
    // must be below VEK_HOURS, which readWeekRow checks.
    int64_t next = static_cast<int64_t>(table.rowCount);
    if (slot < next) {
        ++table.notes.dropped;
        if (oldestFirst)
            memcpy(table.rows[table.rowCount - 1], row, sizeof table.rows[0]);
        return;
    }
    table.notes.missing += static_cast<size_t>(slot - next);
    for (; table.rowCount < static_cast<size_t>(slot); ++table.rowCount)
        for (size_t c = 0; c < kMaxWeekColumns; ++c)
            table.rows[table.rowCount][c] = kUnknownCell;
    memcpy(table.rows[table.rowCount++], row, sizeof table.rows[0]);
}

// One data row of the week: its cells, and its slot from the time column.
int readWeekRow(const LineReader &in, DataLine &line, TimeColumn &times, WeekTable &table,
                int64_t &slot, int64_t *row)
{
    // On entry slot holds the index of the data line and row is filled with unknown cells. A time
    // column replaces the slot; without one the line index stands.
    char *fields[kMaxFields];
    size_t count = splitCommas(line.text, fields, kMaxFields);
    // Compares with the full count, so a row with more fields than were kept fails here before any
    // of them is used.
    if (count != table.columnCount)
        return failInput("%sexpected %zu %s (one per header column), found %zu",
                         where(in, line.number).text, table.columnCount,
                         pluralOf(table.columnCount, "value", "values"), count);
    for (size_t c = 0; c < count; ++c) {
        const char *column = table.columns[c];
        const FieldName field = fieldName(c, column);
        if (strcmp(column, "time") != 0) {
            VEKG_TRY(weekCell(in, line.number, field.text, column, fields[c], table.notes, row[c]));
            continue;
        }
        int64_t stamp = 0;
        VEKG_TRY(lineTime(in, line.number, field.text, fields[c], stamp));
        VEKG_TRY(addStamp(times, in, line.number, field.text, stamp, slot));
        if (slot >= VEK_HOURS)
            return failInput("%s%s: time stamp %lld hours from line %ld: the week holds %d hours",
                             where(in, line.number).text, field.text, static_cast<long long>(slot),
                             times.firstLine, VEK_HOURS);
        row[c] = stamp;
    }
    // Catches surplus rows in a table without a time column, where the slot is the line index.
    // With a time column the check above has already run.
    if (slot >= VEK_HOURS)
        return failInput("%stoo many rows: at most %d expected (one per hour of the week)",
                         where(in, line.number).text, VEK_HOURS);
    return EXIT_OK;
}

// The header must come first because it gives the cells of every row their meaning. An input with
// no header or no data rows is an error, unlike an empty list of samples.
int readWeekLines(LineReader &in, bool oldestFirst, WeekTable &table)
{
    DataLine line;
    bool more = false;
    VEKG_TRY(nextLine(in, line, more));
    if (!more)
        return failInput("%s: no header line: expected the column names, e.g. "
                         "downRate1,downRate2,...,upBer",
                         in.name);
    VEKG_TRY(readWeekHeader(in, line, table));
    TimeColumn times = timeColumn(TimeStep{TimeStep::kSeconds, 3600}, oldestFirst);
    long lines = 0;
    for (;;) {
        VEKG_TRY(nextLine(in, line, more));
        if (!more)
            break;
        int64_t row[kMaxWeekColumns];
        for (int64_t &cell : row)
            cell = kUnknownCell;
        // Counts data lines from 0, apart from table.rowCount, and matters when no time column
        // sets the slot.
        int64_t slot = lines++;
        VEKG_TRY(readWeekRow(in, line, times, table, slot, row));
        placeRow(table, slot, row, oldestFirst);
    }
    if (table.rowCount == 0)
        return failInput("%s: no data rows: expected 1 to %d rows after the header", in.name,
                         VEK_HOURS);
    table.timed = times.count > 0;
    table.newest = times.newest;
    table.notes.moved = times.moved;
    // The hours beyond the last row placed. Every slot was checked against VEK_HOURS, so rowCount
    // cannot exceed it and the difference does not go below zero.
    table.notes.notGiven = VEK_HOURS - table.rowCount;
    return EXIT_OK;
}

// The series of the block that a column name stands for.
void *weekSeries(VekData &data, const char *name)
{
    // The series differ in type, so a plain pointer is returned and the caller casts it according
    // to isBerColumn. A name not listed here yields upBer, so names must have passed
    // readWeekHeader.
    struct Series {
        const char *name;
        void *series;
    };
    const Series series[] = {{"downRate1", data.downRate1},     {"downRate2", data.downRate2},
                             {"downRefRate", data.downRefRate}, {"downFillRate", data.downFillRate},
                             {"downBer", data.downBer},         {"upRate1", data.upRate1},
                             {"upRate2", data.upRate2},         {"upRefRate", data.upRefRate},
                             {"upFillRate", data.upFillRate}};
    for (const Series &s : series)
        if (strcmp(s.name, name) == 0)
            return s.series;
    return data.upBer;
}

} // namespace

int readWeekCsv(const char *path, bool oldestFirst, WeekTable &table)
{
    LineReader in;
    VEKG_TRY(openLines(in, path));
    // Done after the input is open, so a failed open leaves the table as it was. Everything that
    // counts up from zero later relies on this.
    memset(&table, 0, sizeof table);
    table.name = in.name;
    int status = readWeekLines(in, oldestFirst, table);
    closeLines(in);
    return status;
}

// Copies the table into the series with hour 0 as the newest. oldestFirst must be the value given
// to readWeekCsv. Series without a column in the table are not touched, so the caller has to set
// them beforehand.
void fillWeek(const WeekTable &table, bool oldestFirst, VekData &data)
{
    size_t rows = table.rowCount;
    for (size_t c = 0; c < table.columnCount; ++c) {
        const char *name = table.columns[c];
        if (strcmp(name, "time") == 0)
            continue;
        bool ber = isBerColumn(name);
        void *series = weekSeries(data, name);
        for (size_t hour = 0; hour < VEK_HOURS; ++hour) {
            // With 3 rows oldest first, hour 0 takes row 2 and hour 2 takes row 0. Hour 3 wraps to
            // the largest size_t, which fails the test r < rows and gives an unknown value, just
            // as hour 3 does in the other order.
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

namespace
{

// Keeps the times within first to last in file order, repeated ones included. Both limits must fit
// int32_t, because the range test is what makes the cast at the push lose nothing.
int readEventLines(LineReader &in, int64_t first, int64_t last, size_t maxCount,
                   List<int32_t> &times)
{
    DataLine line;
    for (;;) {
        bool more = false;
        VEKG_TRY(nextLine(in, line, more));
        if (!more)
            return EXIT_OK;
        char *words[kMaxFields];
        size_t count = splitBlanks(line.text, words, kMaxFields);
        if (count != 1)
            return failInput("%sexpected one time (seconds since the epoch or ISO 8601) per line, "
                             "found %zu %s",
                             where(in, line.number).text, count,
                             pluralOf(count, "field", "fields"));
        int64_t t = 0;
        VEKG_TRY(lineTime(in, line.number, fieldName(0).text, words[0], t));
        if (t < first || t > last)
            continue; // cannot match any hour of the week
        // Reached by events inside the range alone, so a long log may hold more than maxCount
        // events from other weeks.
        if (times.count == maxCount)
            return failInput("%stoo many events in the week: at most %zu expected",
                             where(in, line.number).text, maxCount);
        VEKG_TRY(push(times, static_cast<int32_t>(t)));
    }
}

} // namespace

// Appends to times without clearing it, and entries already there count toward maxCount. After a
// failure the times read so far remain in the list, which still belongs to the caller.
int readEventTimes(const char *path, int64_t first, int64_t last, size_t maxCount,
                   List<int32_t> &times)
{
    LineReader in;
    VEKG_TRY(openLines(in, path));
    int status = readEventLines(in, first, last, maxCount, times);
    closeLines(in);
    return status;
}

} // namespace vekgtool
